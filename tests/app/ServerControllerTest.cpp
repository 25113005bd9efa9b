/*
 * Tests the application's server controller, built fresh in each test through the framework's
 * factory against a temporary application folder. The tests check the settings the controller
 * carries from the build and the framework defaults it keeps. They also check how a port.ini file
 * in that folder replaces the ports, the names that carry the port, the session time-out and the
 * result cache. Other tests check that AppName cannot be changed once built, that the application
 * units register this controller class, and that each new session receives a user session of its
 * own. SetUp must point the application path at the folder before any build. TearDown finalizes
 * the framework and clears the registered class, so no test hands a controller to the next.
 */
#include "app/ServerController.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/AppUnits.h"
#include "app/ResultCache.h"
#include "app/UserSessionUnit.h"
#include "framework/server/CurrentSession.h"
#include "framework/server/IWInit.h"
#include "framework/server/TBrowser.h"
#include "framework/server/TIWApplication.h"
#include "framework/server/TIWSessions.h"
#include "transport/THttpReply.h"
#include "transport/THttpRequest.h"
#include "platform/ExePaths.h"
#include "tests/framework/server/ServerTestSupport.h"

namespace orv {
namespace {

// Each test gets its own temporary application folder, so a port.ini written by one test never
// reaches another.
class AppServerControllerTest : public ::testing::Test {
 protected:
  // The path has to be set before build(): ContentPath and TemplateDir below are expected under
  // it, and port.ini is looked for there.
  void SetUp() override { setAppPathForTesting(appDir_.path()); }
  // The framework is finalized first and the registered class cleared after, since
  // TheApplicationUnitsRegisterThisControllerClass initializes the framework and registers a class
  // that would otherwise stay in force.
  void TearDown() override {
    FinalizeFramework();
    TIWServerControllerBase::SetServerControllerClass(nullptr);
  }
  // Every call builds a new controller, and each build reads port.ini again;
  // PortIniReplacesThePorts relies on that by building before and after writing the file.
  static std::unique_ptr<TIWServerController> build() {
    return TIWServerControllerBase::New<TIWServerController>();
  }

