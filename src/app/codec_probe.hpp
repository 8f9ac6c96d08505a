// The diagnostic page script that reports the engine's codec, shared-memory and WebGL 2 support.
#pragma once

#include <string_view>

namespace framewell_desktop::app {

// Fixed ASCII JavaScript. Six seconds after it runs it reports the measurements as the page
// title and as a POST to the collector on 127.0.0.1:3999; when the page global __FWDIAG_MP4
// names a media address it then plays that media once and reports the outcome the same way.
std::string_view codec_probe_script();

}  // namespace framewell_desktop::app
