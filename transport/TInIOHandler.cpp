/*
 * Implements the buffered connection I/O. Reads go through fill, which compacts or grows one input
 * buffer and pulls bytes from readFromSource; readLine, Capture, ReadStream and
 * CheckForDataOnSource then consume from that buffer. Writes go through Write, which either
 * collects into the write buffer or calls send, and send spaces pieces by the hook's pacer before
 * writeToDestination. The pace rules shorten the poll waits through waitMs and writeWaitMs. Close
 * drains unread input before releasing the socket, and fdMutex_ keeps that release apart from
 * wakeUp.
 */
#include "transport/TInIOHandler.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "transport/InErrors.h"
#include "transport/Messages.h"

namespace orv {

namespace {

// How long and how much a closing connection drains of what its peer still sends.
constexpr int kLingerMs = 2000;
// Close drains at most 1 MiB, so a peer that keeps sending cannot hold it for the whole linger
// time.
constexpr std::size_t kLingerBytes = 1 << 20;
// The first size fill allocates; later growth doubles from here.
constexpr std::size_t kInitialBuffer = 4096;

}  // namespace

TInIOHandler::TInIOHandler(Socket socket) : socket_(std::move(socket)) {}

const SocketAddress& TInIOHandler::peerAddress() const {
  // Looked up once and cached in the mutable optional. On a closed socket the empty address is
  // cached as well.
  if (!peer_) peer_ = socket_.valid() ? peerAddressOf(socket_.fd()) : SocketAddress{};
  return *peer_;
}

const SocketAddress& TInIOHandler::localAddress() const {
  if (!local_) local_ = socket_.valid() ? localAddressOf(socket_.fd()) : SocketAddress{};
  return *local_;
}

TInIOHandler::~TInIOHandler() {
  // Resetting under the lock keeps wakeUp from calling shutdown on a descriptor that is being
  // closed.
  std::lock_guard lock(fdMutex_);
  socket_.reset();
}

namespace {

// The shorter of a wait in ms (-1: none) and the time left until a deadline.
int untilDeadline(int ms, const std::optional<TInIOHandler::Clock::time_point>& deadline) {
  if (!deadline) return ms;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        *deadline - TInIOHandler::Clock::now())
                        .count();
  // Rounded up by one: a poll must not wake a hair before the deadline and then give
  // up with time still left (it finds 0 ms left on the next pass).
  const int leftMs = static_cast<int>(std::clamp<long long>(left + (left > 0 ? 1 : 0), 0, 1 << 30));
  // When ms is -1 the deadline alone decides. For example, ms 5000 with 1200 ms left gives 1201.
  return ms < 0 ? leftMs : std::min(ms, leftMs);
}

}  // namespace

std::optional<TInIOHandler::Clock::time_point> TInIOHandler::Pace::deadline() const {
  switch (kind) {
    case Kind::None:
      return std::nullopt;
    case Kind::Head: {
      // The allowed time is the bytes received so far at minRate, clamped to between timeout and
      // timeoutMax. For example, 1000 B/s, 3000 bytes, a 2 s timeout and a 10 s maximum give 3 s
      // from start. A zero rate leaves just timeout.
      auto allowed = minRate > 0 ? std::chrono::milliseconds(bytes * 1000 / minRate)
                                 : std::chrono::milliseconds(0);
      // The max keeps clamp's upper bound no lower than its lower bound when timeoutMax is below
      // timeout.
      allowed = std::clamp(allowed, timeout, std::max(timeout, timeoutMax));
      return start + allowed;
    }
    case Kind::Rate:
      return start + window;
  }
  return std::nullopt;
}

void TInIOHandler::Pace::add(std::size_t n) {
  bytes += n;
  if (kind != Kind::Rate) return;
  // A window's share is minRate times the window in seconds, and at least 1 byte. Once the share
  // is met, the surplus carries over and a new window starts now. For example, 500 B/s over 4000
  // ms gives a share of 2000, so 2300 bytes leave 300 and restart the window.
  const std::uint64_t share =
      std::max<std::uint64_t>(1, minRate * static_cast<std::uint64_t>(window.count()) / 1000);
  if (bytes >= share) {
    bytes %= share;
    start = Clock::now();
  }
}

void TInIOHandler::limitHead(std::chrono::milliseconds timeout,
                             std::chrono::milliseconds timeoutMax, std::uint64_t minRate) {
  readPace_ = Pace{};
  readPace_.kind = Pace::Kind::Head;
  readPace_.start = Clock::now();
  readPace_.timeout = timeout;
  readPace_.timeoutMax = timeoutMax;
  readPace_.minRate = minRate;
  // The head rule covers reads only, so any earlier write rule is dropped.
  writePace_ = Pace{};
}