  test::TempDir appDir_;
};

TEST_F(AppServerControllerTest, HasTheBuildTimeSettings) {
  const auto c = build();
  // The got values are computed when the array is built, so every accessor runs once before any
  // comparison is made.
  struct Case {
    const char* name;
    std::string got;
    std::string want;
  };
  // Booleans and integers are turned into text so every row shares one string comparison, and a
  // failing row prints both sides readably.
  auto b = [](bool v) { return std::string(v ? "true" : "false"); };
  auto i = [](long long v) { return std::to_string(v); };
  // AppName and Description carry the port, e.g. "ORVWS_" followed by 8001. CacheDir joins the
  // temporary folder with the process ID, so two processes never share a cache folder.
  const Case cases[] = {
      {"AppName", c->AppName(), "ORVWS_8001"},
      {"Description", c->Description(), "ORV Web Server Application  for port 8001"},
      {"DisplayName", c->DisplayName(), "ORV Web Server Application"},
      {"Port", i(c->Port()), "8001"},
      {"SessionTimeout", i(c->SessionTimeout()), "10"},
      {"ShowLoadingAnimation", b(c->ShowLoadingAnimation()), "true"},
      {"RedirectMsgDelay", i(c->RedirectMsgDelay()), "0"},
      {"ServerResizeTimeout", i(c->ServerResizeTimeout()), "0"},
      {"AllowMultipleSessionsPerUser", b(c->AllowMultipleSessionsPerUser()), "false"},
      {"SSLOptions.Port", i(c->SSLOptions().Port()), "0"},
      {"SSLOptions.NonSSLRequest",
       b(c->SSLOptions().NonSSLRequest() == NonSSLRequestMode::nsAccept), "true"},
      {"SSLOptions.SSLVersion", b(c->SSLOptions().SSLVersion() == SSLVersion::SSLv3), "true"},
      {"SSLOptions.SSLVersions", b(c->SSLOptions().SSLVersions().empty()), "true"},
      {"ExceptionLogger.ReportInfos",
       b(c->ExceptionLogger().ReportInfos() ==
         std::set<ReportInfo>{ReportInfo::riAppInfo, ReportInfo::riExceptionInfo,
                              ReportInfo::riIWAppInfo, ReportInfo::riStackTrace}),
       "true"},
      {"OnNewSession", b(static_cast<bool>(c->OnNewSession)), "true"},
      {"Version", c->Version(), "14.0.52"},
      // Everything else keeps the framework's defaults.
      {"ContentPath", c->ContentPath(), appDir_.path() + "wwwroot/"},
      {"TemplateDir", c->TemplateDir(), appDir_.path() + "Templates/"},
      {"CacheDir", c->CacheDir(), exePaths().tempDir + c->ProcessID() + "/"},
      {"URLBase", c->URLBase(), ""},
      {"CookieOptions.UseCookies", b(c->CookieOptions().UseCookies()), "true"},
      {"Compression.Enabled", b(c->Compression().Enabled()), "true"},
      {"UseAjaxNotify", b(c->UseAjaxNotify()), "true"},
      {"RestartExpiredSession", b(c->RestartExpiredSession()), "false"},
      {"SecurityOptions.CheckSameIP", b(c->SecurityOptions().CheckSameIP()), "true"},
  };
  // All rows go through the one EXPECT_EQ below, so the trace is what names the failing row.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.got, k.want);
  }
}

TEST_F(AppServerControllerTest, PortIniReplacesThePorts) {
  {
    const auto c = build();
    EXPECT_EQ(c->Port(), 8001);
  }
  // Lines end in CR LF, and the [PORTS] section replaces both the plain and the SSL port.
  test::writeFile(appDir_.path() + "port.ini", "[PORTS]\r\nPort=9000\r\nSSLPort=9443\r\n");
  const auto c = build();
  EXPECT_EQ(c->Port(), 9000);
  EXPECT_EQ(c->SSLOptions().Port(), 9443);
  // RedirectPortString(false) gives the plain port with a leading colon, ":9000".
  EXPECT_EQ(c->RedirectPortString(false), ":9000");
}

// The names that carry the port (the cookie's, the service unit's and its description)
// follow the port in force, so two servers on one host never share a cookie or a unit;
// the session time-out is the operator's.
TEST_F(AppServerControllerTest, NamesAndTimeOutFollowPortIni) {
  struct Case {
    const char* portIni;
    const char* appName;
    const char* description;
    int timeoutMinutes;
  };
  // A null portIni means no file at all. TimeoutMinutes=1 is taken, but TimeoutMinutes=0 is out of
  // range, so the 10-minute default stays.
  const Case cases[] = {
      {nullptr, "ORVWS_8001", "ORV Web Server Application  for port 8001", 10},
      {"[PORTS]\r\nPort=8002\r\n", "ORVWS_8002", "ORV Web Server Application  for port 8002", 10},
      {"[PORTS]\r\nPort=9000\r\n[SESSIONS]\r\nTimeoutMinutes=1\r\n", "ORVWS_9000",
       "ORV Web Server Application  for port 9000", 1},
      // Out of range: a warning and the default.
      {"[PORTS]\r\nPort=8001\r\n[SESSIONS]\r\nTimeoutMinutes=0\r\n", "ORVWS_8001",
       "ORV Web Server Application  for port 8001", 10},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.portIni != nullptr ? k.portIni : "no port.ini");
    // The previous row's file is removed first so the no-file row really runs without one;
    // removing a missing file only returns false.
    std::filesystem::remove(appDir_.path() + "port.ini");
    if (k.portIni != nullptr) test::writeFile(appDir_.path() + "port.ini", k.portIni);
    const auto c = build();
    EXPECT_EQ(c->AppName(), k.appName);
    EXPECT_EQ(c->Description(), k.description);
    // Only AppName and Description follow the port; DisplayName stays the same for every row.
    EXPECT_EQ(c->DisplayName(), "ORV Web Server Application");
    EXPECT_EQ(c->SessionTimeout(), k.timeoutMinutes);
  }
}

