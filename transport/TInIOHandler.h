#pragma once
// The buffered reader and writer of one connection: line reading with a length limit,
// capturing header blocks, counted reads, and writes that can be collected and sent as
// one block. Owns the connection's socket and its input buffer.
//
// Threads: every operation belongs to the connection's own thread, except `wakeUp`,
// which the server's stop sequence calls from its thread to make a blocked read or
// write return. The socket is non-blocking; waits are poll() calls bounded by
// `ReadTimeout` / `WriteTimeout` (-1: no limit) and by an optional deadline.
//
// The input buffer is bounded: a line is given up as soon as more than
// `MaxLineLength` bytes have arrived without a line feed.
//
// Slow peers are bounded by pace rules on top of the per-wait time-outs: a head rule
// (reads must end by a time that grows only while bytes keep coming) and a rate rule
// (reads and writes must move a minimum number of bytes per time window). A wait that
// passes a rule's deadline raises "Read timed out." / "Write timed out.".
//
// Reading and writing go through two virtual calls (`readFromSource`,
// `writeToDestination`) so that an encrypted connection can put itself in between;
// it also overrides `Close` (to say goodbye first) and `sourceHasPending`.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transport/ByteStream.h"
#include "transport/SendHook.h"
#include "transport/Socket.h"

namespace orv {

class TInIOHandler {
 public:
  using Clock = std::chrono::steady_clock;

  explicit TInIOHandler(Socket socket);
  virtual ~TInIOHandler();
  TInIOHandler(const TInIOHandler&) = delete;
  TInIOHandler& operator=(const TInIOHandler&) = delete;

  // Bytes moved per socket call.
  int RecvBufferSize = 32768;
  int SendBufferSize = 32768;
  // Longest line ReadLn accepts, in bytes, without its LF (the CR counts).
  int MaxLineLength = 32768;
  // Most lines Capture accepts (-1: no limit).
  int MaxCapturedLines = -1;
  // Longest wait for incoming bytes / for room to send, in ms (-1: no limit).
  int ReadTimeout = -1;
  int WriteTimeout = -1;

  // Reads one line: the bytes up to LF, without the LF and one CR before it; bytes
  // above 127 read as "?". Raises "Max line length exceeded.", "Read timed out.",
  // or a socket error (EInConnClosedGracefully when the peer has closed).
  std::string ReadLn();
  // Reads lines into `lines` up to an empty line (not added). More than
  // MaxCapturedLines lines raise "Maximum number of line allowed exceeded"; more than
  // `maxBytes` bytes in all (line ends included) raise "Request head too large.".
  void Capture(std::vector<std::string>& lines,
               std::size_t maxBytes = static_cast<std::size_t>(-1));
  // Moves exactly `count` bytes from the buffer and the socket into the sink.
  void ReadStream(ByteSink& sink, std::uint64_t count);
  bool InputBufferIsEmpty() const { return begin_ == end_; }
  // True when bytes are buffered or arrive within `timeoutMs`.
  bool CheckForDataOnSource(int timeoutMs);

  void Write(std::string_view bytes);
  void Write(ByteStream& stream);
  // The text followed by CR LF.
  void WriteLn(std::string_view text);
  // Collects output in memory until WriteBufferClose sends it as one block; on an error
  // the collected bytes are discarded.
  void WriteBufferOpen();
  void WriteBufferClose();
  void WriteBufferCancel();
  bool WriteBufferIsOpen() const { return writeBufferOpen_; }

  // The socket is open and the peer has not closed its side.
  bool Connected() const;
  // Closes the socket. When the peer sent bytes that were never read, the sending side
  // is shut first and those bytes are drained for a short while, so that the peer
  // receives the answer instead of a reset.
  virtual void Close();
  // From any thread: shuts the socket down so that a blocked read or write returns.
  void wakeUp();

  // The sending hook (counting, speed limit), set when the connection is accepted and
  // before its thread runs. With a limit, sends go out paced (see SendPacer); a wait
  // for the simulated link ends early at wakeUp.
  void setSendHook(SendHook hook) {
    pacer_ = SendPacer(hook.bytesPerSecond);
    sendHook_ = std::move(hook);
  }

