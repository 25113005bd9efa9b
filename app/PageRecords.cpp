#include "app/PageRecords.h"

#include "app/Messages.h"
#include "platform/CodePage.h"

namespace orv {

std::string shortString(std::string_view text) {
  if (text.size() <= kShortStringMax) return std::string(text);  // fewer bytes, fewer characters
  return utf8Left(text, kShortStringMax);
}

std::string plotName(const PlotInfoRec& plot) {
  const std::size_t slash = plot.FN.rfind('/');
  std::string name = slash == std::string::npos ? plot.FN : plot.FN.substr(slash + 1);
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

bool isStringInput(const InputRec& rec) {
  return (!rec.VarName.empty() && rec.VarName.back() == '$') ||
         rec.Format.Style == DecStyle::StrVar;
}

std::optional<std::string> numericInputProblem(const InputRec& rec, const std::string& text) {
  bool ok = false;
  const long double value = Str2Num(text, ok);
  if (!ok) return msg::illegalInput(rec.VarName, text);
  if (value < rec.Lower) return msg::mustBeGreaterThan(rec.VarName, AutoSVAL(rec.Lower, rec.Format));
  if (value > rec.Upper) return msg::mustBeLessThan(rec.VarName, AutoSVAL(rec.Upper, rec.Format));
  return std::nullopt;
}

}  // namespace orv
