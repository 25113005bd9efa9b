#pragma once
// ServerHealth: the checks behind "/$/health". Each part the server needs to serve a
// visitor (its listeners, the application's files) registers a check that names what
// is wrong with it, or nothing; the health route runs them all and answers 200 "ok" or
// 503 with the reasons.
//
// Owned by the server controller. Layers above the framework register their checks
// (the application its layout file and solver program, the listener wrapper its
// listeners) and withdraw them before what the check looks at goes away.
//
// Threads: registration from any thread; `problems` from request threads. Checks run
// under the registry's lock, so a withdrawal waits for a check that is running: a
// check may stat files and read atomics, never wait for a session or a request.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace orv {

class ServerHealth {
 public:
  // Empty when the part is fine, else the reason: one short line without server paths
  // (anyone may ask).
  using Check = std::function<std::string()>;

  // Registers a check; the number withdraws it.
  std::uint64_t add(Check check);
  void remove(std::uint64_t id);

  // The reasons of the failing checks in registration order, "; "-separated; empty
  // when every check passes.
  std::string problems() const;

 private:
  // Guards checks_ and nextId_; a leaf lock (checks take none of the server's locks).
  mutable std::mutex mutex_;
  std::map<std::uint64_t, Check> checks_;
  std::uint64_t nextId_ = 1;
};

}  // namespace orv
