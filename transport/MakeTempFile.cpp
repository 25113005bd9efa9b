/*
 * Builds a temporary file name from a directory, a prefix, random hexadecimal digits and an
 * extension, without touching the file system.
 */
#include "transport/MakeTempFile.h"

#include "platform/RandomBytes.h"
#include "transport/InErrors.h"
#include "transport/Messages.h"

namespace orv {

namespace {

// 128 bits: as hard to guess as a session ID.
constexpr std::size_t kRandomNameBytes = 16;

}  // namespace

std::string MakeTempFile(const std::string& directory, const std::string& prefix,
                         const std::string& extension) {
  // This test comes before name.back() below, which needs a non-empty string.
  if (directory.empty()) throw EInException(msg::kMakeTempFileNoPath);
  std::string name = directory;
  if (name.back() != '/') name += '/';
  name += prefix;
  name += randomHex(kRandomNameBytes);
  name += extension.empty() ? std::string(".tmp") : extension;
  return name;
}

}  // namespace orv
