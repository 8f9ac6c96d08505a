// The compiled-in frontend files ("shell" folder) as the window host's asset provider.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "webhost/context.hpp"

namespace framewell_desktop::app {

// The placeholder page, "/index.html": 184 bytes of UTF-8, compiled in from shell/index.html.
std::span<const std::uint8_t> placeholder_page();

// Fixed tables laid out at build time; they refer only to read-only data of the program, so the
// record is cheap to create and immutable, and any thread may read it without a lock.
class EmbeddedAssetTable final : public webhost::AssetProvider {
 public:
  struct File {
    std::string_view key;
    std::span<const std::uint8_t> bytes;
  };
  struct PageHashes {
    std::string_view page_key;
    std::span<const webhost::CspHashEntry> hashes;
  };

  EmbeddedAssetTable();

  void asset_prepare() const override;
  std::optional<std::vector<std::uint8_t>> asset_lookup(std::string_view key) const override;
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> asset_entries() const override;
  std::vector<webhost::CspHashEntry> asset_csp_hashes(std::string_view page_key) const override;

 private:
  std::span<const File> files_;
  std::span<const webhost::CspHashEntry> global_csp_hashes_;
  std::span<const PageHashes> page_csp_hashes_;
};

}  // namespace framewell_desktop::app