void TInIOHandler::limitRate(std::uint64_t minRate, std::chrono::milliseconds window) {
  Pace pace;
  // A zero rate or window leaves Kind::None, which clears the rule for both directions.
  if (minRate > 0 && window.count() > 0) {
    pace.kind = Pace::Kind::Rate;
    pace.start = Clock::now();
    pace.minRate = minRate;
    pace.window = window;
  }
  readPace_ = pace;
  writePace_ = pace;
}

int TInIOHandler::waitMs() const {
  // The read wait is the shortest of ReadTimeout, the read deadline and the pace rule's deadline.
  return untilDeadline(untilDeadline(ReadTimeout, readDeadline_), readPace_.deadline());
}

int TInIOHandler::writeWaitMs() const { return untilDeadline(WriteTimeout, writePace_.deadline()); }

void TInIOHandler::noteSent(std::size_t n) { writePace_.add(n); }

std::size_t TInIOHandler::readFromSource(char* dest, std::size_t n, int timeoutMs) {
  for (;;) {
    // recv comes before poll, so bytes already in the kernel are taken without waiting. On EAGAIN
    // the poll gets the full timeoutMs again on each pass.
    const ssize_t got = ::recv(socket_.fd(), dest, n, 0);
    if (got > 0) return static_cast<std::size_t>(got);
    if (got == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) throwSocketError(errno);
    pollfd p{socket_.fd(), POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready == 0) throw EInReadTimeout(msg::kReadTimedOut);
    if (ready < 0 && errno != EINTR) throwSocketError(errno);
  }
}

void TInIOHandler::writeToDestination(const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t done = ::send(socket_.fd(), data, n, MSG_NOSIGNAL);
    if (done > 0) {
      // Each partial send is counted, so the rate rule's window can restart while a large write is
      // still going.
      noteSent(static_cast<std::size_t>(done));
      data += done;
      n -= static_cast<std::size_t>(done);
      continue;
    }
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && errno != EAGAIN && errno != EWOULDBLOCK) throwSocketError(errno);
    pollfd p{socket_.fd(), POLLOUT, 0};
    // The wait is recomputed on each pass, so a pace deadline shortens later waits, down to 0.
    const int ready = ::poll(&p, 1, writeWaitMs());
    if (ready == 0) throw EInReadTimeout(msg::kWriteTimedOut);
    if (ready < 0 && errno != EINTR) throwSocketError(errno);
  }
}

