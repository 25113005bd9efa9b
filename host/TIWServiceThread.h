#pragma once
// TIWServiceThread: the thread that runs the server while the process is the service.
// It creates the server component (which opens the HTTP listener, and the TLS listener
// when a TLS port is set), tells systemd it is ready, then sleeps in steps of at most
// 5000 ms until it is told to stop, and frees the component when leaving, which closes
// the listeners and waits for their connections.
//
// A component that cannot be created (the port is in use, ...) leaves one error line
// on standard error (the journal) and in the log file; the service then runs on
// without listeners until it is stopped, as the service manager was told it started.
//
// Made, started and stopped by TIWServiceModule on the process's main thread; the
// destructor stops and joins the thread. When the unit has a watchdog, every step
// sends its keep-alive, and the steps are short enough for it.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "framework/server/TSaServerIn.h"

namespace orv {

class TIWServiceThread {
 public:
  // Makes the server component with its listeners open; raises when they cannot open.
  using ServerClass = std::function<std::unique_ptr<TSaServerIn>()>;

  explicit TIWServiceThread(ServerClass serverClass);
  ~TIWServiceThread();
  TIWServiceThread(const TIWServiceThread&) = delete;
  TIWServiceThread& operator=(const TIWServiceThread&) = delete;

  void Start();
  // Tells the thread to stop; it wakes at once, closes the listeners and ends.
  void Terminate();
  // Waits until the thread has ended.
  void WaitFor();
  // Asks the thread to have the access log reopened and the TLS listener take renewed
  // certificate files (ReloadOnHangup); it wakes at once and does so between two steps.
  void RequestReload();

  // The longest sleep between two looks at the stop request.
  static constexpr std::chrono::milliseconds kStep{5000};

 private:
  void Execute();

  ServerClass FServiceComponentClass;
  std::unique_ptr<TSaServerIn> FServiceComponent;  // owned by the thread while it runs
  std::mutex mutex_;  // guards terminated_ and reload_; a leaf lock
  std::condition_variable wake_;
  bool terminated_ = false;
  bool reload_ = false;
  std::thread thread_;
};

}  // namespace orv
