#include "app/api/SolveRequest.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "app/Messages.h"
#include "app/api/Messages.h"
#include "platform/AsciiText.h"

namespace orv {

using json = nlohmann::ordered_json;

namespace {

constexpr std::string_view kJsonMediaType = "application/json";

// A JSON value as a visitor would have typed it: numbers in their shortest form, text
// unchanged, true and false as 1 and 0 (check boxes).
std::optional<std::string> typedText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return std::string(v.get<bool>() ? "1" : "0");
  if (v.is_number()) return v.dump();
  return std::nullopt;
}

ApiRefusal refusal(int code, std::string_view message) { return {code, std::string(message)}; }

}  // namespace

std::size_t jsonNestingDepth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > deepest) deepest = depth;
        if (deepest > limit) return deepest;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

std::variant<SolveRequest, ApiRefusal> readSolveRequest(std::string_view contentType,
                                                        std::string_view body) {
  // Only a JSON body: a browser sends any other type from any page without asking the
  // server first, so taking one would let every site solve in the visitor's name.
  const std::string_view mediaType = trimText(contentType.substr(0, contentType.find(';')));
  if (!equalsIgnoreCase(mediaType, kJsonMediaType)) return refusal(415, msg::kApiMediaType);
  if (jsonNestingDepth(body, kMaxJsonDepth) > kMaxJsonDepth)
    return refusal(400, msg::apiTooDeep(kMaxJsonDepth));
  const json doc = json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return refusal(400, msg::kApiBadJson);
  const auto member = doc.find("inputs");
  if (member == doc.end() || !member->is_object()) return refusal(400, msg::kApiNoInputs);
  if (member->size() > kMaxApiInputs) return refusal(400, msg::kApiTooManyInputs);
  SolveRequest request;
  for (const auto& [name, value] : member->items()) {
    if (value.is_null()) continue;  // the item keeps its default
    if (std::optional<std::string> text = typedText(value)) {
      request.inputs.push_back({name, std::move(*text)});
    } else {
      request.problems.push_back({name, msg::illegalInput(name, value.dump())});
    }
  }
  return request;
}

std::string problemsDocument(const std::vector<InputProblem>& problems) {
  json errors = json::array();
  for (const InputProblem& p : problems) {
    errors.push_back({{"input", p.input}, {"message", p.message}});
  }
  return json{{"errors", errors}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string errorDocument(std::string_view message) {
  // Messages may quote solver or system text in another encoding: replaced, not thrown.
  return json{{"error", message}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace orv
