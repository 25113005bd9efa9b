#include "transport/TInCustomTCPServer.h"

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

#include "platform/RateLimitedLog.h"
#include "transport/InErrors.h"
#include "transport/Messages.h"
#include "transport/ThreadName.h"

namespace orv {

namespace {

// How long a listener waits on its socket before it looks at its stop flag again.
constexpr int kAcceptWaitMs = 250;
// Connections taken from the backlog in one pass before the listener looks around.
constexpr int kAcceptBatch = 64;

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

// One connection thread: the context it serves (handed over by a listener), or none
// while it is parked.
struct TInCustomTCPServer::Worker {
  pthread_t thread{};
  bool started = false;
  TInCustomTCPServer* server = nullptr;
  WorkerIterator self;
  std::unique_ptr<TInContext> context;
  bool exit = false;  // told to end (a stop)
  std::list<Worker*>::iterator parkedAt;
  bool parked = false;
  std::condition_variable wake;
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
  return parked_.size();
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

  Socket event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!event.valid()) throwSocketError(errno);

  // Bind every address first; any failure closes what this pass bound (the Socket
  // owners do) and reaches the caller with the server still inactive.
  std::vector<Socket> sockets;
  std::vector<int> ports;
  for (const auto& binding : Bindings) {
    const int port = binding.Port < 0 ? DefaultPort : binding.Port;
    sockets.push_back(bindTcpSocket(binding.IP, port, ReuseSocket));
    if (!UseNagle) {
      const int one = 1;
      ::setsockopt(sockets.back().fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
  }
  for (auto& s : sockets) {
    listenOn(s, ListenQueue);
    ports.push_back(localAddressOf(s.fd()).port);
  }

  reapEvent_ = std::move(event);
  boundPorts_ = std::move(ports);
  stopping_ = false;
  active_ = true;
  try {
    for (std::size_t i = 0; i < sockets.size(); ++i) {
      auto listener = std::make_unique<Listener>();
      listener->number = i + 1;
      listener->socket = std::move(sockets[i]);
      Listener& l = *listener;
      listeners_.push_back(std::move(listener));
      l.thread = std::thread([this, &l] { listen(l); });
    }
  } catch (...) {
    // A listener thread could not be started: undo the whole start.
    for (auto& l : listeners_) {
      l->stop = true;
      if (l->thread.joinable()) l->thread.join();
    }
    listeners_.clear();
    boundPorts_.clear();
    reapEvent_.reset();
    active_ = false;
    throw;
  }
}

void TInCustomTCPServer::Shutdown() {
  std::lock_guard lock(activeMutex_);
  if (!active_) return;

  // 1. Listeners: stop flag, wake the poll by shutting the listening socket, join.
  for (auto& l : listeners_) {
    l->stop = true;
    ::shutdown(l->socket.fd(), SHUT_RDWR);
  }
  for (auto& l : listeners_) {
    if (l->thread.joinable()) l->thread.join();
  }
  listeners_.clear();

  // 2. Parked workers end; connections that wait for a request are closed at once;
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
  // has been told to end, so nobody else touches the list.
  for (auto& w : ending) joinWorker(*w);
  ending.clear();
  {
    std::lock_guard relock(workersMutex_);
    parked_.clear();
    liveCount_ = 0;
    perAddress_.clear();
  }
  countsChanged_.notify_all();

  reapEvent_.reset();
  boundPorts_.clear();
  active_ = false;
  stopping_ = false;
}

void TInCustomTCPServer::reportListenError(const std::exception& error) {
  if (!OnListenException) return;
  try {
    OnListenException(error);
  } catch (...) {
    // A listener must survive its own error hook.
  }
}

void TInCustomTCPServer::listen(Listener& listener) {
  setCurrentThreadName(listenerThreadName(listener.number));
  // Accepting must stay responsive under load: the listener asks for the highest
  // priority. Only a privileged process gets it; otherwise it runs at normal priority.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), -20);
  const int listenFd = listener.socket.fd();
  const int eventFd = reapEvent_.fd();
  bool backOff = false;  // after running out of descriptors: wait before accepting again
  while (!listener.stop.load()) {
    pollfd fds[2] = {{eventFd, POLLIN, 0}, {listenFd, static_cast<short>(backOff ? 0 : POLLIN), 0}};
    const int ready = ::poll(fds, 2, kAcceptWaitMs);
    backOff = false;
    if (listener.stop.load()) break;
    if (ready <= 0) continue;
    if (fds[0].revents & POLLIN) {
      std::uint64_t count;
      [[maybe_unused]] const ssize_t got = ::read(eventFd, &count, sizeof count);
      reapFinished();
    }
    if (!(fds[1].revents & (POLLIN | POLLERR | POLLHUP))) continue;
    for (int i = 0; i < kAcceptBatch && !listener.stop.load(); ++i) {
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK || error == EINVAL) break;
        if (error == EINTR || error == ECONNABORTED || error == EPROTO) continue;
        try {
          throwSocketError(error);
        } catch (const std::exception& e) {
          LogRuntimeFailure("accept", Name + ": accepting a connection failed: " + e.what());
          reportListenError(e);
        }
        backOff = error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
        break;
      }
      acceptOne(fd);
    }
  }
  reapFinished();
}

void TInCustomTCPServer::acceptOne(int fd) {
  Socket socket(fd);
  if (!UseNagle) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  try {
    const int perAddress = Limits.maxConnectionsPerAddress;
    std::string address;
    if (perAddress > 0) {
      address = peerAddressOf(fd).ip;
      if (Limits.exemptAddresses.contains(address)) address.clear();
    }
    std::unique_ptr<TInContext> context;
    {
      std::unique_lock lock(workersMutex_);
      if (MaxConnections > 0 && liveCount_ >= static_cast<std::size_t>(MaxConnections)) {
        lock.unlock();
        if (Metrics) Metrics->connectionsRefused.add();
        LogRuntimeFailure("max-connections", Name + ": connection refused: " +
                                                 std::to_string(MaxConnections) +
                                                 " connections are live (MaxConnections)");
        return;  // closed unanswered by the Socket owner
      }
      if (!address.empty()) {
        const auto it = perAddress_.find(address);
        if (it != perAddress_.end() && it->second >= perAddress) {
          lock.unlock();
          if (Metrics) Metrics->connectionsRefused.add();
          LogRuntimeFailure("max-per-address",
                            Name + ": connection from " + address + " refused: " +
                                std::to_string(perAddress) +
                                " connections from this address are live "
                                "(MaxConnectionsPerAddress)");
          return;
        }
      }
      if (MaxThreads > 0 && parked_.empty() &&
          workers_.size() >= static_cast<std::size_t>(MaxThreads)) {
        throw EInException(msg::kSchedulerThreadsExceeded);
      }
    }
    // Made outside the lock (an encrypted variant does more work here).
    std::unique_ptr<TInIOHandler> ioHandler = makeIOHandler(std::move(socket));
    // The sending hook of the moment of acceptance (the hook runs under no lock).
    if (MakeSendHook) ioHandler->setSendHook(MakeSendHook());
    auto connection = std::make_unique<TInTCPConnection>(std::move(ioHandler));
    context = std::make_unique<TInContext>(*this, std::move(connection));
    context->countedAddress = std::move(address);

    std::unique_lock lock(workersMutex_);
    // Counted among the live contexts from here.
    ++liveCount_;
    if (!context->countedAddress.empty()) ++perAddress_[context->countedAddress];
    if (!parked_.empty()) {
      Worker* worker = parked_.back();
      parked_.pop_back();
      worker->parked = false;
      worker->context = std::move(context);
      lock.unlock();
      worker->wake.notify_one();
      return;
    }
    if (!startWorker(context)) {
      if (Metrics) Metrics->connectionsRefused.add();
      releaseCounts(*context);
      lock.unlock();
      countsChanged_.notify_all();
      // The context (and its socket) go with this scope: closed without a word.
    }
  } catch (const std::exception& e) {
    LogRuntimeFailure("accept", Name + ": a connection could not be served: " + e.what());
    reportListenError(e);
  }
}

bool TInCustomTCPServer::startWorker(std::unique_ptr<TInContext>& context) {
  auto worker = std::make_unique<Worker>();
  worker->server = this;
  worker->context = std::move(context);
  Worker& w = *worker;
  workers_.push_back(std::move(worker));
  w.self = std::prev(workers_.end());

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
    return true;
  }
  context = std::move(w.context);
  workers_.erase(w.self);
  LogRuntimeFailure("thread", Name + ": a connection thread could not be started: " +
                                  std::string(std::strerror(error)));
  try {
    throw EInException(std::string("Cannot start a connection thread: ") + std::strerror(error));
  } catch (const std::exception& e) {
    reportListenError(e);
  }
  return false;
}

