// Files and folders: existence, listing, creation, reading, the executable and working folder.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "os/native.hpp"

namespace framewell_desktop::os {

// True when the entry's metadata can be read, following links; a folder counts as well.
bool path_exists(const Path& path);
bool is_directory(const Path& path);

std::expected<Path, std::string> current_exe_path();
// The folder of the running executable: the error is the system's text when the executable's
// path cannot be read; nullopt when that path has no parent, which each caller words itself.
std::expected<std::optional<Path>, std::string> current_exe_dir();
std::expected<Path, std::string> current_dir();
std::expected<void, std::string> set_current_dir(const Path& path);

// The system's temporary folder for the current user (on Windows with its trailing "\").
Path temp_dir();

struct DirEntry {
  NativeString name;
  Path path;  // the listed folder joined with the name
};

// A folder listing in the system's enumeration order, without "." and "..". Each entry is
// either readable or an error of its own; after an error the listing may still go on.
class DirListing {
 public:
  class Impl;
  explicit DirListing(std::unique_ptr<Impl> impl);
  DirListing(DirListing&&) noexcept;
  DirListing& operator=(DirListing&&) noexcept;
  ~DirListing();
  // The next entry, or nullopt at the end.
  std::optional<std::expected<DirEntry, std::string>> next();

 private:
  std::unique_ptr<Impl> impl_;
};

// Opens a listing of the folder, which the listing takes over.
std::expected<DirListing, std::string> read_dir_owned(Path folder);

// Creates the folder and its missing parents, outermost first; an existing folder is accepted.
// When no parent exists at all the text is "failed to create whole tree".
std::expected<void, std::string> create_dir_all(const Path& path);

// The whole file as bytes.
std::expected<std::string, std::string> read_file(const Path& path);
std::expected<void, std::string> write_file(const Path& path, std::string_view bytes);

}  // namespace framewell_desktop::os