void TInIOHandler::fill(int timeoutMs) {
  if (peerClosed_ || !socket_.valid()) throw EInConnClosedGracefully();
  // An empty buffer rewinds for free. Otherwise unread bytes move to the front when less than 1024
  // bytes of tail room remain or at least half the buffer is consumed.
  if (begin_ == end_) {
    begin_ = end_ = scanned_ = 0;
  } else if (begin_ > 0 && (capacity_ - end_ < 1024 || begin_ >= capacity_ / 2)) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (capacity_ - end_ < 1024) {
    // The buffer grows only when compaction leaves less than 1024 bytes of room. It doubles from
    // 4096 and copies only the unread bytes to the front.
    const std::size_t grown = std::max(kInitialBuffer, capacity_ * 2);
    auto bigger = std::make_unique_for_overwrite<char[]>(grown);
    if (end_ > begin_) std::memcpy(bigger.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    buffer_ = std::move(bigger);
    capacity_ = grown;
  }
  const std::size_t room = std::min<std::size_t>(
      capacity_ - end_, static_cast<std::size_t>(std::max(RecvBufferSize, 1)));
  const std::size_t got = readFromSource(buffer_.get() + end_, room, timeoutMs);
  if (got == 0) {
    // From here on, every fill raises at once without another recv.
    peerClosed_ = true;
    throw EInConnClosedGracefully();
  }
  end_ += got;
  // Counting received bytes lets the head deadline grow and the rate window restart.
  readPace_.add(got);
}

std::string TInIOHandler::ReadLn() {
  return readLine(MaxLineLength > 0 ? static_cast<std::size_t>(MaxLineLength)
                                    : static_cast<std::size_t>(-1));
}

std::string TInIOHandler::readLine(std::size_t limit) {
  for (;;) {
    const char* start = buffer_.get() + begin_;
    const std::size_t available = end_ - begin_;
    // scanned_ skips the bytes already searched, so each fill costs only a scan of the new bytes.
    const void* lf =
        available > scanned_ ? std::memchr(start + scanned_, '\n', available - scanned_) : nullptr;
    if (lf != nullptr) {
      std::size_t length = static_cast<const char*>(lf) - start;
      // The length is taken before the CR is dropped, so the CR counts against the limit.
      if (length > limit) throw EInMaxLineLengthExceeded(msg::kMaxLineLengthExceeded);
      begin_ += length + 1;
      lineBytesRead_ += length + 1;
      scanned_ = 0;
      if (length > 0 && start[length - 1] == '\r') --length;
      std::string line(start, length);
      for (char& c : line) {
        // Bytes above 127 become '?', so the returned line is always 7-bit.
        if (static_cast<unsigned char>(c) > 127) c = '?';
      }
      return line;
    }
    scanned_ = available;
    // Whatever arrives next, this line is already too long: give up now rather than
    // keep buffering for a peer that may never send a line feed.
    if (available > limit) throw EInMaxLineLengthExceeded(msg::kMaxLineLengthExceeded);
    // This wait is bounded by ReadTimeout, the read deadline and the read pace rule.
    fill(waitMs());
  }
}

void TInIOHandler::Capture(std::vector<std::string>& lines, std::size_t maxBytes) {
  std::size_t count = 0;
  // The budget is measured through lineBytesRead_, so line ends count. For example, maxBytes 100
  // with 60 bytes used leaves a line of at most 39 bytes plus its LF.
  const std::uint64_t start = lineBytesRead_;
  const std::size_t lineLimit =
      MaxLineLength > 0 ? static_cast<std::size_t>(MaxLineLength) : static_cast<std::size_t>(-1);
  for (;;) {
    const std::uint64_t used = lineBytesRead_ - start;
    if (used >= maxBytes) throw EInMaxLineLengthExceeded(msg::kHeadTooLarge);
    // The rest of the byte budget bounds the line as well (its LF is the last byte).
    const std::size_t room = static_cast<std::size_t>(maxBytes - used) - 1;
    std::string line;
    try {
      line = readLine(std::min(lineLimit, room));
    } catch (const EInMaxLineLengthExceeded&) {
      // When the budget rather than MaxLineLength was the tighter bound, the error is reported as
      // a head that is too large.
      if (room < lineLimit) throw EInMaxLineLengthExceeded(msg::kHeadTooLarge);
      throw;
    }
    // An empty line ends the block and is not stored. A bare CR LF counts as empty too, since
    // readLine drops the CR.
    if (line.empty()) return;
    // The count is checked after a line is read: MaxCapturedLines lines are accepted, and the next
    // non-empty line raises.
    if (MaxCapturedLines > 0 && count >= static_cast<std::size_t>(MaxCapturedLines)) {
      throw EInMaxLineLengthExceeded(msg::kMaxCapturedLinesExceeded);
    }
    lines.push_back(std::move(line));
    ++count;
  }
}

void TInIOHandler::ReadStream(ByteSink& sink, std::uint64_t count) {
  while (count > 0) {
    if (begin_ == end_) fill(waitMs());
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, end_ - begin_));
    sink.write(std::string_view(buffer_.get() + begin_, take));
    begin_ += take;
    // Bytes taken raw are not scanned for LF, so the next readLine starts its search afresh.
    scanned_ = 0;
    count -= take;
  }
}

