// The calculator page's reading of its layout and the document order that follows it:
// groups become elements of their own, each item (caption, name label, control, units
// label) stands together in a row element, and everything comes in reading order.
// The elements carry no style and the controls keep their absolute places, so nothing
// moves on screen; where two controls of the same stacking level overlap, the one the
// layout drew later stays later in the document, so that it is still drawn in front.
#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "app/Messages.h"
#include "app/WDiagramU.h"
#include "app/mylib/myLib.h"
#include "framework/controls/TIWToolkitBaseControl.h"
#include "framework/render/MarkupText.h"
#include "platform/AsciiText.h"

namespace orv {

namespace {

TIWCustomControl* asControl(TIWCustomControl* c) { return c; }

// Ids of the hidden texts that name and describe a control: its HTML name and these.
constexpr const char* kNameSuffix = "_NAME";
constexpr const char* kBoundsSuffix = "_BOUNDS";
// Text that takes no room and paints nothing, yet stays in the accessibility tree.
constexpr const char* kClippedStyle =
    "position:absolute;width:1px;height:1px;margin:-1px;padding:0;border:0;overflow:hidden;"
    "clip:rect(0,0,0,0);clip-path:inset(50%);white-space:nowrap;";

// One step of the planned document: a control, or markup around a run of them.
struct Token {
  enum Kind { Control, Open, Close } kind;
  TIWCustomControl* control = nullptr;
  std::string markup;
};

bool overlap(const TIWCustomControl& a, const TIWCustomControl& b) {
  const auto* x = dynamic_cast<const TIWToolkitBaseControl*>(&a);
  const auto* y = dynamic_cast<const TIWToolkitBaseControl*>(&b);
  if (x == nullptr || y == nullptr) return false;
  return static_cast<long long>(x->Left()) < static_cast<long long>(y->Left()) + y->Width() &&
         static_cast<long long>(y->Left()) < static_cast<long long>(x->Left()) + x->Width() &&
         static_cast<long long>(x->Top()) < static_cast<long long>(y->Top()) + y->Height() &&
         static_cast<long long>(y->Top()) < static_cast<long long>(x->Top()) + x->Height();
}

}  // namespace

void TORVServerForm::readLayoutItems() {
  LayoutSketch sketch;
  auto boxOf = [](const TIWToolkitBaseControl& c) {
    return LayoutBox{c.Left(), c.Top(), c.Width(), c.Height()};
  };
  bool hasHeader = false;
  std::size_t input = 0, output = 0, check = 0, radio = 0, image = 0, plot = 0, memo = 0, label = 0,
              box = 0;
  for (const ItemLine& line : itemLines_) {
    const std::string& k = line.keyword;
    LayoutSketch::Item item;
    item.line = line.line;
    item.explicitCaption = line.explicitCaption;
    if (k == "INPUT" || k == "DROPDOWN") {
      const InputRec& rec = InputList.at(input);
      item.kind = rec.aIWInput != nullptr ? ReadingKind::Input : ReadingKind::DropDown;
      item.box = rec.aIWInput != nullptr ? boxOf(*rec.aIWInput) : boxOf(*rec.aIWComboBox);
      item.varName = rec->VarName;
      item.units = rec->Units;
      item.listIndex = static_cast<int>(input++);
    } else if (k == "OUTPUT") {
      const OutputRec& rec = OutputList.at(output);
      item.kind = ReadingKind::Output;
      item.box = boxOf(*rec.aIWOutput);
      item.varName = rec->VarName;
      item.units = rec->Units;
      item.listIndex = static_cast<int>(output++);
    } else if (k == "CHECKBOX") {
      item.kind = ReadingKind::CheckBox;
      item.box = boxOf(*CheckBoxList.at(check));
      item.ownCaption = CheckBoxList.at(check)->Caption();
      item.listIndex = static_cast<int>(check++);
    } else if (k == "RADIO") {
      item.kind = ReadingKind::Radio;
      item.box = boxOf(*RadioGroupList.at(radio).aIWRadio);
      item.listIndex = static_cast<int>(radio++);
    } else if (k == "IMG" || k == "LINE") {
      item.kind = ReadingKind::Picture;
      item.box = boxOf(*IMGList.at(image));
      item.listIndex = static_cast<int>(image++);
    } else if (k == "PLOT") {
      item.kind = ReadingKind::Plot;
      item.box = boxOf(*PlotList.at(plot).theImage);
      item.listIndex = static_cast<int>(plot++);
      ++image;
    } else if (k == "MEMO") {
      item.kind = ReadingKind::Memo;
      item.box = boxOf(*MemoList.at(memo));
      item.listIndex = static_cast<int>(memo++);
    } else if (k == "RULE") {
      item.kind = ReadingKind::Rule;
      item.box = boxOf(*BoxList.at(box));
      item.listIndex = static_cast<int>(box++);
    } else if (k == "LABEL") {
      const TIWRectangle& l = *LabelList.at(label);
      sketch.labels.push_back({l.Text(), boxOf(l), (l.WebFont().Style() & fsBold) != 0, line.line,
                               static_cast<int>(label++)});
      continue;
    } else if (k == "BOX") {
      const TIWRectangle& b = *BoxList.at(box);
      sketch.frames.push_back(
          {boxOf(b), b.Text(), line.explicitCaption, line.line, static_cast<int>(box++)});
      continue;
    } else {
      hasHeader = hasHeader || k == "HEADER";
      continue;
    }
    sketch.items.push_back(std::move(item));
  }
  itemLines_.clear();
  itemLines_.shrink_to_fit();
  Reading = sharedLayoutReading(std::move(sketch));
  // The document's order is the order a visitor moves through: no tab indexes.
  setTabIndexInMarkup(false);
  // The document is titled like the calculation: the header's title line, else the
  // layout's name.
  setTitle(hasHeader ? Header2->Caption() : std::filesystem::path(DLYFile).stem().string());
  nameControls();
}

void TORVServerForm::nameControls() {
  const LayoutReading& r = *Reading;
  // Each control is named by the hidden "caption, units" text of its row and described
  // by its bounds (arrangeDocument writes both); pictures say their caption.
  auto named = [](bool bounds) {
    return [bounds](TIWCustomControl& sender, TIWMarkupLanguageTag& tag) {
      if (bounds) tag.Params().setValue("aria-describedby", sender.HTMLName() + kBoundsSuffix);
    };
  };
  auto labelled = [](TIWCustomControl& sender, TIWMarkupLanguageTag& tag) {
    tag.Params().setValue("aria-labelledby", sender.HTMLName() + kNameSuffix);
  };
  int plots = 0;
  for (const LayoutSketch::Item& item : r.sketch.items) {
    const auto at = static_cast<std::size_t>(item.listIndex);
    switch (item.kind) {
      case ReadingKind::Input:
        InputList.at(at).aIWInput->setOnHTMLTag(named(!isStringInput(*InputList.at(at).item)));
        break;
      case ReadingKind::DropDown:
        break;  // named by its label alone
      case ReadingKind::Radio:
        RadioGroupList.at(at).aIWRadio->setOnHTMLTag(labelled);
        break;
      case ReadingKind::Output:
        // A grey output holds no result of the current inputs: it is marked unavailable.
        OutputList.at(at).aIWOutput->setOnHTMLTag(
            [](TIWCustomControl& sender, TIWMarkupLanguageTag& tag) {
              if (static_cast<TIWRectangle&>(sender).WebFont().Color() == kStaleOutputColour)
                tag.Params().setValue("aria-disabled", "true");
            });
        break;
      case ReadingKind::Picture:
      case ReadingKind::Plot: {
        const std::string& caption =
            r.items[static_cast<std::size_t>(&item - r.sketch.items.data())].caption;
        // A picture without caption is decoration; a plot is at least "Plot 1".
        std::string alt = !caption.empty()                 ? caption
                          : item.kind == ReadingKind::Plot ? msg::plotAltText(plots + 1)
                                                           : std::string();
        if (item.kind == ReadingKind::Plot) ++plots;
        TIWImage* image =
            item.kind == ReadingKind::Plot ? PlotList.at(at).theImage : IMGList.at(at);
        image->setOnHTMLTag([alt = std::move(alt)](TIWCustomControl&, TIWMarkupLanguageTag& tag) {
          tag.ClearParam("alt");
          if (alt.empty())
            tag.Add("alt=");  // alt="": nothing to read
          else
            tag.AddStringParam("alt", alt);
        });
        break;
      }
      default:
        break;
    }
  }
}

std::string TORVServerForm::rowEnd(int index) const {
  const LayoutReading& r = *Reading;
  const LayoutSketch::Item& item = r.sketch.items[static_cast<std::size_t>(index)];
  const auto at = static_cast<std::size_t>(item.listIndex);
  const TIWCustomControl* control = nullptr;
  std::string bounds;
  std::string name = r.accessibleName(index);
  bool label = false;  // a <label for> (text fields, lists) or a text the group points at
  if (item.kind == ReadingKind::Memo) {
    // A memo is named by its caption, else by its first line (the text's own title).
    const TIWMemo& memo = *MemoList.at(at);
    name = r.items[static_cast<std::size_t>(index)].caption;
    for (std::size_t i = 0; name.empty() && i < memo.Lines().size(); ++i)
      name = std::string(trimText(memo.Lines()[i]).substr(0, kShortStringMax));
    control = &memo;
    label = true;
  } else if (item.kind == ReadingKind::Input || item.kind == ReadingKind::DropDown) {
    label = true;
    const InputRec& rec = InputList.at(at);
    control = rec.aIWInput != nullptr ? static_cast<const TIWCustomControl*>(rec.aIWInput)
                                      : rec.aIWComboBox;
    if (rec.aIWInput != nullptr && !isStringInput(*rec.item))
      bounds =
          msg::inputBounds(AutoSVAL(rec->Lower, rec->Format), AutoSVAL(rec->Upper, rec->Format));
  } else if (item.kind == ReadingKind::Radio) {
    control = RadioGroupList.at(at).aIWRadio;
  }
  if (control == nullptr || name.empty()) return {};
  // The control's name: a label drawn nowhere (clipped to nothing), which screen readers
  // read and axe-style checkers accept as the field's label; a radio group points at a
  // hidden text. The bounds are a hidden text its description points at.
  std::string end = label
                        ? "<label for=\"" + control->HTMLName() + "\" id=\"" + control->HTMLName() +
                              kNameSuffix + "\" class=\"orvName\" style=\"" + kClippedStyle +
                              "\">" + TextToHTML(name) + "</label>"
                        : "<span id=\"" + control->HTMLName() + kNameSuffix + "\" hidden>" +
                              TextToHTML(name) + "</span>";
  if (!bounds.empty())
    end += "<span id=\"" + control->HTMLName() + kBoundsSuffix + "\" hidden>" + TextToHTML(bounds) +
           "</span>";
  return end;
}

void TORVServerForm::arrangeDocument(std::vector<DocumentSlot>& slots) {
  if (!Reading) return;
  const LayoutReading& r = *Reading;
  const LayoutSketch& s = r.sketch;

  // Where each rendered control stands in the default order.
  std::unordered_map<const TIWCustomControl*, std::size_t> rendered;
  for (std::size_t i = 0; i < slots.size(); ++i) rendered.emplace(slots[i].control, i);

  std::vector<Token> tokens;
  std::vector<bool> planned(slots.size(), false);
  auto add = [&](TIWCustomControl* control) {
    if (control == nullptr) return;
    auto it = rendered.find(control);
    if (it == rendered.end() || planned[it->second]) return;
    planned[it->second] = true;
    tokens.push_back({Token::Control, control, {}});
  };
  auto labelControl = [&](int l) -> TIWCustomControl* {
    return LabelList.at(static_cast<std::size_t>(s.labels[static_cast<std::size_t>(l)].listIndex));
  };
  std::vector<bool> isCaption(s.labels.size(), false);
  for (const auto& item : r.items)
    if (item.captionLabel >= 0) isCaption[static_cast<std::size_t>(item.captionLabel)] = true;

  for (const LayoutReading::Step& step : r.order) {
    switch (step.kind) {
      case LayoutReading::Step::Open: {
        const LayoutReading::Group& g = r.groups[static_cast<std::size_t>(step.index)];
        std::string open =
            "<div class=\"orvGroup\" id=\"ORVGROUP" + std::to_string(step.index + 1) + "\"";
        if (g.headingLabel >= 0) {
          open += " role=\"group\" aria-labelledby=\"" + labelControl(g.headingLabel)->HTMLName() +
                  "\"";
        } else if (!g.heading.empty()) {
          open += " role=\"group\" aria-label=\"" + TextToHTML(g.heading) + "\"";
        }
        tokens.push_back({Token::Open, nullptr, open + ">"});
        break;
      }
      case LayoutReading::Step::Close:
        tokens.push_back({Token::Close, nullptr, "</div>"});
        break;
      case LayoutReading::Step::Frame:
        add(BoxList.at(
            static_cast<std::size_t>(s.frames[static_cast<std::size_t>(step.index)].listIndex)));
        break;
      case LayoutReading::Step::Label:
        if (!isCaption[static_cast<std::size_t>(step.index)]) add(labelControl(step.index));
        break;
      case LayoutReading::Step::Item: {
        const LayoutSketch::Item& item = s.items[static_cast<std::size_t>(step.index)];
        const auto at = static_cast<std::size_t>(item.listIndex);
        const int caption = r.items[static_cast<std::size_t>(step.index)].captionLabel;
        std::vector<TIWCustomControl*> parts;
        if (caption >= 0) parts.push_back(labelControl(caption));
        switch (item.kind) {
          case ReadingKind::Input:
          case ReadingKind::DropDown: {
            const InputRec& rec = InputList.at(at);
            parts.push_back(rec.VarNameLabel);
            parts.push_back(rec.aIWInput != nullptr ? asControl(rec.aIWInput) : rec.aIWComboBox);
            parts.push_back(rec.UnitsLabel);
            break;
          }
          case ReadingKind::Output:
            parts.push_back(OutputList.at(at).VarNameLabel);
            parts.push_back(OutputList.at(at).aIWOutput);
            break;
          case ReadingKind::CheckBox:
            parts.push_back(CheckBoxList.at(at));
            break;
          case ReadingKind::Radio:
            parts.push_back(RadioGroupList.at(at).aIWRadio);
            break;
          case ReadingKind::Picture:
            parts.push_back(IMGList.at(at));
            break;
          case ReadingKind::Plot:
            parts.push_back(PlotList.at(at).theImage);
            break;
          case ReadingKind::Memo:
            parts.push_back(MemoList.at(at));
            break;
          case ReadingKind::Rule:
            parts.push_back(BoxList.at(at));
            break;
        }
        const bool row = needsCaption(item.kind) || item.kind == ReadingKind::Plot ||
                         item.kind == ReadingKind::Memo;
        if (row) tokens.push_back({Token::Open, nullptr, "<div class=\"orvItem\">"});
        for (TIWCustomControl* part : parts) add(part);
        if (row) tokens.push_back({Token::Close, nullptr, rowEnd(step.index) + "</div>"});
        break;
      }
    }
  }
  bool any = false;
  for (bool p : planned) any = any || p;
  if (!any) return;  // the title screen: nothing of the layout shows

  // Controls of the same stacking level that overlap keep the layout's order, so that
  // the later one is still drawn in front (bounded: each move puts one pair right).
  std::vector<std::size_t> controlAt;
  for (std::size_t guard = 0; guard < 4 * tokens.size() + 1; ++guard) {
    controlAt.clear();
    for (std::size_t t = 0; t < tokens.size(); ++t)
      if (tokens[t].kind == Token::Control) controlAt.push_back(t);
    bool moved = false;
    for (std::size_t a = 0; a < controlAt.size() && !moved; ++a) {
      for (std::size_t b = a + 1; b < controlAt.size() && !moved; ++b) {
        TIWCustomControl* first = tokens[controlAt[a]].control;
        TIWCustomControl* second = tokens[controlAt[b]].control;
        if (rendered[second] < rendered[first] && first->ZIndex() == second->ZIndex() &&
            overlap(*first, *second)) {
          Token t = std::move(tokens[controlAt[b]]);
          tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(controlAt[b]));
          tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(controlAt[a]), std::move(t));
          moved = true;
        }
      }
    }
    if (!moved) break;
  }

  // Wrappers left without a control go.
  std::vector<Token> kept;
  for (Token& t : tokens) {
    if (t.kind == Token::Close && !kept.empty() && kept.back().kind == Token::Open) {
      kept.pop_back();
    } else {
      kept.push_back(std::move(t));
    }
  }

  // The page's own controls: the status box and the title lines first, then the plan,
  // then the Solve button and the page's other buttons and fields.
  std::vector<DocumentSlot> arranged;
  arranged.reserve(slots.size());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!planned[i] && !slots[i].control->HasTabOrder()) arranged.push_back(std::move(slots[i]));
  }
  std::string pending;
  for (Token& t : kept) {
    if (t.kind == Token::Control) {
      arranged.push_back({t.control, std::move(pending), {}});
      pending.clear();
    } else if (t.kind == Token::Close && pending.empty() && !arranged.empty()) {
      arranged.back().after += t.markup;
    } else {
      pending += t.markup;
    }
  }
  if (!pending.empty() && !arranged.empty()) arranged.back().after += pending;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!planned[i] && slots[i].control == SolveButton) arranged.push_back(std::move(slots[i]));
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!planned[i] && slots[i].control != nullptr && slots[i].control->HasTabOrder() &&
        slots[i].control != SolveButton)
      arranged.push_back(std::move(slots[i]));
  }
  slots = std::move(arranged);
}

}  // namespace orv
