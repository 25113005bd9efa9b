#include "platform/LazyFunction.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace orv {
namespace {

// Unassigned, assigned, cleared and empty callables; copies hold functions of their own.
TEST(LazyFunctionTest, BehavesLikeTheFunctionItHolds) {
  LazyFunction<int(int)> handler;
  EXPECT_FALSE(handler);
  EXPECT_THROW(handler(1), std::bad_function_call);

  int calls = 0;
  handler = [&calls](int x) { ++calls; return x * 2; };
  ASSERT_TRUE(handler);
  EXPECT_EQ(handler(21), 42);

  LazyFunction<int(int)> copy = handler;
  handler = nullptr;
  EXPECT_FALSE(handler);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy(2), 4);
  EXPECT_EQ(calls, 2);

  // An empty std::function assigns nothing.
  copy = std::function<int(int)>();
  EXPECT_FALSE(copy);

  // Arguments are passed through, references included.
  LazyFunction<void(std::string&)> append = [](std::string& text) { text += "!"; };
  std::string text = "hi";
  append(text);
  EXPECT_EQ(text, "hi!");
  EXPECT_EQ(sizeof(append), sizeof(void*));
}

}  // namespace
}  // namespace orv
