#pragma once
// The multi-threaded TCP server under the HTTP layer. It binds every configured
// address, runs one listener thread per binding and gives every accepted connection a
// thread of its own for the connection's whole life, on which the protocol layer runs
// `DoExecute` until it returns false.
//
// Connection threads are reused: a thread whose connection has ended parks and takes
// the next accepted connection, so a connection costs a wake-up instead of a thread's
// creation and its stack's mapping and unmapping. Parked threads beyond
// `Limits.parkedThreads` end after `Limits.parkedThreadIdle` without work. Threads are
// started with a stack of `Limits.threadStackSize` bytes.
//
// Bounds: at most `MaxConnections` live connections and, when set, at most
// `Limits.maxConnectionsPerAddress` per client address; a connection beyond either is
// closed without a word. Each refusal, failed accept, failed thread start and error
// escaping a connection is one line of the process's rate-limited log.
//
// Ownership: the server owns its listening sockets, its listener threads and its
// connection threads (workers), each with the context of the connection it serves.
// Workers that end while the server runs are joined promptly by a listener (the ending
// worker wakes it through an event descriptor).
//
// Threads: `SetActive` is called by the controlling thread (start-up, the window, the
// service) and never from a connection thread. Stopping stops the listeners, closes at
// once every connection that waits for a request, gives the requests being answered
// `Limits.stopGracePeriod` to finish, closes the rest, and joins every thread before it
// returns.
//
// Lock order: activeMutex_ (start/stop), then workersMutex_ (workers, counts), then a
// connection's TInIOHandler descriptor lock. Hooks are never called under a lock.
//
// Subclasses that override the Do* hooks must call SetActive(false) in their own
// destructor, so that no thread runs their overrides while they are being destroyed.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "transport/SendHook.h"
#include "transport/Socket.h"
#include "transport/TInContext.h"
#include "transport/TInIOHandler.h"
#include "transport/TransportLimits.h"
#include "transport/TransportMetrics.h"

namespace orv {

// One address the server listens on. A negative port means the server's DefaultPort;
// port 0 lets the system choose (see TInCustomTCPServer::boundPort).
struct TInSocketHandle {
  std::string IP;  // empty = all IPv4 interfaces; an address with ":" is IPv6
  int Port = -1;
};

class TInCustomTCPServer {
 public:
  explicit TInCustomTCPServer(std::string name = "TInCustomTCPServer");
  virtual ~TInCustomTCPServer();
  TInCustomTCPServer(const TInCustomTCPServer&) = delete;
  TInCustomTCPServer& operator=(const TInCustomTCPServer&) = delete;

  // Settings: change them only while the server is inactive.
  std::string Name;
  std::vector<TInSocketHandle> Bindings;
  int DefaultPort = 0;
  int ListenQueue = 15;
  bool UseNagle = true;
  // Live connections allowed at once (0: no limit); one more is closed unanswered.
  int MaxConnections = 0;
  // Connection threads allowed at once (0: no limit); one more fails with "The maximum
  // number of threads for this scheduler is exceeded." and its connection is closed.
  int MaxThreads = 0;
  bool ReuseSocket = true;
  // Connection threads, per-address limits, request time-outs and rates, stop grace.
  TransportLimits Limits;
  // Where connections, refusals and answers are counted (none: not counted). Not
  // owned: its owner keeps it alive while the server runs.
  TransportMetrics* Metrics = nullptr;

  // Hooks (do nothing when unset). OnExecute runs when DoExecute is not overridden.
  std::function<void(TInContext&)> OnConnect;
  std::function<bool(TInContext&)> OnExecute;
  std::function<void(TInContext&, const std::exception&)> OnException;
  // Makes the sending hook of each accepted connection, on the listener thread at
  // accept time (unset: none). Must be safe to call from several listener threads.
  std::function<SendHook()> MakeSendHook;
  // Errors of a listener pass (accepting, starting a thread); the listener goes on.
  std::function<void(const std::exception&)> OnListenException;

  // Starts (binds and listens on every binding; on failure nothing stays open and the
  // error reaches the caller) or stops serving.
  void SetActive(bool active);
  bool Active() const { return active_.load(); }

  // The port a binding actually listens on (after start; useful with port 0).
  int boundPort(std::size_t bindingIndex = 0) const;
  // Live contexts (connections whose thread runs the protocol).
  std::size_t contextCount() const;
  // Connection threads not yet joined (serving, parked, or ending).
  std::size_t connectionThreadCount() const;
  // Parked connection threads (waiting for the next connection).
  std::size_t parkedThreadCount() const;
  // Waits until no connection is live; false on time-out.
  bool waitForNoConnections(std::chrono::milliseconds timeout) const;
  // Waits until at most `count` connection threads are left (parked ones ending after
  // their idle time); false on time-out.
  bool waitForConnectionThreadsAtMost(std::size_t count, std::chrono::milliseconds timeout) const;

  // The thread name of listener n (1-based) and of connection threads.
  std::string listenerThreadName(std::size_t number) const;
  std::string connectionThreadName() const { return Name + "Scheduler User"; }

 protected:
  // Connection hooks, called on the connection's thread.
  virtual void DoConnect(TInContext& context);
  virtual bool DoExecute(TInContext& context);
  virtual void DoDisconnect(TInContext& context);
  virtual void DoException(TInContext& context, const std::exception& error);
  // Makes the I/O handler of an accepted socket (an encrypted variant overrides it).
  virtual std::unique_ptr<TInIOHandler> makeIOHandler(Socket socket);

  void Startup();
  void Shutdown();
  // True from the start of a stop until it returns: a protocol ends its connection
  // after the request it is answering.
  bool Stopping() const { return stopping_.load(); }

 private:
  struct Listener {
    std::size_t number = 0;  // 1-based binding number
    Socket socket;
    std::thread thread;
    std::atomic<bool> stop{false};
  };
  struct Worker;
  using WorkerIterator = std::list<std::unique_ptr<Worker>>::iterator;

  void listen(Listener& listener);
  void acceptOne(int fd);
  // Under workersMutex_: a new worker serving `context` (false: it could not start).
  bool startWorker(std::unique_ptr<TInContext>& context);
  static void* workerEntry(void* worker);
  void workerLoop(Worker& worker);
  void serve(TInContext& context);
  void reapFinished();
  void joinWorker(Worker& worker);
  void reportListenError(const std::exception& error);
  // Under workersMutex_: the connection counts of a context that ends.
  void releaseCounts(const TInContext& context);

  // Serialises SetActive; guards listeners_, boundPorts_ and the event descriptor's
  // creation and removal.
  mutable std::mutex activeMutex_;
  std::atomic<bool> active_{false};
  std::atomic<bool> stopping_{false};
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::vector<int> boundPorts_;
  // Ending workers write to it; listeners poll it and join them.
  Socket reapEvent_;

  // Guards workers_, parked_, finished_, liveCount_, perAddress_ and every worker's
  // handed-over context and flags.
  mutable std::mutex workersMutex_;
  mutable std::condition_variable countsChanged_;
  std::list<std::unique_ptr<Worker>> workers_;
  // Parked workers, the most recently parked last (taken first: its stack is warm).
  std::list<Worker*> parked_;
  std::vector<WorkerIterator> finished_;
  std::size_t liveCount_ = 0;
  std::map<std::string, int, std::less<>> perAddress_;
};

}  // namespace orv
