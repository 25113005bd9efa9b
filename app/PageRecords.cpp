/*
 * Item records are pooled and handed out as shared pointers, each item type keeping its own pool,
 * and free helpers shorten texts, name plots and check an input's text. `ItemHash` keys input and
 * output items by variable name, and radio groups by their button count and their checked-action
 * lines. `inputTextProblem` sends numeric inputs to `numericInputProblem`, which parses the text
 * and checks it against the item's bounds.
 */
#include "app/PageRecords.h"

#include <functional>

#include "app/Messages.h"
#include "platform/CodePage.h"
#include "platform/SharedValues.h"

namespace orv {

namespace {

// Items are told apart by their variable's name (a layout names each variable once);
// equal names with other values only share a bucket.
struct ItemHash {
  std::size_t operator()(const InputItem& item) const {
    return std::hash<std::string>{}(item.VarName);
  }
  std::size_t operator()(const OutputItem& item) const {
    return std::hash<std::string>{}(item.VarName);
  }
  std::size_t operator()(const RadioGroupItem& item) const {
    // Starts from the button count and folds in every line of every block in order, times 31 each
    // step.
    std::size_t hash = static_cast<std::size_t>(item.NButtons);
    for (const std::vector<std::string>& block : item.doWhenChecked)
      for (const std::string& line : block) hash = hash * 31 + std::hash<std::string>{}(line);
    return hash;
  }
};

template <class Item>
std::shared_ptr<const Item> shareOne(Item item) {
  // A function-local static, so each Item type gets one pool that lives across every call for that
  // type.
  static SharedValues<Item, ItemHash> items;
  return items.share(std::move(item));
}

}  // namespace

std::shared_ptr<const InputItem> shareItem(InputItem item) { return shareOne(std::move(item)); }
std::shared_ptr<const OutputItem> shareItem(OutputItem item) { return shareOne(std::move(item)); }
std::shared_ptr<const RadioGroupItem> shareItem(RadioGroupItem item) {
  return shareOne(std::move(item));
}

std::string shortString(std::string_view text) {
  if (text.size() <= kShortStringMax) return std::string(text);  // fewer bytes, fewer characters
  return utf8Left(text, kShortStringMax);
}

std::string plotName(const PlotInfoRec& plot) {
  // For example, "plots/beam.load.png" gives "beam.load", and ".png" keeps its whole name because
  // a leading dot is not cut.
  const std::size_t slash = plot.FN.rfind('/');
  std::string name = slash == std::string::npos ? plot.FN : plot.FN.substr(slash + 1);
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

bool isStringInput(const InputItem& rec) {
  return (!rec.VarName.empty() && rec.VarName.back() == '$') ||
         rec.Format.Style == DecStyle::StrVar;
}

std::optional<std::string> numericInputProblem(const InputItem& rec, const std::string& text) {
  bool ok = false;
  const long double value = Str2Num(text, ok);
  if (!ok) return msg::illegalInput(rec.VarName, text);
  // Values equal to Lower or Upper pass; only values strictly outside the bounds are refused.
  if (value < rec.Lower)
    return msg::mustBeGreaterThan(rec.VarName, AutoSVAL(rec.Lower, rec.Format));
  if (value > rec.Upper) return msg::mustBeLessThan(rec.VarName, AutoSVAL(rec.Upper, rec.Format));
  return std::nullopt;
}

std::optional<std::string> inputTextProblem(const InputItem& item, const std::string& text) {
  if (!isStringInput(item)) return numericInputProblem(item, text);
  // A string input is refused if it holds a single quote, a carriage return or a line feed.
  if (text.find_first_of("'\r\n") != std::string::npos) return msg::mustNotEndItsText(item.VarName);
  return std::nullopt;
}

}  // namespace orv
