#include "app/LayoutReading.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "platform/AsciiText.h"
#include "platform/RateLimitedLog.h"

namespace orv {

namespace {

constexpr std::string_view kCaptionKey = "CAPTION=";
// How far a label may stand above the item it names, beyond its own height.
constexpr int kAboveSlack = 6;

bool verticallyOverlap(const LayoutBox& a, const LayoutBox& b) {
  return a.top < b.bottom() && b.top < a.bottom();
}

bool horizontallyOverlap(const LayoutBox& a, const LayoutBox& b) {
  return a.left < b.right() && b.left < a.right();
}

// Whether the label stands on the item's row: the middle of one lies within the other's
// height.
bool onRow(const LayoutBox& label, const LayoutBox& item) {
  const long long labelMiddle = 2LL * label.top + label.height;
  const long long itemMiddle = 2LL * item.top + item.height;
  return (labelMiddle >= 2LL * item.top && labelMiddle <= 2 * item.bottom()) ||
         (itemMiddle >= 2LL * label.top && itemMiddle <= 2 * label.bottom());
}

// Whether the box lies within the frame (its middle inside).
bool inside(const LayoutBox& box, const LayoutBox& frame) {
  const long long x2 = 2LL * box.left + box.width;
  const long long y2 = 2LL * box.top + box.height;
  return x2 >= 2LL * frame.left && x2 <= 2 * frame.right() && y2 >= 2LL * frame.top &&
         y2 <= 2 * frame.bottom();
}

long long area(const LayoutBox& b) {
  return static_cast<long long>(std::max(0, b.width)) * std::max(0, b.height);
}

// The innermost frame around the box, other than `self`; -1 for none.
int innermostFrame(const LayoutSketch& sketch, const LayoutBox& box, int self = -1) {
  int best = -1;
  for (int f = 0; f < static_cast<int>(sketch.frames.size()); ++f) {
    if (f == self) continue;
    const LayoutBox& frame = sketch.frames[static_cast<std::size_t>(f)].box;
    if (!inside(box, frame)) continue;
    if (self >= 0) {
      // A frame lies in another only when that one is larger (equal frames: the earlier
      // line holds the later).
      const LayoutBox& own = sketch.frames[static_cast<std::size_t>(self)].box;
      if (area(frame) < area(own) || (area(frame) == area(own) && f > self)) continue;
    }
    if (best < 0 || area(frame) < area(sketch.frames[static_cast<std::size_t>(best)].box)) best = f;
  }
  return best;
}

// A place in the reading: what stands there and where.
struct Member {
  LayoutBox box;
  LayoutReading::Step step;
};

// Top to bottom, then left to right within a row: members whose tops lie within half
// the smaller height of the row's first member share its row.
void sortForReading(std::vector<Member>& members) {
  std::stable_sort(members.begin(), members.end(),
                   [](const Member& a, const Member& b) { return a.box.top < b.box.top; });
  std::size_t rowStart = 0;
  while (rowStart < members.size()) {
    const LayoutBox& first = members[rowStart].box;
    std::size_t rowEnd = rowStart + 1;
    while (rowEnd < members.size()) {
      const LayoutBox& next = members[rowEnd].box;
      const int tolerance = std::max(1, std::min(first.height, next.height) / 2);
      if (next.top - first.top > tolerance) break;
      ++rowEnd;
    }
    std::stable_sort(members.begin() + static_cast<std::ptrdiff_t>(rowStart),
                     members.begin() + static_cast<std::ptrdiff_t>(rowEnd),
                     [](const Member& a, const Member& b) { return a.box.left < b.box.left; });
    rowStart = rowEnd;
  }
}

const char* kindName(ReadingKind kind) {
  switch (kind) {
    case ReadingKind::Input:
      return "INPUT";
    case ReadingKind::DropDown:
      return "DROPDOWN";
    case ReadingKind::CheckBox:
      return "CHECKBOX";
    case ReadingKind::Radio:
      return "RADIO";
    case ReadingKind::Output:
      return "OUTPUT";
    case ReadingKind::Picture:
      return "IMG";
    case ReadingKind::Plot:
      return "PLOT";
    case ReadingKind::Memo:
      return "MEMO";
    case ReadingKind::Rule:
      return "RULE";
  }
  return "?";
}

}  // namespace

bool needsCaption(ReadingKind kind) {
  switch (kind) {
    case ReadingKind::Input:
    case ReadingKind::DropDown:
    case ReadingKind::CheckBox:
    case ReadingKind::Radio:
    case ReadingKind::Output:
      return true;
    default:
      return false;
  }
}

int itemFieldCount(std::string_view keyword) {
  if (keyword == "INPUT") return 16;
  if (keyword == "DROPDOWN" || keyword == "OUTPUT") return 14;
  if (keyword == "CHECKBOX") return 9;
  if (keyword == "RADIO") return 10;
  if (keyword == "IMG" || keyword == "LINE") return 3;
  if (keyword == "PLOT") return 4;
  if (keyword == "MEMO") return 10;
  if (keyword == "BOX") return 7;
  return 0;
}

std::optional<std::string> explicitCaptionField(std::string_view rest, int ownFields) {
  int field = 0;
  std::size_t start = 0;
  while (start <= rest.size()) {
    const std::size_t tab = rest.find('\t', start);
    const std::size_t end = tab == std::string_view::npos ? rest.size() : tab;
    ++field;
    const std::string_view text = rest.substr(start, end - start);
    if (field > ownFields && startsWithIgnoreCase(text, kCaptionKey))
      return std::string(text.substr(kCaptionKey.size()));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return std::nullopt;
}

LayoutReading readLayout(LayoutSketch sketch) {
  LayoutReading r;
  r.sketch = std::move(sketch);
  const LayoutSketch& s = r.sketch;
  const int labelCount = static_cast<int>(s.labels.size());
  const int frameCount = static_cast<int>(s.frames.size());
  const int itemCount = static_cast<int>(s.items.size());
  std::vector<bool> labelUsed(static_cast<std::size_t>(labelCount), false);

  // Groups: the frames, nested by containment, each named by the bold label at its top
  // (the topmost label inside it, standing within two of its heights of the frame's top
  // edge), by its own text, or by the author's caption.
  r.groups.resize(static_cast<std::size_t>(frameCount));
  for (int f = 0; f < frameCount; ++f) {
    const LayoutSketch::Frame& frame = s.frames[static_cast<std::size_t>(f)];
    LayoutReading::Group& group = r.groups[static_cast<std::size_t>(f)];
    group.parent = innermostFrame(s, frame.box, f);
    int top = -1;
    for (int l = 0; l < labelCount; ++l) {
      const LayoutSketch::Label& label = s.labels[static_cast<std::size_t>(l)];
      if (innermostFrame(s, label.box) != f) continue;
      if (top < 0 || label.box.top < s.labels[static_cast<std::size_t>(top)].box.top) top = l;
    }
    if (top >= 0) {
      const LayoutSketch::Label& label = s.labels[static_cast<std::size_t>(top)];
      if (label.bold && label.box.top - frame.box.top <= 2 * std::max(1, label.box.height) &&
          !trimText(label.text).empty()) {
        group.headingLabel = top;
        group.heading = std::string(trimText(label.text));
        labelUsed[static_cast<std::size_t>(top)] = true;
      }
    }
    if (!frame.explicitCaption.empty()) {
      group.heading = frame.explicitCaption;
    } else if (group.heading.empty() && !trimText(frame.text).empty()) {
      group.heading = std::string(trimText(frame.text));
    }
  }

  // Captions, in file order: the author's, a check box's own, the nearest label on the
  // row to the left with no other item between, or the nearest label right above.
  r.items.resize(static_cast<std::size_t>(itemCount));
  for (int i = 0; i < itemCount; ++i) {
    const LayoutSketch::Item& item = s.items[static_cast<std::size_t>(i)];
    LayoutReading::ItemReading& reading = r.items[static_cast<std::size_t>(i)];
    reading.group = innermostFrame(s, item.box);
    if (!item.explicitCaption.empty()) {
      reading.caption = item.explicitCaption;
      continue;
    }
    if (item.kind == ReadingKind::CheckBox) {
      reading.caption = std::string(trimText(item.ownCaption));
      continue;
    }
    // Rules need none; a memo, often tall, would take labels that belong to its
    // neighbours: it is named by its author's caption or its own first line.
    if (item.kind == ReadingKind::Rule || item.kind == ReadingKind::Memo) continue;

    int left = -1;
    for (int l = 0; l < labelCount; ++l) {
      if (labelUsed[static_cast<std::size_t>(l)]) continue;
      const LayoutBox& label = s.labels[static_cast<std::size_t>(l)].box;
      if (trimText(s.labels[static_cast<std::size_t>(l)].text).empty()) continue;
      if (!onRow(label, item.box)) continue;
      // Starts left of the item and lies mostly left of it.
      if (label.left >= item.box.left || 2LL * label.left + label.width > 2LL * item.box.left)
        continue;
      bool blocked = false;
      for (int o = 0; o < itemCount && !blocked; ++o) {
        if (o == i) continue;
        const LayoutSketch::Item& other = s.items[static_cast<std::size_t>(o)];
        if (other.kind == ReadingKind::Rule || other.kind == ReadingKind::Memo) continue;
        blocked = verticallyOverlap(other.box, item.box) && other.box.left > label.left &&
                  other.box.left < item.box.left;
      }
      if (blocked) continue;
      if (left < 0 || label.right() > s.labels[static_cast<std::size_t>(left)].box.right())
        left = l;
    }
    int chosen = left;
    if (chosen < 0) {
      for (int l = 0; l < labelCount; ++l) {
        if (labelUsed[static_cast<std::size_t>(l)]) continue;
        const LayoutBox& label = s.labels[static_cast<std::size_t>(l)].box;
        if (trimText(s.labels[static_cast<std::size_t>(l)].text).empty()) continue;
        const long long gap = item.box.top - label.bottom();
        if (gap < -2 || gap > std::max(1, label.height) + kAboveSlack) continue;
        if (!horizontallyOverlap(label, item.box)) continue;
        if (chosen < 0 || label.bottom() > s.labels[static_cast<std::size_t>(chosen)].box.bottom())
          chosen = l;
      }
    }
    if (chosen >= 0) {
      reading.captionLabel = chosen;
      reading.caption = std::string(trimText(s.labels[static_cast<std::size_t>(chosen)].text));
      labelUsed[static_cast<std::size_t>(chosen)] = true;
    }
  }
  for (int i = 0; i < itemCount; ++i) {
    if (needsCaption(s.items[static_cast<std::size_t>(i)].kind) &&
        r.items[static_cast<std::size_t>(i)].caption.empty())
      r.uncaptioned.push_back(i);
  }

  // The reading order: members of each group (and of the page, group -1) sorted as read;
  // a group is read where its frame stands.
  std::vector<std::vector<Member>> members(static_cast<std::size_t>(frameCount + 1));
  auto slot = [&](int group) -> std::vector<Member>& {
    return members[static_cast<std::size_t>(group + 1)];
  };
  for (int f = 0; f < frameCount; ++f)
    slot(r.groups[static_cast<std::size_t>(f)].parent)
        .push_back({s.frames[static_cast<std::size_t>(f)].box, {LayoutReading::Step::Open, f}});
  for (int i = 0; i < itemCount; ++i)
    slot(r.items[static_cast<std::size_t>(i)].group)
        .push_back({s.items[static_cast<std::size_t>(i)].box, {LayoutReading::Step::Item, i}});
  for (int l = 0; l < labelCount; ++l) {
    if (labelUsed[static_cast<std::size_t>(l)]) continue;
    const LayoutBox& box = s.labels[static_cast<std::size_t>(l)].box;
    slot(innermostFrame(s, box)).push_back({box, {LayoutReading::Step::Label, l}});
  }
  for (auto& list : members) sortForReading(list);

  std::function<void(int)> emit = [&](int group) {
    if (group >= 0) {
      r.order.push_back({LayoutReading::Step::Open, group});
      r.order.push_back({LayoutReading::Step::Frame, group});
      const int heading = r.groups[static_cast<std::size_t>(group)].headingLabel;
      if (heading >= 0) r.order.push_back({LayoutReading::Step::Label, heading});
    }
    for (const Member& m : slot(group)) {
      if (m.step.kind == LayoutReading::Step::Open) {
        emit(m.step.index);
      } else if (m.step.kind == LayoutReading::Step::Item) {
        const int caption = r.items[static_cast<std::size_t>(m.step.index)].captionLabel;
        if (caption >= 0) r.order.push_back({LayoutReading::Step::Label, caption});
        r.order.push_back(m.step);
      } else {
        r.order.push_back(m.step);
      }
    }
    if (group >= 0) r.order.push_back({LayoutReading::Step::Close, group});
  };
  emit(-1);
  return r;
}

namespace {

// "caption, units", either part left out when empty.
std::string joinCaptionAndUnits(std::string caption, std::string_view units) {
  if (!units.empty()) {
    if (!caption.empty()) caption += ", ";
    caption += units;
  }
  return caption;
}

}  // namespace

std::string ItemLabel::captionAndUnits() const { return joinCaptionAndUnits(caption, units); }

std::string LayoutReading::accessibleName(int item) const {
  const LayoutSketch::Item& it = sketch.items[static_cast<std::size_t>(item)];
  const std::string& caption = items[static_cast<std::size_t>(item)].caption;
  return joinCaptionAndUnits(caption.empty() ? it.varName : caption, trimText(it.units));
}

int LayoutReading::itemAt(ReadingKind kind, int listIndex) const {
  auto list = [](ReadingKind k) { return k == ReadingKind::DropDown ? ReadingKind::Input : k; };
  for (std::size_t i = 0; i < sketch.items.size(); ++i) {
    const LayoutSketch::Item& it = sketch.items[i];
    if (list(it.kind) == list(kind) && it.listIndex == listIndex) return static_cast<int>(i);
  }
  return -1;
}

ItemLabel LayoutReading::labelOf(ReadingKind kind, int listIndex) const {
  const int i = itemAt(kind, listIndex);
  if (i < 0) return {};
  return {items[static_cast<std::size_t>(i)].caption,
          std::string(trimText(sketch.items[static_cast<std::size_t>(i)].units)),
          accessibleName(i)};
}

std::string uncaptionedLogLine(const LayoutReading& reading) {
  if (reading.uncaptioned.empty()) return {};
  std::string line = "Layout items without a caption (named by their variable):";
  for (int i : reading.uncaptioned) {
    const LayoutSketch::Item& item = reading.sketch.items[static_cast<std::size_t>(i)];
    line += " line " + std::to_string(item.line) + " " + kindName(item.kind);
    if (!item.varName.empty()) line += " " + item.varName;
    line += ";";
  }
  return line;
}

namespace {

std::size_t sketchHash(const LayoutSketch& s) {
  std::size_t h =
      std::hash<std::size_t>{}(s.items.size() * 1000003 + s.labels.size() * 1009 + s.frames.size());
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  for (const auto& item : s.items) {
    mix(std::hash<std::string>{}(item.varName));
    mix(static_cast<std::size_t>(item.box.left) * 31 + static_cast<std::size_t>(item.box.top));
  }
  for (const auto& label : s.labels) mix(std::hash<std::string>{}(label.text));
  return h;
}

}  // namespace

std::shared_ptr<const LayoutReading> sharedLayoutReading(LayoutSketch sketch) {
  // Readings of the layouts in use, by a hash of their sketch; a reading lives while some
  // page holds it. A leaf lock, held to look up and insert.
  static std::mutex mutex;
  static std::unordered_multimap<std::size_t, std::weak_ptr<const LayoutReading>> table;
  const std::size_t hash = sketchHash(sketch);
  {
    std::lock_guard hold(mutex);
    auto [first, last] = table.equal_range(hash);
    for (auto it = first; it != last; ++it) {
      if (auto held = it->second.lock(); held && held->sketch == sketch) return held;
    }
  }
  auto made = std::make_shared<const LayoutReading>(readLayout(std::move(sketch)));
  std::lock_guard hold(mutex);
  auto [first, last] = table.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    if (auto held = it->second.lock(); held && held->sketch == made->sketch) return held;
  }
  std::erase_if(table, [](const auto& entry) { return entry.second.expired(); });
  table.emplace(hash, made);
  // The first page of a layout says which items it could not name.
  if (const std::string line = uncaptionedLogLine(*made); !line.empty())
    LogRuntimeFailure("layout captions", line);
  return made;
}

}  // namespace orv
