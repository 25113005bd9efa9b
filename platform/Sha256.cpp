/*
 * Computes SHA-256 through OpenSSL's EVP interface. Context owns an EVP_MD_CTX that is initialised
 * in the constructor. update() feeds bytes to it, and hexDigest() finalises it once and writes
 * lower-case hex. The one-shot helpers and sha256OfFile build a fresh Sha256 on each call.
 * fileSha256Remembered keeps a per-path digest in a static map behind a leaf mutex, reused while
 * the file's size and nanosecond modification time match.
 */
#include "platform/Sha256.h"

#include <openssl/evp.h>

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

namespace orv {

struct Sha256::Context {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  // Both a failed allocation and a failed init throw, so no Sha256 exists with an unusable
  // context.
  if (!context_->md || EVP_DigestInit_ex(context_->md.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
  // An empty input is skipped before OpenSSL is called, so a null data() from an empty span never
  // reaches it.
  if (!bytes.empty() && EVP_DigestUpdate(context_->md.get(), bytes.data(), bytes.size()) != 1) {
    throw std::runtime_error("SHA-256 update failed");
  }
}

void Sha256::update(std::string_view bytes) {
  update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string Sha256::hexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // SHA-256 gives a length of 32, hence 64 hex digits. After this call the context is finalised,
  // which is why the object counts as spent.
  if (EVP_DigestFinal_ex(context_->md.get(), digest, &length) != 1) {
    throw std::runtime_error("SHA-256 final failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

std::string sha256Hex(std::span<const std::uint8_t> bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.hexDigest();
}

std::string sha256Hex(std::string_view bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.hexDigest();
}

std::string sha256OfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  Sha256 digest;
  char buffer[65536];
  // At end of file, read() sets failbit but still reports the bytes of the last partial chunk
  // through gcount, so they are hashed. bad() then separates a real read error from ordinary end
  // of file.
  while (in) {
    in.read(buffer, sizeof buffer);
    if (in.gcount() > 0)
      digest.update(std::string_view(buffer, static_cast<std::size_t>(in.gcount())));
  }
  if (in.bad()) return {};
  return digest.hexDigest();
}

std::string fileSha256Remembered(const std::string& path) {
  struct Known {
    off_t size;
    std::int64_t mtimeNs;
    std::string digest;
  };
  static std::mutex mutex;  // guards known; a leaf lock
  static std::map<std::string, Known> known;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  // A modification time of 1 s plus 5 ns becomes 1000000005, so two writes within the same second
  // still differ.
  const std::int64_t mtimeNs = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  {
    // The lock is released while the file is hashed, so other paths are not held up. Two threads
    // that miss the same path both hash it, and the later one's entry stays.
    std::lock_guard lock(mutex);
    if (auto it = known.find(path);
        it != known.end() && it->second.size == st.st_size && it->second.mtimeNs == mtimeNs)
      return it->second.digest;
  }
  std::string digest = sha256OfFile(path);
  // An unreadable file yields an empty digest that is returned without being cached, so the next
  // call tries again.
  if (digest.empty()) return digest;
  std::lock_guard lock(mutex);
  // A handful of files per process (the layout and the solver); bounded all the same.
  if (known.size() >= 64) known.clear();
  known[path] = Known{st.st_size, mtimeNs, digest};
  return digest;
}

}  // namespace orv
