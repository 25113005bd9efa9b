/*
 * Applies caller-given input values to a calculator page by name, and reads the page's inputs,
 * labels and outputs back under the same names. Every input has a position in one flat order: the
 * InputList entries, then the check boxes, then the radio groups. namedInputIndex maps a name to
 * that position, and applyOne subtracts list sizes to find which list it falls in.
 * namedInputNames, namedInputLabels and currentNamedInputs walk the lists in the same order, so
 * their results line up position by position.
 */
#include "app/CaseInputs.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "app/Messages.h"
#include "app/SolveCycle.h"
#include "app/WDiagramU.h"
#include "platform/TextEscaping.h"
#include "platform/UrlCoding.h"

namespace orv {

namespace {

constexpr std::string_view kCheckBoxPrefix = "CheckBox";
constexpr std::string_view kRadioGroupPrefix = "RadioGroup";

// A whole number written in decimal digits only (no sign, no blanks), or none.
std::optional<int> plainIndex(std::string_view text) {
  // At most nine digits keeps the value inside int. The value < 0 test turns away a leading minus
  // that from_chars would accept.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

bool namesVariable(std::string_view given, std::string_view varName) {
  if (equalsIgnoreCase(given, varName)) return true;
  // Only a trailing "$" may be left off: "fluid" is one byte shorter than "Fluid$" and matches the
  // rest when letter case is ignored.
  return !varName.empty() && varName.back() == '$' && given.size() + 1 == varName.size() &&
         equalsIgnoreCase(given, varName.substr(0, given.size()));
}

// "CheckBox3" with prefix "CheckBox" gives 3 (from 1), else none.
std::optional<int> numberedName(std::string_view given, std::string_view prefix) {
  // The name must be longer than the prefix, so "CheckBox" alone gives none, and so does
  // "CheckBox0".
  if (given.size() <= prefix.size() || !startsWithIgnoreCase(given, prefix)) return std::nullopt;
  const std::optional<int> n = plainIndex(given.substr(prefix.size()));
  if (!n || *n < 1) return std::nullopt;
  return n;
}

// Applies one value; the message of its problem, or none.
std::optional<std::string> applyOne(TORVServerForm& page, const NamedInput& in) {
  const std::optional<std::size_t> at = namedInputIndex(page, in.name);
  if (!at) return msg::unknownInput(in.name);
  // k is a position in the flat order: below InputList.size() it is an item, then come the check
  // boxes, then the radio groups. namedInputIndex only returns positions inside these lists.
  std::size_t k = *at;
  if (k < page.InputList.size()) {
    const InputRec& rec = page.InputList[k];
    // namedInputIndex never returns an entry whose field and box are both null, so a null field
    // means a drop-down here.
    if (rec.aIWInput != nullptr) {
      if (std::optional<std::string> problem = inputTextProblem(*rec.item, in.text)) return problem;
      rec.aIWInput->setText(in.text);
      return std::nullopt;
    }
    TIWComboBox& box = *rec.aIWComboBox;
    // Display text is tried before the index and compared exactly, so an entry whose text is "2"
    // is chosen over entry number 2.
    for (std::size_t i = 0; i < box.Items().size(); ++i) {
      if (box.ItemText(i) == in.text) {
        box.setItemIndex(static_cast<int>(i));
        return std::nullopt;
      }
    }
    if (const std::optional<int> index = plainIndex(in.text);
        index && static_cast<std::size_t>(*index) < box.Items().size()) {
      box.setItemIndex(*index);
      return std::nullopt;
    }
    return msg::illegalInput(rec->VarName, in.text);
  }
  k -= page.InputList.size();
  if (k < page.CheckBoxList.size()) {
    if (in.text != "0" && in.text != "1") {
      return msg::illegalInput(std::string(kCheckBoxPrefix) + std::to_string(k + 1), in.text);
    }
    page.CheckBoxList[k]->setChecked(in.text == "1");
    return std::nullopt;
  }
  k -= page.CheckBoxList.size();
  const RadioGroupRec& group = page.RadioGroupList[k];
  const std::optional<int> index = plainIndex(in.text);
  // A null from blockOfItem means the group has no button at that index, for example 5 in a group
  // of three.
  if (!index || group->blockOfItem(*index) == nullptr) {
    return msg::illegalInput(std::string(kRadioGroupPrefix) + std::to_string(k + 1), in.text);
  }
  group.aIWRadio->setItemIndex(*index);
  return std::nullopt;
}

}  // namespace

std::vector<InputProblem> applyNamedInputs(TORVServerForm& page,
                                           const std::vector<NamedInput>& inputs) {
  std::vector<InputProblem> problems;
  // Each value is applied at once, so a later value for the same item overwrites an earlier one. A
  // value that fails leaves its item as it was.
  for (const NamedInput& in : inputs) {
    if (std::optional<std::string> message = applyOne(page, in)) {
      problems.push_back({in.name, std::move(*message)});
    }
  }
  return problems;
}

std::vector<std::string> namedInputNames(const TORVServerForm& page) {
  std::vector<std::string> names;
  // Every InputList entry gets a name, even one that cannot be named, so positions here match
  // namedInputIndex and currentNamedInputs.
  for (const InputRec& rec : page.InputList) names.push_back(rec->VarName);
  for (std::size_t i = 1; i <= page.CheckBoxList.size(); ++i) {
    names.push_back(std::string(kCheckBoxPrefix) + std::to_string(i));
  }
  for (std::size_t i = 1; i <= page.RadioGroupList.size(); ++i) {
    names.push_back(std::string(kRadioGroupPrefix) + std::to_string(i));
  }
  return names;
}

std::optional<std::size_t> namedInputIndex(const TORVServerForm& page, std::string_view name) {
  for (std::size_t i = 0; i < page.InputList.size(); ++i) {
    // An INPUT or DROPDOWN line without a variable cannot be named.
    if (page.InputList[i].aIWInput == nullptr && page.InputList[i].aIWComboBox == nullptr) continue;
    // When two variables differ only in letter case, the first one in the list wins.
    if (namesVariable(name, page.InputList[i]->VarName)) return i;
  }
  std::size_t k = page.InputList.size();
  if (const std::optional<int> n = numberedName(name, kCheckBoxPrefix);
      n && static_cast<std::size_t>(*n) <= page.CheckBoxList.size()) {
    return k + static_cast<std::size_t>(*n - 1);
  }
  k += page.CheckBoxList.size();
  if (const std::optional<int> n = numberedName(name, kRadioGroupPrefix);
      n && static_cast<std::size_t>(*n) <= page.RadioGroupList.size()) {
    return k + static_cast<std::size_t>(*n - 1);
  }
  return std::nullopt;
}

std::vector<ItemLabel> namedInputLabels(const TORVServerForm& page) {
  std::vector<ItemLabel> labels;
  auto add = [&](ReadingKind kind, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      // Without a reading of the layout, each slot gets an empty label, which keeps the count
      // equal to the number of names.
      labels.push_back(page.Reading ? page.Reading->labelOf(kind, static_cast<int>(i))
                                    : ItemLabel{});
    }
  };
  add(ReadingKind::Input, page.InputList.size());
  add(ReadingKind::CheckBox, page.CheckBoxList.size());
  add(ReadingKind::Radio, page.RadioGroupList.size());
  return labels;
}

std::vector<ItemLabel> outputLabels(const TORVServerForm& page) {
  std::vector<ItemLabel> labels;
  for (std::size_t i = 0; i < page.OutputList.size(); ++i) {
    labels.push_back(page.Reading ? page.Reading->labelOf(ReadingKind::Output, static_cast<int>(i))
                                  : ItemLabel{});
  }
  return labels;
}

std::vector<NamedInput> currentNamedInputs(const TORVServerForm& page) {
  const std::vector<std::string> names = namedInputNames(page);
  std::vector<NamedInput> values;
  std::size_t k = 0;
  for (const InputRec& rec : page.InputList) {
    if (rec.aIWInput != nullptr) {
      values.push_back({names[k], rec.aIWInput->Text()});
    } else if (rec.aIWComboBox != nullptr && rec.aIWComboBox->ItemIndex() >= 0) {
      values.push_back({names[k], rec.aIWComboBox->ItemText(
                                      static_cast<std::size_t>(rec.aIWComboBox->ItemIndex()))});
    }
    // k advances for every InputList entry, including a drop-down with no selection that adds no
    // value, so names[k] stays aligned.
    ++k;
  }
  for (const TIWCheckBox* box : page.CheckBoxList) {
    values.push_back({names[k++], box->Checked() ? "1" : "0"});
  }
  for (const RadioGroupRec& group : page.RadioGroupList) {
    values.push_back({names[k++], std::to_string(group.aIWRadio->ItemIndex())});
  }
  return values;
}

OutputValue shownOutput(const OutputRec& rec) {
  OutputValue out;
  out.name = rec->VarName;
  // The page holds its outputs as markup; the value is its plain text.
  const std::string shown = unescapeHtmlText(rec.aIWOutput->Text());
  if (rec->Format.Style == DecStyle::StrVar) {
    out.text = shown;
    out.isText = true;
    return out;
  }
  // What the solve cycle showed: the value, then (with shown units) a blank and "[units]".
  const detail::ResultField parts = detail::splitResultField(shown);
  out.text = std::string(trimText(parts.value));
  std::string units = parts.units;
  if (units.size() >= 2 && units.front() == '[' && units.back() == ']') {
    units = units.substr(1, units.size() - 2);
  }
  out.units = units.empty() ? rec->Units : units;
  bool ok = false;
  const long double v = Str2Num(out.text, ok);
  if (ok) out.value = v;
  return out;
}

}  // namespace orv
