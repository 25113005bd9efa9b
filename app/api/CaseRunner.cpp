/*
 * Solves one case on a page of its own. solve builds the page from the runner's settings, then
 * applies and checks the named inputs, and returns the refusals at once if there are any.
 * Otherwise it sets the audit origin and runs the page's solve handler. answerOf then reads back
 * either the status box's error, or every output and, when asked, the drawn plots. Last, solve
 * adds the page's run id.
 */
#include "app/api/CaseRunner.h"

#include "app/mylib/myLib.h"
#include "platform/Picture.h"
#include "platform/TextEscaping.h"

namespace orv {

std::unique_ptr<TORVServerForm> CaseRunner::buildPage() const {
  return TIWAppForm::createForm<TORVServerForm>(settings_);
}

CaseAnswer CaseRunner::solve(const std::vector<NamedInput>& inputs, bool withPlots,
                             SolveOrigin origin) const {
  const std::unique_ptr<TORVServerForm> page = buildPage();
  CaseAnswer answer;
  answer.problems = applyNamedInputs(*page, inputs);
  // Refused inputs return before Origin is set or the solver runs, so error, outputs, plots and
  // runId all stay empty.
  if (!answer.problems.empty()) return answer;
  page->Origin = std::move(origin);
  page->SolveButtonClick(*page->SolveButton);
  answer = answerOf(*page, withPlots);
  answer.runId = page->LastRunId;
  return answer;
}

CaseAnswer CaseRunner::answerOf(const TORVServerForm& page, bool withPlots) {
  CaseAnswer answer;
  // The cycle hides its status box and empties it only after a result was shown.
  if (page.Status->Visible() || !page.Status->Text().empty()) {
    answer.error = unescapeHtmlText(page.Status->Text());  // the box holds markup
    return answer;
  }
  for (const OutputRec& rec : page.OutputList) answer.outputs.push_back(shownOutput(rec));
  if (withPlots) {
    for (const PlotInfoRec& plot : page.PlotList) {
      // A plot whose picture is empty is skipped, so plots may hold fewer entries than the
      // layout's plot list.
      if (plot.theImage->Picture().Empty()) continue;
      answer.plots.push_back({plotName(plot), plot.theImage->Picture().SaveAs(PictureFormat::Png)});
    }
  }
  return answer;
}

}  // namespace orv
