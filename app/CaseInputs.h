#pragma once
// The inputs of one case given by name, as links, the machine interface and batch runs
// give them, applied to a calculator page; and the page's outputs read back as data.
//
// Names: an INPUT or DROPDOWN item by its variable name, without regard to letter case
// and with or without its closing "$" ("Fluid" names "Fluid$"); check boxes and radio
// groups have no names in the layout and go by their number from 1, as saved input
// sets count them: "CheckBox1", "RadioGroup2".
// Values: an input takes the text as a visitor types it and passes the solve cycle's own
// check (inputTextProblem: a number within bounds, a text without apostrophe or line
// break); a drop-down takes an entry's display text or its index from 0; a check box 0
// or 1; a radio group the index of its button from 0.
//
// A value that is not acceptable, or a name that names nothing, fills nothing and is
// reported with its message; the other values are applied. Runs on the thread that owns
// the page (its session's, or a case runner's own page).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/LayoutReading.h"

namespace orv {

class TORVServerForm;
struct OutputRec;

struct NamedInput {
  std::string name;
  std::string text;
};

struct InputProblem {
  std::string input;    // the name as given
  std::string message;  // what the status box would say
};

// Applies `inputs` in order (a later value for the same item wins) and returns the
// problems in the same order.
std::vector<InputProblem> applyNamedInputs(TORVServerForm& page,
                                           const std::vector<NamedInput>& inputs);

// The name under which a caller gives each of the page's inputs, in the page's order:
// INPUT and DROPDOWN items by variable name, then "CheckBox1"..., then "RadioGroup1"...
std::vector<std::string> namedInputNames(const TORVServerForm& page);

// Where in that order the input stands that `name` names, or none.
std::optional<std::size_t> namedInputIndex(const TORVServerForm& page, std::string_view name);

// What a visitor reads beside each input (in namedInputNames' order) and each output (in
// the page's order): caption and units from the page's reading of its layout.
std::vector<ItemLabel> namedInputLabels(const TORVServerForm& page);
std::vector<ItemLabel> outputLabels(const TORVServerForm& page);

// The page's current inputs by those names, as a caller would give them back: the
// typed text, the drop-down's display text, 0/1, the radio index.
std::vector<NamedInput> currentNamedInputs(const TORVServerForm& page);

// One output as the page shows it after a solve, split into its parts.
struct OutputValue {
  std::string name;                  // the output's variable name
  std::string text;                  // the value as the solver formatted it
  std::string units;                 // without brackets; the layout's when the solver gave none
  std::optional<long double> value;  // the text read as a number, when it is one
  bool isText = false;               // a string output
};
OutputValue shownOutput(const OutputRec& rec);

}  // namespace orv
