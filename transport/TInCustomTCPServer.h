#pragma once
// The multi-threaded TCP server under the HTTP layer. It binds every configured
// address, runs one listener thread per binding and gives every accepted connection a
// thread of its own for the connection's whole life, on which the protocol layer runs
// `DoExecute` until it returns false.
//
// Connection threads accept for themselves: a thread whose connection has ended waits
// in accept() on its binding's socket (the kernel wakes one waiting thread per
// connection) and serves the connection it takes on the spot. The kernel hands a
// connection over once its first bytes have arrived (or after `Limits.firstDataWait`
// without any), so the thread reads the request at once. A connection thus costs one
// wake-up of the thread that serves it, with no hand-over between threads. The
// listener thread watches its socket only while no connection thread of its binding
// waits there (the last one to take a connection tells it): when a connection is then
// pending it starts a new connection thread, which takes it; when no thread can be
// started (`MaxThreads`, a failed start) it takes the connection and closes it.
// Waiting threads beyond `Limits.parkedThreads` per binding end after
// `Limits.parkedThreadIdle` without a connection. Threads are started with a stack of
// `Limits.threadStackSize` bytes.
//
// Bounds: at most `MaxConnections` live connections and, when set, at most
// `Limits.maxConnectionsPerAddress` per client address; a connection beyond either is
// closed without a word. Each refusal, failed accept, failed thread start and error
// escaping a connection is one line of the process's rate-limited log.
//
// Ownership: the server owns its listening sockets, its listener threads and its
// connection threads (workers), each with the context of the connection it serves.
// Workers that end while the server runs are joined promptly by their listener (the
// ending worker wakes it through the listener's event descriptor).
//
// Threads: `SetActive` is called by the controlling thread (start-up, the window, the
// service) and never from a connection thread. Stopping first keeps new connections
// from getting in while it still accepts and answers those the kernel has queued
// already (until the queues stay empty for a moment, within the grace period), then
// shuts the listening sockets (which wakes every thread waiting in accept), closes at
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
  // Makes the sending hook of each accepted connection, on the thread that accepted it
  // (unset: none). Must be safe to call from several threads at once.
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
  // Connection threads not yet joined (serving, waiting in accept, or ending).
  std::size_t connectionThreadCount() const;
  // Connection threads waiting in accept for their next connection.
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
  struct Worker;
  struct Listener {
    std::size_t number = 0;  // 1-based binding number
    Socket socket;
    // Written by connection threads: the last waiting one took a connection, or one
    // ended and waits to be joined.
    Socket event;
    std::thread thread;
    std::atomic<bool> stop{false};
    // Connection threads waiting in accept on this socket, and those parked behind
    // them, the most recently parked last (under workersMutex_).
    std::size_t acceptors = 0;
    std::list<Worker*> parked;
  };
  using WorkerIterator = std::list<std::unique_ptr<Worker>>::iterator;

  void listen(Listener& listener);
  // A connection is pending on the listener's socket and no connection thread waits
  // there: starts one, or takes the connection and closes it. True: back off (the
  // process is out of descriptors or memory).
  bool provideAcceptor(Listener& listener);
  // Under workersMutex_: a new worker waiting in accept on the listener's socket (0:
  // started, else the error of the start).
  int startWorker(Listener& listener);
  static void* workerEntry(void* worker);
  // A connection thread's life (its states are described at the definition). The steps
  // below are entered and left with `lock` (on workersMutex_) held.
  void workerLoop(Worker& worker);
  // A connection taken by accept, and who accepts on the socket in its taker's place.
  struct Accepted {
    Socket socket;
    SocketAddress peer;
    Worker* called = nullptr;   // a parked thread called to accept, to be woken
    bool tellListener = false;  // or the listener, to watch the socket again
  };
  enum class AcceptStep { Taken, Again, End };
  // Parked until called to accept (true), or idle beyond the threads kept, or a stop.
  bool park(Worker& worker, std::unique_lock<std::mutex>& lock);
  // One accept() (the lock released meanwhile): a connection, a retry, or the end.
  AcceptStep acceptOne(Worker& worker, std::unique_lock<std::mutex>& lock, Accepted& taken);
  // Admits and serves a connection; false when a stop has begun.
  bool serveAccepted(Worker& worker, std::unique_lock<std::mutex>& lock, Accepted taken);
  // Under workersMutex_: the most recently parked thread of the listener, taken out of
  // the parked list and counted among its acceptors (to be woken by the caller); none
  // when none is parked.
  Worker* callParked(Listener& listener);
  // Under workersMutex_: more threads wait for connections on the listener than are
  // kept (Limits.parkedThreads).
  bool moreThreadsWaitThanKept(const Listener& listener) const;
  // Admits a connection taken by accept: the limits, the counts, its context (none:
  // refused or failed, and closed).
  std::unique_ptr<TInContext> admit(Socket socket, SocketAddress peer);
  void serve(TInContext& context);
  void reapFinished();
  void joinWorker(Worker& worker);
  void reportListenError(const std::exception& error);
  // The first step of a stop: no new connection gets in, and the connection threads
  // go on accepting until the queues have stayed empty for a moment.
  void drainAcceptQueues();
  // Logs and reports a failed accept; true when the cause is a lack of descriptors or
  // memory, after which the caller waits a moment before accepting again.
  bool acceptFailed(int error);
  // Under workersMutex_: the connection counts of a connection that ends.
  void releaseCounts(const std::string& countedAddress);

  // Serialises SetActive; guards listeners_ and boundPorts_.
  mutable std::mutex activeMutex_;
  std::atomic<bool> active_{false};
  std::atomic<bool> stopping_{false};
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::vector<int> boundPorts_;

  // Guards workers_, finished_, liveCount_, perAddress_, the listeners' acceptor counts
  // and every worker's context and flags.
  mutable std::mutex workersMutex_;
  mutable std::condition_variable countsChanged_;
  std::list<std::unique_ptr<Worker>> workers_;
  std::vector<WorkerIterator> finished_;
  std::size_t liveCount_ = 0;
  std::map<std::string, int, std::less<>> perAddress_;
  // When a connection thread last took a connection (steady clock ticks), for a stop's
  // wait for the queues to go quiet.
  std::atomic<std::chrono::steady_clock::rep> lastAccept_{0};
};

}  // namespace orv