TEST_F(AppServerControllerTest, ResultCacheFollowsTheOperatorsCacheSettings) {
  struct Case {
    const char* portIni;
    bool made;
    std::uint64_t maxBytes;
  };
  // 64u << 20 is 67108864 bytes, the 64 MiB default. An empty file keeps every default.
  // NonDeterministic=1 makes no cache at all, while NonDeterministic=0 with an IgnoreFiles pattern
  // leaves the default size.
  const Case cases[] = {
      {"", true, 64u << 20},
      {"[CACHE]\r\nMaxBytes=1000\r\n", true, 1000},
      {"[CACHE]\r\nEnabled=0\r\n", false, 0},
      {"[CACHE]\r\nMaxBytes=-5\r\n", true, 64u << 20},  // a bad value keeps the default
      {"[SOLVER]\r\nNonDeterministic=1\r\n", false, 0},
      {"[SOLVER]\r\nNonDeterministic=0\r\n[CACHE]\r\nIgnoreFiles=*.log\r\n", true, 64u << 20},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.portIni);
    // Every row writes port.ini, the empty row included, so each write replaces the previous row's
    // content and no remove is needed.
    test::writeFile(appDir_.path() + "port.ini", k.portIni);
    const auto c = build();
    ResultCache* cache = c->SolveResultCache();
    // This is an ASSERT so that a missing cache ends the row before the dereferences below.
    ASSERT_EQ(cache != nullptr, k.made);
    // A second call returns the same pointer: the cache is made once for the controller, not on
    // each call.
    EXPECT_EQ(c->SolveResultCache(), cache);  // one per controller
    if (!cache) continue;
    EXPECT_EQ(cache->maxBytes(), k.maxBytes);
    // Inside the private cache folder, outside the sessions' folders served as pictures.
    EXPECT_EQ(cache->folder(), c->CacheDir() + "results/");
  }
}

TEST_F(AppServerControllerTest, AppNameIsLockedAfterStartUp) {
  const auto c = build();
  // errorOf runs the lambda and returns the text of the error it throws. The setter refuses and
  // leaves the name as built, which the next line checks.
  EXPECT_EQ(test::errorOf([&] { c->SetAppName("Other"); }),
            "AppName is locked. Suggestion: Set in ServerController OnConfig event instead.");
  EXPECT_EQ(c->AppName(), "ORVWS_8001");
}

TEST_F(AppServerControllerTest, TheApplicationUnitsRegisterThisControllerClass) {
  // The class is cleared first, so the controller found below can only come from
  // InitializeApplicationUnits.
  TIWServerControllerBase::SetServerControllerClass(nullptr);
  InitializeApplicationUnits();
  InitializeFramework();
  // GetAppInit returns a callable. Calling it is what creates the controller that
  // IWServerController() then returns, from the class the units registered.
  GetAppInit()();
  ASSERT_NE(IWServerController(), nullptr);
  // The controller must be this application's class, not only some controller.
  EXPECT_NE(dynamic_cast<TIWServerController*>(IWServerController()), nullptr);
  EXPECT_EQ(IWServerController()->AppName(), "ORVWS_8001");
}

TEST_F(AppServerControllerTest, GivesEachNewSessionItsOwnUserSession) {
  const auto c = build();
  TIWSessions registry;
  THttpRequest request;
  request.mUserAgent =
      "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/120.0.0.0 Safari/537.36";
  THttpReply reply;
  // This mirrors the dispatch: the session is created in the registry with a browser made from the
  // user agent, and then DoNewSession fills in its Data().
  auto newSession = [&] {
    auto s = TIWApplication::Create(registry, TBrowser::CreateBrowser(request.mUserAgent), request,
                                    reply, "", "", "", "127.0.0.1");
    c->DoNewSession(*s);  // what the dispatch does right after registering a session
    return s;
  };
  auto first = newSession();
  auto second = newSession();
  ASSERT_NE(first->Data(), nullptr);
  ASSERT_NE(second->Data(), nullptr);
  // Two sessions must never share one user session.
  EXPECT_NE(first->Data(), second->Data());
  EXPECT_NE(dynamic_cast<TIWUserSession*>(first->Data()), nullptr);
  // Each user session points back at the session that owns it.
  EXPECT_EQ(first->Data()->GetWebApplication(), first.get());
  EXPECT_EQ(second->Data()->GetWebApplication(), second.get());

  // The session owns its user session: freeing the session frees it.
  bool destroyed = false;
  // The hook observes the user session's destruction without deleting anything itself.
  first->Data()->OnDestroy = [&](TIWUserSessionBase&) { destroyed = true; };
  first->Unlock();
  second->Unlock();
  // FreeAll releases the registry's hold on both sessions, leaving the local pointers as the last
  // ones.
  registry.FreeAll();
  first.reset();  // the last reference: the session is destroyed
  second.reset();
  // The flag is set only if the user session was freed along with its session, with no explicit
  // delete of Data() anywhere.
  EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace orv
