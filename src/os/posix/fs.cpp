// Files and folders on POSIX systems.
#include "os/fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "os/error.hpp"
#include "os/path.hpp"

namespace framewell_desktop::os {

// stat follows links, so a dangling link counts as absent, as does any stat failure such as a
// denied permission.
bool path_exists(const Path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool is_directory(const Path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// readlink neither zero-terminates nor reports truncation. A result that fills the buffer may be
// cut short, so the buffer doubles and the call repeats. For example, 4096 bytes returned with
// PATH_MAX 4096 means a retry with 8192 bytes.
std::expected<Path, std::string> current_exe_path() {
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::unexpected(last_os_error_text());
    if (static_cast<std::size_t>(n) < buf.size()) return Path(buf.data(), static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

// getcwd reports a buffer that is too small with ERANGE, which doubles the buffer. Any other error
// is returned as text.
std::expected<Path, std::string> current_dir() {
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) return Path(buf.data());
    if (errno != ERANGE) return std::unexpected(last_os_error_text());
    buf.resize(buf.size() * 2);
  }
}

std::expected<void, std::string> set_current_dir(const Path& path) {
  if (::chdir(path.c_str()) != 0) return std::unexpected(last_os_error_text());
  return {};
}

// TMPDIR is used only when it is set and non-empty; otherwise the result is "/tmp".
Path temp_dir() {
  const char* t = std::getenv("TMPDIR");
  if (t != nullptr && *t != '\0') return Path(t);
  return "/tmp";
}

class DirListing::Impl {
 public:
  Impl(Path folder, DIR* dir) : folder_(std::move(folder)), dir_(dir) {}
  ~Impl() {
    if (dir_) ::closedir(dir_);
  }
  // readdir returns null both at the end and on error, and only errno tells the two apart, so
  // errno is cleared first. After an error the stream is closed and dir_ is nulled, so every later
  // call reports the end.
  std::optional<std::expected<DirEntry, std::string>> next() {
    if (!dir_) return std::nullopt;
    for (;;) {
      errno = 0;
      const dirent* e = ::readdir(dir_);
      if (e == nullptr) {
        if (errno != 0) {
          const std::string err = last_os_error_text();
          ::closedir(dir_);
          dir_ = nullptr;
          return std::unexpected(err);
        }
        return std::nullopt;
      }
      const std::string_view name(e->d_name);
      if (name == "." || name == "..") continue;
      // The path is joined from the raw entry name, so names that are not valid UTF-8 keep their
      // bytes.
      return DirEntry{NativeString(name), path_join_native(folder_, name)};
    }
  }

 private:
  Path folder_;
  DIR* dir_;
};

// These members are defined here, where Impl is complete, because destroying the unique_ptr<Impl>
// needs Impl's full type.
DirListing::DirListing(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DirListing::DirListing(DirListing&&) noexcept = default;
DirListing& DirListing::operator=(DirListing&&) noexcept = default;
DirListing::~DirListing() = default;
std::optional<std::expected<DirEntry, std::string>> DirListing::next() { return impl_->next(); }

// The folder is moved into the Impl so that each entry's path can be joined from it after the
// caller's value is gone.
std::expected<DirListing, std::string> read_dir_owned(Path folder) {
  DIR* dir = ::opendir(folder.empty() ? "" : folder.c_str());
  if (dir == nullptr) return std::unexpected(last_os_error_text());
  return DirListing(std::make_unique<DirListing::Impl>(std::move(folder), dir));
}

// An empty path and an existing folder succeed without any system call. The folders get mode 0777,
// which the process umask narrows.
std::expected<void, std::string> create_dir_all(const Path& path) {
  if (path.empty() || is_directory(path)) return {};
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  // Kept at once: the checks below overwrite errno.
  int err = errno;
  // ENOENT means that an ancestor is missing, so the parents are created recursively before mkdir
  // is retried. For "/a/b/c" with only "/a" present, "/a/b" is made first and then "/a/b/c".
  if (err == ENOENT) {
    const auto parent = path_parent(path);
    if (!parent) return std::unexpected(std::string("failed to create whole tree"));
    // A single relative name has the working folder as its parent, which is not created here.
    if (!parent->empty())
      if (auto r = create_dir_all(*parent); !r) return r;
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    err = errno;
  }
  // Any other failure, such as a file already standing at the path, ends with the error from the
  // last mkdir.
  if (is_directory(path)) return {};  // made meanwhile by someone else
  return std::unexpected(os_error_text(err));
}

std::expected<std::string, std::string> read_file(const Path& path) {
  // O_CLOEXEC keeps the descriptor out of any child process started while the file is open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_os_error_text());
  std::string out;
  char buf[65536];
  for (;;) {
    // The file is read in 64 KiB pieces until read returns 0. An interrupted read is retried
    // rather than reported.
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string err = last_os_error_text();
      ::close(fd);
      return std::unexpected(err);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::expected<void, std::string> write_file(const Path& path, std::string_view bytes) {
  // O_TRUNC discards the old contents, and a new file gets mode 0666 narrowed by the umask. The
  // loop continues after short writes until every byte is taken.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(last_os_error_text());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string err = last_os_error_text();
      ::close(fd);
      return std::unexpected(err);
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return {};
}

}  // namespace framewell_desktop::os
