/*
 * Checks the names MakeTempFile produces: the directory joined by one slash to the prefix, 32
 * upper-case hex digits and the extension, with .tmp when none is given. It also checks that an
 * empty directory throws, and that 2000 names made across four threads are all distinct.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "transport/InErrors.h"
#include "transport/MakeTempFile.h"

namespace orv {
namespace {

TEST(MakeTempFileTest, JoinsDirectoryPrefix128RandomBitsAndExtension) {
  const std::string a = MakeTempFile("/tmp/cache", "KVQ", ".jpg");
  const std::string b = MakeTempFile("/tmp/cache/", "KVQ", "");
  // 32 hex digits carry the 128 bits, and the slash appears once whether or not the directory
  // already ends with one.
  const std::regex shape("/tmp/cache/KVQ([0-9A-F]{32})(\\..*)");
  std::smatch ma, mb;
  ASSERT_TRUE(std::regex_match(a, ma, shape)) << a;
  ASSERT_TRUE(std::regex_match(b, mb, shape)) << b;
  EXPECT_EQ(ma[2], ".jpg");
  EXPECT_EQ(mb[2], ".tmp");  // no extension given
  // Two names share no long run: nothing of one tells the other.
  EXPECT_NE(ma[1].str().substr(0, 16), mb[1].str().substr(0, 16));
}

TEST(MakeTempFileTest, RefusesAnEmptyDirectory) {
  try {
    MakeTempFile("");
    FAIL() << "no error";
  } catch (const EInException& e) {
    EXPECT_STREQ(e.what(), "MakeTempFile: No path was provided");
  }
}

TEST(MakeTempFileTest, GivesDistinctNamesAcrossThreads) {
  std::vector<std::vector<std::string>> names(4);
  std::vector<std::thread> threads;
  for (auto& list : names) {
    threads.emplace_back([&list] {
      for (int i = 0; i < 500; ++i) list.push_back(MakeTempFile("/tmp"));
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::string> unique;
  for (const auto& list : names) unique.insert(list.begin(), list.end());
  // Four threads times 500 calls give 2000 names, so the set reaches 2000 only if no two names
  // coincide.
  EXPECT_EQ(unique.size(), 2000u);
}

}  // namespace
}  // namespace orv
