/*
 * Answers the calculation's HTTP interface under kPrefix: handle() picks a route, builds JSON
 * documents from a freshly built page or from a CaseAnswer, and writes them to the reply. Each
 * call to runner() makes its own CaseRunner from the stored form settings and the controller's
 * port, so requests share no page. Solve answers store their plot pictures in plots_ and hand back
 * URLs that the plots route later serves from the same store. Operator settings are read from the
 * controller on every request rather than kept.
 */
#include "app/api/ApiService.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/Messages.h"
#include "app/api/Messages.h"
#include "app/api/SolveRequest.h"
#include "app/mylib/myLib.h"
#include "framework/server/TIWServerControllerBase.h"
#include "platform/RateLimitedLog.h"
#include "platform/UrlCoding.h"
#include "transport/THttpReply.h"
#include "transport/THttpRequest.h"

namespace orv {

using json = nlohmann::ordered_json;

namespace {

constexpr std::string_view kJsonType = "application/json; charset=UTF-8";
constexpr std::string_view kPlotsPath = "plots/";
constexpr std::string_view kPngSuffix = ".png";

// A number of the page as JSON: null for the infinities and anything a double cannot
// hold (a client reads the printed text instead).
json numberOrNull(long double v) {
  const double d = static_cast<double>(v);
  // Infinities, NaN and any value at or beyond the fixed bound become JSON null; every other value
  // goes out as a double.
  if (!std::isfinite(d) || std::fabs(v) >= 9.99E3998L) return nullptr;
  return d;
}

// A one-letter style code followed by the digit count, e.g. FixedDecimal with Digits 3 gives "F3";
// FloatDecimal and NoShow share 'E'.
std::string formatCode(const DecForm& f) {
  char letter = 'A';
  switch (f.Style) {
    case DecStyle::FloatDecimal:
    case DecStyle::NoShow:
      letter = 'E';
      break;
    case DecStyle::FixedDecimal:
      letter = 'F';
      break;
    case DecStyle::Auto:
      letter = 'A';
      break;
    case DecStyle::StrVar:
      letter = 'S';
      break;
    case DecStyle::EngDecimal:
      letter = 'G';
      break;
    case DecStyle::TimeForm:
      letter = 'T';
      break;
  }
  return std::string(1, letter) + std::to_string(f.Digits);
}

void sendJson(THttpReply& reply, int code, const std::string& body) {
  reply.SetCode(static_cast<std::uint16_t>(code));
  reply.mContentType = std::string(kJsonType);
  // API answers are per request, so the reply is marked not cacheable.
  reply.mAllowCaching = false;
  reply.WriteString(body);
}

void sendProblem(THttpReply& reply, int code, std::string_view message) {
  sendJson(reply, code, errorDocument(message));
}

// The origin a browser page calls from, when the operator allows it.
std::optional<std::string> allowedOrigin(const std::string& setting, const std::string& origin) {
  // The setting is a whitespace-separated list: a "*" word anywhere allows every origin and echoes
  // "*", and otherwise only an exact match echoes the caller's origin. An absent Origin header or
  // an empty setting allows nothing.
  if (origin.empty() || setting.empty()) return std::nullopt;
  std::istringstream words(setting);
  std::string word;
  while (words >> word) {
    if (word == "*") return std::string("*");
    if (word == origin) return origin;
  }
  return std::nullopt;
}

// The client of a request as the framework takes it (the trusted proxy's forwarded
// address, else the peer), and its signed-in user while sign-in is on.
SolveOrigin apiOrigin(const THttpRequest& request) {
  SolveOrigin origin;
  origin.entry = "api";
  // The forwarded address wins over the client IP, which wins over the socket's remote address.
  origin.client = !request.mForwardedFor.empty()   ? request.mForwardedFor
                  : !request.mHttpClientIP.empty() ? request.mHttpClientIP
                                                   : request.mRemoteAddr;
  const TIWServerControllerBase* controller = IWServerController();
  // The user is recorded only while a controller exists and has sign-in active, so an
  // unauthenticated server leaves it empty.
  if (controller != nullptr && controller->AuthActive()) origin.user = request.mAuthUser;
  return origin;
}

}  // namespace

// plots_ holds at most kMaxPlots pictures.
ApiService::ApiService(const TIWServerControllerBase& controller, ServerFormSettings formSettings)
    : controller_(controller), formSettings_(std::move(formSettings)), plots_(kMaxPlots) {}

CaseRunner ApiService::runner() const {
  // Works on a copy so that the stored settings keep port 0 and the controller's current port is
  // taken on every call.
  ServerFormSettings s = formSettings_;
  if (!s.port) s.port = controller_.Port();
  return CaseRunner(std::move(s));
}

std::string ApiService::modelDocument() const {
  const std::unique_ptr<TORVServerForm> page = runner().buildPage();
  // Without a calculation file the page has nothing to describe; handle() turns this exception
  // into a 500 answer.
  if (page->DLYFile.empty()) throw std::runtime_error(std::string(msg::kApiNoCalculation));
  return modelDocument(*page);
}

std::string ApiService::modelDocument(const TORVServerForm& page) {
  json doc;
  doc["headers"] = json::array({page.Header1->Caption(), page.Header2->Caption(),
                                page.Header3->Caption(), page.Header4->Caption()});
  json inputs = json::array();
  const std::vector<std::string> names = namedInputNames(page);
  const std::vector<ItemLabel> labels = namedInputLabels(page);
  const std::vector<NamedInput> current = currentNamedInputs(page);
  // Defaults are matched by name against the page's current named inputs; a name with no current
  // value gets null.
  auto defaultOf = [&](const std::string& name) -> json {
    for (const NamedInput& in : current) {
      if (in.name == name) return in.text;
    }
    return nullptr;
  };
  // k walks InputList, then CheckBoxList, then RadioGroupList, so names and labels must list the
  // named inputs in that same order.
  std::size_t k = 0;
  for (const InputRec& rec : page.InputList) {
    json item{{"name", rec->VarName},
              {"caption", labels[k].caption},
              {"units", rec->Units},
              {"default", defaultOf(names[k])}};
    ++k;
    // A combo box makes the item a choice and takes precedence over the string test; only the
    // numeric kind carries bounds and a format.
    if (rec.aIWComboBox != nullptr) {
      item["kind"] = "choice";
      json choices = json::array();
      for (std::size_t i = 0; i < rec.aIWComboBox->Items().size(); ++i) {
        choices.push_back(rec.aIWComboBox->ItemText(i));
      }
      item["choices"] = choices;
    } else if (isStringInput(*rec.item)) {
      item["kind"] = "text";
    } else {
      item["kind"] = "number";
      item["lower"] = numberOrNull(rec->Lower);
      item["upper"] = numberOrNull(rec->Upper);
      // The bounds also go out as text in the input's own format, because the numeric fields are
      // null for values a double cannot hold.
      item["lowerText"] = AutoSVAL(rec->Lower, rec->Format);
      item["upperText"] = AutoSVAL(rec->Upper, rec->Format);
      item["format"] = formatCode(rec->Format);
    }
    inputs.push_back(std::move(item));
  }
  for (std::size_t i = 0; i < page.CheckBoxList.size(); ++i) {
    inputs.push_back({{"name", names[k]},
                      {"kind", "checkbox"},
                      {"caption", labels[k].caption},
                      {"units", ""},
                      {"default", defaultOf(names[k])},
                      {"choices", json::array({"0", "1"})}});
    ++k;
  }
  for (const RadioGroupRec& group : page.RadioGroupList) {
    json choices = json::array();
    for (const std::string& caption : group.aIWRadio->Items()) choices.push_back(caption);
    inputs.push_back({{"name", names[k]},
                      {"kind", "radio"},
                      {"caption", labels[k].caption},
                      {"units", ""},
                      {"default", defaultOf(names[k])},
                      {"choices", choices}});
    ++k;
  }
  doc["inputs"] = std::move(inputs);
  json outputs = json::array();
  const std::vector<ItemLabel> outLabels = outputLabels(page);
  for (std::size_t o = 0; o < page.OutputList.size(); ++o) {
    const OutputRec& rec = page.OutputList[o];
    outputs.push_back({{"name", rec->VarName},
                       {"caption", outLabels[o].caption},
                       {"units", rec->Units},
                       {"format", formatCode(rec->Format)},
                       {"kind", rec->Format.Style == DecStyle::StrVar ? "text" : "number"}});
  }
  doc["outputs"] = std::move(outputs);
  json plots = json::array();
  for (std::size_t p = 0; p < page.PlotList.size(); ++p) {
    const PlotInfoRec& plot = page.PlotList[p];
    const ItemLabel label =
        page.Reading ? page.Reading->labelOf(ReadingKind::Plot, static_cast<int>(p)) : ItemLabel{};
    plots.push_back({{"name", plotName(plot)},
                     {"caption", label.caption},
                     {"window", plot.PlotWindowNo},
                     {"width", plot.Width},
                     {"height", plot.Height}});
  }
  doc["plots"] = std::move(plots);
  // Layout texts in another encoding are replaced rather than failing the answer.
  return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string ApiService::solveDocument(const CaseAnswer& answer, int& httpCode) {
  // Refused inputs give a 422 answer holding only the problems; outputs and plots are left out.
  if (!answer.problems.empty()) {
    httpCode = 422;
    return problemsDocument(answer.problems);
  }
  httpCode = 200;
  json doc;
  json outputs = json::object();
  for (const OutputValue& out : answer.outputs) {
    // An output without a value, or with one that numberOrNull rejects, gets null while its text
    // is still sent.
    json value = out.value ? numberOrNull(*out.value) : json(nullptr);
    outputs[out.name] = {{"value", value}, {"text", out.text}, {"units", out.units}};
  }
  doc["outputs"] = std::move(outputs);
  json plots = json::object();
  const std::chrono::seconds keep(controller_.Operator().apiPlotKeepSeconds);
  for (const PlotPicture& plot : answer.plots) {
    // Each picture is stored for the operator's keep time and referenced by URL, e.g. kPrefix +
    // "plots/" + id + ".png".
    plots[plot.name] = std::string(kPrefix) + std::string(kPlotsPath) + plots_.put(plot.png, keep) +
                       std::string(kPngSuffix);
  }
  doc["plots"] = std::move(plots);
  // A solver error still answers 200: "messages" holds it and "error" repeats it, and both are
  // empty or null otherwise.
  doc["messages"] = answer.error.empty() ? json::array() : json::array({answer.error});
  doc["error"] = answer.error.empty() ? json(nullptr) : json(answer.error);
  if (!answer.runId.empty()) doc["runId"] = answer.runId;
  // Solver texts in another encoding are replaced rather than failing the answer.
  return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool ApiService::handle(const std::string& path, THttpRequest& request, THttpReply& reply) {
  // false lets the framework dispatch paths outside the API; every path under the prefix is
  // answered here, even when the API is off.
  if (!path.starts_with(kPrefix)) return false;
  const OperatorSettings& op = controller_.Operator();
  if (!op.apiEnabled) {
    sendProblem(reply, 404, msg::kApiOff);
    return true;
  }
  if (const std::optional<std::string> origin =
          allowedOrigin(op.apiAllowOrigins, request.GetRawHeaderValue("Origin"))) {
    // CORS headers are set before routing, so successful answers and refusals alike carry them.
    reply.addHeader("Access-Control-Allow-Origin", *origin);
    reply.addHeader("Vary", "Origin");
  }
  const std::string route = path.substr(kPrefix.size());
  std::string method = request.GetServerVariableValue("REQUEST_METHOD");
  // When the server variable is missing, the request's enum gives the method, and anything that is
  // not POST counts as GET.
  if (method.empty()) method = request.mHttpMethod == THttpMethod::hmPost ? "POST" : "GET";
  method = upperAscii(method);

  try {
    // A browser preflight is answered with no body, and the allowed methods are cached by the
    // browser for 600 seconds.
    if (method == "OPTIONS") {
      reply.addHeader("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
      reply.addHeader("Access-Control-Allow-Headers", "Content-Type");
      reply.addHeader("Access-Control-Max-Age", "600");
      reply.SetCode(204);
      reply.WriteString("");
      return true;
    }
    const bool get = method == "GET" || method == "HEAD";
    if (route == "model" || route == "openapi.json") {
      // The comma expression sends the problem and then returns true, meaning the request was
      // handled.
      if (!get) return sendProblem(reply, 405, msg::kApiMethod), true;
      sendJson(reply, 200, route == "model" ? modelDocument() : openApiDocument());
      return true;
    }
    if (route == "solve") {
      if (method != "POST") return sendProblem(reply, 405, msg::kApiMethod), true;
      auto read = readSolveRequest(request.GetServerVariableValue("CONTENT_TYPE"),
                                   request.GetServerVariableValue("REQUEST_BODY"));
      if (const auto* refused = std::get_if<ApiRefusal>(&read))
        return sendProblem(reply, refused->code, refused->message), true;
      SolveRequest& solveRequest = std::get<SolveRequest>(read);
      CaseAnswer answer;
      // Problems found while reading the request skip the solver and go to solveDocument, which
      // answers 422.
      if (solveRequest.problems.empty()) {
        answer = runner().solve(solveRequest.inputs, true, apiOrigin(request));
      } else {
        answer.problems = std::move(solveRequest.problems);
      }
      int code = 200;
      const std::string doc = solveDocument(answer, code);
      sendJson(reply, code, doc);
      return true;
    }
    if (route.starts_with(kPlotsPath) && route.ends_with(kPngSuffix)) {
      if (!get) return sendProblem(reply, 405, msg::kApiMethod), true;
      // The id is the text between the prefix and the suffix, e.g. route "plots/abc.png" gives
      // "abc".
      const std::string id =
          route.substr(kPlotsPath.size(), route.size() - kPlotsPath.size() - kPngSuffix.size());
      const auto png = plots_.get(id, std::chrono::seconds(op.apiPlotKeepSeconds));
      // An id the store does not return for the keep time is answered with 404.
      if (!png) return sendProblem(reply, 404, msg::kApiNotFound), true;
      reply.SetCode(200);
      reply.mContentType = "image/png";
      reply.WriteString(std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
      return true;
    }
    sendProblem(reply, 404, msg::kApiNotFound);
  } catch (const std::exception& e) {
    // A layout that cannot be built, a file the system refused: one line in the log, and
    // the message for the client.
    LogRuntimeFailure("api", "Error: " + logField(path) + ": " + logField(e.what()));
    reply.ResetReplyType();
    // The client receives the exception's text as the problem message with status 500.
    sendProblem(reply, 500, e.what());
  }
  return true;
}

void InitializeApiUnit() {
  // Each controller gets an ApiService with default form settings, so the port comes from the
  // controller.
  SetRequestExtensionFactory(
      [](TIWServerController& controller) { return std::make_unique<ApiService>(controller); });
}

}  // namespace orv
