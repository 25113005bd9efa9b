/*
 * Checks SharedValues::share. Equal values get one stored copy, and values are told apart by
 * equality even when every hash collides. Copies no handle still holds are dropped, so the table
 * stays bounded. Threads sharing at once still get matching values.
 */
#include "platform/SharedValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace orv {
namespace {

struct Text {
  std::string text;
  bool operator==(const Text&) const = default;
};
struct TextHash {
  std::size_t operator()(const Text& value) const { return std::hash<std::string>{}(value.text); }
};
// Every value in one bucket: equality alone must tell them apart.
struct CollidingHash {
  // A constant hash puts x and y in one bucket, so only operator== can keep them apart.
  std::size_t operator()(const Text&) const { return 7; }
};

TEST(SharedValuesTest, EqualValuesShareOneCopyAndOthersGetTheirOwn) {
  SharedValues<Text, TextHash> shared;
  const auto a = shared.share({"Arial"});
  const auto b = shared.share({"Arial"});
  const auto c = shared.share({"Courier New"});
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a.get(), c.get());
  EXPECT_EQ(c->text, "Courier New");

  SharedValues<Text, CollidingHash> colliding;
  const auto x = colliding.share({"x"});
  const auto y = colliding.share({"y"});
  EXPECT_NE(x.get(), y.get());
  // Sharing y again while it is held returns the same copy, found by equality within the crowded
  // bucket.
  EXPECT_EQ(colliding.share({"y"}).get(), y.get());
}

TEST(SharedValuesTest, AValueNobodyHoldsIsMadeAgainAndTheTableStaysBounded) {
  SharedValues<Text, TextHash> shared;
  const auto kept = shared.share({"kept"});
  // Each returned handle is dropped at once, so only "kept" stays held while the table sees 10000
  // other values.
  for (int i = 0; i < 10000; ++i) shared.share({"passing " + std::to_string(i)});
  // Released values are swept as the table grows: a bound of twice the values in use,
  // and never below the sweep's minimum.
  EXPECT_LE(shared.size(), 2 * 64u);
  EXPECT_EQ(shared.share({"kept"}).get(), kept.get());
  EXPECT_EQ(shared.share({"passing 3"})->text, "passing 3");
}

TEST(SharedValuesTest, ThreadsSharingAtOnceGetEqualValuesAndOneCopyWhileHeld) {
  SharedValues<Text, TextHash> shared;
  const auto held = shared.share({"held"});
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const auto mine = shared.share({"value " + std::to_string(i % 50)});
        if (mine->text != "value " + std::to_string(i % 50)) ++mismatches[t];
        // Each thread also checks that the held value keeps its one copy while the other values
        // come and go.
        if (shared.share({"held"}).get() != held.get()) ++mismatches[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace orv
