#pragma once
// TransportMetrics: what the HTTP transport counts for the server's metrics: live and
// refused connections, answered requests by status class, and bytes sent.
//
// Owned above the transport (the server's metrics); a server that is given one through
// TInCustomTCPServer::Metrics updates it from its listener and connection threads, and
// the owner keeps it alive as long as any server that counts into it.
#include <cstdint>

#include "platform/Metrics.h"

namespace orv {

struct TransportMetrics {
  // Connections whose thread runs the protocol.
  MetricGauge connectionsLive;
  // Connections closed unanswered at a limit (MaxConnections, MaxConnectionsPerAddress)
  // or because no thread could be started for them.
  MetricCounter connectionsRefused;
  // Answers written, by the first digit of their status (1xx ... 5xx).
  MetricCounter responses[5];
  // Bytes of answers (status lines, headers and content) written to connections.
  MetricCounter bytesSent;

  void countResponse(int status) noexcept {
    if (status >= 100 && status < 600) responses[status / 100 - 1].add();
  }
};

}  // namespace orv
