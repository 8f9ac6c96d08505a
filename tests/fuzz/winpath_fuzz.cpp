// Windows path text: rebuilding reaches a fixed point in one step, the display form drops the
// extended-length prefix only when the remaining path names the same components, and parent
// and last name put together give the path back.
#include <cstdint>
#include <string>

#include "support/check.hpp"
#include "support/input.hpp"
#include "text/winpath.hpp"
#include "text/winpath_components.hpp"

namespace winpath = framewell_desktop::text::winpath;

namespace {

bool same(const winpath::PathComponents& a, const winpath::PathComponents& b) {
  return a.prefix_kind == b.prefix_kind && a.prefix == b.prefix && a.has_root == b.has_root && a.names == b.names;
}

bool is_extended(winpath::PrefixKind k) {
  return k == winpath::PrefixKind::Verbatim || k == winpath::PrefixKind::VerbatimShare ||
         k == winpath::PrefixKind::VerbatimDisk;
}

void check_rebuild(const std::u16string& path) {
  const auto parts = winpath::split_components(path);
  const std::u16string rebuilt = winpath::join_components(parts);
  const auto context = [&] { return "path: " + fwfuzz::printable(path) + "\nrebuilt: " + fwfuzz::printable(rebuilt); };
  FW_FUZZ_CHECK(rebuilt == winpath::rebuild(path), context());
  FW_FUZZ_CHECK(winpath::rebuild(rebuilt) == rebuilt, context());
  // The components are a fixed point too, but for "\\?\UNC\server" without a share name: its
  // empty name goes, and the first folder then reads as the share.
  const bool share_missing = parts.prefix_kind == winpath::PrefixKind::VerbatimShare &&
                             parts.prefix.find(u'\\', 8) == std::u16string::npos;
  if (!share_missing) FW_FUZZ_CHECK(same(winpath::split_components(rebuilt), parts), context());
  for (const auto& name : parts.names) {
    FW_FUZZ_CHECK(!name.empty(), context());
    FW_FUZZ_CHECK(name.find(u'\\') == std::u16string::npos, context());
    if (!is_extended(parts.prefix_kind)) FW_FUZZ_CHECK(name.find(u'/') == std::u16string::npos, context());
    else FW_FUZZ_CHECK(name != u"..", context());
  }

  const std::u16string shown = winpath::display_form(path);
  const auto shown_context = [&] { return context() + "\nshown: " + fwfuzz::printable(shown); };
  FW_FUZZ_CHECK(winpath::display_form(shown) == shown, shown_context());
  // The prefix goes exactly when the path is a drive path of at most 260 units whose names all
  // stand without it.
  bool droppable = parts.prefix_kind == winpath::PrefixKind::VerbatimDisk && rebuilt.size() <= 260;
  for (const auto& name : parts.names) droppable = droppable && !winpath::name_needs_extended_prefix(name);
  FW_FUZZ_CHECK((shown != rebuilt) == droppable, shown_context());
  if (shown != rebuilt) {
    // Only "\\?\" may go, and only from a drive path whose names mean the same without it.
    FW_FUZZ_CHECK(parts.prefix_kind == winpath::PrefixKind::VerbatimDisk, shown_context());
    FW_FUZZ_CHECK(u"\\\\?\\" + shown == rebuilt, shown_context());
    FW_FUZZ_CHECK(rebuilt.size() <= 260, shown_context());
    const auto plain = winpath::split_components(shown);
    FW_FUZZ_CHECK(plain.prefix_kind == winpath::PrefixKind::Disk && plain.has_root == parts.has_root &&
                      plain.names == parts.names,
                  shown_context());
    for (const auto& name : plain.names) FW_FUZZ_CHECK(!winpath::name_needs_extended_prefix(name), shown_context());
  }
}

void check_parent_and_name(const std::u16string& path) {
  const auto parent = winpath::parent(path);
  const auto name = winpath::file_name(path);
  const auto context = [&] { return "path: " + fwfuzz::printable(path); };
  if (name) {
    FW_FUZZ_CHECK(parent.has_value(), context());
    FW_FUZZ_CHECK(!name->empty() && *name != u"." && *name != u"..", context());
    FW_FUZZ_CHECK(name->find(u'\\') == std::u16string::npos, context());
    // The parent is the path's own beginning, and the name joined to it is the same path again;
    // but a name after "\\?\" may hold "/", which a joined relative text separates by.
    FW_FUZZ_CHECK(path.starts_with(*parent), context() + "\nparent: " + fwfuzz::printable(*parent));
    if (name->find(u'/') != std::u16string::npos) return;
    const std::u16string joined = winpath::join(*parent, *name);
    FW_FUZZ_CHECK(winpath::rebuild(joined) == winpath::rebuild(path),
                  context() + "\nparent: " + fwfuzz::printable(*parent) + "\nname: " + fwfuzz::printable(*name) +
                      "\njoined: " + fwfuzz::printable(joined));
  }
  if (parent) {
    FW_FUZZ_CHECK(path.starts_with(*parent) && parent->size() < path.size(), context());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const auto& path : fwfuzz::u16_fields({data, size})) {
    check_rebuild(path);
    check_parent_and_name(path);
  }
  return 0;
}
