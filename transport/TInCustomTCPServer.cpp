#include "transport/TInCustomTCPServer.h"

#include <linux/filter.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <pthread.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>

#include "platform/RateLimitedLog.h"
#include "platform/SwallowedError.h"
#include "transport/InErrors.h"
#include "transport/Messages.h"
#include "transport/ThreadName.h"

namespace orv {

namespace {

// How long a listener waits before it looks at its stop flag again.
constexpr int kAcceptWaitMs = 250;
// Finished connection threads that wait in accept at once; the others park behind
// them. The kernel wakes the thread that has waited longest, so a few waiting threads
// keep the threads in use (and their stacks and caches) few and warm; parked ones are
// called most recent first, and those at the bottom end when idle.
constexpr std::size_t kAcceptingThreads = 2;
// How long a thread waits before accepting again after running out of descriptors or
// memory (the pending connection stays in the backlog meanwhile).
constexpr int kBackOffMs = 250;
// A stop keeps accepting what the kernel queued until the queues have been empty for
// kDrainQuiet (a handshake that passed before the listening socket closed its door
// arrives within a round trip), looking every kDrainLook, for at most kMaxDrain of the
// grace period.
constexpr std::chrono::milliseconds kDrainQuiet{100};
constexpr std::chrono::milliseconds kDrainLook{5};
constexpr std::chrono::milliseconds kMaxDrain{1000};

// Makes a listening socket drop every new connection request (a TCP segment with SYN
// and without ACK) while the connections already completed or under way go on: a
// socket filter on the listener sees each segment addressed to it, the TCP header
// first. Without the filter (refused by the system) a stop resets what is queued.
void refuseNewConnections(int listenFd) {
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 13),           // the TCP flags byte
      BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0x12),        // SYN and ACK
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x02, 0, 1),  // SYN alone:
      BPF_STMT(BPF_RET | BPF_K, 0),                     //   dropped
      BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFF),            // anything else: kept whole
  };
  sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
  ::setsockopt(listenFd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
}

// Wakes a listener through its event descriptor.
void signalEvent(const Socket& event) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t done = ::write(event.fd(), &one, sizeof one);
}

// A write to a socket whose peer has gone must never end the process.
void ignoreSigpipeOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      ::sigemptyset(&ignore.sa_mask);
      ::sigaction(SIGPIPE, &ignore, nullptr);
    }
  });
}

}  // namespace

TInCustomTCPServer::TInCustomTCPServer(std::string name) : Name(std::move(name)) {}

TInCustomTCPServer::~TInCustomTCPServer() { SetActive(false); }

void TInCustomTCPServer::SetActive(bool active) {
  if (active) {
    Startup();
  } else {
    Shutdown();
  }
}

std::string TInCustomTCPServer::listenerThreadName(std::size_t number) const {
  return Name + " Listener #" + std::to_string(number);
}

int TInCustomTCPServer::boundPort(std::size_t bindingIndex) const {
  std::lock_guard lock(activeMutex_);
  return bindingIndex < boundPorts_.size() ? boundPorts_[bindingIndex] : 0;
}

// One connection thread: the context it serves, or none while it waits in accept.
struct TInCustomTCPServer::Worker {
  pthread_t thread{};
  bool started = false;
  TInCustomTCPServer* server = nullptr;
  Listener* listener = nullptr;  // whose socket it accepts on
  WorkerIterator self;
  std::unique_ptr<TInContext> context;
  bool exit = false;       // told to end (a stop)
  bool accepting = false;  // counted among its listener's acceptors
  bool parked = false;     // in its listener's parked list
  std::list<Worker*>::iterator parkedAt;
  std::condition_variable wake;  // a parked worker is told to accept, or to end
};

std::size_t TInCustomTCPServer::contextCount() const {
  std::lock_guard lock(workersMutex_);
  return liveCount_;
}

std::size_t TInCustomTCPServer::connectionThreadCount() const {
  std::lock_guard lock(workersMutex_);
  return workers_.size();
}

std::size_t TInCustomTCPServer::parkedThreadCount() const {
  std::lock_guard lock(workersMutex_);
  return static_cast<std::size_t>(std::count_if(workers_.begin(), workers_.end(), [](const auto& w) {
    return w->accepting || w->parked;
  }));
}

bool TInCustomTCPServer::waitForNoConnections(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(workersMutex_);
  return countsChanged_.wait_for(lock, timeout, [this] { return liveCount_ == 0; });
}

