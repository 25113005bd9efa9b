#include "app/SolveAudit.h"

#include <exception>

#include "app/AuditTrail.h"
#include "app/CaseInputs.h"
#include "app/WDiagramU.h"
#include "framework/server/CurrentSession.h"
#include "framework/server/TIWApplication.h"
#include "framework/server/TIWServerControllerBase.h"
#include "platform/RateLimitedLog.h"
#include "platform/Sha256.h"
#include "platform/TextEscaping.h"

namespace orv {

namespace {

// The page and a link solve for the request's session: its client, its signed-in user
// (only while sign-in is on: otherwise a name in a visitor's header proves nothing).
SolveOrigin originOf(const TORVServerForm& page) {
  SolveOrigin origin = page.Origin;
  if (const TIWApplication* session = currentSession()) {
    if (origin.client.empty()) origin.client = session->IP();
    if (origin.session.empty()) origin.session = session->AppID();
    const TIWServerControllerBase* controller = IWServerController();
    if (origin.user.empty() && controller != nullptr && controller->AuthActive())
      origin.user = session->AuthUser();
  }
  return origin;
}

}  // namespace

SolveAudit::SolveAudit(TORVServerForm& page)
    : page_(page),
      trail_(AuditTrail::process()),
      start_(std::chrono::steady_clock::now()),
      uncaught_(std::uncaught_exceptions()) {
  page_.LastRunId.clear();
}

SolveAudit::~SolveAudit() {
  if (trail_ == nullptr) return;
  try {
    AuditRecord r;
    r.runId = newRunId();
    r.origin = originOf(page_);
    r.layoutSha256 = fileSha256Remembered(page_.DLYFile);
    r.solverSha256 = fileSha256Remembered(page_.MainDir + page_.ORVName);
    for (NamedInput& in : currentNamedInputs(page_))
      r.inputs.emplace_back(std::move(in.name), std::move(in.text));
    if (std::uncaught_exceptions() > uncaught_) {
      r.error = "The solve ended with an internal error (see the log).";
    } else if (page_.Status->Visible() || !page_.Status->Text().empty()) {
      // A cycle that showed its results leaves the status box hidden and empty; the
      // box holds markup.
      r.error = unescapeHtmlText(page_.Status->Text());
    } else {
      for (const OutputRec& rec : page_.OutputList) {
        const OutputValue out = shownOutput(rec);
        r.outputs.emplace_back(
            out.name, out.units.empty() || out.isText ? out.text : out.text + " " + out.units);
      }
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    r.cacheHit = cacheHit_;
    trail_->append(r);
    page_.LastRunId = std::move(r.runId);
  } catch (const std::exception& e) {
    LogRuntimeFailure("audit trail line", std::string("Error: audit trail: ") + e.what());
  }
}

}  // namespace orv