void* TInCustomTCPServer::workerEntry(void* worker) {
  Worker& w = *static_cast<Worker*>(worker);
  w.server->workerLoop(w);
  return nullptr;
}

void TInCustomTCPServer::releaseCounts(const TInContext& context) {
  --liveCount_;
  if (!context.countedAddress.empty()) {
    const auto it = perAddress_.find(context.countedAddress);
    if (it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
  }
}

void TInCustomTCPServer::workerLoop(Worker& worker) {
  setCurrentThreadName(connectionThreadName());
  std::unique_lock lock(workersMutex_);
  for (;;) {
    // Parked: wait for a connection; beyond the parked threads kept, end when idle.
    auto idleUntil = std::chrono::steady_clock::now() + Limits.parkedThreadIdle;
    while (!worker.context && !worker.exit) {
      if (worker.wake.wait_until(lock, idleUntil) == std::cv_status::timeout &&
          !worker.context && !worker.exit) {
        if (parked_.size() > static_cast<std::size_t>(std::max(Limits.parkedThreads, 0))) break;
        idleUntil = std::chrono::steady_clock::now() + Limits.parkedThreadIdle;
      }
    }
    if (!worker.context) break;
    TInContext* context = worker.context.get();
    lock.unlock();
    serve(*context);
    lock.lock();
    releaseCounts(*context);
    // Freed under the lock: the stop sequence reads `context` only under it.
    std::unique_ptr<TInContext> done = std::move(worker.context);
    countsChanged_.notify_all();
    lock.unlock();
    done.reset();
    lock.lock();
    if (worker.exit) break;
    parked_.push_back(&worker);
    worker.parkedAt = std::prev(parked_.end());
    worker.parked = true;
  }
  if (worker.parked) {
    parked_.erase(worker.parkedAt);
    worker.parked = false;
  }
  if (worker.exit) return;  // the stop sequence joins it
  // Ending while the server runs: a listener joins it.
  const bool wake = finished_.empty();
  finished_.push_back(worker.self);
  if (wake && reapEvent_.valid()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t done = ::write(reapEvent_.fd(), &one, sizeof one);
  }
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
      }
    }
  } catch (const EInReadTimeout& e) {
    // A peer too slow for the time-outs and rates of the limits.
    LogRuntimeFailure("slow-peer", Name + ": slow peer cut off: " + e.what());
    try {
      DoException(context, e);
    } catch (...) {
    }
  } catch (const std::exception& e) {
    LogRuntimeFailure("connection", Name + ": connection ended by an error: " + e.what());
    try {
      DoException(context, e);
    } catch (...) {
    }
  } catch (...) {
    LogRuntimeFailure("connection", Name + ": connection ended by an unknown error");
  }
  try {
    DoDisconnect(context);
  } catch (...) {
  }
  try {
    context.Connection().Disconnect();
  } catch (...) {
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
