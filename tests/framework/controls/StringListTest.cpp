/*
 * Exercises StringList, a list of text lines with name=value lookup and a change handler. Text is
 * split into lines and joined back with CR LF, names are matched without regard to case, every
 * real change is reported once through OnChange, and bad indexes throw std::out_of_range. Copies
 * and lists built with assignShared may hold the same lines, yet a change must reach only the list
 * it is made on.
 */
#include "framework/controls/StringList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

namespace orv {
namespace {

TEST(StringListTest, SetTextSplitsAtEveryKindOfLineEnd) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  // CR LF, LF and CR each end a line, and a final line end adds no empty line; "\n\r" counts as
  // two ends, so an empty line lies between a and b.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"a\n\rb", {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    StringList list;
    list.setText(c.text);
    EXPECT_EQ(list.lines(), c.lines);
  }
  // Joining ends every line with CR LF, the last one too; an empty list joins to "".
  EXPECT_EQ(StringList({"a", "b"}).text(), "a\r\nb\r\n");
  EXPECT_EQ(StringList().text(), "");
}

TEST(StringListTest, NameValueLines) {
  // Names are compared without regard to case, and the value is everything after the first '='. A
  // line with no '=' has no value and is not found by indexOfName.
  const StringList list({"Width=10", "height=20", "bare", "odd=a=b", "=x"});
  EXPECT_EQ(list.value("WIDTH"), "10");
  EXPECT_EQ(list.value("Height"), "20");
  EXPECT_EQ(list.value("odd"), "a=b");
  EXPECT_EQ(list.value("bare"), "");
  EXPECT_EQ(list.value("missing"), "");
  EXPECT_EQ(list.indexOfName("height"), 1);
  EXPECT_EQ(list.indexOfName("bare"), -1);
  // "=x" has an empty name, so looking up the empty name finds it.
  EXPECT_EQ(list.value(""), "x");
  EXPECT_EQ(StringList::nameOf("a=b"), "a");
  EXPECT_EQ(StringList::nameOf("ab"), "ab");
  EXPECT_EQ(StringList::valueOf("ab"), "");
  // indexOf compares whole lines and, unlike name lookup, respects case.
  EXPECT_EQ(list.indexOf("bare"), 2);
  EXPECT_EQ(list.indexOf("BARE"), -1);
}

TEST(StringListTest, ReportsEachChange) {
  StringList list;
  std::vector<std::string> log;
  // Each report is logged as kind, index and other as integers; judging by the logged numbers,
  // inserted is 0, deleted 1, exchanged 2, changed 3 and reset 4.
  list.OnChange = [&](const StringListChange& c) {
    log.push_back(std::to_string(static_cast<int>(c.kind)) + ":" + std::to_string(c.index) + ":" +
                  std::to_string(c.other));
  };
  list.add("a");        // Inserted 0
  list.insert(0, "b");  // Inserted 0
  list.exchange(0, 1);  // Exchanged 0 1
  // Calls that change nothing (exchanging a line with itself, setting the same text, clearing an
  // empty list) report nothing.
  list.exchange(1, 1);  // nothing
  list.set(0, "c");     // Changed 0
  list.set(0, "c");     // nothing
  list.remove(1);       // Deleted 1
  list.clear();         // Reset
  list.clear();         // nothing: already empty
  list.assign({"x"});   // Reset
  EXPECT_EQ(log, (std::vector<std::string>{"0:0:0", "0:0:0", "2:0:1", "3:0:0", "1:1:0", "4:0:0",
                                           "4:0:0"}));
}

TEST(StringListTest, IndexesOutsideTheListThrow) {
  StringList list({"a"});
  EXPECT_THROW(list.remove(1), std::out_of_range);
  EXPECT_THROW(list.insert(3, "x"), std::out_of_range);
  EXPECT_THROW(list.exchange(0, 1), std::out_of_range);
  EXPECT_THROW(list.set(2, "x"), std::out_of_range);
  EXPECT_THROW((void)list[1], std::out_of_range);
  // Every call with a bad index threw without touching the list, so it still holds one line.
  EXPECT_EQ(list.size(), 1u);
}

TEST(StringListTest, CopiesTakeTheLinesButNotTheHandler) {
  StringList source({"a", "b"});
  int sourceChanges = 0;
  source.OnChange = [&](const StringListChange&) { ++sourceChanges; };
  // Copying takes the lines only, not the handler.
  StringList copy(source);
  EXPECT_FALSE(copy.OnChange);
  int targetChanges = 0;
  StringList target;
  target.OnChange = [&](const StringListChange&) { ++targetChanges; };
  // Assigning keeps the target's own handler, which reports the assignment once; the source's
  // handler is never told.
  target = source;
  EXPECT_EQ(target.lines(), source.lines());
  EXPECT_EQ(targetChanges, 1);
  EXPECT_EQ(sourceChanges, 0);
}

TEST(StringListTest, ListsThatShareLinesChangeOnlyThemselves) {
  // Lines many lists hold (a memo's file) and copies of a list are shared until a change:
  // every kind of change must reach only the list it was made on.
  const auto file = std::make_shared<const std::vector<std::string>>(
      std::vector<std::string>{"one", "two", "three"});
  using Change = std::function<void(StringList&)>;
  const std::pair<const char*, Change> changes[] = {
      {"add", [](StringList& l) { l.add("four"); }},
      {"insert", [](StringList& l) { l.insert(0, "zero"); }},
      {"remove", [](StringList& l) { l.remove(1); }},
      {"exchange", [](StringList& l) { l.exchange(0, 2); }},
      {"set", [](StringList& l) { l.set(1, "TWO"); }},
      {"clear", [](StringList& l) { l.clear(); }},
      {"setText", [](StringList& l) { l.setText("x\r\ny"); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    StringList shared;
    int reports = 0;
    shared.OnChange = [&](const StringListChange&) { ++reports; };
    // Taking the shared lines counts as one report, so each change below should bring the count to
    // exactly two.
    shared.assignShared(file);
    EXPECT_EQ(reports, 1);
    StringList other;
    other.assignShared(file);
    // Three lists now hold the same file: shared, other and this copy, taken before any change.
    StringList copy(shared);
    change(shared);
    EXPECT_EQ(reports, 2);
    EXPECT_EQ(*file, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(other.lines(), *file);
    EXPECT_EQ(copy.lines(), *file);
    // The copy still held the unchanged lines, so the same change on it gives the same result as
    // on shared.
    change(copy);
    EXPECT_EQ(copy.lines(), shared.lines());
    // A list that has its own lines again changes them in place, its copy untouched.
    StringList copyOfCopy = copy;
    copy.add("last");
    EXPECT_EQ(copyOfCopy.size() + 1, copy.size());
  }
  StringList none;
  // A null file leaves the list empty.
  none.assignShared(nullptr);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.text(), "");
}

}  // namespace
}  // namespace orv
