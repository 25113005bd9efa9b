// One session's own operations: URLs, page execution and the track ID, error display,
// termination and redirection, downloads, and cache files of sessions and pages.
#include <filesystem>

#include <gtest/gtest.h>

#include "framework/controls/TIWAppForm.h"
#include "framework/server/CurrentSession.h"
#include "framework/server/SessionForm.h"
#include "framework/server/TIWAppCache.h"
#include "framework/server/TIWServerControllerBase.h"
#include "framework/server/TIWServerInternalFiles.h"
#include "tests/framework/server/SessionTestSupport.h"
#include "transport/TReadCacheFileStream.h"

namespace orv::test {
namespace {

// Records the parameters of each execution before it may throw `fail` and then runs `onExecute`,
// and renders "page <name> track <n>", so tests can read what reached the page, what the session
// did after an error, and which track ID the render saw.
class RecordingPage : public TIWAppForm, public SessionForm {
 public:
  explicit RecordingPage(std::string name) { setName(std::move(name)); }
  // `received` is set before the throw, so a page that fails still shows the parameters it was
  // given.
  void ExecuteForm(TIWApplication&, const std::vector<std::string>& params) override {
    received = params;
    if (fail) throw std::runtime_error(fail);
    if (onExecute) onExecute();
  }
  // The track ID is read at render time: after ProcessForm has advanced it, this writes "page
  // MainPage track 3".
  void GenerateForm(TIWApplication& session, THttpReply& reply) override {
    reply.SendRenderStream("page " + Name() + " track " + std::to_string(session.TrackID()));
  }
  // Error display adds its script here; tests compare this text to see how a page error was shown.
  void AddToInitProc(const std::string& code) override { initProc += code; }

  std::vector<std::string> received;
  // Null means execution succeeds; any other value is thrown as a std::runtime_error carrying that
  // text.
  const char* fail = nullptr;
  std::function<void()> onExecute;
  std::string initProc;
};

class TIWApplicationTest : public ::testing::Test {
 protected:
  // The settings closure reads `configure` only when it runs, which happens when start() builds
  // the controller, so a test sets `configure` before start(). The app name set here gives the
  // "/$/ORVWS_8001/" part of the user cache URL.
  void SetUp() override {
    setAppPathForTesting(dir.path());
    ProbeController::storedSettings = [this](ProbeController& c) {
      c.SetAppName("ORVWS_8001");
      if (configure) configure(c);
    };
  }
  // Order matters: building the controller runs the stored settings, the registry gets the manual
  // clock before the session is made, and the session is bound as current only once it exists.
  void start() {
    controller = TIWServerControllerBase::New<ProbeController>();
    registry.SetClock(clock.function());
    session = newSession(registry, creating);
    bind = std::make_unique<CurrentSessionScope>(session.get());
  }
  // Undoes start() in reverse: unbind, unlock, drop this test's reference, free the registry's
  // sessions, then the controller. The static `storedSettings` is cleared so it does not run for a
  // later test's controller.
  void TearDown() override {
    bind.reset();
    if (session) session->Unlock();
    session.reset();
    registry.FreeAll();
    controller.reset();
    ProbeController::storedSettings = nullptr;
  }
  // The session takes ownership; the returned reference stays valid only while the session still
  // holds the page.
  RecordingPage& addPage(const std::string& name) {
    auto page = std::make_unique<RecordingPage>(name);
    RecordingPage& p = *page;
    session->AddForm(std::move(page));
    return p;
  }

