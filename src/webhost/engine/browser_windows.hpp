// The windows the engine opens in the browser: their records (target, session, label, whether
// the window is open yet), the steps of opening one, the hold on its native window, and its end.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/native.hpp"
#include "webhost/engine/devtools_connection.hpp"
#include "webhost/engine/engine.hpp"
#include "webhost/engine/host.hpp"
#include "webhost/engine/platform.hpp"
#include "webhost/json.hpp"

namespace framewell_desktop::webhost::engine {

// A JavaScript execution context of a window's page.
struct PageContext {
  std::string origin;
  std::string frame_id;
};

struct WindowRecord {
  std::string label, target_id, session_id, main_frame_id;
  WindowSpec spec;
  // The window is open: its address has been asked for, so its loads run the load scripts.
  bool navigated = false;
  std::map<std::string, std::int64_t> status_by_loader;  // of the main frame's documents
  std::map<std::int64_t, PageContext> contexts;          // by execution context id
};

class BrowserWindows {
 public:
  // Called with the window's label when the browser has closed it.
  using ClosedHandler = std::function<void(const std::string& label)>;

  BrowserWindows(DevToolsConnection& connection, const EngineHost& host, const EnginePlatform& platform,
                 os::Path user_data_dir, ClosedHandler closed)
      : connection_(connection),
        host_(host),
        platform_(platform),
        user_data_dir_(std::move(user_data_dir)),
        closed_(std::move(closed)) {}

  // What opening a window needs once the browser runs: the browser program, which opens the
  // windows, and the window system's hold (null where none is needed).
  void set_browser_program(os::Path program) { program_ = std::move(program); }
  void set_decorator(std::unique_ptr<WindowDecorator> decorator) { decorator_ = std::move(decorator); }

  // Opens the window and asks for its address; the error says which step failed. A failed
  // window leaves its record behind: the caller forgets it.
  std::expected<void, std::string> open(const WindowSpec& spec);

  // The browser's events about targets.
  void target_created(const json::Value& params);
  void target_destroyed(const json::Value& params);
  void detached(const json::Value& params);
  // An event about a window's page: its loads and its execution contexts.
  void page_event(WindowRecord& window, const std::string& method, const json::Value& params);

  WindowRecord* of_session(const std::optional<std::string>& session);
  std::size_t count() const { return records_.size(); }
  // True once the browser has closed a window of ours.
  bool any_closed() const { return any_closed_; }
  // Drops the record and the hold on the native window; nothing is reported. The label is taken
  // by value: callers pass entries of the maps that this erases.
  void forget(std::string label);
  void forget_all();

  // One turn of the window system's hold, and of the reaping of ended window openers.
  void pump();
  // Waits briefly for the window openers and kills those that stay.
  void end_openers();
  void drop_decorator() { decorator_.reset(); }
  // Why the window system is gone, when it is.
  std::optional<std::string> window_system_lost() { return decorator_ ? decorator_->lost() : std::nullopt; }

 private:
  // The steps of open(), in order.
  std::expected<std::string, std::string> create_target(const std::string& placeholder);
  std::expected<std::string, std::string> attach(const std::string& label, const std::string& target_id);
  std::expected<void, std::string> enable_domains(const std::string& label, const std::string& session);
  std::expected<void, std::string> size_window(const WindowSpec& spec, const std::string& target_id);
  void decorate(const WindowSpec& spec, const std::string& token, const std::string& session);
  void apply_min_size(const WindowSpec& spec, const std::string& session);
  std::expected<void, std::string> navigate(const WindowSpec& spec, const std::string& session);

  void closed(std::string label);

  DevToolsConnection& connection_;
  const EngineHost& host_;
  const EnginePlatform& platform_;
  os::Path user_data_dir_;
  ClosedHandler closed_;
  os::Path program_;
  std::unique_ptr<WindowDecorator> decorator_;
  std::vector<std::unique_ptr<BrowserProcess>> openers_;  // the browser starts that opened windows

  int serial_ = 0;
  bool any_closed_ = false;
  std::map<std::string, WindowRecord> records_;
  std::map<std::string, std::string> label_by_session_, label_by_target_;
  std::map<std::string, std::string> created_targets_;  // placeholder address to target id
};

}  // namespace framewell_desktop::webhost::engine
