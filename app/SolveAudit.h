#pragma once
// The solve cycle's line in the audit trail. SolveButtonClick holds one for its whole
// run, whichever way it ends: it starts the clock, learns whether the result cache
// answered, and on leaving writes the line from what the page then shows (the inputs,
// the outputs or the status box's error) and gives the page its run id. Without an
// audit trail it does nothing.
#include <chrono>

namespace orv {

class AuditTrail;
class TORVServerForm;

class SolveAudit {
 public:
  explicit SolveAudit(TORVServerForm& page);
  ~SolveAudit();
  SolveAudit(const SolveAudit&) = delete;
  SolveAudit& operator=(const SolveAudit&) = delete;

  void answeredFromCache(bool hit) { cacheHit_ = hit; }

 private:
  TORVServerForm& page_;
  AuditTrail* trail_;
  std::chrono::steady_clock::time_point start_;
  bool cacheHit_ = false;
  int uncaught_;
};

}  // namespace orv
