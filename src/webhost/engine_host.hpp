// What the engine needs of the application, made from the application's configuration: its
// embedded files, the permission check of the pages' calls, and the commands the host answers.
#pragma once

#include "webhost/context.hpp"
#include "webhost/engine/host.hpp"

namespace framewell_desktop::webhost {

// The host over `context`, which must outlive it; it reads the configuration when asked.
engine::EngineHost engine_host(const GeneratedContext& context);

}  // namespace framewell_desktop::webhost
