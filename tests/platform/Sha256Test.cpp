#include "platform/Sha256.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/platform/TempDir.h"

namespace orv {
namespace {

// Published test vectors: the empty message, "abc", and the two-block message.
TEST(Sha256Test, KnownVectorsWholeAndPieceByPieceAndFromAFile) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(sha256Hex(c.message), c.digest);
    Sha256 pieces;
    for (char ch : c.message) pieces.update(std::string_view(&ch, 1));
    EXPECT_EQ(pieces.hexDigest(), c.digest);
    const std::string file = dir.file("message.bin");
    std::ofstream(file, std::ios::binary) << c.message;
    EXPECT_EQ(sha256OfFile(file), c.digest);
  }
  EXPECT_EQ(sha256OfFile(dir.file("missing")), "");
}

// The solver program is hashed once, but a program replaced beside the running server
// (same size and a new time, or another size) gets its new digest, and a removed one none.
TEST(Sha256Test, RememberedDigestFollowsAReplacedFile) {
  test::TempDir dir;
  const std::string file = dir.file("PROGRAM.EXE");
  const auto write = [&](const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  };
  write("abc");
  EXPECT_EQ(fileSha256Remembered(file), sha256Hex("abc"));
  EXPECT_EQ(fileSha256Remembered(file), sha256Hex("abc"));
  const auto written = std::filesystem::last_write_time(file);
  write("abd");
  std::filesystem::last_write_time(file, written + std::chrono::seconds(1));
  EXPECT_EQ(fileSha256Remembered(file), sha256Hex("abd"));
  write("abcd");
  EXPECT_EQ(fileSha256Remembered(file), sha256Hex("abcd"));
  std::filesystem::remove(file);
  EXPECT_EQ(fileSha256Remembered(file), "");
}

}  // namespace
}  // namespace orv
