// The compiled-in frontend files and their lookups.
#include "app/assets.hpp"

#include <array>

namespace framewell_desktop::app {
namespace {

// Generated at build time from shell/index.html (cmake/resources.cmake).
#include "app/placeholder_page.inc"

// Keys are compared as whole byte strings: case counts and nothing is normalised.
const std::array<EmbeddedAssetTable::File, 1> files{{
    {"/index.html", std::span<const std::uint8_t>(placeholder_page_bytes, sizeof placeholder_page_bytes)},
}};

}  // namespace

// Spans the same compiled-in array as the table's "/index.html" entry, so both views refer to one
// copy of the bytes.
std::span<const std::uint8_t> placeholder_page() {
  return {placeholder_page_bytes, sizeof placeholder_page_bytes};
}

// files_ views the one-entry static table, and both hash spans start empty; the spans hold no data
// of their own.
EmbeddedAssetTable::EmbeddedAssetTable() : files_(files), global_csp_hashes_(), page_csp_hashes_() {}

void EmbeddedAssetTable::asset_prepare() const {}

std::optional<std::vector<std::uint8_t>> EmbeddedAssetTable::asset_lookup(std::string_view key) const {
  // A linear scan in which the first exact match wins; a hit returns a new vector, so the caller
  // owns its copy of the bytes.
  for (const auto& f : files_)
    if (f.key == key) return std::vector<std::uint8_t>(f.bytes.begin(), f.bytes.end());
  return std::nullopt;
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> EmbeddedAssetTable::asset_entries() const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> out;
  out.reserve(files_.size());
  for (const auto& f : files_) out.emplace_back(f.key, f.bytes);
  return out;
}

// Global hashes come first, then the hashes of every page record whose key equals page_key, in
// table order.
std::vector<webhost::CspHashEntry> EmbeddedAssetTable::asset_csp_hashes(std::string_view page_key) const {
  std::vector<webhost::CspHashEntry> out(global_csp_hashes_.begin(), global_csp_hashes_.end());
  for (const auto& page : page_csp_hashes_)
    if (page.page_key == page_key) out.insert(out.end(), page.hashes.begin(), page.hashes.end());
  return out;
}

}  // namespace framewell_desktop::app
