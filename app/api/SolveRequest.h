#pragma once
// SolveRequest: what the machine interface reads from a solve request before any page
// is built: the content type, the JSON body and its "inputs" member, each value turned
// into the text a visitor would have typed. Everything a client can get wrong in the
// request itself is answered here (400, 415, or the 422 problems document); the page's
// own checks come later, in the case runner.
//
// The body is visitor data: its nesting is bounded before it is parsed, so that no
// step (parse, walk, writing a value back into a message) goes deeper than
// kMaxJsonDepth. Pure functions, no state; any thread.
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/CaseInputs.h"

namespace orv {

// Arrays and objects inside one another a body may hold.
inline constexpr std::size_t kMaxJsonDepth = 32;
// Inputs one solve request may name.
inline constexpr std::size_t kMaxApiInputs = 1000;

// A request the interface does not take: the status and the message for "error".
struct ApiRefusal {
  int code = 400;
  std::string message;
};

// A request the interface reads: the inputs to apply, or the problems (422) of values
// that are no input text at all (arrays, objects).
struct SolveRequest {
  std::vector<NamedInput> inputs;
  std::vector<InputProblem> problems;
};

// The deepest nesting of arrays and objects in a JSON text, counted without parsing
// (brackets inside strings do not count); stops counting at `limit` + 1.
std::size_t jsonNestingDepth(std::string_view text, std::size_t limit);

// Reads a solve request: `contentType` as the "Content-Type" header gives it, `body`
// the bytes sent.
std::variant<SolveRequest, ApiRefusal> readSolveRequest(std::string_view contentType,
                                                        std::string_view body);

// The 422 answer's document: {"errors": [{"input": name, "message": text}, ...]}.
std::string problemsDocument(const std::vector<InputProblem>& problems);

// The one-member document {"error": message} of every other refusal.
std::string errorDocument(std::string_view message);

}  // namespace orv