bool TInIOHandler::CheckForDataOnSource(int timeoutMs) {
  // Buffered bytes count as data without touching the socket.
  if (begin_ != end_) return true;
  if (peerClosed_ || !socket_.valid()) return false;
  // Bytes already decoded below this handler skip the poll, because the socket may show nothing
  // readable.
  if (!sourceHasPending()) {
    pollfd p{socket_.fd(), POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
  }
  try {
    // The socket is readable, yet an encrypted connection may find only a record that
    // carries no data: never wait longer than asked.
    fill(0);
  } catch (const EInConnClosedGracefully&) {
    // Both the peer's end and a record with no data mean there is no data now.
    return false;
  } catch (const EInReadTimeout&) {
    return false;
  }
  return begin_ != end_;
}

void TInIOHandler::send(std::string_view bytes) {
  if (!socket_.valid()) throw EInConnClosedGracefully();
  // Without a speed limit, the whole block goes to writeToDestination in one call.
  if (!pacer_.limited()) {
    writeToDestination(bytes.data(), bytes.size());
    sent(bytes.size());
    return;
  }
  // The simulated link: piece by piece, each when the link would have carried it, so
  // that the peer receives every byte at the link's rate (not a burst and then a wait).
  const std::size_t pieceSize = pacer_.pieceSize();
  while (!bytes.empty()) {
    const std::string_view piece = bytes.substr(0, pieceSize);
    // The pacer books the piece on the simulated link and gives the time it may go out.
    waitUntil(pacer_.book(piece.size(), Clock::now()));
    writeToDestination(piece.data(), piece.size());
    sent(piece.size());
    bytes.remove_prefix(piece.size());
  }
}

void TInIOHandler::sent(std::size_t bytes) {
  bytesSent_ += bytes;
  // The hook's onSent is optional; bytesSent_ counts either way.
  if (sendHook_.onSent) sendHook_.onSent(bytes);
}

void TInIOHandler::waitUntil(Clock::time_point due) {
  if (due <= Clock::now()) return;
  // A condition wait rather than a sleep: the server's stop must not wait out a slow
  // simulated link. Once woken the socket is shut, and the next write fails.
  std::unique_lock lock(fdMutex_);
  // The predicate returns at once if wakeUp already ran, and it ignores spurious wakeups.
  wokenChanged_.wait_until(lock, due, [this] { return woken_; });
}

void TInIOHandler::Write(std::string_view bytes) {
  if (writeBufferOpen_) {
    writeBuffer_.append(bytes);
    return;
  }
  send(bytes);
}

void TInIOHandler::Write(ByteStream& stream) {
  // The stream is rewound, so its whole content is written whatever its position was.
  stream.rewind();
  const std::size_t chunk = static_cast<std::size_t>(std::max(SendBufferSize, 1024));
  // A stream up to one chunk (SendBufferSize, at least 1024) joins the write buffer. For example,
  // with the default 32768, a 5000-byte stream is appended there.
  if (writeBufferOpen_ && stream.size() <= chunk) {
    const std::size_t old = writeBuffer_.size();
    writeBuffer_.resize(old + static_cast<std::size_t>(stream.size()));
    std::size_t done = 0;
    while (done < stream.size()) {
      const std::size_t got = stream.read(writeBuffer_.data() + old + done,
                                          static_cast<std::size_t>(stream.size()) - done);
      // A stream that ends early stops the copy, and the buffer is trimmed to the bytes actually
      // read.
      if (got == 0) break;
      done += got;
    }
    writeBuffer_.resize(old + done);
    return;
  }
  // A larger stream first sends what was collected, which keeps the output in order. The stream
  // then goes out in chunks, past the reopened buffer.
  if (writeBufferOpen_) WriteBufferClose(), WriteBufferOpen();
  auto piece = std::make_unique_for_overwrite<char[]>(chunk);
  for (;;) {
    const std::size_t got = stream.read(piece.get(), chunk);
    if (got == 0) break;
    send(std::string_view(piece.get(), got));
  }
}

void TInIOHandler::WriteLn(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void TInIOHandler::WriteBufferOpen() {
  writeBufferOpen_ = true;
  // Opening drops anything collected and not yet sent.
  writeBuffer_.clear();
}

void TInIOHandler::WriteBufferClose() {
  writeBufferOpen_ = false;
  std::string pending;
  // The buffer is swapped out before sending, so if send raises, the handler is left with an
  // empty, closed buffer.
  pending.swap(writeBuffer_);
  if (!pending.empty()) send(pending);
}

void TInIOHandler::WriteBufferCancel() {
  writeBufferOpen_ = false;
  writeBuffer_.clear();
}

bool TInIOHandler::Connected() const { return socket_.valid() && !peerClosed_; }

void TInIOHandler::Close() {
  if (!socket_.valid()) return;
  int unread = 0;
  // FIONREAD asks the kernel for unread bytes only when nothing is buffered here and the peer has
  // not closed.
  if (begin_ == end_ && !peerClosed_) ::ioctl(socket_.fd(), FIONREAD, &unread);
  if ((begin_ != end_ || unread > 0) && !peerClosed_) {
    // Unread bytes would make the close send a reset, which can destroy the answer
    // before the peer has read it: shut our side, let the peer see the end, drain.
    ::shutdown(socket_.fd(), SHUT_WR);
    const auto until = Clock::now() + std::chrono::milliseconds(kLingerMs);
    std::size_t drained = 0;
    char sink[4096];
    // Draining stops at 2 s, at 1 MiB, at the peer's end or on an error, whichever comes first.
    while (drained < kLingerBytes) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) break;
      pollfd p{socket_.fd(), POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      const ssize_t got = ::recv(socket_.fd(), sink, sizeof sink, 0);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) break;
      drained += static_cast<std::size_t>(got);
    }
  }
  std::lock_guard lock(fdMutex_);
  // The socket is reset under the lock so that wakeUp never shuts down a descriptor being closed.
  // The buffer indices are reset to an empty input.
  socket_.reset();
  begin_ = end_ = scanned_ = 0;
}

void TInIOHandler::wakeUp() {
  {
    std::lock_guard lock(fdMutex_);
    // woken_ is set under the lock, so a waiter in waitUntil sees it. shutdown makes blocked
    // polls, reads and writes return.
    woken_ = true;
    if (socket_.valid()) ::shutdown(socket_.fd(), SHUT_RDWR);
  }
  // Waiters are notified after the lock is released, so they can take it at once.
  wokenChanged_.notify_all();
}

}  // namespace orv
