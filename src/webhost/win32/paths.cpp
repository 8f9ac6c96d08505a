// The host's per-user and resource folders on Windows: known folders and the executable's folder.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "os/fs.hpp"
#include "os/path.hpp"
#include "webhost/app_core.hpp"

namespace framewell_desktop::webhost {
namespace {

// No flags and no token: the folder is neither created nor checked, only named.
std::expected<os::Path, FrameworkError> known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  const HRESULT hr = ::SHGetKnownFolderPath(id, 0, nullptr, &raw);
  if (FAILED(hr) || raw == nullptr) {
    ::CoTaskMemFree(raw);  // the caller frees the buffer even on failure
    return std::unexpected(FrameworkError{FrameworkError::Kind::UnknownPath, ""});
  }
  os::Path folder(raw);
  ::CoTaskMemFree(raw);
  return folder;
}

std::expected<os::Path, FrameworkError> app_folder(const AppHandle& app, REFKNOWNFOLDERID id) {
  auto base = known_folder(id);
  if (!base) return base;
  return os::path_join(*base, app.core().context.config.identifier);
}

}  // namespace

std::expected<os::Path, FrameworkError> resolve_app_data_dir(const AppHandle& app) {
  return app_folder(app, FOLDERID_RoamingAppData);
}

std::expected<os::Path, FrameworkError> resolve_app_local_data_dir(const AppHandle& app) {
  return app_folder(app, FOLDERID_LocalAppData);
}

}  // namespace framewell_desktop::webhost