bool TInCustomTCPServer::waitForConnectionThreadsAtMost(std::size_t count,
                                                        std::chrono::milliseconds timeout) const {
  std::unique_lock lock(workersMutex_);
  return countsChanged_.wait_for(lock, timeout, [&] { return workers_.size() <= count; });
}

void TInCustomTCPServer::Startup() {
  std::lock_guard lock(activeMutex_);
  if (active_) return;
  ignoreSigpipeOnce();
  if (Bindings.empty()) Bindings.push_back(TInSocketHandle{"0.0.0.0", DefaultPort});

  // Bind every address first; any failure closes what this pass bound (the Socket
  // owners do) and reaches the caller with the server still inactive.
  std::vector<Socket> sockets;
  std::vector<Socket> events;
  std::vector<int> ports;
  for (const auto& binding : Bindings) {
    const int port = binding.Port < 0 ? DefaultPort : binding.Port;
    sockets.push_back(bindTcpSocket(binding.IP, port, ReuseSocket));
    if (!UseNagle) {
      const int one = 1;
      ::setsockopt(sockets.back().fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    events.emplace_back(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!events.back().valid()) throwSocketError(errno);
  }
  for (auto& s : sockets) {
    // A thread waiting in accept wakes after the idle time and ends if it is surplus.
    listenOn(s, ListenQueue, std::max(Limits.parkedThreadIdle, std::chrono::milliseconds(1)),
             Limits.firstDataWait);
    ports.push_back(localAddressOf(s.fd()).port);
  }

  boundPorts_ = std::move(ports);
  stopping_ = false;
  active_ = true;
  try {
    for (std::size_t i = 0; i < sockets.size(); ++i) {
      auto listener = std::make_unique<Listener>();
      listener->number = i + 1;
      listener->socket = std::move(sockets[i]);
      listener->event = std::move(events[i]);
      Listener& l = *listener;
      listeners_.push_back(std::move(listener));
      l.thread = std::thread([this, &l] { listen(l); });
    }
  } catch (...) {
    // A listener thread could not be started: undo the whole start. No connection
    // thread runs yet: only listeners start them.
    for (auto& l : listeners_) {
      l->stop = true;
      if (l->thread.joinable()) l->thread.join();
    }
    listeners_.clear();
    boundPorts_.clear();
    active_ = false;
    throw;
  }
}

void TInCustomTCPServer::Shutdown() {
  std::lock_guard lock(activeMutex_);
  if (!active_) return;

  // 0. Connections the kernel has completed already are answered, not reset: no new
  // connection gets in any more, the queued ones are still accepted and each answers its
  // one request within the grace period.
  stopping_ = true;
  drainAcceptQueues();

  // 1. Listeners: stop flag, shut the listening socket (which wakes the listener's poll
  // and every connection thread waiting in accept), join the listener.
  for (auto& l : listeners_) {
    l->stop = true;
    ::shutdown(l->socket.fd(), SHUT_RDWR);
  }
  for (auto& l : listeners_) {
    if (l->thread.joinable()) l->thread.join();
  }

  // 2. Waiting workers end; connections that wait for a request are closed at once;
  // requests being answered get the grace period to finish.
  std::unique_lock workersLock(workersMutex_);
  stopping_ = true;
  for (auto& w : workers_) {
    w->exit = true;
    if (w->context && !w->context->answering())
      w->context->Connection().IOHandler().wakeUp();
    w->wake.notify_one();
  }
  countsChanged_.wait_for(workersLock, Limits.stopGracePeriod, [this] { return liveCount_ == 0; });
  // 3. What is still running is closed: its thread leaves its read or write with an
  // error. (A handler that does not return keeps its thread; the join waits for it.)
  for (auto& w : workers_) {
    if (w->context) w->context->Connection().IOHandler().wakeUp();
  }
  std::list<std::unique_ptr<Worker>> ending;
  ending.splice(ending.end(), workers_);
  finished_.clear();
  workersLock.unlock();

  // 4. Wait for every connection thread. No listener runs any more and every worker
  // has been told to end, so nobody else touches the list. The listening sockets close
  // only now: no thread can call accept on a reused descriptor.
  for (auto& w : ending) joinWorker(*w);
  ending.clear();
  {
    std::lock_guard relock(workersMutex_);
    liveCount_ = 0;
    perAddress_.clear();
    listeners_.clear();
  }
  countsChanged_.notify_all();

  boundPorts_.clear();
  active_ = false;
  stopping_ = false;
}

void TInCustomTCPServer::drainAcceptQueues() {
  using Clock = std::chrono::steady_clock;
  const auto drain = std::min(Limits.stopGracePeriod, kMaxDrain);
  if (drain.count() <= 0) return;
  // Every new SYN is dropped from now on (the client's retry, a second later, finds the
  // port closed: a refused connection, not a reset request); the handshakes the kernel
  // has completed, and those under way, still reach the accept queue.
  for (const auto& l : listeners_) refuseNewConnections(l->socket.fd());
  const Clock::time_point start = Clock::now();
  for (;;) {
    const Clock::time_point now = Clock::now();
    bool pending = false;
    for (const auto& l : listeners_) {
      pollfd queued{l->socket.fd(), POLLIN, 0};
      pending = pending || (::poll(&queued, 1, 0) > 0 && (queued.revents & POLLIN));
    }
    const Clock::time_point last =
        std::max(start, Clock::time_point(Clock::duration(lastAccept_.load())));
    if ((!pending && now - last >= kDrainQuiet) || now - start >= drain) break;
    std::this_thread::sleep_for(kDrainLook);
  }
}

void TInCustomTCPServer::reportListenError(const std::exception& error) {
  if (!OnListenException) return;
  try {
    OnListenException(error);
  } catch (...) {
    // A listener must survive its own error hook.
    logSwallowedError("listener error hook");
  }
}

bool TInCustomTCPServer::acceptFailed(int error) {
  try {
    throwSocketError(error);
  } catch (const std::exception& e) {
    LogRuntimeFailure("accept", Name + ": accepting a connection failed: " + e.what());
    reportListenError(e);
  }
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

void TInCustomTCPServer::listen(Listener& listener) {
  setCurrentThreadName(listenerThreadName(listener.number));
  // Accepting must stay responsive under load: the listener asks for the highest
  // priority. Only a privileged process gets it; otherwise it runs at normal priority.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), -20);
  const int listenFd = listener.socket.fd();
  const int eventFd = listener.event.fd();
  bool backOff = false;  // after running out of descriptors: wait before accepting again
  while (!listener.stop.load()) {
    // The socket is watched only while no connection thread waits on it: otherwise the
    // kernel hands each connection to a waiting thread, and the listener sleeps.
    bool watch;
    {
      std::lock_guard lock(workersMutex_);
      watch = listener.acceptors == 0 && !backOff;
    }
    pollfd fds[2] = {{eventFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
    const int ready = ::poll(fds, watch ? 2 : 1, backOff ? kBackOffMs : kAcceptWaitMs);
    backOff = false;
    if (listener.stop.load()) break;
    if (ready <= 0) continue;
    if (fds[0].revents & POLLIN) {
      std::uint64_t count;
      [[maybe_unused]] const ssize_t got = ::read(eventFd, &count, sizeof count);
      reapFinished();
    }
    if (watch && (fds[1].revents & (POLLIN | POLLERR | POLLHUP))) backOff = provideAcceptor(listener);
  }
  reapFinished();
}

bool TInCustomTCPServer::provideAcceptor(Listener& listener) {
  const int listenFd = listener.socket.fd();
  std::unique_lock lock(workersMutex_);
  // Under the lock no connection thread can start waiting in accept: when none waits
  // and a connection is pending, that connection has nobody to take it.
  if (listener.acceptors > 0) return false;
  pollfd pending{listenFd, POLLIN, 0};
  if (::poll(&pending, 1, 0) <= 0 || !(pending.revents & POLLIN)) return false;
  if (Worker* called = callParked(listener)) {
    // A parked thread takes it (none waits in accept only for a moment then).
    lock.unlock();
    called->wake.notify_one();
    return false;
  }
  std::string failure;
  int startError = 0;
  if (MaxThreads > 0 && workers_.size() >= static_cast<std::size_t>(MaxThreads)) {
    failure = std::string(msg::kSchedulerThreadsExceeded);
  } else if (startError = startWorker(listener); startError != 0) {
    failure = std::string("Cannot start a connection thread: ") + std::strerror(startError);
  } else {
    return false;  // the new thread takes the connection
  }
  // No thread for the pending connection: it is taken (at once: it is pending and no
  // other thread accepts) and closed without a word.
  SocketAddress peer;
  const int fd = acceptConnection(listenFd, peer);
  const int error = errno;
  lock.unlock();
  if (startError != 0) {
    LogRuntimeFailure("thread", Name + ": a connection thread could not be started: " +
                                    std::string(std::strerror(startError)));
  }
  if (fd < 0) {
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNABORTED ||
        error == EPROTO || error == EINVAL)
      return false;
    return acceptFailed(error);
  }
  ::close(fd);
  if (Metrics) Metrics->connectionsRefused.add();
  const EInException refused(failure);
  LogRuntimeFailure("accept", Name + ": a connection could not be served: " + refused.what());
  reportListenError(refused);
  return false;
}

std::unique_ptr<TInContext> TInCustomTCPServer::admit(Socket socket, SocketAddress peer) {
  const int fd = socket.fd();
  if (!UseNagle) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  const int perAddress = Limits.maxConnectionsPerAddress;
  std::string address;
  if (perAddress > 0 && !Limits.exemptAddresses.contains(peer.ip)) address = peer.ip;
  {
    // Checked and counted in one step: several threads accept at once.
    std::unique_lock lock(workersMutex_);
    if (MaxConnections > 0 && liveCount_ >= static_cast<std::size_t>(MaxConnections)) {
      lock.unlock();
      if (Metrics) Metrics->connectionsRefused.add();
      LogRuntimeFailure("max-connections", Name + ": connection refused: " +
                                               std::to_string(MaxConnections) +
                                               " connections are live (MaxConnections)");
      return nullptr;  // closed unanswered by the Socket owner
    }
    if (!address.empty()) {
      const auto it = perAddress_.find(address);
      if (it != perAddress_.end() && it->second >= perAddress) {
        lock.unlock();
        if (Metrics) Metrics->connectionsRefused.add();
        LogRuntimeFailure("max-per-address", Name + ": connection from " + address +
                                                 " refused: " + std::to_string(perAddress) +
                                                 " connections from this address are live "
                                                 "(MaxConnectionsPerAddress)");
        return nullptr;
      }
      ++perAddress_[address];
    }
    // Counted among the live contexts from here.
    ++liveCount_;
  }
  try {
    // Made outside the lock (an encrypted variant does more work here).
    std::unique_ptr<TInIOHandler> ioHandler = makeIOHandler(std::move(socket));
    ioHandler->setPeerAddress(std::move(peer));
    // The sending hook of the moment of acceptance (the hook runs under no lock).
    if (MakeSendHook) ioHandler->setSendHook(MakeSendHook());
    auto connection = std::make_unique<TInTCPConnection>(std::move(ioHandler));
    auto context = std::make_unique<TInContext>(*this, std::move(connection));
    context->countedAddress = address;
    return context;
  } catch (const std::exception& e) {
    {
      std::lock_guard lock(workersMutex_);
      releaseCounts(address);
    }
    countsChanged_.notify_all();
    LogRuntimeFailure("accept", Name + ": a connection could not be served: " + e.what());
    reportListenError(e);
    return nullptr;
  }
}

int TInCustomTCPServer::startWorker(Listener& listener) {
  auto worker = std::make_unique<Worker>();
  worker->server = this;
  worker->listener = &listener;
  worker->accepting = true;
  Worker& w = *worker;
  workers_.push_back(std::move(worker));
  w.self = std::prev(workers_.end());
  ++listener.acceptors;

  pthread_attr_t attr;
  ::pthread_attr_init(&attr);
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::size_t stack = std::max<std::size_t>(Limits.threadStackSize, PTHREAD_STACK_MIN);
  stack = (stack + page - 1) / page * page;
  ::pthread_attr_setstacksize(&attr, stack);
  // Started under the lock: the worker cannot finish (and be reaped) before it is set up.
  const int error = ::pthread_create(&w.thread, &attr, &TInCustomTCPServer::workerEntry, &w);
  ::pthread_attr_destroy(&attr);
  if (error == 0) {
    w.started = true;
    return 0;
  }
  --listener.acceptors;
  workers_.erase(w.self);
  return error;
}

void* TInCustomTCPServer::workerEntry(void* worker) {
  Worker& w = *static_cast<Worker*>(worker);
  w.server->workerLoop(w);
  return nullptr;
}

void TInCustomTCPServer::releaseCounts(const std::string& countedAddress) {
  --liveCount_;
  if (!countedAddress.empty()) {
    const auto it = perAddress_.find(countedAddress);
    if (it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
  }
}

// A connection thread is in one of three states; its own fields and its listener's
// counts change only under workersMutex_, which it releases while it waits in accept()
// and while it serves:
//  - parked: in its listener's `parked` list, asleep on `wake` until a listener or a
//    thread that stops accepting calls it to accept (`accepting`), the stop ends it
//    (`exit`), or it has been idle for Limits.parkedThreadIdle while more threads than
//    Limits.parkedThreads wait for connections (then it ends);
//  - accepting: counted in `listener.acceptors`, waiting in accept() on the listening
//    socket; with a connection taken it hands the accepting on (to the most recently
//    parked thread, else to the listener) and serves it;
//  - serving: owns `context` and runs the connection's requests; then it accepts again
//    while fewer than kAcceptingThreads do, else parks.
// `exit` (a stop) ends it in any state. A thread that ends while the server runs is
// joined by its listener; a stopped server's threads by the stop sequence.
void TInCustomTCPServer::workerLoop(Worker& worker) {
  setCurrentThreadName(connectionThreadName());
  Listener& listener = *worker.listener;
  std::unique_lock lock(workersMutex_);
  while (!worker.exit) {
    if (!worker.accepting && !park(worker, lock)) break;
    Accepted taken;
    const AcceptStep step = acceptOne(worker, lock, taken);
    if (step == AcceptStep::End) break;
    if (step == AcceptStep::Again) continue;
    if (!serveAccepted(worker, lock, std::move(taken))) break;
    // Back to accept while few threads wait there; else parked (at the top of the loop).
    if (listener.acceptors < kAcceptingThreads) {
      worker.accepting = true;
      ++listener.acceptors;
    }
  }
  if (worker.accepting) {
    worker.accepting = false;
    --listener.acceptors;
  }
  if (worker.exit) return;  // the stop sequence joins it
  // Ending while the server runs: its listener joins it (and watches the socket again
  // if this was the last thread waiting there).
  finished_.push_back(worker.self);
  signalEvent(listener.event);
}

TInCustomTCPServer::Worker* TInCustomTCPServer::callParked(Listener& listener) {
  if (listener.parked.empty()) return nullptr;
  Worker* called = listener.parked.back();
  listener.parked.pop_back();
  called->parked = false;
  called->accepting = true;
  ++listener.acceptors;
  return called;
}

bool TInCustomTCPServer::moreThreadsWaitThanKept(const Listener& listener) const {
  const auto kept = static_cast<std::size_t>(std::max(Limits.parkedThreads, 0));
  return listener.acceptors + listener.parked.size() > kept;
}

bool TInCustomTCPServer::park(Worker& worker, std::unique_lock<std::mutex>& lock) {
  Listener& listener = *worker.listener;
  // Wait to be called to accept; beyond the threads kept, end when idle.
  worker.parkedAt = listener.parked.insert(listener.parked.end(), &worker);
  worker.parked = true;
  auto idleUntil = std::chrono::steady_clock::now() + Limits.parkedThreadIdle;
  while (!worker.accepting && !worker.exit) {
    if (worker.wake.wait_until(lock, idleUntil) == std::cv_status::timeout && !worker.accepting &&
        !worker.exit) {
      if (moreThreadsWaitThanKept(listener)) break;
      idleUntil = std::chrono::steady_clock::now() + Limits.parkedThreadIdle;
    }
  }
  if (worker.parked) {
    listener.parked.erase(worker.parkedAt);
    worker.parked = false;
  }
  // Not called (idle), or a stop.
  return worker.accepting && !worker.exit;
}

TInCustomTCPServer::AcceptStep TInCustomTCPServer::acceptOne(Worker& worker,
                                                             std::unique_lock<std::mutex>& lock,
                                                             Accepted& taken) {
  Listener& listener = *worker.listener;
  const int listenFd = listener.socket.fd();
  // accept() waits with the lock released: the other threads and the listener go on.
  lock.unlock();
  const int fd = acceptConnection(listenFd, taken.peer);
  const int error = errno;
  lock.lock();
  if (fd < 0) {
    // Shut down (a stop): the socket no longer listens.
    if (worker.exit || listener.stop.load() || error == EINVAL || error == EBADF)
      return AcceptStep::End;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      // A whole idle time without a connection: beyond the threads kept, end (the
      // last one waiting in accept only when none is parked behind it).
      if (moreThreadsWaitThanKept(listener) && (listener.acceptors > 1 || listener.parked.empty()))
        return AcceptStep::End;
      return AcceptStep::Again;
    }
    if (error == EINTR || error == ECONNABORTED || error == EPROTO) return AcceptStep::Again;
    lock.unlock();
    if (acceptFailed(error)) {
      // Out of descriptors: wait a moment (a stop ends the wait at once: the shut
      // socket reports a hang-up).
      pollfd hangUp{listenFd, 0, 0};
      ::poll(&hangUp, 1, kBackOffMs);
    }
    lock.lock();
    return AcceptStep::Again;
  }
  taken.socket = Socket(fd);
  lastAccept_.store(std::chrono::steady_clock::now().time_since_epoch().count());
  worker.accepting = false;
  if (--listener.acceptors == 0) {
    // Nobody waits on the socket any more: the most recently parked thread takes
    // over, or else the listener watches the socket from now on.
    taken.called = callParked(listener);
    taken.tellListener = taken.called == nullptr;
  }
  return AcceptStep::Taken;
}

bool TInCustomTCPServer::serveAccepted(Worker& worker, std::unique_lock<std::mutex>& lock,
                                       Accepted taken) {
  Listener& listener = *worker.listener;
  lock.unlock();
  if (taken.called != nullptr) taken.called->wake.notify_one();
  if (taken.tellListener) signalEvent(listener.event);
  std::unique_ptr<TInContext> context = admit(std::move(taken.socket), std::move(taken.peer));
  lock.lock();
  if (context) {
    if (worker.exit) {
      // The stop has begun: the connection is closed without a word.
      releaseCounts(context->countedAddress);
      lock.unlock();
      countsChanged_.notify_all();
      context.reset();
      lock.lock();
      return false;
    }
    worker.context = std::move(context);
    TInContext* serving = worker.context.get();
    lock.unlock();
    serve(*serving);
    lock.lock();
    releaseCounts(serving->countedAddress);
    // Freed under no lock, but taken under it: the stop sequence reads `context` only
    // under the lock.
    std::unique_ptr<TInContext> done = std::move(worker.context);
    countsChanged_.notify_all();
    lock.unlock();
    done.reset();
    lock.lock();
  }
  return !worker.exit;
}

void TInCustomTCPServer::serve(TInContext& context) {
  if (Metrics) Metrics->connectionsLive.add();
  try {
    DoConnect(context);
    while (DoExecute(context) && context.Connection().Connected() && !stopping_.load()) {
    }
  } catch (const EInSocketError& e) {
    if (!e.peerGone()) {
      LogRuntimeFailure("connection", Name + ": connection ended by an error: " + e.what());
      try {
        DoException(context, e);
      } catch (...) {
        logSwallowedError("connection error hook");
      }
    }
  } catch (const EInReadTimeout& e) {
    // A peer too slow for the time-outs and rates of the limits.
    LogRuntimeFailure("slow-peer", Name + ": slow peer cut off: " + e.what());
    try {
      DoException(context, e);
    } catch (...) {
      logSwallowedError("connection error hook");
    }
  } catch (const std::exception& e) {
    LogRuntimeFailure("connection", Name + ": connection ended by an error: " + e.what());
    try {
      DoException(context, e);
    } catch (...) {
      logSwallowedError("connection error hook");
    }
  } catch (...) {
    LogRuntimeFailure("connection", Name + ": connection ended by an unknown error");
  }
  try {
    DoDisconnect(context);
  } catch (...) {
    logSwallowedError("disconnect hook");
  }
  try {
    context.Connection().Disconnect();
  } catch (...) {
    logSwallowedError("disconnect");
  }
  if (Metrics) Metrics->connectionsLive.sub();
}

void TInCustomTCPServer::joinWorker(Worker& worker) {
  if (worker.started) ::pthread_join(worker.thread, nullptr);
  worker.started = false;
}

void TInCustomTCPServer::reapFinished() {
  std::list<std::unique_ptr<Worker>> done;
  {
    std::lock_guard lock(workersMutex_);
    for (auto it : finished_) done.splice(done.end(), workers_, it);
    finished_.clear();
  }
  if (done.empty()) return;
  for (auto& w : done) joinWorker(*w);
  done.clear();
  countsChanged_.notify_all();
}

void TInCustomTCPServer::DoConnect(TInContext& context) {
  if (OnConnect) OnConnect(context);
}

bool TInCustomTCPServer::DoExecute(TInContext& context) {
  return OnExecute ? OnExecute(context) : false;
}

void TInCustomTCPServer::DoDisconnect(TInContext&) {}

void TInCustomTCPServer::DoException(TInContext& context, const std::exception& error) {
  if (OnException) OnException(context, error);
}

std::unique_ptr<TInIOHandler> TInCustomTCPServer::makeIOHandler(Socket socket) {
  return std::make_unique<TInIOHandler>(std::move(socket));
}

}  // namespace orv
