#pragma once
// ApiService: the calculation's machine interface under "/api/v1/", answered before the
// framework's own dispatch and without a session or cookie:
//
//   GET  /api/v1/model           what the calculation takes and gives (inputs with kind,
//                                caption, units, default, bounds and choices; outputs
//                                with caption, units and format; plots with caption)
//   POST /api/v1/solve           {"inputs": {"Q": 60, ...}} as application/json (any
//                                other type: 415; nested deeper than kMaxJsonDepth:
//                                400, see SolveRequest.h): the page's checks with its
//                                messages (422 and "errors" when an input is refused),
//                                then the page's solve cycle; a solver error is a 200
//                                answer with "error" set
//   GET  /api/v1/plots/<id>.png  a plot picture of an earlier answer (kept a while)
//   GET  /api/v1/openapi.json    the OpenAPI 3 description of all of this
//
// Cross-origin calls from browsers are refused (no CORS headers) unless the operator
// names origins ([API] AllowOrigins). The controller owns the service; its settings are
// read per request from the controller, so port.ini's values apply. Any request thread
// may call handle() at any time: each solve builds its own page (CaseRunner).
#include <string>

#include "app/ServerController.h"
#include "app/WDiagramU.h"
#include "app/api/CaseRunner.h"
#include "app/api/PlotStore.h"
#include "app/api/SolveRequest.h"

namespace orv {

class TIWServerControllerBase;

class ApiService : public RequestExtension {
 public:
  // The path every route starts with.
  static constexpr std::string_view kPrefix = "/api/v1/";
  // Inputs one solve request may name.
  static constexpr std::size_t kMaxInputs = kMaxApiInputs;
  // Plot pictures kept for fetching at most.
  static constexpr std::size_t kMaxPlots = 512;

  // `controller`: where the port and the operator settings come from (it owns this
  // service and outlives it). `formSettings`: the pages' folder and time limit; its port
  // is replaced by the controller's when none is given.
  ApiService(const TIWServerControllerBase& controller, ServerFormSettings formSettings = {});

  bool handle(const std::string& path, THttpRequest& request, THttpReply& reply) override;

  // The documents, as JSON text.
  std::string modelDocument() const;
  // The model of a built page; the captions are the page's reading of its layout.
  static std::string modelDocument(const TORVServerForm& page);
  static std::string openApiDocument();
  // The answer to a solve, with plot pictures stored for fetching.
  std::string solveDocument(const CaseAnswer& answer, int& httpCode);

 private:
  CaseRunner runner() const;

  const TIWServerControllerBase& controller_;
  ServerFormSettings formSettings_;
  PlotStore plots_;
};

// Registers the machine interface as the controller's request extension (call before
// start-up, after the application's units).
void InitializeApiUnit();

}  // namespace orv
