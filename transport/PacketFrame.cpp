/*
 * Frames a packet body into a fixed-size block: a signature, a kind byte, then either the body
 * itself when it fits or the path of a temporary file that holds it. readPacketFrame undoes
 * writePacketFrame and opens the spill file to be deleted on close. packetSpillPath only reads the
 * path, and returns empty for inline or unreadable frames.
 */
#include "transport/PacketFrame.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "transport/ByteStream.h"
#include "transport/InErrors.h"
#include "transport/MakeTempFile.h"
#include "transport/Messages.h"
#include "transport/PacketReader.h"
#include "transport/PacketWriter.h"

namespace orv {

namespace {

void writeFile(const std::string& path, std::string_view bytes) {
  // O_EXCL refuses an existing file, so a name clash fails instead of overwriting it; mode 0600
  // limits the file to its owner.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  int error = fd >= 0 ? 0 : errno;
  while (error == 0 && !bytes.empty()) {
    const ssize_t done = ::write(fd, bytes.data(), bytes.size());
    // An interrupted write is retried, and a write of zero bytes counts as ENOSPC so the loop
    // cannot spin forever.
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      error = done < 0 ? errno : ENOSPC;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  // A failing close counts only when no earlier error was recorded, so the first reason is the one
  // reported.
  if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    // The partial file is removed before storageFailure logs the reason and the exception is
    // thrown.
    if (fd >= 0) ::unlink(path.c_str());
    throw storageFailure(path, error);
  }
}

std::string_view blockView(std::span<const std::uint8_t> block) {
  return {reinterpret_cast<const char*>(block.data()), block.size()};
}

}  // namespace

void writePacketFrame(std::span<std::uint8_t> block, std::string_view body,
                      const std::string& tempDir) {
  if (block.size() < kPacketFrameSize) throw EInPacketError(msg::kPacketTooSmall);
  PacketWriter frame;
  frame.writeSignature();
  // The body is stored inline when it fits in the block minus kPacketFrameSize; for a block of
  // 4096 bytes that means up to 4096 - kPacketFrameSize body bytes.
  if (body.size() <= block.size() - kPacketFrameSize) {
    frame.writeByte(kPacketKindInline);
    frame.writeBytes(body);
  } else {
    const std::string path = MakeTempFile(tempDir);
    frame.writeByte(kPacketKindFile);
    frame.writeText(path);
    // Checked before writeFile, so a path too long for the block leaves no file behind.
    if (frame.bytes().size() > block.size()) throw EInPacketError(msg::kPacketTooSmall);
    writeFile(path, body);
  }
  // Only the frame's bytes are copied; the rest of the block keeps its old contents.
  std::memcpy(block.data(), frame.bytes().data(), frame.bytes().size());
}

PacketBody readPacketFrame(std::span<const std::uint8_t> block) {
  PacketReader reader(blockView(block));
  reader.readSignature();
  const std::uint8_t kind = reader.readByte();
  if (kind == kPacketKindInline) {
    // The inline body is the whole rest of the block after the kind byte, wrapped in a PacketBody.
    return PacketBody(blockView(block).substr(reader.position()));
  }
  if (kind != kPacketKindFile) throw EInPacketError(msg::kUnknownPacketType);
  const std::string path = reader.readText();
  FileStream file(path, /*deleteOnClose=*/true);
  return PacketBody(file.readAll());
}

std::string packetSpillPath(std::span<const std::uint8_t> block) {
  try {
    PacketReader reader(blockView(block));
    reader.readSignature();
    if (reader.readByte() != kPacketKindFile) return {};
    return reader.readText();
  } catch (const EInPacketError&) {
    return {};
  }
}

}  // namespace orv
