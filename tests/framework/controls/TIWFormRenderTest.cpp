// Full and partial renders of whole pages: the document in its order, the body order,
// hidden controls, wrapper forms, the hidden form, the page's scripts across renders,
// the callback reply, and the pictures' cache files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/controls/TIWAppForm.h"
#include "framework/controls/TIWButton.h"
#include "framework/controls/TIWComboBox.h"
#include "framework/controls/TIWEdit.h"
#include "framework/controls/TIWImage.h"
#include "framework/controls/TIWLabel.h"
#include "framework/controls/TIWRectangle.h"
#include "framework/render/TIWCompContext.h"
#include "framework/render/TIWHTMLTag.h"
#include "tests/framework/render/FixedRenderSession.h"
#include "tests/framework/render/GoldenFile.h"

namespace orv {
namespace {

using testing::FixedRenderSession;

// A small page: a label, an edit, a button, a hidden rectangle and a drop-down list.
class SmallPage : public TIWAppForm {
 public:
  // Sets explicit names so the HTML ids are fixed as LABEL1, EDIT1 and so on. Hidden1 stays
  // invisible, and Combo1's right edge, 120 + 90, is the farthest of the visible controls.
  SmallPage() {
    setName("SmallPage");
    setWidth(300);
    setHeight(200);
    setTitle("Small & simple");
    Label1 = &addNew<TIWLabel>();
    Label1->setName("Label1");
    Label1->SetBounds(10, 10, 100, 16);
    Label1->setCaption("Pressure <bar>");
    Edit1 = &addNew<TIWEdit>();
    Edit1->setName("Edit1");
    Edit1->SetBounds(120, 10, 80, 21);
    Edit1->setText("1.5");
    Edit1->setOnAsyncChange([](TIWCustomControl&, const StringList&) {});
    Button1 = &addNew<TIWButton>();
    Button1->setName("Button1");
    Button1->SetBounds(10, 40, 75, 25);
    Button1->setCaption("Solve");
    Button1->OnClick = [](TIWCustomControl&) {};
    Hidden1 = &addNew<TIWRectangle>();
    Hidden1->setName("Hidden1");
    Hidden1->setVisible(false);
    Combo1 = &addNew<TIWComboBox>();
    Combo1->setName("Combo1");
    Combo1->SetBounds(120, 40, 90, 21);
    Combo1->Items().assign({"water", "oil"});
  }
  const char* ClassName() const override { return "SmallPage"; }

