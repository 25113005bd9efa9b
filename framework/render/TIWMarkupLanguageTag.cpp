/*
 * Implements the attribute adders, script gathering and rendering of a markup tag. Every adder
 * writes into one ordered list, params_. RenderElement later writes that list inside the opening
 * tag, then the contents through the overridable RenderContents, then the closing tag.
 */
#include "framework/render/TIWMarkupLanguageTag.h"

#include <stdexcept>

#include "framework/render/MarkupText.h"
#include "framework/render/Messages.h"
#include "platform/TextEscaping.h"

namespace orv {

TIWMarkupLanguageTag::TIWMarkupLanguageTag() = default;

TIWMarkupLanguageTag::~TIWMarkupLanguageTag() = default;

void TIWMarkupLanguageTag::setContents(std::unique_ptr<TIWMarkupLanguageTagCollection> contents) {
  contents_ = std::move(contents);
}

// The name is lower-cased on every set, so "FORM" is stored and written as "form".
void TIWMarkupLanguageTag::SetTag(std::string_view name) { tag_ = lowerAscii(name); }

std::string TIWMarkupLanguageTag::GetScriptEvents() const {
  std::string events;
  // The walk is depth first: for a div holding a span, the span's events come before the div's
  // own.
  for (const auto& element : *contents_) {
    if (element->IsTag())
      events += static_cast<const TIWMarkupLanguageTag&>(*element).GetScriptEvents();
  }
  events += scriptEvents_;
  return events;
}

void TIWMarkupLanguageTag::AddStringParam(std::string_view name, std::string_view value,
                                          bool allowEmpty) {
  // An empty value with allowEmpty unset is ignored, which leaves any earlier value of that
  // attribute in place.
  if (value.empty() && !allowEmpty) return;
  params_.setValue(name, value);
}

void TIWMarkupLanguageTag::AddRawParam(std::string_view name, std::string_view value,
                                       bool allowEmpty) {
  if (value.empty() && !allowEmpty) return;
  params_.setValue(name, value, true);
}

void TIWMarkupLanguageTag::AddIntegerParam(std::string_view name, long long value) {
  params_.setValue(name, std::to_string(value));
}

void TIWMarkupLanguageTag::AddBoolParam(std::string_view name, bool value) {
  params_.setValue(name, value ? "true" : "false");
}

void TIWMarkupLanguageTag::AddColor(std::string_view name, TIWColor color) {
  if (color == clNone) return;
  params_.setValue(name, ColorToRGBString(color));
}

void TIWMarkupLanguageTag::AddClassParam(std::string_view className) {
  if (className.empty()) return;
  const std::string existing = params_.value("class");
  // A class attribute that is present but empty is overwritten rather than given a leading blank.
  // For example, "btn" plus "big" gives "btn big".
  if (params_.contains("class") && !existing.empty()) {
    params_.setValue("class", existing + " " + std::string(className));
  } else {
    params_.setValue("class", className);
  }
}

void TIWMarkupLanguageTag::Add(std::string_view line) {
  // Unlike AddParmsList, this stores the line untrimmed.
  if (!line.empty()) params_.add(line);
}

void TIWMarkupLanguageTag::AddParmsList(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    const std::string_view t = trimText(line);
    if (!t.empty()) params_.add(t);
  }
}

void TIWMarkupLanguageTag::RenderContents(std::string& out) {
  for (const auto& element : *contents_) {
    // A preformatted tag writes its children back to back; text pieces never get the line break.
    if (element->IsTag() && !isPreformated_) out += "\r\n";
    element->Render(out);
  }
}

void TIWMarkupLanguageTag::RenderElement(std::string& out) {
  if (!tag_.empty()) {
    out += '<';
    out += tag_;
    for (std::size_t i = 0; i < params_.size(); ++i) {
      const std::string& line = params_[i];
      out += ' ';
      const std::size_t eq = line.find('=');
      if (eq == std::string::npos) {
        out += line;
      } else {
        // This copies up to and including the first "=", so "title=ab" becomes title="ab".
        out.append(line, 0, eq + 1);
        out += '"';
        const std::string_view value = std::string_view(line).substr(eq + 1);
        // Values holding none of these characters are copied as they stand, which skips the
        // escaping call.
        if (params_.isRaw(i) || value.find_first_of("&<>\"\r\n\t") == std::string_view::npos)
          out += value;
        else
          out += escapeDoubleQuotedAttribute(value);
        out += '"';
      }
    }
    // cbSimpleClose ends the opening tag with "/>" and, as below, gets no closing tag.
    out += closingTag_ == TIWClosingTag::cbSimpleClose ? "/>" : ">";
  }
  try {
    RenderContents(out);
  } catch (const std::exception& e) {
    // Only the contents are guarded. The opening tag is already in out when the error is raised
    // again with the tag name appended, and no closing tag follows it.
    throw std::runtime_error(std::string(e.what()) + std::string(messages::kTagErrorSuffix) + tag_);
  }
  // A tag without a name has no closing either: "</>" is not markup.
  if (!tag_.empty() &&
      (closingTag_ == TIWClosingTag::cbTrue || closingTag_ == TIWClosingTag::cbAuto)) {
    out += "</";
    out += tag_;
    out += '>';
  }
}

}  // namespace orv
