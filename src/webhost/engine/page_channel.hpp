// The page-to-native channel: a page calls the binding with a JSON message {"id", "cmd"}, the
// host checks that the page may call the command and answers, and the answer goes back to the
// page's own execution context through window.__orvik_ipc_reply(id, ok, value).
#pragma once

#include "webhost/engine/browser_windows.hpp"
#include "webhost/engine/devtools_connection.hpp"
#include "webhost/engine/host.hpp"
#include "webhost/json.hpp"

namespace framewell_desktop::webhost::engine {

class PageChannel {
 public:
  PageChannel(DevToolsConnection& connection, const EngineHost& host) : connection_(connection), host_(host) {}
  // Runtime.bindingCalled for the channel's binding in the window's session.
  void binding_called(const WindowRecord& window, const json::Value& params);

 private:
  DevToolsConnection& connection_;
  const EngineHost& host_;
};

}  // namespace framewell_desktop::webhost::engine
