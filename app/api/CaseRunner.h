#pragma once
// CaseRunner: one case of the calculation, solved without a browser: a calculator page
// of its own is built from the layout beside the server (exactly as a session's page),
// the case's named inputs are applied and checked, and the page's own solve cycle runs
// (the same solver input file, the same time limit, files of its own). What the page
// then shows is read back as data. The machine interface and batch runs use it.
//
// Every solve builds a fresh page, so no case ever sees what another left behind; the
// runner itself holds only its settings and may be used from any number of threads at
// once.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/WDiagramU.h"
#include "app/CaseInputs.h"

namespace orv {

struct PlotPicture {
  std::string name;                 // the picture's file name without folder and extension
  std::vector<std::uint8_t> png;    // the plot as drawn for this case
};

struct CaseAnswer {
  // The inputs that were refused: the case did not run.
  std::vector<InputProblem> problems;
  // What the status box says after a cycle that ran and failed ("Error: ..."); empty on
  // success.
  std::string error;
  std::vector<OutputValue> outputs;  // in the layout's order; empty unless solved
  std::vector<PlotPicture> plots;    // in the layout's order; empty unless solved
  // The solve's line in the audit trail; empty when the inputs were refused or no
  // trail is kept.
  std::string runId;

  bool solved() const { return problems.empty() && error.empty(); }
};

class CaseRunner {
 public:
  explicit CaseRunner(ServerFormSettings settings) : settings_(std::move(settings)) {}

  // A fresh page built from the layout (its creation errors propagate).
  std::unique_ptr<TORVServerForm> buildPage() const;

  // Solves one case. `withPlots`: also read the plot pictures back as PNG. `origin`:
  // who asks, for the audit trail.
  CaseAnswer solve(const std::vector<NamedInput>& inputs, bool withPlots, SolveOrigin origin) const;

  // Reads the answer a page shows after its solve cycle ran.
  static CaseAnswer answerOf(const TORVServerForm& page, bool withPlots);

  const ServerFormSettings& settings() const { return settings_; }

 private:
  ServerFormSettings settings_;
};

}  // namespace orv
