// The page-to-native channel.
#include "webhost/engine/page_channel.hpp"

#include <string>

#include "webhost/engine/engine.hpp"

namespace framewell_desktop::webhost::engine {

using json::Value;

// Answers one binding call: the host's permit check, then its answer, go back through
// Runtime.evaluate into the calling context; once the context id is known, every failure still
// gets a reply with ok false.
void PageChannel::binding_called(const WindowRecord& window, const Value& params) {
  const auto context_id = params.integer_at("executionContextId");
  // Without a context id there is nowhere to reply, so the call is dropped without an answer.
  if (!context_id) return;
  // An answer that cannot be written ends the engine and takes the window with it: work from copies.
  const std::string label = window.label;
  const std::string session = window.session_id;
  const auto ctx = window.contexts.find(*context_id);
  // An unknown context, or any origin not equal to host_origin, counts as foreign content.
  const bool local = ctx != window.contexts.end() && ctx->second.origin == host_origin;

  auto reply = [&](const Value& id, bool ok, const Value& value) {
    const std::string expression = "window.__orvik_ipc_reply&&window.__orvik_ipc_reply(" + json::serialize(id) + "," +
                                   (ok ? "true" : "false") + "," + json::serialize(value) + ")";
    connection_.send("Runtime.evaluate", Value(json::Object{{"expression", expression}, {"contextId", *context_id}}),
                     session);
  };
  const auto payload = params.string_at("payload");
  auto call = json::parse(payload.value_or(""), 64);
  if (!call) return reply(Value(), false, Value("invalid message: " + call.error()));
  Value id;
  // An id of any other type, or none, is answered with a null id.
  if (const Value* given = call->find("id"); given != nullptr && (given->is_number() || given->is_string())) id = *given;
  const auto command = call->string_at("cmd");
  if (!command) return reply(id, false, Value("invalid message: expected an object with a text \"cmd\""));

  // The permit check comes first, so a refused command is never passed to answer.
  if (auto allowed = host_.permit(*command, label, local); !allowed) return reply(id, false, Value(allowed.error()));
  auto answer = host_.answer(*command);
  if (!answer) return reply(id, false, Value(answer.error()));
  reply(id, true, *answer);
}

}  // namespace framewell_desktop::webhost::engine