  TIWLabel* Label1;
  TIWEdit* Edit1;
  TIWButton* Button1;
  TIWRectangle* Hidden1;
  TIWComboBox* Combo1;
};

// Full render into a string. When session.callBack is set, the string stays empty and the reply
// goes to session.response instead.
std::string render(TIWForm& page, FixedRenderSession& session) {
  std::string out;
  page.GenerateForm(session, out);
  return out;
}

// The part of a text between two markers (markers excluded); empty when absent.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  // Example: between("<img a>", "<img", ">") finds a at 0, searches for ">" from 4 and finds it at
  // 6, and the length 6 - 0 - 4 = 2 gives " a". Without a closing marker, the rest of the text is
  // returned.
  const std::size_t a = text.find(from);
  if (a == std::string::npos) return {};
  const std::size_t b = text.find(to, a + from.size());
  return text.substr(a + from.size(),
                     b == std::string::npos ? std::string::npos : b - a - from.size());
}

// Compares the whole document with a stored file; the session's pending script and the extra
// hidden field are part of it.
TEST(TIWFormRenderTest, SmallPageDocument) {
  FixedRenderSession session;
  session.pending = "IWShowMessage(\"Saved\", \"\", \"\", \"OK\");";
  SmallPage page;
  page.HiddenFields().add("Extra=a b");
  testing::expectMatchesGolden("small_page.html", render(page, session));
}

TEST(TIWFormRenderTest, EmptyPageIsStillACompleteDocument) {
  FixedRenderSession session;
  TIWAppForm page;
  page.setName("Empty");
  page.setWidth(701);
  page.setHeight(519);
  // Even a page with no controls gets the full head, the InitRects call with the page size, an
  // empty style block, and the submit form naming the form and its class.
  const std::string doc = render(page, session);
  EXPECT_TRUE(
      doc.starts_with("<!DOCTYPE HTML>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"));
  EXPECT_NE(std::string::npos, doc.find("InitRects(701, 519);\r\n"));
  EXPECT_NE(std::string::npos, doc.find("<style type=\"text/css\">\r\n</style></head>\r\n"));
  EXPECT_NE(std::string::npos,
            doc.find("<form method=\"POST\" name=\"SubmitForm\" action=\"/$/\">\r\n"
                     "<input type=\"hidden\" name=\"IW_FormName\" value=\"Empty\">\r\n"
                     "<input type=\"hidden\" name=\"IW_FormClass\" value=\"TIWAppForm\"></form>"
                     "</body></html>\r\n"));
  EXPECT_TRUE(doc.ends_with("</body></html>\r\n"));
  // No old-style meta elements with the default document type.
  for (const char* absent :
       {"cache-control", "pragma", "MSThemeCompatible", "imagetoolbar", "Expires"}) {
    SCOPED_TRACE(absent);
    EXPECT_EQ(std::string::npos, doc.find(absent));
  }
}

// The narrow style sheet is linked for windows narrower than the visible controls
// reach (a hidden control, however far out, does not count); a page without one, or
// with nothing visible, links none, and the wide page's markup is otherwise the same.
TEST(TIWFormRenderTest, NarrowStyleSheetAppliesBelowTheControlsExtent) {
  FixedRenderSession session;
  SmallPage page;
  const std::string plain = render(page, session);
  EXPECT_EQ(std::string::npos, plain.find("media="));

  // Moving the hidden rectangle to x 900 would make 1000 the extent if hidden controls counted.
  page.Hidden1->SetBounds(900, 0, 100, 10);  // invisible: does not widen the page
  page.setNarrowStyleSheet("/css/IWNarrow.css");
  const std::string narrow = render(page, session);
  // The combo box reaches farthest: 120 + 90.
  const std::string link =
      "<link href=\"/$/css/IWNarrow.css\" rel=\"stylesheet\" type=\"text/css\" "
      "media=\"screen and (max-width: 209.98px)\"/>\r\n";
  // The link sits after the scripts and before the style block. Its max-width is the extent 210
  // less 0.02, which gives 209.98.
  ASSERT_NE(std::string::npos, narrow.find("</script>\r\n\r\n\r\n" + link + "\r\n\r\n<style"))
      << narrow;
  // Removing the link must give exactly the document rendered without a narrow style sheet.
  std::string without = narrow;
  without.erase(without.find(link), link.size());
  EXPECT_EQ(plain, without);

  // With the combo box hidden, the widened edit reaches farthest: 120 + 300 = 420, so the limit is
  // 419.98.
  page.Combo1->setVisible(false);
  page.Edit1->setWidth(300);
  EXPECT_NE(std::string::npos, render(page, session).find("(max-width: 419.98px)"));

  // A page with no visible controls links no narrow sheet, even when one is set.
  TIWAppForm empty;
  empty.setNarrowStyleSheet("/css/IWNarrow.css");
  EXPECT_EQ(std::string::npos, render(empty, session).find("IWNarrow"));
}

TEST(TIWFormRenderTest, OlderDocumentTypesGetTheOldMetaElements) {
  FixedRenderSession session;
  TIWAppForm page;
  page.setDocType("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">");
  page.setXPTheme(false);
  const std::string doc = render(page, session);
  EXPECT_TRUE(
      doc.starts_with("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\r\n<html>\r\n<head>\r\n"
                      "<meta charset=\"utf-8\">\r\n"
                      "<meta http-equiv=\"cache-control\" content=\"no-cache\">\r\n"
                      "<meta http-equiv=\"pragma\" content=\"no-cache\">\r\n<title>"));
  EXPECT_NE(std::string::npos,
            doc.find("<meta http-equiv=\"MSThemeCompatible\" Content=\"no\">\r\n\r\n"
                     "<meta http-equiv=\"imagetoolbar\" content=\"no\">\r\n"
                     "<meta http-equiv=\"Expires\" content=\"-1\">"));
  // A page without its own document type takes the one in the session's settings.
  session.settings.DocType = "<!DOCTYPE html>";
  TIWAppForm other;
  EXPECT_TRUE(render(other, session).starts_with("<!DOCTYPE html>\r\n"));
}

// setDocType throws invalid_argument with these exact texts. The first value fails the start
// check; the second fails only the end check, so leading spaces and lower case pass the start
// check.
TEST(TIWFormRenderTest, DocTypeMustBeADeclaration) {
  TIWAppForm page;
  const std::pair<std::string, const char*> cases[] = {
      {"<html>", "Invalid value for DocType property: DocType must start with \"<!DOCTYPE\""},
      {"  <!doctype html", "Invalid value for DocType property: DocType must end with \">\""},
  };
  for (const auto& [value, message] : cases) {
    SCOPED_TRACE(value);
    try {
      page.setDocType(value);
      FAIL();
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(message, e.what());
    }
  }
  // Surrounding spaces are accepted, and an empty value is allowed and kept as empty.
  page.setDocType("  <!doctype html> ");
  page.setDocType("");
  EXPECT_EQ("", page.DocType());
}

TEST(TIWFormRenderTest, BodyOrderPutsControlsWithoutTabOrderFirst) {
  FixedRenderSession session;
  TIWAppForm page;
  auto& b1 = page.addNew<TIWButton>();     // TIWButton1, tab 0
  auto& l1 = page.addNew<TIWLabel>();      // TIWLabel1, no tab order
  auto& e1 = page.addNew<TIWEdit>();       // TIWEdit1, tab 2
  auto& r1 = page.addNew<TIWRectangle>();  // TIWRectangle1, no tab order
  e1.setTabOrder(0);                       // the edit goes first in the tab list
  (void)b1, (void)l1, (void)r1;
  // Controls without a tab order come first, in component order (label, then rectangle). The rest
  // follow in tab-list order: the edit at tab 0, then the button at tab 1.
  const std::string doc = render(page, session);
  const std::size_t label = doc.find("id=\"TIWLABEL1\"");
  const std::size_t rect = doc.find("id=\"TIWRECTANGLE1\"");
  const std::size_t edit = doc.find("id=\"TIWEDIT1\"");
  const std::size_t button = doc.find("id=\"TIWBUTTON1\"");
  ASSERT_NE(std::string::npos, label);
  EXPECT_LT(label, rect);
  EXPECT_LT(rect, edit);
  EXPECT_LT(edit, button);
  // TabIndex follows the real tab order.
  EXPECT_NE(std::string::npos, doc.find("id=\"TIWEDIT1\" tabindex=\"1\""));
  // The tabindex is TabOrder plus one: the edit's 0 gives 1 and the button's 1 gives 2.
  EXPECT_NE(std::string::npos, doc.find("id=\"TIWBUTTON1\" tabindex=\"2\""));
}

TEST(TIWFormRenderTest, HiddenControlsAreAbsentUnlessInvisibleControlsRender) {
  FixedRenderSession session;
  TIWAppForm page;
  auto& e = page.addNew<TIWEdit>();
  e.setName("Gone");
  e.setVisible(false);
  std::string doc = render(page, session);
  // By default an invisible control leaves no trace in the document.
  EXPECT_EQ(std::string::npos, doc.find("GONE"));

  // With invisible controls rendered, the edit is hidden through visibility, takes the default
  // class (upper-cased name plus "CSS"), and gets a hidden input.
  page.setRenderInvisibleControls(true);
  doc = render(page, session);
  EXPECT_NE(std::string::npos,
            doc.find("style=\"visibility: hidden; \" class=\"GONECSS\" id=\"GONE\""));
  EXPECT_NE(std::string::npos, doc.find("<input type=\"hidden\" name=\"GONE\">"));
  // UseDisplay switches to display: none, and a set CSS class replaces the default one.
  e.StyleRenderOptions().setUseDisplay(true);
  e.setCss("x");
  doc = render(page, session);
  EXPECT_NE(std::string::npos,
            doc.find("border: 1px inset;display: none; \" class=\"x\" id=\"GONE\""));
}

TEST(TIWFormRenderTest, LockScriptsFollowTheLockSettings) {
  FixedRenderSession session;
  TIWAppForm page;
  // By default the page creates the locker with the loading picture, activates the lock and
  // releases it.
  std::string doc = render(page, session);
  EXPECT_NE(
      std::string::npos,
      doc.find("<script type=\"text/javascript\">if (typeof createIWLocker === \"function\") {\r\n"
               "  createIWLocker(\"/$/gfx/loading.gif\");\r\n  ActivateLock();\r\n}</script>"));
  EXPECT_NE(std::string::npos, doc.find("GActivateLock = true;"));
  EXPECT_NE(std::string::npos, doc.find("ReleaseLock();"));

  page.setLockUntilLoaded(false);
  page.setLockOnSubmit(false);
  session.settings.ShowLoadingAnimation = false;
  // With both lock settings and the loading animation off, no locker script or release call is
  // written, and the lock flag is false.
  doc = render(page, session);
  EXPECT_EQ(std::string::npos, doc.find("createIWLocker"));
  EXPECT_NE(std::string::npos, doc.find("GActivateLock = false;"));
  EXPECT_EQ(std::string::npos, doc.find("ReleaseLock();"));

  // Lock on submit alone brings the locker back, with an empty picture path because the animation
  // stays off.
  page.setLockOnSubmit(true);
  doc = render(page, session);
  EXPECT_NE(std::string::npos, doc.find("  createIWLocker(\"\");\r\n}</script>"));
}

TEST(TIWFormRenderTest, ScriptsOfOneRenderDoNotLeakIntoTheNext) {
  FixedRenderSession session;
  TIWAppForm page;
  page.JavaScript().add("var every = 1;");
  page.setJavaScriptOnce("var once = 1;");
  page.AddToInitProc("pageInit();");
  page.addNew<TIWEdit>().setInitProc("unused");
  page.PageContext().AddToInitProc("leftOver();");
  // JavaScript() is written on every render. The once-only script, AddToInitProc and the page
  // context's init proc appear only in the first render and are gone from the next, and the
  // validation function is written exactly once.
  std::string first = render(page, session);
  EXPECT_NE(std::string::npos, first.find("var every = 1;"));
  EXPECT_NE(std::string::npos, first.find("var once = 1;"));
  EXPECT_NE(std::string::npos, first.find("pageInit();"));
  std::string second = render(page, session);
  EXPECT_NE(std::string::npos, second.find("var every = 1;"));
  EXPECT_EQ(std::string::npos, second.find("var once = 1;"));
  EXPECT_EQ(std::string::npos, second.find("pageInit();"));
  EXPECT_EQ(std::string::npos, second.find("leftOver();"));
  EXPECT_EQ(1u, [&] {
    std::size_t n = 0;
    for (std::size_t at = second.find("function Validate()"); at != std::string::npos;
         at = second.find("function Validate()", at + 1))
      ++n;
    return n;
  }());
}

TEST(TIWFormRenderTest, HiddenFieldValuesAreNumericReferencesOutsideTheSafeSet) {
  FixedRenderSession session;
  TIWAppForm page;
  page.HiddenFields().add("F=a b\xC3\xA4<");
  // Characters outside the safe set become decimal references: the space is &#32;, '<' is &#60;,
  // and the two UTF-8 bytes give a single reference for the whole character.
  const std::string doc = render(page, session);
  EXPECT_NE(
      std::string::npos,
      doc.find("<input type=\"hidden\" name=\"F\" value=\"a&#32;b&#228;&#60;\" id=\"HIDDEN_F\" "
               "size=\"-1\">"));
}

TEST(TIWFormRenderTest, TerminatedSessionRendersNoForm) {
  FixedRenderSession session;
  session.terminated = true;
  TIWAppForm page;
  // A terminated session gets no submit form.
  EXPECT_EQ(std::string::npos, render(page, session).find("SubmitForm"));
}

TEST(TIWFormRenderTest, FocusKeepAliveAndDefaultAction) {
  FixedRenderSession session;
  SmallPage page;
  page.Edit1->SetFocus();
  page.setKeepAlive(true);
  page.OnDefaultAction = [](TIWForm&) {};
  // The focused edit, the keep-alive and the default action each add a start-up script; the
  // default action also turns on implicit submit.
  const std::string doc = render(page, session);
  EXPECT_NE(std::string::npos, doc.find("IW.Utils.setActiveControl(\"EDIT1\");"));
  EXPECT_NE(std::string::npos, doc.find("IW.Session.initKeepAlive(150000);"));
  EXPECT_NE(std::string::npos, doc.find("SubmitClickConfirm(\"\", \"default\", true, \"\");"));
  EXPECT_NE(std::string::npos, doc.find("\"ImplicitSubmit\":true"));
}

TEST(TIWFormRenderTest, PartialRenderOfAChangedControl) {
  FixedRenderSession session;
  SmallPage page;
  render(page, session);
  page.HiddenFields().add("Extra=x<y");
  // Clears every refresh flag after the full render, so the callback reply reflects only what
  // changed afterwards. The reply goes to session.response, and the output string stays empty.
  for (TIWCustomControl* c : page.Components()) c->setDoRefreshControl(false);
  page.Label1->setCaption("Bar & more");
  page.Edit1->SetFocus();
  page.AddToInitProc("IWShowMessage(\"a<b\");");
  session.callBack = true;
  std::string none;
  page.GenerateForm(session, none);
  EXPECT_EQ("", none);
  testing::expectMatchesGolden("small_page_update.xml", session.response.StreamResponse());
}

TEST(TIWFormRenderTest, PartialRenderWithoutChangesStillSendsThePage) {
  FixedRenderSession session;
  SmallPage page;
  // With nothing changed, the reply still names the form and contains every section, each one
  // empty.
  for (TIWCustomControl* c : page.Components()) c->setDoRefreshControl(false);
  session.callBack = true;
  std::string out;
  page.GenerateForm(session, out);
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><response>\r\n"
      "<update>\r\n<control id=\"SmallPage\" type=\"IWFORM\"></control></update>\r\n"
      "<execute></execute>\r\n<rewrite></rewrite>\r\n<submit>/$/</submit>\r\n<trackid></trackid>"
      "</response>",
      session.response.StreamResponse());
}

TEST(TIWFormRenderTest, KeepAliveIsResentOnlyAfterAChange) {
  FixedRenderSession session;
  session.callBack = true;
  TIWAppForm page;
  std::string out;
  // Initialize empties the response between renders. Keep-alive is sent only when its setting
  // changes: turning it on sends the start call, an unchanged render sends nothing, and turning it
  // off sends the call with 0.
  page.setKeepAlive(false);  // unchanged: nothing to send
  page.GenerateForm(session, out);
  EXPECT_EQ(std::string::npos, session.response.StreamResponse().find("initKeepAlive"));
  page.setKeepAlive(true);
  session.response.Initialize();
  page.GenerateForm(session, out);
  EXPECT_NE(std::string::npos,
            session.response.StreamResponse().find(
                "<literal><![CDATA[IW.Session.initKeepAlive(150000);]]></literal>"));
  session.response.Initialize();
  page.GenerateForm(session, out);
  EXPECT_EQ(std::string::npos, session.response.StreamResponse().find("initKeepAlive"));
  page.setKeepAlive(false);
  session.response.Initialize();
  page.GenerateForm(session, out);
  EXPECT_NE(std::string::npos,
            session.response.StreamResponse().find("IW.Session.initKeepAlive(0);"));
}

TEST(TIWFormRenderTest, FormStateIsRenderingOnlyWhileRendering) {
  FixedRenderSession session;
  TIWAppForm page;
  TIWFormState seen = TIWFormState::fsUndefined;
  // FormState is fsRendering only during GenerateForm and returns to fsUndefined afterwards, also
  // when a hook throws. The failed render still clears the page's init proc and the page context's
  // init proc.
  page.OnRender = [&](TIWForm& f) { seen = f.FormState(); };
  render(page, session);
  EXPECT_EQ(TIWFormState::fsRendering, seen);
  EXPECT_EQ(TIWFormState::fsUndefined, page.FormState());
  // Also after an error in a render hook.
  page.OnRender = [](TIWForm&) { throw std::runtime_error("hook failed"); };
  page.AddToInitProc("x();");
  EXPECT_THROW(render(page, session), std::runtime_error);
  EXPECT_EQ(TIWFormState::fsUndefined, page.FormState());
  EXPECT_EQ("", page.InitProc());
  EXPECT_EQ("", page.PageContext().InitProc);
}

// --- Pictures --------------------------------------------------------------------------

std::vector<std::uint8_t> fileBytes(const std::string& path) {
  // Reads a whole file in binary as bytes; a file that cannot be opened gives an empty vector.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TIWFormImageTest, GifIsServedByteForByteFromOnePageOwnedFile) {
  FixedRenderSession session;
  TIWAppForm page;
  auto& image = page.addNew<TIWImage>();
  image.setName("Pump");
  const std::string path = std::string(ORV_TESTDATA_DIR) + "/app/full/IMGS/pump.gif";
  // A GIF picture is stored in one form-owned cache file with the file's exact bytes and content
  // type, and the img tag uses its href as both src and alt.
  image.Picture().LoadFromFile(path);
  image.setOutputType(TIWImageOutput::ioGIF);
  const std::string first = render(page, session);
  ASSERT_EQ(1u, session.cacheFiles.size());
  const auto& [href, file] = *session.cacheFiles.begin();
  EXPECT_TRUE(file.formOwned);
  EXPECT_EQ("image/gif", file.contentType);
  const std::vector<std::uint8_t> original = fileBytes(path);
  EXPECT_EQ(std::string(original.begin(), original.end()), file.bytes);
  EXPECT_NE(
      std::string::npos,
      first.find("<img src=\"" + href +
                 "\" style=\"border-width: 0px; border-style: solid; \" alt=\"" + href + "\""));
  // The picture's size, no width or height attributes.
  EXPECT_EQ(std::string::npos, between(first, "<img", ">").find("width="));

  // Rendering again reuses the file; loading the picture again makes a new one.
  const std::string second = render(page, session);
  // Rendering again keeps the single file; reloading the picture adds a second file at the next
  // render.
  EXPECT_EQ(1u, session.cacheFiles.size());
  EXPECT_NE(std::string::npos, second.find("src=\"" + href + "\""));
  image.Picture().LoadFromFile(path);
  render(page, session);
  EXPECT_EQ(2u, session.cacheFiles.size());
}

TEST(TIWFormImageTest, DrawnPictureIsConvertedToGif) {
  FixedRenderSession session;
  TIWAppForm page;
  auto& image = page.addNew<TIWImage>();
  RgbaImage pixels(300, 200);
  // A 300 by 200 RGBA image with every byte set to 200, so its alpha is 200 as well.
  for (std::uint8_t& b : pixels.pixels) b = 200;
  image.Picture().SetImage(pixels);
  image.setOutputType(TIWImageOutput::ioGIF);
  // The image takes its size from the picture.
  EXPECT_EQ(300, image.Width());
  EXPECT_EQ(200, image.Height());
  render(page, session);
  ASSERT_EQ(1u, session.cacheFiles.size());
  const std::string& bytes = session.cacheFiles.begin()->second.bytes;
  // The cached bytes start with the GIF signature.
  EXPECT_EQ("GIF8", bytes.substr(0, 4));
  const RgbaImage decoded =
      decodePicture(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(300, decoded.width);
  // Every fourth byte from index 3 is alpha, and each one must read 255 after the round trip
  // through GIF.
  for (std::size_t i = 3; i < decoded.pixels.size(); i += 4) ASSERT_EQ(255, decoded.pixels[i]);
}

TEST(TIWFormImageTest, PictureOffAPageGoesToAOneTimeFile) {
  FixedRenderSession session;
  TIWImage image;
  image.Picture().LoadFromFile(std::string(ORV_TESTDATA_DIR) + "/app/full/IMGS/pump.gif");
  // With no page, rendering an image still writes a cache file, but not a form-owned one, and the
  // image keeps no href for reuse.
  TIWPageContext40 pc(&session);
  TIWCompContext context(&image, nullptr, pc);
  auto tag = image.RenderHTML(context);
  ASSERT_EQ(1u, session.cacheFiles.size());
  EXPECT_FALSE(session.cacheFiles.begin()->second.formOwned);
  EXPECT_EQ("", image.CacheFileHRef());
}

}  // namespace
}  // namespace orv
