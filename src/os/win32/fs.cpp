// Files and folders on Windows.
#include "os/fs.hpp"

#include <windows.h>

#include <vector>

#include "os/error.hpp"
#include "os/path.hpp"

namespace framewell_desktop::os {

// An open with no access rights and backup semantics also opens folders, so success means the path
// names something. Any failure other than a sharing violation gives false, including a denied or
// malformed path.
bool path_exists(const Path& path) {
  // Opening the entry without data access follows links, like reading its metadata does.
  HANDLE h = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    ::CloseHandle(h);
    return true;
  }
  if (::GetLastError() != ERROR_SHARING_VIOLATION) return false;
  // A few system files (the paging file) refuse every open; their folder entry still tells
  // what they are, unless the entry is a link, which the entry alone cannot follow.
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return false;
  ::FindClose(find);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Any failure of GetFileAttributesW, including a missing path, gives false.
bool is_directory(const Path& path) {
  const DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A result equal to the buffer size, or ERROR_INSUFFICIENT_BUFFER, means the path was cut short,
// so the buffer doubles (512, 1024, 2048, ...) and the call repeats. The last error is cleared
// first so that a stale code is not mistaken for truncation.
std::expected<Path, std::string> current_exe_path() {
  std::vector<wchar_t> buf(512);
  for (;;) {
    ::SetLastError(0);
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::unexpected(last_os_error_text());
    if (n < buf.size() && ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return Path(buf.data(), n);
    buf.resize(buf.size() * 2);
  }
}

// The first call returns the size needed with the null; the second returns the length without it
// when it fits. Example: "C:\a" gives size 5, then n 4, resized to 4.
std::expected<Path, std::string> current_dir() {
  DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  for (;;) {
    if (size == 0) return std::unexpected(last_os_error_text());
    Path p(size, L'\0');
    const DWORD n = ::GetCurrentDirectoryW(size, p.data());
    if (n == 0) return std::unexpected(last_os_error_text());
    if (n < size) {
      p.resize(n);
      return p;
    }
    size = n;  // changed meanwhile to a longer folder
  }
}

std::expected<void, std::string> set_current_dir(const Path& path) {
  if (!::SetCurrentDirectoryW(path.c_str())) return std::unexpected(last_os_error_text());
  return {};
}

Path temp_dir() {
  DWORD size = MAX_PATH + 2;
  for (;;) {
    Path p(size, L'\0');
    const DWORD n = ::GetTempPathW(size, p.data());
    // A failure gives an empty path, not an error.
    if (n == 0) return Path();
    if (n < size) {
      p.resize(n);
      return p;
    }
    // A too-small buffer makes GetTempPathW return the size it needs, so the retry has at least
    // that much room.
    size = n + 1;
  }
}

// FindFirstFileExW already yields the first entry, so have_ marks data_ as unread, and next
// returns it before calling FindNextFileW. An invalid handle means the listing has ended, or the
// folder had no entries at all, and next then returns nullopt on every call.
class DirListing::Impl {
 public:
  Impl(Path folder, HANDLE find, const WIN32_FIND_DATAW& first)
      : folder_(std::move(folder)), find_(find), data_(first), have_(find != INVALID_HANDLE_VALUE) {}
  ~Impl() {
    if (find_ != INVALID_HANDLE_VALUE) ::FindClose(find_);
  }
  std::optional<std::expected<DirEntry, std::string>> next() {
    while (find_ != INVALID_HANDLE_VALUE) {
      if (!have_) {
        // Any failure closes the handle, so the listing ends after one error just as after the
        // last entry.
        if (!::FindNextFileW(find_, &data_)) {
          const DWORD err = ::GetLastError();
          ::FindClose(find_);
          find_ = INVALID_HANDLE_VALUE;
          if (err == ERROR_NO_MORE_FILES) return std::nullopt;
          return std::unexpected(os_error_text(static_cast<std::int32_t>(err)));
        }
      }
      have_ = false;
      const NativeStringView name(data_.cFileName);
      // The "." and ".." entries are skipped, so a folder with nothing else in it ends at once.
      if (name == L"." || name == L"..") continue;
      // Names may hold unpaired surrogates, so they are joined as native text.
      return DirEntry{NativeString(name), path_join_native(folder_, name)};
    }
    return std::nullopt;
  }

 private:
  Path folder_;
  HANDLE find_;
  WIN32_FIND_DATAW data_;
  bool have_;
};

// These members are defined here, where Impl is complete, as unique_ptr needs for destroying it.
DirListing::DirListing(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DirListing::DirListing(DirListing&&) noexcept = default;
DirListing& DirListing::operator=(DirListing&&) noexcept = default;
DirListing::~DirListing() = default;
std::optional<std::expected<DirEntry, std::string>> DirListing::next() { return impl_->next(); }

std::expected<DirListing, std::string> read_dir_owned(Path folder) {
  // The pattern "*" matches every entry of the folder.
  const Path pattern = path_join(folder, "*");
  WIN32_FIND_DATAW data{};
  HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    // The root of an empty volume has no "." or "..", so its search finds nothing at all and
    // fails as if the folder were missing: only the folder itself can tell the two apart.
    if (err == ERROR_FILE_NOT_FOUND && is_directory(folder))
      return DirListing(std::make_unique<DirListing::Impl>(std::move(folder), INVALID_HANDLE_VALUE, data));
    return std::unexpected(os_error_text(static_cast<std::int32_t>(err)));
  }
  return DirListing(std::make_unique<DirListing::Impl>(std::move(folder), find, data));
}

// Missing ancestors are made by recursion: a create that fails with ERROR_PATH_NOT_FOUND first
// makes the parent, then retries once. Example: for a\b\c with only a present, creating c fails,
// a\b is created, and the retry creates c.
std::expected<void, std::string> create_dir_all(const Path& path) {
  if (path.empty() || is_directory(path)) return {};
  if (::CreateDirectoryW(path.c_str(), nullptr)) return {};
  DWORD err = ::GetLastError();
  if (err == ERROR_PATH_NOT_FOUND) {
    const auto parent = path_parent(path);
    if (!parent) return std::unexpected(std::string("failed to create whole tree"));
    // A single relative name has the working folder as its parent, which is not created here.
    if (!parent->empty())
      if (auto r = create_dir_all(*parent); !r) return r;
    if (::CreateDirectoryW(path.c_str(), nullptr)) return {};
    err = ::GetLastError();
  }
  // A folder made by someone else in between, or one that exists but was reported with another
  // error, still counts as success. An existing file of that name gives the error.
  if (is_directory(path)) return {};
  return std::unexpected(os_error_text(static_cast<std::int32_t>(err)));
}

// Others may read, write or delete the file while it is read. The loop ends at a zero-byte read,
// which marks the end of the file.
std::expected<std::string, std::string> read_file(const Path& path) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error_text());
  std::string out;
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      const std::string err = last_os_error_text();
      ::CloseHandle(h);
      return std::unexpected(err);
    }
    if (n == 0) break;
    out.append(buf, n);
  }
  ::CloseHandle(h);
  return out;
}

// CREATE_ALWAYS creates the file or empties an existing one, and others may only read it while it
// is open. A short write resumes at the first unwritten byte.
std::expected<void, std::string> write_file(const Path& path, std::string_view bytes) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error_text());
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    if (!::WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr)) {
      const std::string err = last_os_error_text();
      ::CloseHandle(h);
      return std::unexpected(err);
    }
    done += n;
  }
  ::CloseHandle(h);
  return {};
}

}  // namespace framewell_desktop::os