  // Declared first, so it is destroyed after every member that writes into the folder.
  TempDir dir;
  std::function<void(ProbeController&)> configure;
  std::unique_ptr<TIWServerControllerBase> controller;
  ManualClock clock;
  TIWSessions registry;
  CreatingRequest creating;
  std::shared_ptr<TIWApplication> session;
  std::unique_ptr<CurrentSessionScope> bind;
};

TEST_F(TIWApplicationTest, UrlsOfInternalAndExternalFiles) {
  start();
  // The framework's files are registered as a server registers them at its start (this
  // test may run alone in its process).
  TIWServerInternalFiles::Instance().RegisterFrameworkFiles();
  // An embedded file is named by a digest of its content; a script the table does not
  // hold by the start of the process.
  auto& files = TIWServerInternalFiles::Instance();
  // Embedded files get a 16-character tag in their URL, and different files get different tags. A
  // leading "/" or a "\\" separator gives the same URL shape. A script the table lacks gets the
  // controller's StartUID instead, while an unknown image keeps its plain path.
  const std::string base = files.ContentTag("IW_JS_IWBase");
  ASSERT_EQ(base.size(), 16u);
  EXPECT_EQ(session->GetInternalFileURL("/js/IWBase.js"), "/$/js/IWBase__" + base + ".js");
  EXPECT_EQ(session->GetInternalFileURL("js\\IWLib.js"),
            "/$/js/IWLib__" + files.ContentTag("IW_JS_IWLib") + ".js");
  EXPECT_NE(files.ContentTag("IW_JS_IWLib"), base);
  EXPECT_EQ(session->GetInternalFileURL("/gfx/Tp.gif"),
            "/$/gfx/Tp__" + files.ContentTag("IW_GFX_Tp") + ".gif");
  EXPECT_EQ(session->GetInternalFileURL("/js/NoSuchFile.js"),
            "/$/js/NoSuchFile__" + controller->StartUID() + ".js");
  EXPECT_EQ(session->GetInternalFileURL("/gfx/none.gif"), "/$/gfx/none.gif");
  // External URLs come back unchanged, whether absolute or rooted.
  EXPECT_EQ(session->GetExternalFileURL("http://example.com/a.png"), "http://example.com/a.png");
  EXPECT_EQ(session->GetExternalFileURL("/img/a.png"), "/img/a.png");
  // The user cache folder is "user/<AppID>/" under the controller's cache directory, and it
  // already exists once the session has been created.
  EXPECT_EQ(session->UserCacheDir(), controller->CacheDir() + "user/" + session->AppID() + "/");
  EXPECT_TRUE(std::filesystem::is_directory(session->UserCacheDir()));
  EXPECT_EQ(session->UserCacheUrlBase(), "/$/ORVWS_8001/" + session->AppID() + "/");
}

TEST_F(TIWApplicationTest, UrlBaseOfTheControllerPrefixesEverything) {
  // A URL base of "app" becomes the "/app/" prefix of every base. With one session per user, the
  // session base is the application base.
  configure = [](ProbeController& c) { c.SetURLBase("app"); };
  start();
  EXPECT_EQ(session->AppUrlBase(), "/app/");
  EXPECT_EQ(session->InternalUrlBase(), "/app/$/");
  EXPECT_EQ(session->SessionUrlBase(), "/app/");
}

TEST_F(TIWApplicationTest, MultipleSessionsPerUserPutTheIdIntoTheUrls) {
  // With several sessions per user allowed, the AppID becomes the first path segment of the
  // session's URLs.
  configure = [](ProbeController& c) { c.SetAllowMultipleSessionsPerUser(true); };
  start();
  EXPECT_EQ(session->SessionInternalUrlBase(), "/" + session->AppID() + "/$/");
  EXPECT_EQ(session->SessionUrlBase(), "/" + session->AppID() + "/");
}

// A new session's first execution leaves the track ID at 2, so it starts at 1 and each
// ExecuteActiveForm or ProcessForm adds one.
TEST_F(TIWApplicationTest, EachExecutionAdvancesTheTrackId) {
  start();
  RecordingPage& page = addPage("MainPage");
  session->SetActiveForm(page);
  EXPECT_TRUE(session->ExecuteActiveForm({"EDIT1=5"}));
  EXPECT_EQ(session->TrackID(), 2u);
  EXPECT_EQ(page.received, std::vector<std::string>{"EDIT1=5"});
  EXPECT_EQ(session->FormAction(), "/$/");
  THttpReply reply;
  // "mainpage" still matches "MainPage", and the page receives every value, IW_FormName included.
  session->ProcessForm(reply, {"IW_FormName=mainpage", "EDIT1=6"});
  EXPECT_EQ(page.received, (std::vector<std::string>{"IW_FormName=mainpage", "EDIT1=6"}));
  EXPECT_EQ(session->TrackID(), 3u);
  ASSERT_TRUE(reply.mContentStream);
  EXPECT_EQ(reply.mContentStream->readAll(), "page MainPage track 3");
}

TEST_F(TIWApplicationTest, ValuesOfAStalePageAreDiscarded) {
  start();
  RecordingPage& page = addPage("MainPage");
  session->SetActiveForm(page);
  // A form name that differs from the active page's means the page is not executed at all.
  session->ExecuteActiveForm({"IW_FormName=OtherPage", "EDIT1=5"});
  EXPECT_TRUE(page.received.empty());
}

TEST_F(TIWApplicationTest, NoActivePageLeftEndsTheSession) {
  start();
  RecordingPage& page = addPage("MainPage");
  session->SetActiveForm(page);
  // Removing the only active page from inside its own execution leaves no page to show, and the
  // session ends.
  page.onExecute = [&] { session->RemoveForm(page); };
  session->ExecuteActiveForm({});
  EXPECT_TRUE(session->Terminated());
}

TEST_F(TIWApplicationTest, ReleasedPagesAreFreedAfterTheEvent) {
  start();
  RecordingPage& first = addPage("First");
  RecordingPage& second = addPage("Second");
  int destroyed = 0;
  first.OnDestroy = [&](TIWAppForm&) { ++destroyed; };
  session->SetActiveForm(first);
  // Releasing inside the event only marks the page: nothing is destroyed yet. The second release
  // does not free it twice; afterwards it has been destroyed exactly once.
  first.onExecute = [&] {
    session->SetActiveForm(second);
    session->ReleaseForm(first);
    session->ReleaseForm(first);
    EXPECT_EQ(destroyed, 0);
  };
  session->ExecuteActiveForm({});
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(session->GetFormCount(), 1u);
  EXPECT_EQ(session->GetActiveForm(), &second);
  EXPECT_EQ(session->FindFormByName("second"), &second);
  EXPECT_EQ(session->FindFormByName("first"), nullptr);
}

TEST_F(TIWApplicationTest, PageErrorsBecomeAnInPageMessage) {
  start();
  RecordingPage& page = addPage("MainPage");
  session->SetActiveForm(page);
  // The message goes into a JavaScript string literal with its quotes backslash-escaped.
  // ExecuteActiveForm returns false, yet the track ID still advances from 1 to 2.
  page.fail = "Value \"x\" is not a number";
  EXPECT_FALSE(session->ExecuteActiveForm({}));
  EXPECT_EQ(page.initProc,
            "IWShowMessage(\"Value \\\"x\\\" is not a number\", \"\", \"\", \"OK\");");
  EXPECT_EQ(session->TrackID(), 2u);  // processing went on as after a success
}

TEST_F(TIWApplicationTest, WithoutAjaxNotifyTheMessageIsAnAlert) {
  configure = [](ProbeController& c) { c.SetUseAjaxNotify(false); };
  start();
  RecordingPage& page = addPage("MainPage");
  session->SetActiveForm(page);
  // Without Ajax notify the message becomes an alert. "<" and ">" are written as \x3C and \x3E, so
  // the text cannot close the script element.
  page.fail = "</script>";
  session->ExecuteActiveForm({});
  EXPECT_EQ(page.initProc, "window.alert(\"\\x3C/script\\x3E\");");
}

TEST_F(TIWApplicationTest, ExecuteFormErrorHandlerMayTakeTheError) {
  start();
  RecordingPage& page = addPage("MainPage");
  session->SetActiveForm(page);
  page.fail = "handled elsewhere";
  std::string seen;
  // Setting `handled` stops the default display, so no script is added to the page.
  session->OnExecuteFormError = [&](TIWApplication&, const std::exception& e, bool& handled) {
    seen = e.what();
    handled = true;
  };
  session->ExecuteActiveForm({});
  EXPECT_EQ(seen, "handled elsewhere");
  EXPECT_TRUE(page.initProc.empty());
}

TEST_F(TIWApplicationTest, TerminateWithAMessagePreparesTheReply) {
  start();
  // An empty message falls back to the default terminated text. The prepared reply is handed out
  // only once: the second SendRenderOverride returns false.
  session->Terminate(std::string());
  THttpReply reply;
  ASSERT_TRUE(session->SendRenderOverride(reply));
  EXPECT_EQ(reply.mContentStream->readAll(),
            "<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n</head><body>This session has been "
            "terminated</body></html>");
  EXPECT_FALSE(session->SendRenderOverride(reply));
  EXPECT_TRUE(session->Terminated());
}

TEST_F(TIWApplicationTest, TerminateInACallbackSendsTheBrowserToAOneTimeFile) {
  start();
  // Inside a callback, termination adds one script that points the browser at a "/$/temp/" URL.
  session->SetIsCallBack(true);
  session->Terminate("Bye");
  const auto scripts = session->TakeCallBackScripts();
  ASSERT_EQ(scripts.size(), 1u);
  const auto a = scripts[0].find("\"/$/temp/");
  ASSERT_NE(a, std::string::npos);
  // `a` is the opening quote; the href runs from the next character up to the following quote.
  // substr(8) then drops the 8 characters of "/$/temp/", leaving the file name in the user cache
  // folder, which carries a ".tmp" suffix.
  const std::string href = scripts[0].substr(a + 1, scripts[0].find('"', a + 1) - a - 1);
  TReadCacheFileStream file(session->UserCacheDir() + href.substr(8) + ".tmp");
  EXPECT_EQ(file.readAll(),
            "<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n</head><body>Bye</body></html>");
  EXPECT_EQ(file.cacheType(), TReadCacheFileStream::ctOneTime);
}

TEST_F(TIWApplicationTest, GoToUrlBecomesARedirectPage) {
  start();
  struct Case {
    const char* url;
    bool prepend;
    const char* target;
  };
  // With prepend set, a relative name such as "other" gains a leading "/", while absolute and
  // "/$/" URLs are kept. Without prepend, the URL is used as given.
  for (const Case& c : {Case{"other", true, "/other"}, Case{"pic.png", true, "/pic.png"},
                        Case{"http://example.com/", true, "http://example.com/"},
                        Case{"/$/x", true, "/$/x"}, Case{"plain", false, "plain"}}) {
    SCOPED_TRACE(c.url);
    session->GoToURL(c.url, true, c.prepend);
    EXPECT_TRUE(session->IsRedirect());
    THttpReply reply;
    ASSERT_TRUE(session->SendRenderOverride(reply));
    EXPECT_EQ(reply.mContentStream->readAll(), HtmlRedirect(c.target, true));
  }
}

TEST_F(TIWApplicationTest, RedirectPagesKeepTheUrlInsideTheScriptString) {
  // A true second argument gives location.replace; false gives an assignment to location.href.
  EXPECT_EQ(
      HtmlRedirect("/$/", true),
      "<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<script>window.location.replace(\"/$/\");"
      "</script>\r\n</head></html>");
  EXPECT_EQ(HtmlRedirect("/a", false),
            "<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<script>window.location.href = \"/a\";"
            "</script>\r\n</head></html>");
  // The quote is escaped and "</script>" is written with \x3C and \x3E, so the injected text stays
  // inside the string literal.
  EXPECT_EQ(HtmlRedirect("x\");alert(1);//</script>", true),
            "<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<script>window.location.replace("
            "\"x\\\");alert(1);//\\x3C/script\\x3E\");</script>\r\n</head></html>");
}

TEST_F(TIWApplicationTest, DownloadsCarryTheirDisposition) {
  start();
  const std::string file = dir.path() + "report.pdf";
  writeFile(file, "%PDF");
  THttpReply reply;
  // Initialize ties `reply` to the session, so SendFile fills it in. SendFile also sets
  // SkipGenerateForm, so no page is rendered. The ".pdf" extension gives the content type.
  session->Initialize(creating.request, reply);
  session->SendFile(file, true, "Résumé \"final\"\r\nX: y.pdf");
  EXPECT_TRUE(session->SkipGenerateForm());
  EXPECT_EQ(reply.mContentType, "application/pdf; charset=UTF-8");
  ASSERT_EQ(reply.mHeaders.size(), 1u);
  // The plain filename drops quotes, CR and LF. The filename* form percent-encodes the whole UTF-8
  // name, with é becoming %C3%A9 and CR LF becoming %0D%0A.
  EXPECT_EQ(reply.mHeaders[0],
            "Content-Disposition:attachment; filename=\"Résumé finalX: y.pdf\"; "
            "filename*=UTF-8''R%C3%A9sum%C3%A9%20%22final%22%0D%0AX%3A%20y.pdf");
  EXPECT_EQ(reply.mFilePathname, file);
}

TEST_F(TIWApplicationTest, AndroidDownloadsArePlainAttachments) {
  // For this Android user agent, the download is sent as octet-stream, the extension is
  // upper-cased, and only the plain filename parameter is written.
  creating.request.mUserAgent =
      "Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/120.0.0.0 Mobile Safari/537.36";
  start();
  THttpReply reply;
  session->Initialize(creating.request, reply);
  session->SendStream("data", false, "report.pdf");
  EXPECT_EQ(reply.mContentType, "application/octet-stream; charset=UTF-8");
  EXPECT_EQ(reply.mHeaders[0], "Content-Disposition:attachment; filename=\"report.PDF\"");
}

TEST_F(TIWApplicationTest, PageCacheFilesGoWithTheirPage) {
  start();
  RecordingPage& page = addPage("MainPage");
  // A page-owned file lives in the user cache folder as name plus ".tmp". Reading it back returns
  // its content, content type and href, and freeing the page deletes it.
  const std::string href = TIWAppCache::StreamToCacheFile(CacheOwner::Form(page), "GIF89a",
                                                          TCacheType::ctForm, "image/gif");
  const std::string file = session->UserCacheDir() + href.substr(8) + ".tmp";
  EXPECT_TRUE(std::filesystem::exists(file));
  TReadCacheFileStream read(file);
  EXPECT_EQ(read.readAll(), "GIF89a");
  EXPECT_EQ(read.contentType(), "image/gif");
  EXPECT_EQ(read.href(), href);
  session->FreeForm(page);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(TIWApplicationTest, SessionCacheFilesAndTheUserFolderGoWithTheSession) {
  start();
  const std::string href = TIWAppCache::StreamToCacheFile(CacheOwner::Session(*session), "x",
                                                          TCacheType::ctSession, "text/plain");
  const std::string file = session->UserCacheDir() + href.substr(8) + ".tmp";
  const std::string userDir = session->UserCacheDir();
  EXPECT_TRUE(std::filesystem::exists(file));
  // The test unbinds and unlocks the session before the registry's Terminate. Once the last
  // reference is dropped, the file and the whole user folder are gone.
  bind.reset();
  session->Unlock();
  ASSERT_TRUE(registry.Terminate(session->AppID()));
  session.reset();
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(userDir));
}

TEST_F(TIWApplicationTest, CacheOperationsCheckTheirOwner) {
  start();
  // Each owner check throws: no owner given; a page that belongs to no session; and a ctForm file
  // whose owner is a session rather than a page.
  EXPECT_EQ(errorOf([] { TIWAppCache::StreamToCacheFile({}, "x", TCacheType::ctApp, "t"); }),
            "Cache owner must be specified.");
  TIWAppForm stranger;
  EXPECT_EQ(errorOf([&] {
              TIWAppCache::StreamToCacheFile(CacheOwner::Form(stranger), "x", TCacheType::ctForm,
                                             "t");
            }),
            "Session object is not defined.");
  EXPECT_EQ(errorOf([&] {
              TIWAppCache::StreamToCacheFile(CacheOwner::Session(*session), "x", TCacheType::ctForm,
                                             "t");
            }),
            "IWForm object is not defined.");
  EXPECT_EQ(errorOf([&] {
              TIWAppCache::AddFileToCache(CacheOwner::Session(*session), dir.path() + "none.png",
                                          TCacheType::ctSession, "image/png");
            }),
            "Can't add file \"" + dir.path() + "none.png\" to cache. The file does not exist.");
}

TEST_F(TIWApplicationTest, AddedFilesAreCopiedOnceAndApplicationFilesListed) {
  start();
  writeFile(dir.path() + "plot.png", "PNG");
  // The copy is named after the source file, and adding the same file twice returns the same href.
  // The source file is left in place.
  const std::string a = TIWAppCache::AddFileToCache(
      CacheOwner::Session(*session), dir.path() + "plot.png", TCacheType::ctApp, "image/png");
  const std::string b = TIWAppCache::AddFileToCache(
      CacheOwner::Session(*session), dir.path() + "plot.png", TCacheType::ctApp, "image/png");
  EXPECT_EQ(a, "/$/temp/plot.png");
  EXPECT_EQ(b, a);
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "plot.png"));
  ASSERT_FALSE(controller->CacheFiles().empty());
  EXPECT_EQ(controller->CacheFiles().back(), session->UserCacheDir() + "plot.png.tmp");
  std::vector<std::string> list{session->UserCacheDir() + "plot.png.tmp", dir.path() + "gone.tmp"};
  // ClearCache deletes the listed copy; the missing "gone.tmp" does not stop it, and the call
  // returns 0.
  EXPECT_EQ(TIWAppCache::ClearCache(list), 0u);
  EXPECT_FALSE(std::filesystem::exists(session->UserCacheDir() + "plot.png.tmp"));
}

TEST_F(TIWApplicationTest, NamedCacheFilesStayInTheCacheDirectory) {
  start();
  // Only the last path component of the requested name is kept, so "../../evil.txt" is stored as
  // "evil.txt" inside the user cache folder.
  const std::string href = TIWAppCache::StreamToCacheFile(
      CacheOwner::Session(*session), "x", TCacheType::ctSession, "text/plain", "../../evil.txt");
  EXPECT_EQ(href, "/$/temp/evil.txt");
  EXPECT_TRUE(std::filesystem::exists(session->UserCacheDir() + "evil.txt.tmp"));
}

}  // namespace
}  // namespace orv::test
