// Storing started sidecars, and ending them when the shell exits.
#include "sidecars/record.hpp"

namespace framewell_desktop {

void append_sidecars(const webhost::AppHandle& app, std::vector<os::ChildProcess> children) {
  Sidecars& record = webhost::get_managed_state<Sidecars>(app);
  auto list = record.children.lock();
  if (list.poisoned())
    webhost::fatal_error("the sidecar list is unusable: an earlier holder of its lock failed");
  for (auto& child : children) list->push_back(std::move(child));
}

void handle_run_event(const webhost::AppHandle& app, webhost::AppRunEvent event) {
  if (event.kind != webhost::RunEventKind::Exit) return;
  Sidecars& record = webhost::get_managed_state<Sidecars>(app);
  auto list = record.children.lock();
  if (list.poisoned()) return;
  // One at a time: the MCP server is ended only after the web server has gone.
  for (os::ChildProcess& child : *list) {
    (void)child.terminate();  // fails for a child that has already ended; it is waited for all the same
    child.stdin_pipe.reset();
    (void)child.wait();
  }
}

}  // namespace framewell_desktop
