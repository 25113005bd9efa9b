// The framework's request dispatch against the real server on loopback: embedded and
// static files, session-less commands, the start sequence, session cookies, security
// checks, time-outs and the purge, serialised requests, compression and cache files.
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "framework/server/SessionId.h"
#include "framework/server/TIWAppCache.h"
#include "framework/server/TIWServerControllerBase.h"
#include "framework/server/TIWServerInternalFiles.h"
#include "framework/server/TIWSessions.h"
#include "framework/server/TSessionTimeoutThread.h"
#include "framework/server/ZStream.h"
#include "platform/ExePaths.h"
#include "platform/RateLimitedLog.h"
#include "tests/framework/server/LoopbackServer.h"
#include "transport/HttpDate.h"
#include "transport/THTTPServerIn.h"

namespace orv::test {
namespace {

// The name of the session cookie the server sets. Tests look it up in Set-Cookie headers and in
// TestBrowser's cookie jar.
constexpr const char* kCookie = "IW_ORVWS_8001";

// Returns the text between the first '=' and the first ';', or up to the end if there is no ';'.
// For example, 'IW_ORVWS_8001=abc_2; Path=/' gives 'abc_2'. Callers pass a bare jar value as 'x='
// + value to reuse it. With no '=', npos + 1 wraps to 0 and the whole string is taken.
std::string cookieValue(const std::string& setCookie) {
  const auto eq = setCookie.find('=');
  const auto semi = setCookie.find(';');
  return setCookie.substr(eq + 1, semi == std::string::npos ? std::string::npos : semi - eq - 1);
}

// True when the text holds a CR or an LF; error pages and header values are expected to hold
// neither.
bool hasCrOrLf(const std::string& s) {
  return s.find('\r') != std::string::npos || s.find('\n') != std::string::npos;
}

// --- Session-less answers -----------------------------------------------------------

using DispatchTest = LoopbackServerTest;

// ping answers before any session handling, so it sets no cookie and creates no session.
TEST_F(DispatchTest, PingAnswersPongWithoutSessionOrCookie) {
  const HttpReply r = browser().get("/$/ping");
  EXPECT_EQ(r.code, 200);
  EXPECT_EQ(r.body, "Pong");
  EXPECT_FALSE(r.hasHeader("Set-Cookie"));
  EXPECT_EQ(sessionCount(), 0u);
}

// With no checks registered and the listeners running, health answers 200 'ok' and opens no
// session.
TEST_F(DispatchTest, HealthFollowsTheListenersAndTheRegisteredChecks) {
  HttpReply r = browser().get("/$/health");
  EXPECT_EQ(r.code, 200);
  EXPECT_EQ(r.body, "ok");
  EXPECT_FALSE(r.hasHeader("Set-Cookie"));

  // Every failing check gives its reason; a withdrawn check counts no more.
  const std::uint64_t a = controller_->Health().add([] { return std::string("disk full"); });
  const std::uint64_t b = controller_->Health().add([] { return std::string(); });
  const std::uint64_t c = controller_->Health().add([] { return std::string("no solver"); });
  r = browser().get("/$/health");
  EXPECT_EQ(r.code, 503);
  // Reasons are joined with '; ' in the order the checks were added. The check that returns an
  // empty string counts as passing and adds nothing.
  EXPECT_EQ(r.body, "disk full; no solver");
  for (std::uint64_t id : {a, b, c}) controller_->Health().remove(id);
  EXPECT_EQ(browser().get("/$/health").code, 200);
  EXPECT_EQ(sessionCount(), 0u);

  // From the beginning of a stop the listeners report themselves down.
  server_->Stop();
  EXPECT_EQ(controller_->Health().problems(), "the listeners are not running");
}

// The part after '__' is ignored when looking up the file: the start UID, any other tag and no tag
// all give byte-equal answers. Offered both gzip and deflate, the server picks gzip, and
// Last-Modified is the controller's start time.
TEST_F(DispatchTest, ScriptWithAnyCacheBreakerIsTheSameCompressedFile) {
  TestBrowser b = browser();
  const HttpReply a = b.get("/$/js/IWLib__" + controller_->StartUID() + ".js",
                            {{"Accept-Encoding", "gzip, deflate"}});
  const HttpReply c = b.get("/$/js/IWLib__abc.js", {{"Accept-Encoding", "gzip, deflate"}});
  const HttpReply d = b.get("/$/js/IWLib.js", {{"Accept-Encoding", "gzip, deflate"}});
  ASSERT_EQ(a.code, 200);
  EXPECT_EQ(a.body, c.body);
  EXPECT_EQ(a.body, d.body);
  EXPECT_EQ(a.header("Content-Encoding"), "gzip");
  EXPECT_EQ(a.header("Vary"), "Accept-Encoding");
  EXPECT_EQ(a.header("Content-Type"), "application/x-javascript; charset=UTF-8");
  EXPECT_EQ(a.header("Last-Modified"), httpDate(controller_->StartDateTime()));
  EXPECT_EQ(a.header("Cache-Control"), "private");
  // zDecompress undoes the gzip framing; the script must start with the bundled library's comment
  // banner.
  const std::string js = detail::zDecompress(a.body);
  EXPECT_EQ(js.rfind("/*!\n * jQuery JavaScript Library v3.", 0), 0u);
  // The masked-input plug-in follows (its mask definitions survive minifying).
  EXPECT_NE(js.find(".mask={definitions"), std::string::npos);
  EXPECT_EQ(sessionCount(), 0u);
}

// A page names each internal file by a digest of its content: under that name the file
// may be kept for good; under another tag it is the same file, cached as before.
TEST_F(DispatchTest, InternalFilesUnderTheirContentDigestMayBeKeptForGood) {
  TestBrowser b = browser();
  for (const auto& [kind, file, path] : {std::tuple{"JS", "IWBase.js", "/$/js/IWBase"},
                                         std::tuple{"CSS", "IWNotify.css", "/$/css/IWNotify"},
                                         std::tuple{"GFX", "loading.gif", "/$/gfx/loading"}}) {
    SCOPED_TRACE(file);
    // ContentTag gives the digest a page would use for the file, 16 characters long. The URL is
    // then built as, for example, /$/js/IWBase + '__' + tag + '.js'.
    const std::string tag = TIWServerInternalFiles::Instance().ContentTag(
        TIWServerInternalFiles::ResourceNameFor(kind, file));
    ASSERT_EQ(tag.size(), 16u);
    const std::string ext = std::string(file).substr(std::string(file).rfind('.'));
    const HttpReply tagged = b.get(path + ("__" + tag) + ext);
    ASSERT_EQ(tagged.code, 200);
    // 31536000 seconds is 365 days, and immutable tells the browser not to revalidate the file.
    EXPECT_EQ(tagged.header("Cache-Control"), "public, max-age=31536000, immutable");
    // A well-formed but different 16-character tag still finds the same file, but with the short
    // private caching.
    const HttpReply other = b.get(path + std::string("__0123456789abcdef") + ext);
    ASSERT_EQ(other.code, 200);
    EXPECT_EQ(other.body, tagged.body);
    EXPECT_EQ(other.header("Cache-Control"), "private");
  }
  EXPECT_EQ(sessionCount(), 0u);
}

// An If-Modified-Since equal to the start time means the browser's copy is current, so the answer
// is 304 with no body. A time one unit earlier gets the full file.
TEST_F(DispatchTest, ScriptRequestWithTheStartTimeAsIfModifiedSinceGets304) {
  const HttpReply r = browser().get(
      "/$/js/IWBase__x.js", {{"If-Modified-Since", httpDate(controller_->StartDateTime())}});
  EXPECT_EQ(r.code, 304);
  EXPECT_TRUE(r.body.empty());
  const HttpReply older = browser().get(
      "/$/js/IWBase__x.js", {{"If-Modified-Since", httpDate(controller_->StartDateTime() - 1)}});
  EXPECT_EQ(older.code, 200);
}

TEST_F(DispatchTest, ClientWithoutGzipGetsThePlainScript) {
  const HttpReply r = browser().get("/$/js/IWLib.js");
  ASSERT_EQ(r.code, 200);
  EXPECT_FALSE(r.hasHeader("Content-Encoding"));
  EXPECT_EQ(r.body.rfind("/*!", 0), 0u);
}

// Each embedded file must be found with its own content type; favicon.ico is served at the root
// and the others below /$/.
TEST_F(DispatchTest, EmbeddedImagesAndStyleSheetAreServed) {
  struct Case {
    const char* path;
    const char* type;
  };
  for (const Case& c : {Case{"/$/gfx/Tp.gif", "image/gif"},
                        Case{"/$/gfx/CoolCheckBox_True.gif", "image/gif"},
                        Case{"/$/css/IWNotify.css", "text/css; charset=UTF-8"},
                        Case{"/$/css/IWNarrow.css", "text/css; charset=UTF-8"},
                        Case{"/favicon.ico", "image/x-ico"}}) {
    SCOPED_TRACE(c.path);
    const HttpReply r = browser().get(c.path);
    EXPECT_EQ(r.code, 200);
    EXPECT_EQ(r.header("Content-Type"), c.type);
    EXPECT_FALSE(r.body.empty());
  }
}

// Unknown embedded names under /$/ and unknown root files all answer the same small HTML 404 page.
TEST_F(DispatchTest, UnknownEmbeddedFileAnswers404WithItsBody) {
  for (const char* path : {"/$/js/NoSuchScript__1.js", "/$/gfx/none.gif", "/missing.png"}) {
    SCOPED_TRACE(path);
    const HttpReply r = browser().get(path);
    EXPECT_EQ(r.code, 404);
    EXPECT_EQ(r.body, "<html><body>404 - Not Found</body></html>");
    EXPECT_EQ(r.header("Content-Type"), "text/html");
  }
}

// The second request asks for /$/blank_ and sends back the first answer's Last-Modified, so it
// gets 304 rather than the page again.
TEST_F(DispatchTest, BlankPageIsCacheableAndAnswers304WhenTheBrowserHasIt) {
  const HttpReply r = browser().get("/$/blank");
  EXPECT_EQ(r.code, 200);
  EXPECT_EQ(r.body, "<html><head><title></title></head><body></body></html>");
  const HttpReply again = browser().get("/$/blank_", {{"If-Modified-Since", r.header("Last-Modified")}});
  EXPECT_EQ(again.code, 304);
}

// /$/files/... is answered with a redirect to the same path without the /$ prefix.
TEST_F(DispatchTest, FilesRedirectsBelowTheBaseUrl) {
  const HttpReply r = browser().get("/$/files/pic.png");
  EXPECT_EQ(r.code, 302);
  EXPECT_EQ(r.header("Location"), "/files/pic.png");
}

// Raw requests whose decoded path would put a header line of the sender's choosing
// into the answer: the redirect target is encoded again, so nothing leaves Location.
TEST_F(DispatchTest, NoRequestPathWritesAHeaderLine) {
  struct Case {
    const char* target;
    const char* location;
  };
  // In the expected targets, CR and LF come back as %0D and %0A, ':' as %3A and '=' as %3D. '/'
  // and an already encoded space or '?' stay as they are. In the third case the doubled slash
  // after the scheme is reduced to one.
  const Case cases[] = {
      {"/$/files/x%0d%0aSet-Cookie:%20IW_ORVWS_8001=chosen", "/files/x%0D%0ASet-Cookie%3A%20IW_ORVWS_8001%3Dchosen"},
      {"/$/files/x%0aSet-Cookie:%20IW_ORVWS_8001=chosen", "/files/x%0ASet-Cookie%3A%20IW_ORVWS_8001%3Dchosen"},
      {"/$/files/x%0dLocation:%20http://evil/", "/files/x%0DLocation%3A%20http%3A/evil/"},
      {"/$/files/a%20b/c%3Fd", "/files/a%20b/c%3Fd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // rawExchange writes the request byte for byte, so the encoded CR and LF reach the server
    // exactly as sent.
    const std::string raw =
        rawExchange(port(), std::string("GET ") + c.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const HttpReply r = parseHttpReply(raw);
    EXPECT_EQ(r.code, 302);
    EXPECT_EQ(r.header("Location"), c.location);
    EXPECT_FALSE(r.hasHeader("Set-Cookie")) << raw;
    // The raw answer is searched as well, so a header line split off by a stray CR or LF would be
    // caught even if the parser read the answer differently.
    EXPECT_EQ(raw.find("\r\nSet-Cookie:"), std::string::npos) << raw;
  }
}

// Download names and other header values the page code passes on are never allowed to
// end a header line either.
TEST_F(DispatchTest, DownloadNamesCannotWriteHeaderLines) {
  TestBrowser b = browser();
  b.startSession();
  // The hook runs inside the page's execution. SendStream answers with the data as a download
  // whose name holds a CR, an LF and a cookie line.
  TestPage::SetHook([](TIWApplication& session, const std::vector<std::string>&) {
    session.SendStream("data", true, "a\r\nSet-Cookie: IW_ORVWS_8001=chosen\n.txt");
  });
  const HttpReply r = b.get("/$/");
  TestPage::SetHook({});
  EXPECT_EQ(r.code, 200);
  for (const auto& [name, value] : r.headers) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(hasCrOrLf(value));
  }
  // Only the session's own cookie is set, with its own value.
  for (const std::string& v : r.all("Set-Cookie")) EXPECT_EQ(v.find("chosen"), std::string::npos) << v;
  // The name is kept, percent-encoded, in the extended filename* form with the UTF-8 prefix.
  EXPECT_NE(r.header("Content-Disposition").find("filename*=UTF-8''a%0D%0ASet-Cookie"), std::string::npos);
}

// --- Static files --------------------------------------------------------------------

TEST_F(DispatchTest, StaticFilesComeFromWwwroot) {
  // contentDir() is the folder static files come from. Files are served under both / and /$/, with
  // a type taken from the extension, and without opening a session.
  writeFile(contentDir() + "site.css", "body{}");
  std::filesystem::create_directories(contentDir() + "sub");
  writeFile(contentDir() + "sub/pic.png", "PNGDATA");
  const HttpReply css = browser().get("/site.css");
  EXPECT_EQ(css.code, 200);
  EXPECT_EQ(css.body, "body{}");
  EXPECT_EQ(css.header("Content-Type"), "text/css; charset=UTF-8");
  const HttpReply png = browser().get("/$/sub/pic.png");
  EXPECT_EQ(png.code, 200);
  EXPECT_EQ(png.body, "PNGDATA");
  EXPECT_EQ(png.header("Content-Type"), "image/png");
  EXPECT_EQ(sessionCount(), 0u);
}

TEST_F(DispatchTest, StaticPathsClimbingOutOfWwwrootAreRefused) {
  // The file sits in the test folder, outside contentDir(). Every path form below must be refused
  // with the illegal-characters page and never return the file's content: plain '..', encoded
  // dots, encoded slashes, or a leading dot.
  writeFile(dir_.path() + "outside.css", "SECRET");
  for (const char* path : {"/sub/../../outside.css", "/a/%2e%2e/%2e%2e/outside.css",
                           "/sub/..%2f..%2foutside.css", "/.hidden.css"}) {
    SCOPED_TRACE(path);
    const HttpReply r = browser().get(path);
    EXPECT_EQ(r.code, 500);
    EXPECT_NE(r.body.find("URL contains illegal characters."), std::string::npos);
    EXPECT_EQ(r.body.find("SECRET"), std::string::npos);
  }
}

TEST_F(DispatchTest, BackslashInPathIsRefused) {
  // An encoded backslash is refused with its own message, different from the one for climbing
  // paths.
  const HttpReply r = browser().get("/a%5cb.css");
  EXPECT_EQ(r.code, 500);
  EXPECT_NE(r.body.find("Invalid characters in URL."), std::string::npos);
}

TEST_F(DispatchTest, StaticFileNameWithHashGets404) {
  // The file exists, yet a request with an encoded '#' finds nothing.
  writeFile(contentDir() + "a#b.css", "x");
  const HttpReply r = browser().get("/a%23b.css");
  EXPECT_EQ(r.code, 404);
}

TEST_F(DispatchTest, StaticFileTheBrowserHasGets304) {
  // The browser sends the first answer's Last-Modified back as If-Modified-Since, and the
  // unchanged file then gets 304.
  writeFile(contentDir() + "k.txt", "keep");
  const HttpReply first = browser().get("/k.txt");
  ASSERT_EQ(first.code, 200);
  const HttpReply again = browser().get("/k.txt", {{"If-Modified-Since", first.header("Last-Modified")}});
  EXPECT_EQ(again.code, 304);
}

// --- The start sequence ---------------------------------------------------------------

TEST_F(DispatchTest, NewVisitorRunsTheStartSequenceWithExactlyOneSession) {
  // Step one: a GET of / creates exactly one session and sets its cookie for Path=/. The value is
  // a 22-character ID from kEncode64Alphabet, then '_' and track 1. The start page points its
  // script at /$/StartCheck.
  TestBrowser b = browser();
  const HttpReply start = b.get("/");
  ASSERT_EQ(start.code, 200);
  EXPECT_EQ(sessionCount(), 1u);
  const auto cookie = start.setCookie(kCookie);
  ASSERT_TRUE(cookie.has_value());
  EXPECT_NE(cookie->find("Path=/"), std::string::npos);
  const std::string value = cookieValue(*cookie);
  const std::string id = value.substr(0, value.find('_'));
  EXPECT_EQ(id.size(), 22u);
  EXPECT_EQ(id.find_first_not_of(kEncode64Alphabet), std::string::npos);
  EXPECT_EQ(value.substr(22), "_1");
  EXPECT_EQ(startPageTarget(start.body), "/$/StartCheck");

  // Step two: StartCheck receives the window size and answers with a form that posts to /, with
  // the session ID in a hidden field.
  const HttpReply check = b.get("/$/StartCheck?IW_AjaxID=1&IW_width=800&IW_height=600");
  ASSERT_EQ(check.code, 200);
  EXPECT_EQ(startCheckAction(check.body), "/");
  EXPECT_NE(check.body.find("name=\"IW_SessionID_\" value=\"" + id + "\""), std::string::npos);

  // Step three: posting the size, the ID and track 1 to / answers a page that redirects to /$/.
  const HttpReply redirect =
      b.post("/", "IW_width=800&IW_height=600&IW_SessionID_=" + id + "&IW_TrackID_=1");
  ASSERT_EQ(redirect.code, 200);
  EXPECT_EQ(redirectTarget(redirect.body), "/$/");

  // Step four: /$/ runs the application's page once. The page sees track 2, and the cookie, still
  // for the one session, now ends in '_2'.
  const HttpReply page = b.get("/$/");
  ASSERT_EQ(page.code, 200);
  EXPECT_NE(page.body.find("TestPage track=2"), std::string::npos);
  EXPECT_EQ(TestPage::created.load(), 1);
  EXPECT_EQ(sessionCount(), 1u);
  EXPECT_EQ(cookieValue(*page.setCookie(kCookie)), id + "_2");
}

TEST_F(DispatchTest, SessionCookieIsHttpOnlyAndSameSiteStrictAndSecureOnlyOverTls) {
  TestBrowser b = browser();
  // A client claiming TLS by headers is not believed: no Secure over plain HTTP.
  const HttpReply start = b.get("/", {{"HTTPS", "on"}, {"X-Forwarded-Proto", "https"}});
  const auto cookie = start.setCookie(kCookie);
  ASSERT_TRUE(cookie.has_value());
  // HttpOnly and SameSite=Strict are expected on the cookie whatever the request claims.
  EXPECT_NE(cookie->find("; HttpOnly"), std::string::npos) << *cookie;
  EXPECT_NE(cookie->find("; SameSite=Strict"), std::string::npos) << *cookie;
  EXPECT_EQ(cookie->find("Secure"), std::string::npos) << *cookie;
}

// A form on another site's page posts with the visitor's cookie: refused with the
// security error page (403) before anything of the session runs, and the session lives
// on. Without fetch metadata the Origin or Referer decides.
TEST_F(DispatchTest, PostsFromAnotherOriginAreRefusedAndChangeNothing) {
  TestBrowser b = browser();
  b.startSession();
  // The test server's origin as a browser would state it; the 'own origin' cases must match it.
  const std::string own = "http://127.0.0.1:" + std::to_string(port());
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"other host", {{"Origin", "http://evil.example"}}, true},
      {"same host, other port", {{"Origin", "http://127.0.0.1:1"}}, true},
      {"opaque origin", {{"Origin", "null"}}, true},
      {"other scheme's default port", {{"Origin", "https://127.0.0.1"}}, true},
      {"other port of this host", {{"Origin", "http://127.0.0.1:8443"}}, true},
      {"Referer of another host", {{"Referer", "http://evil.example/page.html"}}, true},
      {"Origin wins over Referer",
       {{"Origin", "http://evil.example"}, {"Referer", own + "/$/"}},
       true},
      {"own origin", {{"Origin", own}}, false},
      {"own origin, any case", {{"Origin", "HTTP://127.0.0.1:" + std::to_string(port())}}, false},
      {"own page as Referer", {{"Referer", own + "/$/"}}, false},
      {"neither header", {}, false},
      // The browser's fetch metadata wins over both.
      {"fetch metadata: cross-site", {{"Sec-Fetch-Site", "cross-site"}, {"Origin", own}}, true},
      {"fetch metadata: same-site", {{"Sec-Fetch-Site", "same-site"}, {"Origin", own}}, true},
      {"fetch metadata: same-origin", {{"Sec-Fetch-Site", "same-origin"}}, false},
      {"fetch metadata: same-origin, any case", {{"Sec-Fetch-Site", "Same-Origin"}}, false},
  };
  std::string cookie;
  // Joins the browser's jar into one Cookie header such as 'a=1; b=2', since these posts go
  // through httpRequest rather than TestBrowser.
  for (const auto& [name, value] : b.cookies) cookie += (cookie.empty() ? "" : "; ") + name + "=" + value;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = TestPage::executions.load();
    // Each case is tried both as a full post and as a callback post; both must be refused or
    // allowed alike.
    for (const char* target : {"/$/", "/$/callback?callback=X.DoOnAsyncClick"}) {
      // As a browser sends it: the Host header names the port.
      HttpRequestSpec spec;
      spec.method = "POST";
      spec.target = target;
      spec.host = "127.0.0.1:" + std::to_string(port());
      spec.headers = c.headers;
      spec.headers.emplace_back("Cookie", cookie);
      spec.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
      spec.headers.emplace_back("User-Agent", kChromeUA);
      spec.body = "IW_Action=X";
      const HttpReply r = httpRequest(port(), spec);
      // A refused post gets the 403 page and no new session cookie. The check after this loop
      // shows it also runs no page.
      if (c.refused) {
        EXPECT_EQ(r.code, 403);
        EXPECT_EQ(r.statusLine, "HTTP/1.1 403 Forbidden");
        EXPECT_NE(r.body.find("Security Error"), std::string::npos);
        EXPECT_FALSE(r.setCookie(kCookie).has_value());
      } else {
        EXPECT_EQ(r.body.find("Security Error"), std::string::npos);
      }
    }
    // Allowed posts run the page at least once. The session count stays 1 either way, so a refusal
    // never ends the visitor's session.
    if (c.refused)
      EXPECT_EQ(TestPage::executions.load(), before);
    else
      EXPECT_GT(TestPage::executions.load(), before);
    EXPECT_EQ(sessionCount(), 1u);
  }
  EXPECT_EQ(b.get("/$/").code, 200);  // the session is still the visitor's
}

