/*
 * Serializes a ReplyPacket field by field with PacketWriter and hands the bytes to
 * writePacketFrame, which places them in the block or spills them to a file. decodeReplyPacket
 * reads the frame back and reads the same fields in the same order. Any field added to one
 * function must be added at the same place in the other.
 */
#include "transport/ReplyPacket.h"

#include "transport/HttpDate.h"
#include "transport/InErrors.h"
#include "transport/Messages.h"
#include "transport/PacketFrame.h"
#include "transport/PacketReader.h"
#include "transport/PacketWriter.h"

namespace orv {

void encodeReplyPacket(std::span<std::uint8_t> block, const ReplyPacket& packet,
                       const std::string& tempDir) {
  PacketWriter w;
  w.writeSignature();
  w.writeByte(static_cast<std::uint8_t>(packet.kind));
  w.writeWord(packet.code);
  w.writeText(packet.statusText);
  w.writeText(packet.contentType);
  w.writeText(packet.authRealm);
  w.writeText(packet.headers);
  // The cookie count comes first so the reader knows how many cookie records follow.
  w.writeInteger(static_cast<std::int32_t>(packet.cookies.size()));
  for (const auto& c : packet.cookies) {
    w.writeText(c.name);
    w.writeText(c.value);
    w.writeText(c.path);
    // The expiry travels as decimal text, and textToDateTime turns it back into a double on
    // decode.
    w.writeText(dateTimeToText(c.expires));
    w.writeText(c.domain);
    w.writeBoolean(c.httpOnly);
    w.writeBoolean(c.secure);
    w.writeText(c.sameSite);
  }
  switch (packet.kind) {
    case ReplyKind::File:
      w.writeText(packet.filePath);
      w.writeBoolean(packet.fileDelete);
      break;
    case ReplyKind::CacheFile:
      w.writeText(packet.filePath);
      // A cache file is always written with the delete flag false, whatever packet.fileDelete
      // holds.
      w.writeBoolean(false);
      break;
    case ReplyKind::Inline:
      // The body length precedes the bytes so the decoder knows how many to read.
      w.writeInteger(static_cast<std::int32_t>(packet.body.size()));
      w.writeBytes(packet.body);
      break;
    case ReplyKind::None:
    case ReplyKind::NoData:
      break;
  }
  writePacketFrame(block, w.bytes(), tempDir);
}

ReplyPacket decodeReplyPacket(std::span<const std::uint8_t> block) {
  const PacketBody body = readPacketFrame(block);
  PacketReader r(body.bytes());
  // The inner body carries its own signature, separate from the frame's.
  r.readSignature();
  ReplyPacket packet;
  const std::uint8_t kind = r.readByte();
  // Kinds above CacheFile are refused before the cast, so packet.kind only ever holds a value at
  // or below it.
  if (kind > static_cast<std::uint8_t>(ReplyKind::CacheFile)) {
    throw EInPacketError(msg::kUnknownPacketType);
  }
  packet.kind = static_cast<ReplyKind>(kind);
  packet.code = r.readWord();
  packet.statusText = r.readText();
  packet.contentType = r.readText();
  packet.authRealm = r.readText();
  packet.headers = r.readText();
  const std::int32_t cookieCount = r.readInteger();
  // A negative count is refused before the loop.
  if (cookieCount < 0) throw EInPacketError(msg::kPacketTruncated);
  for (std::int32_t i = 0; i < cookieCount; ++i) {
    HttpCookie c;
    c.name = r.readText();
    c.value = r.readText();
    c.path = r.readText();
    c.expires = textToDateTime(r.readText());
    c.domain = r.readText();
    c.httpOnly = r.readBoolean();
    c.secure = r.readBoolean();
    c.sameSite = r.readText();
    packet.cookies.push_back(std::move(c));
  }
  switch (packet.kind) {
    case ReplyKind::File:
    case ReplyKind::CacheFile:
      packet.filePath = r.readText();
      // Even when the flag is set, only a File reply deletes its file; a CacheFile never does.
      packet.fileDelete = r.readBoolean() && packet.kind == ReplyKind::File;
      break;
    case ReplyKind::Inline: {
      const std::int32_t length = r.readInteger();
      if (length < 0) throw EInPacketError(msg::kPacketTruncated);
      packet.body = r.readBytes(static_cast<std::size_t>(length));
      break;
    }
    case ReplyKind::None:
    case ReplyKind::NoData:
      break;
  }
  return packet;
}

}  // namespace orv
