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

TEST(SendPacerTest, PiecesAreATenthOfASecondsWorthAndAtLeastOneByte) {
  const struct {
    std::uint32_t bytesPerSecond;
    std::size_t piece;
  } cases[] = {{8000, 800}, {12500, 1250}, {1250000, 125000}, {9, 1}, {1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytesPerSecond);
    EXPECT_EQ(SendPacer(c.bytesPerSecond).pieceSize(), c.piece);
  }
  EXPECT_FALSE(SendPacer(0).limited());
}

// Each step hands a piece to the link at `at` (from a fixed origin) and expects it to go
// at `goes`: when the link has carried it after everything booked before.
TEST(SendPacerTest, EachPieceGoesWhenTheLinkHasCarriedIt) {
  using Clock = SendPacer::Clock;
  const Clock::time_point origin{std::chrono::hours(1)};
  const struct {
    const char* what;
    std::size_t bytes;
    std::chrono::nanoseconds at;
    std::chrono::nanoseconds goes;
  } steps[] = {
      {"the first piece waits its own time: the first byte is late too", 800, 0ms, 100ms},
      {"a head of 200 bytes at 8000 bytes a second", 200, 0ms, 125ms},
      {"handed over early: queued behind the pieces before it", 800, 50ms, 225ms},
      {"handed over late: the idle link saved nothing up", 800, 1000ms, 1100ms},
      {"a single byte", 1, 1100ms, 1100125us},
      {"more than a second's worth at once (whole seconds apart)", 12000, 2000ms, 3500ms},
  };
  SendPacer pacer(8000);
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(pacer.book(s.bytes, origin + s.at) - origin, s.goes);
  }
  // Without a limit every piece goes at once.
  SendPacer unlimited(0);
  EXPECT_EQ(unlimited.book(1 << 20, origin), origin);
}

}  // namespace
}  // namespace orv
