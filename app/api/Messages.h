#pragma once
// Texts of the calculation's other doors (links, the machine interface, batch runs) that
// the page itself never shows. The checks of the inputs speak with the page's own texts
// (app/Messages.h); these name what only a caller by name can get wrong. Tests compare
// the literal strings.
#include <string>
#include <string_view>

namespace orv::msg {

// The machine interface's answers to requests it cannot read.
inline constexpr std::string_view kApiBadJson =
    "The request body must be a JSON object sent as application/json.";
inline constexpr std::string_view kApiNoInputs = "The member \"inputs\" must be a JSON object.";
inline constexpr std::string_view kApiTooManyInputs = "Too many inputs.";
inline constexpr std::string_view kApiMediaType =
    "The request body must be sent as application/json.";
inline std::string apiTooDeep(std::size_t limit) {
  return "The request body is nested too deeply (at most " + std::to_string(limit) + " levels).";
}
inline constexpr std::string_view kApiNotFound = "No such resource.";
inline constexpr std::string_view kApiMethod = "Method not allowed.";
inline constexpr std::string_view kApiOff = "The machine interface is switched off.";
inline constexpr std::string_view kApiNoCalculation =
    "The calculation cannot be built: no layout file with its solver program.";

// Batch runs.
inline std::string batchCannotRead(std::string_view path) {
  return "The case file " + std::string(path) + " cannot be read.";
}
inline std::string batchCannotWrite(std::string_view path) {
  return "The result file " + std::string(path) + " cannot be written.";
}
inline std::string batchBadCsv(std::string_view path) {
  return "The case file " + std::string(path) + " is not a CSV file with a header row.";
}
inline std::string batchTooManyCases(std::string_view path, std::size_t limit) {
  return "The case file " + std::string(path) + " holds more than " + std::to_string(limit) +
         " cases.";
}

}  // namespace orv::msg
