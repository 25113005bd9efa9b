// The plot pictures of the machine interface's answers: fetchable under an id nobody can
// guess, for the keeping time, and never more than the store's count.
#include "app/api/PlotStore.h"

#include <gtest/gtest.h>

#include <set>

namespace orv {
namespace {

using namespace std::chrono_literals;

TEST(PlotStoreTest, KeepsPicturesForTheKeepingTimeUnderUnguessableIds) {
  PlotStore store(8);
  const auto t0 = PlotStore::Clock::time_point{} + 1h;
  const std::string id = store.put({1, 2, 3}, 60s, t0);
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  ASSERT_NE(store.get(id, 60s, t0 + 59s), nullptr);
  EXPECT_EQ(*store.get(id, 60s, t0 + 59s), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(store.get(id, 60s, t0 + 60s), nullptr);  // expired, and gone
  EXPECT_EQ(store.size(), 0u);
  EXPECT_EQ(store.get("../../etc/passwd", 60s, t0), nullptr);
}

TEST(PlotStoreTest, TheOldestPictureGoesWhenTheStoreIsFull) {
  PlotStore store(3);
  const auto t0 = PlotStore::Clock::time_point{} + 1h;
  std::vector<std::string> ids;
  std::set<std::string> distinct;
  for (int i = 0; i < 5; ++i) {
    ids.push_back(store.put({static_cast<std::uint8_t>(i)}, 600s, t0 + std::chrono::seconds(i)));
    distinct.insert(ids.back());
  }
  EXPECT_EQ(distinct.size(), 5u);
  EXPECT_EQ(store.size(), 3u);
  EXPECT_EQ(store.get(ids[0], 600s, t0 + 5s), nullptr);
  EXPECT_EQ(store.get(ids[1], 600s, t0 + 5s), nullptr);
  for (int i = 2; i < 5; ++i) EXPECT_NE(store.get(ids[static_cast<std::size_t>(i)], 600s, t0 + 5s), nullptr);
}

}  // namespace
}  // namespace orv
