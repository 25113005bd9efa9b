#pragma once
// ServerMetrics: every series "/$/metrics" shows, in one place. Each layer updates the
// series of what it does, lock-free, from any thread:
//   transport (given TransportMetrics by TSaServerIn): connections, refusals, answers by
//     status class, bytes sent;
//   sessions: sessions created (live sessions are read from the registry when the text
//     is written);
//   the solve cycle: solves started, finished, failed, timed out, the solver's run time;
//   the solver queue: solves cancelled, solves waiting;
//   the result cache: hits and misses;
//   both: the solves answered (solver runs that ended, and cache hits).
// Updating is one call, e.g. `metrics().solvesCancelled.add()` or
// `metrics().solveQueueLength.set(n)`.
//
// Owned by the server controller (one per process); `metrics()` reaches the live
// controller's. Code that runs without a controller (a page built alone in a test)
// counts into a sink that nobody reads.
#include <string>

#include "platform/Metrics.h"
#include "transport/TransportMetrics.h"

namespace orv {

struct ServerMetrics {
  TransportMetrics transport;

  MetricCounter sessionsCreated;

  // A solve is started when its solver program is about to run. It then ends as
  // exactly one of: finished (the program ended by itself, with a result or an error
  // file), failed (the program could not start, or the server's stop ended it), timed
  // out (stopped at the time limit), cancelled (the visitor gave up).
  MetricCounter solvesStarted;
  MetricCounter solvesFinished;
  MetricCounter solvesFailed;
  MetricCounter solvesTimedOut;
  MetricCounter solvesCancelled;
  // Seconds from the solver program's start to its end (every solve that started).
  MetricHistogram solverSeconds{0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60, 120, 300};
  // Solves waiting for a free solver slot.
  MetricGauge solveQueueLength;

  MetricCounter cacheHits;
  MetricCounter cacheMisses;
  // Solve requests answered: solver runs that ended (however) plus cache hits, so the
  // hit rate is cacheHits / solvesAnswered.
  MetricCounter solvesAnswered;

  // The exposition text; `liveSessions` is the registry's count at this moment.
  std::string text(std::size_t liveSessions) const;
};

// The live controller's metrics, or the sink when there is none.
ServerMetrics& metrics();

}  // namespace orv