  // Waits for reads end at this point in time as well (cleared with nullopt).
  void setReadDeadline(std::optional<Clock::time_point> deadline) { readDeadline_ = deadline; }

  // Head rule, from now on: reads must be done within `timeout`; the time grows while
  // bytes keep arriving at `minRate` bytes per second or faster (the bytes received so
  // far, at that rate), up to `timeoutMax`.
  void limitHead(std::chrono::milliseconds timeout, std::chrono::milliseconds timeoutMax,
                 std::uint64_t minRate);
  // Rate rule, from now on, for reads and writes alike: within every `window`, at least
  // minRate x window bytes must move (a window starts as soon as the previous one's
  // share has moved).
  void limitRate(std::uint64_t minRate, std::chrono::milliseconds window);
  // Bytes consumed by ReadLn (line ends included) since the handler was made.
  std::uint64_t lineBytesRead() const { return lineBytesRead_; }
  // Bytes handed to the connection by completed sends since the handler was made
  // (before any encryption).
  std::uint64_t bytesSent() const { return bytesSent_; }

  // The addresses of either end (looked up on first use; the peer's is given at accept).
  const SocketAddress& peerAddress() const;
  void setPeerAddress(SocketAddress peer) { peer_ = std::move(peer); }
  const SocketAddress& localAddress() const;
  int fd() const { return socket_.fd(); }

 protected:
  // Reads up to n bytes; 0 when the peer has closed. Waits at most timeoutMs (-1: no
  // limit) and raises EInReadTimeout after that.
  virtual std::size_t readFromSource(char* dest, std::size_t n, int timeoutMs);
  // Sends all n bytes. Waits for room at most writeWaitMs() at a time and reports the
  // bytes sent to noteSent (an override does the same).
  virtual void writeToDestination(const char* data, std::size_t n);
  // The longest next wait for room to send, in ms (-1: no limit); 0 once a pace rule's
  // time is up.
  int writeWaitMs() const;
  void noteSent(std::size_t n);
  // Bytes already received and decoded below this handler (an encrypted connection's
  // record layer) that the socket's readiness does not show.
  virtual bool sourceHasPending() const { return false; }

 private:
  // Reads more bytes into the buffer; raises EInConnClosedGracefully at the end.
  void fill(int timeoutMs);
  int waitMs() const;
  std::string readLine(std::size_t limit);
  void send(std::string_view bytes);
  // Counts `bytes` that went out and reports them to the sending hook.
  void sent(std::size_t bytes);
  // Waits for the simulated link until `due`, or until wakeUp.
  void waitUntil(Clock::time_point due);

  Socket socket_;
  // Guards the descriptor's lifetime between Close (owner thread) and wakeUp (the stop
  // sequence). A leaf lock: nothing else is taken while holding it.
  mutable std::mutex fdMutex_;
  // Set by wakeUp (under fdMutex_): a wait for the simulated link ends at once.
  bool woken_ = false;
  std::condition_variable wokenChanged_;
  SendHook sendHook_;
  SendPacer pacer_;
  mutable std::optional<SocketAddress> peer_;
  mutable std::optional<SocketAddress> local_;
  bool peerClosed_ = false;

  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;    // first unread byte
  std::size_t end_ = 0;      // one past the last received byte
  std::size_t scanned_ = 0;  // bytes after begin_ already searched for LF

  bool writeBufferOpen_ = false;
  std::string writeBuffer_;
  std::optional<Clock::time_point> readDeadline_;
  std::uint64_t lineBytesRead_ = 0;
  std::uint64_t bytesSent_ = 0;

  // A pace rule (see limitHead and limitRate) for one direction.
  struct Pace {
    enum class Kind { None, Head, Rate } kind = Kind::None;
    Clock::time_point start{};  // head: when it began; rate: the current window's start
    std::uint64_t bytes = 0;    // head: received so far; rate: moved in this window
    std::chrono::milliseconds timeout{0}, timeoutMax{0}, window{0};
    std::uint64_t minRate = 0;
    std::optional<Clock::time_point> deadline() const;
    void add(std::size_t n);
  };
  Pace readPace_;
  Pace writePace_;
};

}  // namespace orv
