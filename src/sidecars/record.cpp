// Storing started sidecars, and ending them when the shell exits.
#include "sidecars/record.hpp"

namespace framewell_desktop {
namespace {

// One at a time: the next child is ended only after the one before it has gone.
void end_children(std::vector<os::ChildProcess>& children) {
  for (os::ChildProcess& child : children) {
    (void)child.terminate();  // fails for a child that has already ended; it is waited for all the same
    (void)child.wait();
  }
}

}  // namespace

void append_sidecars(const webhost::AppHandle& app, std::vector<os::ChildProcess> children) {
  Sidecars& record = webhost::get_managed_state<Sidecars>(app);
  auto list = record.children.lock();
  if (list.poisoned()) {
    // Not stored, so nothing would end them later: a fatal end must not leave them running.
    end_children(children);
    webhost::fatal_error("the sidecar list is unusable: an earlier holder of its lock failed");
  }
  for (auto& child : children) list->push_back(std::move(child));
}

void end_stored_sidecars(const webhost::AppHandle& app) {
  Sidecars& record = webhost::get_managed_state<Sidecars>(app);
  auto list = record.children.lock();
  if (list.poisoned()) return;
  end_children(*list);
}

void handle_run_event(const webhost::AppHandle& app, webhost::AppRunEvent event) {
  if (event.kind != webhost::RunEventKind::Exit) return;
  end_stored_sidecars(app);
}

}  // namespace framewell_desktop