// What another site's page can make the visitor's browser ask with a GET (a link, a
// picture, a script, a frame): only a link followed in the top-level window, without an
// action, is served, and then as for a new visitor: it starts a session of its own and
// never reaches the visitor's. Everything else gets the security error page (403) and
// the visitor's session neither runs nor ends.
TEST_F(DispatchTest, RequestsOfAnotherSitesPageReachNoSession) {
  TestBrowser b = browser();
  b.startSession();
  const std::string visitorCookie = b.cookies.at(kCookie);
  const std::string own = "http://127.0.0.1:" + std::to_string(port());
  using Headers = std::vector<std::pair<std::string, std::string>>;
  // These are the header sets a browser sends. A followed link sends cross-site, navigate,
  // document, and a picture sends no-cors, image. A frame from a sibling site sends same-site,
  // iframe. An older browser sends only a Referer.
  const Headers link = {{"Sec-Fetch-Site", "cross-site"},
                        {"Sec-Fetch-Mode", "navigate"},
                        {"Sec-Fetch-Dest", "document"}};
  const Headers picture = {
      {"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "no-cors"}, {"Sec-Fetch-Dest", "image"}};
  const Headers frame = {{"Sec-Fetch-Site", "same-site"},
                         {"Sec-Fetch-Mode", "navigate"},
                         {"Sec-Fetch-Dest", "iframe"}};
  const Headers oldBrowser = {{"Referer", "http://evil.example/page.html"}};
  enum class Answer { Refused, NewSession, Served };
  struct Case {
    const char* name;
    std::string target;
    Headers headers;
    Answer answer;
  };
  // A cross-site link is refused once it carries an action or control values, or names Stop,
  // SolverCancel or callback. A plain link to / or /$/ only starts a new session, and /$/start is
  // served. Same-origin requests, a typed address (none) and the site's own page as Referer are
  // served normally.
  const std::vector<Case> cases = {
      {"link with an action", "/$/?IW_Action=X&TIWEDIT1=33", link, Answer::Refused},
      {"link with control values", "/$/?TIWEDIT1=33", link, Answer::Refused},
      {"link to stop", "/$/Stop", link, Answer::Refused},
      {"link to stop elsewhere", "/$/Stop?url=%2Fdone.html", link, Answer::Refused},
      {"link to the solver cancel", "/$/SolverCancel?IW_SessionID_=x", link, Answer::Refused},
      {"link to a callback", "/$/callback?callback=X.DoOnAsyncClick", link, Answer::Refused},
      {"picture of stop", "/$/Stop", picture, Answer::Refused},
      {"picture of the start", "/", picture, Answer::Refused},
      {"frame of the start", "/", frame, Answer::Refused},
      {"old browser: link with an action", "/$/?IW_Action=X", oldBrowser, Answer::Refused},
      {"old browser: stop", "/$/Stop", oldBrowser, Answer::Refused},
      {"link to the start with inputs", "/?Q=73&solve=1", link, Answer::NewSession},
      {"link to the explicit start", "/$/start", link, Answer::Served},
      {"link to the page", "/$/", link, Answer::NewSession},
      {"old browser: link to the start", "/?Q=73", oldBrowser, Answer::NewSession},
      {"own page: the page", "/$/", {{"Sec-Fetch-Site", "same-origin"}}, Answer::Served},
      {"typed address: the page", "/$/", {{"Sec-Fetch-Site", "none"}}, Answer::Served},
      {"own page as Referer", "/$/", {{"Referer", own + "/$/"}}, Answer::Served},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int executions = TestPage::executions.load();
    const std::size_t sessions = sessionCount();
    // A copy of the browser, so cookies set in one case carry neither into the next case nor into
    // b.
    TestBrowser visitor = b;  // the visitor's cookie rides along
    const HttpReply r = visitor.get(c.target, c.headers);
    switch (c.answer) {
      case Answer::Refused:
        EXPECT_EQ(r.code, 403);
        EXPECT_NE(r.body.find("Security Error"), std::string::npos);
        EXPECT_FALSE(r.setCookie(kCookie).has_value());
        EXPECT_EQ(sessionCount(), sessions);
        break;
      case Answer::NewSession:
        EXPECT_EQ(r.code, 200);
        EXPECT_FALSE(startPageTarget(r.body).empty()) << r.body;
        ASSERT_TRUE(r.setCookie(kCookie).has_value());
        // The new session's cookie differs from the visitor's, so the link never lands in the
        // visitor's session.
        EXPECT_NE(cookieValue(*r.setCookie(kCookie)), visitorCookie);
        EXPECT_EQ(sessionCount(), sessions + 1);
        break;
      case Answer::Served:
        EXPECT_EQ(r.code, 200);
        EXPECT_EQ(r.body.find("Security Error"), std::string::npos);
        break;
    }
    // Only served cases may run the page; refused and new-session answers leave the execution
    // count unchanged.
    if (c.answer != Answer::Served) EXPECT_EQ(TestPage::executions.load(), executions);
  }
  // The visitor's own session answers as before.
  const HttpReply page = b.get("/$/");
  EXPECT_EQ(page.code, 200);
  EXPECT_EQ(page.body.find("Security Error"), std::string::npos);
}

// A session's ID in a link ("IW_SessionID_") never takes a browser into that session:
// with cookies the ID counts only with the cookie of the same session. A browser without
// it is answered as for an unknown session and gets no cookie for the linked session.
TEST_F(DispatchTest, SessionIdInALinkJoinsNoOtherBrowserToTheSession) {
  TestBrowser attacker = browser();
  attacker.startSession();
  // cookieValue needs a name before '=', hence the 'x=' prefix; the first 22 characters of the
  // value are the session ID.
  const std::string id = cookieValue("x=" + attacker.cookies.at(kCookie)).substr(0, 22);
  ASSERT_EQ(sessionCount(), 1u);
  const int executions = TestPage::executions.load();
  for (const std::string& target :
       {"/$/?IW_SessionID_=" + id, "/$/?IW_SessionID_=" + id + "&IW_TrackID_=2",
        "/?IW_SessionID_=" + id}) {
    SCOPED_TRACE(target);
    // A fresh browser with no cookie follows the link. Any cookie it gets must be for another
    // session, and the page's text must not appear.
    TestBrowser victim = browser();
    const HttpReply r = victim.get(target);
    if (const auto cookie = r.setCookie(kCookie)) EXPECT_EQ(cookie->find(id), std::string::npos);
    EXPECT_EQ(r.body.find("TestPage"), std::string::npos);
  }
  EXPECT_EQ(TestPage::executions.load(), executions);
  // The ID with the session's own cookie still works, and a cookie of another session
  // wins over the ID.
  EXPECT_EQ(attacker.get("/$/?IW_SessionID_=" + id).code, 200);
  TestBrowser other = browser();
  other.startSession();
  const std::string otherCookie = other.cookies.at(kCookie);
  other.get("/$/?IW_SessionID_=" + id);
  // The other browser keeps its own session ID in its cookie after asking with the first session's
  // ID.
  EXPECT_EQ(other.cookies.at(kCookie).substr(0, 22), otherCookie.substr(0, 22));
}

// "/$/Stop?url=" ends the session and sends the browser on, but only to a path of this
// server: any other target (another host, a scheme, "//host") goes to the start page.
TEST_F(DispatchTest, StopRedirectsOnlyToPathsOfThisServer) {
  struct Case {
    const char* url;
    const char* target;
  };
  // A target is kept only when the decoded url is a path starting with a single '/', so '/$/start'
  // and '/done.html' pass. A bare host name, '//host', '/\host', a scheme, or a path with CR LF
  // all fall back to '/'.
  const Case cases[] = {
      {"%2F%24%2Fstart", "/$/start"},
      {"%2Fdone.html", "/done.html"},
      {"evil.example%2Fx", "/"},
      {"_s_.evil.example", "/"},
      {"%2F%2Fevil.example%2Fx", "/"},
      {"%2F%5Cevil.example", "/"},
      {"http%3A%2F%2Fevil.example%2F", "/"},
      {"%2Fx%0D%0ASet-Cookie%3A%20a%3D1", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Each case gets a new session, since Stop ends the session it is sent with.
    TestBrowser b = browser();
    b.startSession();
    const HttpReply r = b.get(std::string("/$/Stop?url=") + c.url);
    EXPECT_EQ(redirectTarget(r.body), c.target) << r.body;
    EXPECT_EQ(r.body.find("evil.example"), std::string::npos);
    // Whether or not a Location header is sent, it must not name the foreign host either.
    EXPECT_FALSE(r.hasHeader("Location") && r.header("Location").find("evil") != std::string::npos);
  }
}

// The parameter with a script tag is dropped. The others pass on to StartCheck, encoded as in the
// query ('two%20words').
TEST_F(DispatchTest, StartParametersWithScriptAreDropped) {
  TestBrowser b = browser();
  const HttpReply start = b.get("/?a=1&x=%3Cscript%3Ealert(1)%3C%2Fscript%3E&b=two%20words");
  EXPECT_EQ(startPageTarget(start.body), "/$/StartCheck?a=1&b=two%20words");
}

TEST_F(DispatchTest, StartParametersFilterTable) {
  struct Case {
    const char* query;
    const char* kept;
  };
  // Values with an iframe tag, 'javascript :' or 'eval (' are dropped, even with a blank before
  // the ':' or '('. IW_width is not passed on. When nothing is left, no '?' is added.
  for (const Case& c : {Case{"k=%3Ciframe%20src%3Dx%3E", ""}, Case{"k=javascript%20%3Aalert(1)", ""},
                        Case{"k=eval%20(x)", ""}, Case{"IW_width=5&k=v", "?k=v"},
                        Case{"k=plain", "?k=plain"}}) {
    SCOPED_TRACE(c.query);
    TestBrowser b = browser();
    const HttpReply start = b.get(std::string("/?") + c.query);
    EXPECT_EQ(startPageTarget(start.body), std::string("/$/StartCheck") + c.kept);
  }
}

// Without cookies the start page carries the new session's IDs for its script to
// send along, in an attribute of its body, escaped for it.
class CookielessDispatchTest : public LoopbackServerTest {
 protected:
  // Cookies are off and one user may hold several sessions, so the session travels in the page
  // rather than in a cookie.
  void configure(TIWServerControllerBase& c) override {
    c.SetAllowMultipleSessionsPerUser(true);
    c.CookieOptions().SetUseCookies(false);
  }
};

TEST_F(CookielessDispatchTest, StartPageCarriesTheSessionForItsScript) {
  const HttpReply start = browser().get("/");
  ASSERT_EQ(start.code, 200);
  EXPECT_FALSE(start.hasHeader("Set-Cookie"));
  ASSERT_EQ(sessionCount(), 1u);
  // The attribute value is a query fragment with '&' written as &amp;. The ID is cut out between
  // IW_SessionID_= and the track part and checked like a cookie ID.
  const std::string open = "data-iw-session=\"&amp;IW_SessionID_=";
  const auto a = start.body.find(open);
  ASSERT_NE(a, std::string::npos) << start.body;
  const auto b = start.body.find("&amp;IW_TrackID_=1\"", a);
  ASSERT_NE(b, std::string::npos) << start.body;
  const std::string id = start.body.substr(a + open.size(), b - a - open.size());
  EXPECT_EQ(id.size(), 22u);
  EXPECT_EQ(id.find_first_not_of(kEncode64Alphabet), std::string::npos);
  EXPECT_NE(startPageTarget(start.body).find("StartCheck"), std::string::npos);
}

// /$/Start with a live session frees the session and its page, and points the new start page at /.
// It also sets the cookie to an empty value.
TEST_F(DispatchTest, ExplicitStartEndsTheOldSessionAndDeletesItsCookie) {
  TestBrowser b = browser();
  b.startSession();
  ASSERT_EQ(sessionCount(), 1u);
  const HttpReply r = b.get("/$/Start");
  EXPECT_EQ(r.code, 200);
  EXPECT_EQ(startPageTarget(r.body), "/");
  EXPECT_EQ(sessionCount(), 0u);
  EXPECT_EQ(TestPage::destroyed.load(), 1);
  ASSERT_TRUE(r.setCookie(kCookie).has_value());
  EXPECT_EQ(cookieValue(*r.setCookie(kCookie)), "");
}

// QueryStatus answers -1 without a session and 0 once a session has started; KeepAlive answers OK
// in a small XML document.
TEST_F(DispatchTest, QueryStatusAndKeepAliveNeedNoLock) {
  TestBrowser b = browser();
  EXPECT_EQ(b.get("/$/QueryStatus").body,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><status>-1</status>");
  b.startSession();
  EXPECT_EQ(b.get("/$/QueryStatus").body,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><status>0</status>");
  EXPECT_EQ(b.get("/$/KeepAlive").body,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><response>OK</response>");
}

// --- Errors -------------------------------------------------------------------------

TEST_F(DispatchTest, CallbackWithoutSessionAnswersTheErrorPage) {
  const HttpReply r = browser().get("/$/callback?callback=X.DoOnAsyncClick");
  EXPECT_EQ(r.code, 500);
  EXPECT_NE(r.body.find("Session was terminated."), std::string::npos);
  EXPECT_NE(r.body.find("Application Error"), std::string::npos);
  EXPECT_FALSE(hasCrOrLf(r.body));
  EXPECT_EQ(sessionCount(), 0u);
}

// A cookie naming no live session gets the invalid-session page and an emptied cookie, and
// TestBrowser drops the cookie from its jar on that empty value.
TEST_F(DispatchTest, UnknownSessionAnswersTheInvalidSessionPageAndDeletesTheCookie) {
  TestBrowser b = browser();
  b.cookies[kCookie] = "aaaaaaaaaaaaaaaaaaaaaa_1";
  const HttpReply r = b.get("/$/");
  EXPECT_EQ(r.code, 500);
  EXPECT_NE(r.body.find("Session is invalid"), std::string::npos);
  EXPECT_NE(r.body.find("Session ID is invalid."), std::string::npos);
  EXPECT_FALSE(hasCrOrLf(r.body));
  ASSERT_TRUE(r.setCookie(kCookie).has_value());
  EXPECT_EQ(cookieValue(*r.setCookie(kCookie)), "");
  EXPECT_EQ(b.cookies.count(kCookie), 0u);
  EXPECT_EQ(sessionCount(), 0u);
}

TEST_F(DispatchTest, ForeignSourceAddressFailsTheSecurityCheckAndEndsTheSession) {
  TestBrowser owner = browser();
  owner.startSession();
  ASSERT_EQ(sessionCount(), 1u);
  TestBrowser thief(port(), kChromeUA, "127.0.0.2");
  thief.cookies = owner.cookies;
  const HttpReply r = thief.get("/$/");
  EXPECT_EQ(r.code, 500);
  EXPECT_NE(r.body.find("Security Error"), std::string::npos);
  EXPECT_NE(r.body.find("Security check failed. Please restart the application."),
            std::string::npos);
  EXPECT_NE(r.body.find("The IP you are using is different than the one that initiated the session."),
            std::string::npos);
  EXPECT_FALSE(hasCrOrLf(r.body));
  EXPECT_EQ(sessionCount(), 0u);
  EXPECT_EQ(TestPage::destroyed.load(), 1);
  EXPECT_EQ(owner.get("/$/").code, 500);
}

// An unknown user agent may not start a session, while a crawler's agent of the compatible form is
// let in and gets one.
TEST_F(DispatchTest, UnknownBrowsersCannotOpenASession) {
  TestBrowser b(port(), "curl/7.88.1");
  const HttpReply r = b.get("/");
  EXPECT_EQ(r.code, 500);
  EXPECT_NE(r.body.find("Unknown browser type. User Agent string: curl/7.88.1"), std::string::npos);
  EXPECT_EQ(sessionCount(), 0u);
  TestBrowser bot(port(), "Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)");
  EXPECT_EQ(bot.get("/").code, 200);
  EXPECT_EQ(sessionCount(), 1u);
}

// --- Time-out and purge ------------------------------------------------------------------

TEST_F(DispatchTest, PurgeThreadWaitsSixtySeconds) {
  // The purge thread's interval is 60000 ms, which is one minute.
  EXPECT_EQ(TSessionTimeoutThread::kInterval, std::chrono::milliseconds(60000));
}

TEST_F(DispatchTest, SessionNeverVisitedAgainIsPurgedAfterOneMinute) {
  TestBrowser b = browser();
  b.get("/");
  ASSERT_EQ(sessionCount(), 1u);
  advanceMinutes(0.5);
  purge();
  EXPECT_EQ(sessionCount(), 1u);
  advanceMinutes(1.0);
  purge();
  EXPECT_EQ(sessionCount(), 0u);
}

TEST_F(DispatchTest, NewSessionTimedOutAnswersTheTimeoutPageWithOneMinute) {
  TestBrowser b = browser();
  b.get("/");
  advanceMinutes(2);
  // Two minutes later, the StartCheck step finds the session timed out. It gets status 500, the
  // one-minute timeout page and an emptied cookie.
  const HttpReply r = b.get("/$/StartCheck?IW_width=1&IW_height=1");
  EXPECT_EQ(r.code, 500);
  EXPECT_NE(r.body.find("Application time-out"), std::string::npos);
  EXPECT_NE(r.body.find("The current session timeout value is 1 minute."), std::string::npos);
  EXPECT_FALSE(hasCrOrLf(r.body));
  EXPECT_EQ(cookieValue(*r.setCookie(kCookie)), "");
}

TEST_F(DispatchTest, IdleSessionAnswersUntilTenMinutesThenTimesOutThenIsInvalid) {
  TestBrowser b = browser();
  b.startSession();
  const auto saved = b.cookies;
  // A started session allows ten idle minutes. The request at 9 minutes succeeds and restarts the
  // count, and the one 10 minutes later gets the timeout page.
  advanceMinutes(9);
  EXPECT_EQ(b.get("/$/").code, 200);
  advanceMinutes(10);
  const HttpReply timedOut = b.get("/$/");
  EXPECT_EQ(timedOut.code, 500);
  EXPECT_NE(timedOut.body.find("The current session timeout value is 10 minutes."),
            std::string::npos);
  EXPECT_EQ(sessionCount(), 1u);  // expired, not yet purged
  purge();
  EXPECT_EQ(sessionCount(), 0u);
  EXPECT_EQ(TestPage::destroyed.load(), 1);
  // The timeout answer emptied the cookie in the jar, so the saved cookies are put back to ask
  // once more after the purge.
  b.cookies = saved;
  const HttpReply invalid = b.get("/$/");
  EXPECT_EQ(invalid.code, 500);
  EXPECT_NE(invalid.body.find("Session is invalid"), std::string::npos);
}

TEST_F(DispatchTest, SessionBusyDuringThePurgeSurvivesIt) {
  TestBrowser b = browser();
  b.startSession();
  Gate gate;
  TestPage::SetHook([&](TIWApplication&, const std::vector<std::string>&) { gate.arriveAndWait(); });
  HttpReply longReply;
  // The gate holds the request inside the page's execution, and waitForArrival returns once it is
  // there. So the purge runs while the session is in use.
  std::thread request([&] { longReply = b.get("/$/"); });
  gate.waitForArrival();
  advanceMinutes(30);
  purge();  // the session is expired but held by the request
  EXPECT_EQ(sessionCount(), 1u);
  EXPECT_EQ(TestPage::destroyed.load(), 0);
  gate.open();
  request.join();
  EXPECT_EQ(longReply.code, 200);
  EXPECT_NE(longReply.body.find("TestPage track="), std::string::npos);
  TestPage::SetHook({});
  EXPECT_EQ(sessionCount(), 1u);  // its request marked it accessed again
}

TEST_F(DispatchTest, StopWaitsForALongRequestBeforeFreeingItsSession) {
  TestBrowser b = browser();
  b.startSession();
  Gate gate;
  std::atomic<bool> sessionWholeAfterTheWait{false};
  TestPage::SetHook([&](TIWApplication& session, const std::vector<std::string>&) {
    // The page still finds its 22-character ID and its active form after the gate opens, while the
    // stop is already under way.
    gate.arriveAndWait();
    // The stop has begun meanwhile; the session must still be there for this request.
    sessionWholeAfterTheWait = session.AppID().size() == 22 && session.GetActiveForm() != nullptr;
  });
  std::thread request([&] { b.get("/$/"); });  // its connection may be closed by the stop
  gate.waitForArrival();
  // The cache folder's path is read before the controller is reset, so the test can check
  // afterwards that the stop removed the folder.
  const std::string cacheDir = controller_->CacheDir();
  std::thread stopper([&] {
    // The stop sequence: listeners, then every session, the purge thread and the cache.
    server_->Stop();
    controller_.reset();
  });
  EXPECT_EQ(TestPage::destroyed.load(), 0);
  gate.open();
  request.join();
  stopper.join();
  EXPECT_TRUE(sessionWholeAfterTheWait.load());
  EXPECT_EQ(TestPage::destroyed.load(), 1);
  EXPECT_EQ(sessionCount(), 0u);
  EXPECT_FALSE(std::filesystem::exists(cacheDir));
  TestPage::SetHook({});
}

// --- One session, one request at a time -----------------------------------------------------

TEST_F(DispatchTest, TwoRequestsOfOneSessionRunOneAfterTheOther) {
  TestBrowser b = browser();
  b.startSession();
  std::mutex eventsMutex;
  std::vector<std::string> events;
  Gate gate;
  std::atomic<int> calls{0};
  TestPage::SetHook([&](TIWApplication&, const std::vector<std::string>&) {
    // Only the first call waits at the gate, so any overlap would show up as enter2 before leave1.
    const int n = ++calls;
    {
      std::lock_guard hold(eventsMutex);
      events.push_back("enter" + std::to_string(n));
    }
    if (n == 1) gate.arriveAndWait();
    std::lock_guard hold(eventsMutex);
    events.push_back("leave" + std::to_string(n));
  });
  // A copy of the browser with the same cookie, so both requests belong to one session.
  TestBrowser second = b;
  HttpReply first, other;
  std::thread t1([&] { first = b.get("/$/"); });
  gate.waitForArrival();
  std::thread t2([&] { other = second.get("/$/"); });
  // The second request is in the server (its connection is being served) before the
  // first one may finish.
  while (server_->Http().contextCount() < 2) std::this_thread::yield();
  gate.open();
  t1.join();
  t2.join();
  TestPage::SetHook({});
  EXPECT_EQ(first.code, 200);
  EXPECT_EQ(other.code, 200);
  // The second request entered the page only after the first had left it.
  EXPECT_EQ(events, (std::vector<std::string>{"enter1", "leave1", "enter2", "leave2"}));
}

// --- Compression ---------------------------------------------------------------------------

TEST_F(DispatchTest, CompressionFollowsSizeTypeAndAcceptedEncodings) {
  // For .txt, 900 bytes stays plain and 2000 bytes is compressed, so the size threshold lies
  // between the two. The 2000-byte .js file is not compressed.
  writeFile(contentDir() + "small.txt", std::string(900, 'a'));
  writeFile(contentDir() + "large.txt", std::string(2000, 'b'));
  writeFile(contentDir() + "large.js", std::string(2000, 'c'));
  struct Case {
    const char* path;
    const char* accept;
    const char* encoding;  // "" = not compressed
  };
  // With gzip and deflate both offered, gzip wins. x-gzip and x-deflate are answered under the
  // name asked for, but X-GZIP in upper case is answered as gzip. br alone gets no compression.
  for (const Case& c : {Case{"/small.txt", "gzip, deflate", ""},
                        Case{"/large.txt", "gzip, deflate", "gzip"},
                        Case{"/large.txt", "deflate", "deflate"},
                        Case{"/large.txt", "x-gzip", "x-gzip"},
                        Case{"/large.txt", "X-GZIP", "gzip"},
                        Case{"/large.txt", "x-deflate", "x-deflate"},
                        Case{"/large.txt", "br", ""},
                        Case{"/large.js", "gzip", ""}}) {
    SCOPED_TRACE(std::string(c.path) + " " + c.accept);
    const HttpReply r = browser().get(c.path, {{"Accept-Encoding", c.accept}});
    ASSERT_EQ(r.code, 200);
    EXPECT_EQ(r.header("Content-Encoding"), c.encoding);
    // Plain answers carry no Vary header. The large.js case ends here, so the decompress check
    // below applies only to large.txt.
    if (std::string(c.encoding).empty()) {
      EXPECT_FALSE(r.hasHeader("Vary"));
      continue;
    }
    EXPECT_EQ(r.header("Vary"), "Accept-Encoding");
    EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
    const bool zlibWrapped = std::string(c.encoding).find("deflate") != std::string::npos;
    // The first byte shows the framing: zlib-wrapped data for the deflate names, gzip framing
    // otherwise. zDecompress reads both back to the 2000 'b's.
    EXPECT_EQ(static_cast<unsigned char>(r.body[0]), zlibWrapped ? 0x78 : 0x1F);
    EXPECT_EQ(detail::zDecompress(r.body), std::string(2000, 'b'));
  }
}

// --- Cache files ------------------------------------------------------------------------------

TEST_F(DispatchTest, OneTimeCacheFileAnswersOnceThenIsGone) {
  TestBrowser b = browser();
  b.startSession();
  std::mutex m;
  std::string href;
  // The hook may run for more than one execution; the lock and the empty check let only the first
  // create the file.
  TestPage::SetHook([&](TIWApplication& session, const std::vector<std::string>&) {
    std::lock_guard hold(m);
    if (href.empty())
      href = TIWAppCache::StreamToCacheFile(CacheOwner::Session(session), "one time only",
                                            TCacheType::ctOneTime, "text/plain; charset=UTF-8");
  });
  b.get("/$/");
  TestPage::SetHook({});
  // StreamToCacheFile returns the URL of the cached data below /$/temp/.
  ASSERT_EQ(href.rfind("/$/temp/KVQ", 0), 0u);
  const HttpReply once = b.get(href);
  EXPECT_EQ(once.code, 200);
  EXPECT_EQ(once.body, "one time only");
  EXPECT_EQ(once.header("Content-Type"), "text/plain; charset=UTF-8");
  // A one-time file is gone after its first answer, so the same URL then gives 404.
  EXPECT_EQ(b.get(href).code, 404);
}

// A session's cache files are served to that session only, under names nobody can
// derive from their own: another session, or a request without one, gets 404.
TEST_F(DispatchTest, CacheFilesAreServedOnlyToTheirOwnSession) {
  TestBrowser owner = browser();
  owner.startSession();
  std::mutex m;
  std::vector<std::string> hrefs;
  TestPage::SetHook([&](TIWApplication& session, const std::vector<std::string>&) {
    std::lock_guard hold(m);
    // A session file and a one-time file with the same content must get different names.
    for (TCacheType type : {TCacheType::ctSession, TCacheType::ctOneTime})
      hrefs.push_back(TIWAppCache::StreamToCacheFile(CacheOwner::Session(session), "private",
                                                     type, "text/plain; charset=UTF-8"));
  });
  owner.get("/$/");
  TestPage::SetHook({});
  ASSERT_EQ(hrefs.size(), 2u);
  EXPECT_NE(hrefs[0], hrefs[1]);
  TestBrowser other = browser();
  other.startSession();
  for (const std::string& href : hrefs) {
    SCOPED_TRACE(href);
    // Each name is KVQ followed by 32 upper-case hex digits.
    EXPECT_TRUE(std::regex_match(href, std::regex("/\\$/temp/KVQ[0-9A-F]{32}")));
    EXPECT_EQ(other.get(href).code, 404);
    EXPECT_EQ(browser().get(href).code, 404);
    // A made-up session ID in the cookie does not help either.
    EXPECT_EQ(browser().get(href, {{"Cookie", std::string(kCookie) + "=../..%2F_1"}}).code, 404);
  }
  // hrefs[0] is the session-type file; unlike the one-time file, it answers its owner twice.
  EXPECT_EQ(owner.get(hrefs[0]).code, 200);
  EXPECT_EQ(owner.get(hrefs[0]).body, "private");
}

TEST_F(DispatchTest, CachePathsCannotLeaveTheCacheDirectory) {
  // A file beside the cache folder, named with the process ID so parallel runs do not collide. An
  // encoded '..%2f' under /$/temp/ must not reach it.
  const std::string name = "orv-outside-" + std::to_string(::getpid());
  writeFile(controller_->CacheDir() + "../" + name + ".tmp", "outside");
  EXPECT_EQ(browser().get("/$/temp/..%2f" + name).code, 404);
  EXPECT_EQ(browser().get("/$/temp/nothing-here").code, 404);
  // The file outside the cache folder is removed by hand.
  std::filesystem::remove(controller_->CacheDir() + "../" + name + ".tmp");
}

// --- Error pages ----------------------------------------------------------------------------

TEST_F(DispatchTest, ErrorPageComesFromTheTemplateFolderWhenThereIsOne) {
  std::filesystem::create_directories(templateDir());
  // The template's placeholders are filled: APPNAME with the application name, CONTENT with the
  // message, and APPID with the session ID part of the cookie. FROMCOLOR gets a colour. The
  // expected body also shows the template's CR and LF removed.
  writeFile(templateDir() + "IWSESSIONINVALID.html",
            "<html>\r\n<body>OWN {%APPNAME%} {%CONTENT%} {%APPID%} {%FROMCOLOR%}</body>\n</html>");
  TestBrowser b = browser();
  b.cookies[kCookie] = "unknownsession_1";
  const HttpReply r = b.get("/$/");
  EXPECT_EQ(r.code, 500);
  EXPECT_EQ(r.body, "<html><body>OWN ORVWS_8001 Session ID is invalid. unknownsession #224B09</body></html>");
}

TEST_F(DispatchTest, ErrorPagesWithHugeUserAgentsAddLittleToTheLog) {
  // 100 unsupported browsers, each with a user agent of 30 KB: every one gets its error
  // page, and the log gets at most a line a second, each field cut to 256 bytes.
  const std::string log = exePaths().appPath + exePaths().appName + ".log";
  const auto logSize = [&] {
    std::error_code ec;
    const auto size = std::filesystem::file_size(log, ec);
    return ec ? std::uintmax_t{0} : size;
  };
  const std::uintmax_t before = logSize();
  // 'Unknown/1.0 ' is 12 characters, so each agent is 30012 bytes. Adding the 41-character message
  // prefix makes the logged field 30053 bytes, the size the cut line reports.
  const std::string agent = "Unknown/1.0 " + std::string(30000, 'A');
  for (int i = 0; i < 100; ++i) {
    TestBrowser b(port(), agent);
    const HttpReply r = b.get("/");
    ASSERT_EQ(r.code, 500) << i;
    ASSERT_NE(r.body.find("Unknown browser type. User Agent string: Unknown/1.0 AAA"),
              std::string::npos);
  }
  // Flushed so that the size and text read below include every line written.
  runtimeLog().flush();
  const std::uintmax_t added = logSize() - before;
  EXPECT_LT(added, 8u * 1024u) << "bytes added to the log";
  const std::string text = readFile(log);
  const std::size_t line = text.find("Error page ERROR: Unknown browser type. User Agent string: ");
  ASSERT_NE(line, std::string::npos) << text;
  EXPECT_NE(text.find("... (30053 bytes)", line), std::string::npos) << text.substr(line, 600);
}

}  // namespace
}  // namespace orv::test
