// The host's shared application state (internal to src/webhost).
#pragma once

#include <mutex>
#include <thread>

#include "webhost/app.hpp"

namespace framewell_desktop::webhost {

class AppCore {
 public:
  AppCore(AppBuilder builder, GeneratedContext context)
      : builder(std::move(builder)), context(std::move(context)), main_thread(std::this_thread::get_id()) {}

  AppBuilder builder;
  GeneratedContext context;
  std::thread::id main_thread;
  std::mutex state_lock;  // guards builder.state during registration and lookup
};

}  // namespace framewell_desktop::webhost
