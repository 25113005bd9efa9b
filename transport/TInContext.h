#pragma once
// The state of one accepted connection while its thread serves it: the connection, the
// client address it is counted under, and whether it waits for a request or answers
// one. Created by the thread that accepted it, owned by its worker in the server,
// used by the connection's thread (and, to close it at a stop, by the stop sequence).
#include <atomic>
#include <memory>
#include <string>

#include "transport/TInTCPConnection.h"

namespace orv {

class TInCustomTCPServer;

class TInContext {
 public:
  TInContext(TInCustomTCPServer& server, std::unique_ptr<TInTCPConnection> connection)
      : server_(server), connection_(std::move(connection)) {}

  TInTCPConnection& Connection() { return *connection_; }
  // The server that accepted the connection (it outlives every context).
  TInCustomTCPServer& Server() { return server_; }

  // The protocol marks the time it answers a request: a stopping server lets such a
  // request finish (within its grace period) and closes a connection that waits for
  // or reads a request head at once. A new connection waits.
  void setAnswering(bool answering) {
    answering_.store(answering, std::memory_order_release);
  }
  bool answering() const { return answering_.load(std::memory_order_acquire); }

  // The client address the connection counts against (empty: not counted).
  std::string countedAddress;

 private:
  TInCustomTCPServer& server_;
  std::unique_ptr<TInTCPConnection> connection_;
  std::atomic<bool> answering_{false};
};

}  // namespace orv
