#pragma once
// The bounds that keep one peer, or many, from taking the server's threads, memory or
// descriptors: a plain value the host fills from the operator's settings before the
// listeners start (the transport never reads settings itself). Every member has the
// default a server gets when the operator says nothing (the operator's settings take
// their defaults from here), except the per-address bound: a transport made without
// settings (a test, a benchmark) has none, the operator's default is 64.
//
// Times are in milliseconds here; the operator writes seconds.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "transport/TrustedProxies.h"

namespace orv {

struct TransportLimits {
  using ms = std::chrono::milliseconds;

  // Live connections per client address (0: no limit). Addresses in `exemptAddresses`
  // (the trusted reverse proxies in front of the server, through which every visitor
  // comes) are not counted.
  int maxConnectionsPerAddress = 0;
  TrustedProxies exemptAddresses;

  // Connection threads: each gets a stack of this size. The deepest path measured
  // (bench/stack_depth.sh: full page renders and solves) touched 84 KiB, 96 KiB under
  // AddressSanitizer; 1 MiB leaves a tenfold margin and costs only address space until
  // a page of it is touched.
  std::size_t threadStackSize = 1u << 20;
  // A finished connection thread waits in accept and takes the next connection itself
  // (the kernel gives a connection to the thread that has waited longest). Waiting
  // threads of one binding beyond `parkedThreads` end after `parkedThreadIdle` without a
  // connection of their own.
  int parkedThreads = 16;
  ms parkedThreadIdle{30000};

  // A new connection is handed to a connection thread once its first bytes have
  // arrived, or after about `firstDataWait` without any (0: at once). The thread then
  // reads the request straight away instead of sleeping once more until it comes; a
  // peer that connects and sends nothing waits in the kernel, holding no thread and no
  // descriptor of ours, and gets `headTimeout` from the hand-over like any other.
  ms firstDataWait{1000};

  // The request head (request line and header lines) must be complete within
  // `headTimeout`; while it keeps arriving at `minTransferRate` or faster the time grows,
  // up to `headTimeoutMax`. It may hold at most `maxHeadSize` bytes.
  ms headTimeout{20000};
  ms headTimeoutMax{40000};
  std::size_t maxHeadSize = 64u << 10;

  // Bodies (announced or chunked) and answers must move at `minTransferRate` bytes per
  // second or faster, measured over windows of `transferRateWindow`; a window with
  // fewer bytes ends the connection.
  std::uint64_t minTransferRate = 500;
  ms transferRateWindow{10000};
  std::uint64_t maxBodySize = 16u << 20;

  // Stopping: requests being answered get this long to finish before their
  // connections are closed.
  ms stopGracePeriod{3000};
};

}  // namespace orv

namespace orv {

// Raises the process's soft limit of open descriptors to its hard limit (every
// connection holds one) and returns the soft limit then in force.
std::uint64_t raiseDescriptorLimit();

// The most live connections `descriptors` open descriptors allow: each connection may
// hold a second descriptor while it is answered (a file it sends, a body it spills to
// a file), and a reserve stays for the log, picture and cache files and solver runs.
int connectionsAllowedBy(std::uint64_t descriptors);

}  // namespace orv
