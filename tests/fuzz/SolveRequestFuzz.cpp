// Fuzz target: the machine interface's reading of a solve request (content type, JSON
// body, its "inputs" member) and the documents it answers with.
//
// The input is split at its first NUL byte: the part before is the "Content-Type"
// value, the part after the body. Without a NUL the whole input is the body of an
// "application/json" request. Checks, besides the sanitizers' own:
//  - a refusal is 400 or 415 and its error document reads back as the same message;
//  - a body nested deeper than the bound is always refused, and a parsed document is
//    never deeper than the nesting the pre-scan counted (it may be shallower: of a
//    member named twice, the parser keeps only one value);
//  - never more inputs and problems than the bound, every problem an "Illegal input"
//    message, and the 422 document reads back with exactly those problems.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/api/SolveRequest.h"

namespace {

using json = nlohmann::ordered_json;

void check(bool condition) {
  if (!condition) std::abort();
}

// The nesting of arrays and objects of a parsed document, walked without recursion.
std::size_t depthOf(const json& doc) {
  std::size_t deepest = 0;
  std::vector<std::pair<const json*, std::size_t>> pending{{&doc, 0}};
  while (!pending.empty()) {
    const auto [value, depth] = pending.back();
    pending.pop_back();
    if (!value->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const json& child : *value) pending.emplace_back(&child, depth + 1);
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto nul = input.find('\0');
  const std::string_view contentType =
      nul == std::string_view::npos ? std::string_view("application/json") : input.substr(0, nul);
  const std::string_view body = nul == std::string_view::npos ? input : input.substr(nul + 1);

  const std::size_t scanned = orv::jsonNestingDepth(body, orv::kMaxJsonDepth);
  const auto read = orv::readSolveRequest(contentType, body);
  if (const auto* refused = std::get_if<orv::ApiRefusal>(&read)) {
    check(refused->code == 400 || refused->code == 415);
    check(!refused->message.empty());
    const json doc = json::parse(orv::errorDocument(refused->message));
    check(doc.at("error").get<std::string>() == refused->message);
    return 0;
  }
  check(scanned <= orv::kMaxJsonDepth);
  check(depthOf(json::parse(body)) <= scanned);
  const auto& request = std::get<orv::SolveRequest>(read);
  check(request.inputs.size() + request.problems.size() <= orv::kMaxApiInputs);
  for (const orv::InputProblem& p : request.problems)
    check(p.message.starts_with("Illegal input for " + p.input + " = "));
  const json answer = json::parse(orv::problemsDocument(request.problems));
  check(answer.at("errors").size() == request.problems.size());
  for (std::size_t i = 0; i < request.problems.size(); ++i) {
    check(answer["errors"][i].at("input").get<std::string>() == request.problems[i].input);
    check(answer["errors"][i].at("message").get<std::string>() == request.problems[i].message);
  }
  return 0;
}
