// The user's folders on Windows: the known folders.
#include "os/user_dirs.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace framewell_desktop::os {
namespace {

// No flags and no token: the folder is neither created nor checked, only named.
std::optional<Path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  const HRESULT hr = ::SHGetKnownFolderPath(id, 0, nullptr, &raw);
  if (FAILED(hr) || raw == nullptr) {
    ::CoTaskMemFree(raw);  // the caller frees the buffer even on failure
    return std::nullopt;
  }
  Path folder(raw);
  ::CoTaskMemFree(raw);
  return folder;
}

}  // namespace

std::optional<Path> user_data_dir() { return known_folder(FOLDERID_RoamingAppData); }

std::optional<Path> user_local_data_dir() { return known_folder(FOLDERID_LocalAppData); }

}  // namespace framewell_desktop::os
