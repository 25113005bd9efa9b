/*
 * Writes every series into one exposition text through MetricsText, reading each counter, gauge
 * and histogram at the moment of the call, and resolves which ServerMetrics object the process
 * updates: the live controller's or a static sink.
 */
#include "framework/server/ServerMetrics.h"

#include "framework/server/TIWServerControllerBase.h"
#include "transport/MetricsText.h"

namespace orv {

std::string ServerMetrics::text(std::size_t liveSessions) const {
  MetricsText out;
  std::vector<std::pair<std::vector<MetricsText::Label>, std::uint64_t>> byClass;
  // The five classes follow the order of transport.responses, so responses[0] is 1xx and
  // responses[4] is 5xx; each becomes one sample, labelled by code, of a single counter family.
  static constexpr std::string_view kClasses[] = {"1xx", "2xx", "3xx", "4xx", "5xx"};
  for (std::size_t i = 0; i < std::size(kClasses); ++i)
    byClass.push_back({{{"code", kClasses[i]}}, transport.responses[i].value()});
  out.counterFamily("orvws_http_requests_total", "Requests answered, by status class.", byClass);
  out.gauge("orvws_connections_live", "Connections being served.",
            transport.connectionsLive.value());
  out.counter("orvws_connections_refused_total",
              "Connections closed unanswered at a connection limit or without a thread.",
              transport.connectionsRefused.value());
  out.counter("orvws_http_sent_bytes_total", "Bytes of answers written to connections.",
              transport.bytesSent.value());
  // Live sessions are not counted here: the caller passes the registry's count, cast to the
  // gauge's signed type.
  out.gauge("orvws_sessions_live", "Visitor sessions alive.",
            static_cast<std::int64_t>(liveSessions));
  out.counter("orvws_sessions_created_total", "Visitor sessions created.",
              sessionsCreated.value());
  out.counter("orvws_solves_started_total", "Solver programs about to run.",
              solvesStarted.value());
  out.counter("orvws_solves_finished_total",
              "Solver programs that ended by themselves (with a result or an error).",
              solvesFinished.value());
  out.counter("orvws_solves_failed_total",
              "Solver programs that could not start or were ended by the server's stop.",
              solvesFailed.value());
  out.counter("orvws_solves_timed_out_total", "Solver programs stopped at the time limit.",
              solvesTimedOut.value());
  out.counter("orvws_solves_cancelled_total", "Solves the visitor cancelled.",
              solvesCancelled.value());
  // The run-time histogram is written from one snapshot() reading, with the bucket bounds set in
  // the header.
  out.histogram("orvws_solver_run_seconds", "Run time of solver programs.",
                solverSeconds.snapshot());
  out.gauge("orvws_solve_queue_length", "Solves waiting for a free solver.",
            solveQueueLength.value());
  out.counter("orvws_result_cache_hits_total", "Solves answered from the result cache.",
              cacheHits.value());
  out.counter("orvws_result_cache_misses_total", "Solves the result cache could not answer.",
              cacheMisses.value());
  // This is a counter of its own, not a sum of the series above, so cacheHits / solvesAnswered
  // reads the hit rate from two exported series.
  out.counter("orvws_solves_answered_total",
              "Solve requests answered: solver runs that ended plus result cache hits.",
              solvesAnswered.value());
  return out.text();
}

// The controller is looked up on every call, so updates go to whichever controller is live; with
// none, the function-local static sink is built once on first use and takes them.
ServerMetrics& metrics() {
  if (TIWServerControllerBase* c = IWServerController()) return c->Metrics();
  static ServerMetrics sink;
  return sink;
}

}  // namespace orv
