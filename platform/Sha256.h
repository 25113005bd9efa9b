#pragma once
// SHA-256 digests in lower-case hexadecimal: of bytes in memory, of a file, or of data
// fed piece by piece. The one digest of the system (report hashes, content-named
// pictures, cache keys).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace orv {

// A digest fed piece by piece. Movable, not copyable.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view bytes);
  // The digest of everything fed so far (64 hex digits); the object is spent after it.
  std::string hexDigest();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

std::string sha256Hex(std::span<const std::uint8_t> bytes);
std::string sha256Hex(std::string_view bytes);
// The digest of a file's bytes, or empty when it cannot be read.
std::string sha256OfFile(const std::string& path);
// The same, remembered while the file's size and modification time stay: the solver
// program (megabytes) is read and hashed once, not at every solve.
std::string fileSha256Remembered(const std::string& path);

}  // namespace orv
