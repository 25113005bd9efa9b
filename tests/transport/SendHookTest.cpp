#include "transport/SendHook.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

using namespace std::chrono_literals;

TEST(SendHookTest, LimitInBytesIsBitsDividedByEightRoundedDown) {
  const struct {
    std::int64_t bits;
    std::uint32_t bytes;
  } cases[] = {
      {0, 0},           // no limit
      {-1, 0},          // "Custom..." left empty reads as no limit too
      {64000, 8000},    // "64 kbps"
      {100000, 12500},  // 100 kbps typed as a custom speed
      {10000000, 1250000},
      {8007, 1000},  // rounded toward zero
      {7, 1},        // a positive limit never turns into "no limit"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    EXPECT_EQ(SendHook::bytesPerSecondOf(c.bits), c.bytes);
  }
}

TEST(SendHookTest, PausesForWhatTheSendFellShortOfItsDueTime) {
  const struct {
    std::size_t bytes;
    std::chrono::steady_clock::duration took;
    std::uint32_t bytesPerSecond;
    std::chrono::milliseconds pause;
  } cases[] = {
      {8000, 0ms, 8000, 1000ms},   // one second's worth sent at once
      {8000, 300ms, 8000, 700ms},  // the send itself took part of it
      {8000, 1000ms, 8000, 0ms},   // exactly on time
      {8000, 1500ms, 8000, 0ms},   // slower than the limit: no pause
      {32768, 0ms, 8000, 4096ms},  // a full send buffer at 64 kbps
      {100, 0ms, 12500, 8ms},      // whole milliseconds, rounded toward zero
      {5000, 0ms, 0, 0ms},         // no limit
      {0, 0ms, 8000, 0ms},         // nothing sent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes << " bytes at " << c.bytesPerSecond << "/s");
    EXPECT_EQ(sendPause(c.bytes, c.took, c.bytesPerSecond), c.pause);
  }
}

}  // namespace
}  // namespace orv
