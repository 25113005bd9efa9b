/*
 * Checks the HTML error page that TIWExceptionRenderer builds for each kind of exception. The
 * fixture points the application path at a temporary folder, builds a ProbeController on demand
 * and reuses one GET request for every page. The tests cover each kind's header and text, the
 * application name and colours, the single-line page, escaping, and the replacement of server
 * paths. Detail text appears only when port.ini switches it on, and never because of the Host
 * header. Without a live controller, or without a request, RenderHTML returns just the escaped
 * message with its paths replaced.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "framework/server/ServerErrors.h"
#include "framework/server/TIWExceptionRenderer.h"
#include "framework/server/TIWServerControllerBase.h"
#include "framework/server/TIWServerInternalFiles.h"
#include "tests/framework/server/SessionTestSupport.h"

namespace orv::test {
namespace {

// True when text occurs anywhere in page, so each check pins one fragment instead of the whole
// page.
bool has(const std::string& page, const std::string& text) {
  return page.find(text) != std::string::npos;
}

class TIWExceptionRendererTest : public ::testing::Test {
 public:
  void SetUp() override {
    setAppPathForTesting(dir.path());
    // storedSettings runs while a ProbeController is being constructed, so this application name
    // is in place before any page is rendered. Each page is checked for that name.
    ProbeController::storedSettings = [this](ProbeController& c) {
      c.SetAppName("ORVWS_8001");
      if (configure) configure(c);
    };
    TIWServerInternalFiles::Instance().RegisterFrameworkFiles();
    request.mHost = "server.example";
    request.mPathInfo = "/$/";
    request.mUserAgent = kChromeUA;
    request.mRemoteAddr = "192.0.2.1";
    request.mHttpMethod = THttpMethod::hmGet;
  }
  void TearDown() override {
    // The controller is released before the hook is cleared, so no live controller carries over
    // into the next test, which may build its own.
    controller.reset();
    ProbeController::storedSettings = nullptr;
  }
  std::string render(const std::exception& e, const TIWApplication* session = nullptr) {
    // The controller is built on the first call only. A test can therefore set configure or write
    // port.ini first, and the controller reads them during construction. Later calls reuse the
    // same controller.
    if (!controller) controller = TIWServerControllerBase::New<ProbeController>();
    return TIWExceptionRenderer::RenderHTML(e, &request, session);
  }

  TempDir dir;
  // Optional extra settings for one test. They run inside storedSettings after the application
  // name is set, so they take effect during construction.
  std::function<void(ProbeController&)> configure;
  // Stays empty until render needs a controller. Some tests reset it to force a fresh
  // construction.
  std::unique_ptr<TIWServerControllerBase> controller;
  THttpRequest request;
};

TEST_F(TIWExceptionRendererTest, EachKindHasItsHeaderAndText) {
  struct Case {
    std::function<std::string(TIWExceptionRendererTest&)> page;
    const char* kind;
    const char* header;
    const char* specific;
  };
  // Each case pairs a page maker with a kind label, used only in the trace, and with the header
  // and sentence specific to that kind.
  const Case cases[] = {
      {[](auto& t) { return t.render(ESecurityError("Different IP")); }, "SECURITYCHECK",
       "Security Error", "Security check failed. Please restart the application."},
      {[](auto& t) { return t.render(EExpiredSession("Your session has expired due to inactivity.", "abc", 10, "")); },
       "SESSIONTIMEOUT", "Application time-out",
       "The current session timeout value is 10 minutes."},
      {[](auto& t) { return t.render(EInvalidAppID("Session ID is invalid.", "abc")); },
       "SESSIONINVALID", "Session is invalid", "Session ID is invalid."},
      {[](auto& t) { return t.render(std::runtime_error("boom")); }, "ERROR", "Application Error",
       "Depending on the error condition, it might be possible to restart the application."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string page = c.page(*this);
    EXPECT_TRUE(has(page, c.header));
    EXPECT_TRUE(has(page, c.specific));
    // Every kind shares the application name and both page colours. Every page has no CR or LF
    // characters and no unfilled {% placeholder left behind.
    EXPECT_TRUE(has(page, "ORVWS_8001"));
    EXPECT_TRUE(has(page, "#224B09"));
    EXPECT_TRUE(has(page, "#A9DB80"));
    EXPECT_EQ(page.find('\r'), std::string::npos);
    EXPECT_EQ(page.find('\n'), std::string::npos);
    EXPECT_FALSE(has(page, "{%"));
  }
}

TEST_F(TIWExceptionRendererTest, TimeoutTextSaysMinuteOrMinutes) {
  struct Case {
    int minutes;
    const char* ending;
  };
  // A timeout of 1 takes the singular word; 2 and 10 take the plural.
  for (const Case& c : {Case{1, "The current session timeout value is 1 minute."},
                        Case{10, "The current session timeout value is 10 minutes."},
                        Case{2, "The current session timeout value is 2 minutes."}}) {
    SCOPED_TRACE(c.minutes);
    EXPECT_TRUE(has(render(EExpiredSession("x", "id", c.minutes, "")), c.ending));
  }
  // The singular page must not also carry the plural form.
  EXPECT_FALSE(has(render(EExpiredSession("x", "id", 1, "")), "1 minutes"));
}

TEST_F(TIWExceptionRendererTest, RestartLinksCarryTheStartParameters) {
  // The start parameters of EExpiredSession follow the start path after a slash. EInvalidAppID
  // carries none, so its link ends at /$/start.
  const std::string timeout = render(EExpiredSession("x", "id", 10, "?a=1"));
  EXPECT_TRUE(has(timeout, "href=\"/$/start/?a=1\""));
  const std::string invalid = render(EInvalidAppID("x", "id"));
  EXPECT_TRUE(has(invalid, "href=\"/$/start\""));
}

TEST_F(TIWExceptionRendererTest, MessagesAreEscaped) {
  // Each of <, >, & and the double quote must turn into its entity.
  const std::string page = render(std::runtime_error("<b>&\"</b>"));
  EXPECT_TRUE(has(page, "&lt;b&gt;&amp;&quot;&lt;/b&gt;"));
  EXPECT_FALSE(has(page, "<b>&\""));
}

// Details reach visitors only when the operator asks for them ("[ERRORS] ShowDetails"
// in port.ini); otherwise the message shows without server paths.
TEST_F(TIWExceptionRendererTest, DetailsAndPathsOnlyWhenTheOperatorAsks) {
  // No port.ini exists here, so details stay off. Each absolute path, even one inside quotes,
  // becomes [path].
  const std::string page =
      render(std::runtime_error("File \"/srv/calc/pump@8001_1.TXT\" was not written in /srv/calc/"));
  EXPECT_FALSE(has(page, "Error details:"));
  EXPECT_FALSE(has(page, "/srv/calc"));
  EXPECT_TRUE(has(page, "File &quot;[path]&quot; was not written in [path]"));
  struct Case {
    const char* message;
    const char* shown;
  };
  // Relative fragments such as a/b and slashes inside words stay. Absolute, drive-letter and
  // double-backslash share paths are replaced, and an empty message stays empty.
  const Case cases[] = {
      {"plain text", "plain text"},
      {"C:\\dir\\x.txt gone", "[path] gone"},
      {"a/b '/c/d' e", "a/b '[path]' e"},
      {"User Agent string: curl/7.88.1", "User Agent string: curl/7.88.1"},
      {"in \\\\share\\x", "in [path]"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(TIWExceptionRenderer::WithoutPaths(c.message), c.shown);
  }
}

TEST_F(TIWExceptionRendererTest, DetailsOfAnErrorButNotOfASessionPage) {
  // The file has to exist before the first render, because render builds the controller and the
  // controller reads port.ini while it is constructed.
  std::ofstream(dir.path() + "port.ini") << "[ERRORS]\r\nShowDetails=1\r\n";
  EXPECT_TRUE(has(render(std::runtime_error("boom /srv/x")), "Error details:"));
  EXPECT_TRUE(has(render(std::runtime_error("boom /srv/x")), "boom /srv/x"));
  // With details on, the report is set off by a line of 120 dashes.
  EXPECT_TRUE(has(render(std::runtime_error("boom")), std::string(120, '-')));
  // The invalid-session and timeout pages never show details, even with ShowDetails on.
  EXPECT_FALSE(has(render(EInvalidAppID("x", "id")), "Error details:"));
  EXPECT_FALSE(has(render(EExpiredSession("x", "id", 1, "")), "Error details:"));
}

TEST_F(TIWExceptionRendererTest, SecurityDetailsCanBeSwitchedOff) {
  // Applied during construction through storedSettings. With security details off, the security
  // page shows a fixed notice in place of the exception message.
  configure = [](ProbeController& c) { c.SecurityOptions().SetShowSecurityErrorDetails(false); };
  const std::string page = render(ESecurityError("The IP you are using is different"));
  EXPECT_TRUE(has(page, "[Error details are disabled in server configuration]"));
  EXPECT_FALSE(has(page, "The IP you are using"));
  EXPECT_FALSE(has(page, "Error details:"));
}

// The Host header is the client's to choose: it never opens the detail report.
TEST_F(TIWExceptionRendererTest, SessionInformationOnlyWhenTheOperatorAsks) {
  // Both passes run the same host list; only the port.ini switch decides whether the session lines
  // appear.
  for (const bool asked : {false, true}) {
  SCOPED_TRACE(asked);
  // Drops the previous pass's controller so that the new one reads the port.ini just written.
  controller.reset();
  if (asked) std::ofstream(dir.path() + "port.ini") << "[ERRORS]\r\nShowDetails=1\r\n";
  ManualClock clock;
  TIWSessions registry;
  registry.SetClock(clock.function());
  CreatingRequest creating;
  if (!controller) controller = TIWServerControllerBase::New<ProbeController>();
  auto session = newSession(registry, creating);
  session->Unlock();
  // The list includes local names and addresses. None of them turns on the session lines unless
  // port.ini does.
  for (const char* host : {"localhost", "127.0.0.1", "server.example", "localhost.example"}) {
    SCOPED_TRACE(host);
    request.mHost = host;
    const std::string report =
        TIWExceptionRenderer::DetailReport(std::runtime_error("boom"), request, session.get());
    EXPECT_EQ(has(report, "Session ID: " + session->AppID()), asked);
    EXPECT_EQ(has(report, "Application name: ORVWS_8001"), asked);
    // The message, request path and client address are reported in both passes, whatever the
    // switch.
    EXPECT_TRUE(has(report, "Exception message: boom"));
    EXPECT_TRUE(has(report, "Request path: /$/"));
    EXPECT_TRUE(has(report, "Client IP: 192.0.2.1"));
  }
  // Each pass builds its own registry and session, so both are released before the next pass
  // starts.
  session.reset();
  registry.FreeAll();
  }
}

TEST_F(TIWExceptionRendererTest, WithoutControllerOrRequestThePageIsTheBareMessage) {
  // No controller exists yet, so the renderer falls back to the bare message.
  EXPECT_EQ(TIWExceptionRenderer::RenderHTML(std::runtime_error("plain"), &request, nullptr),
            "plain");
  controller = TIWServerControllerBase::New<ProbeController>();
  // A controller without a request still gives the fallback.
  EXPECT_EQ(TIWExceptionRenderer::RenderHTML(std::runtime_error("plain"), nullptr, nullptr),
            "plain");
  // Still an HTML page: escaped, and without server paths.
  EXPECT_EQ(TIWExceptionRenderer::RenderHTML(std::runtime_error("<b> in /srv/x"), nullptr, nullptr),
            "&lt;b&gt; in [path]");
}

}  // namespace
}  // namespace orv::test
