/*
 * Tests the table of embedded framework resources and the TIWServerInternalFiles registry built on
 * it. The table is checked for order, for lookup in either case and for content. Each minified
 * script must be paired with a larger readable "_DBG" copy, and the library must work when loaded
 * into headless Chromium. The registry tests cover URL paths, the error texts for unknown names,
 * gzip pre-compression and its flag, the choice of the "_DBG" variant, files supplied by callback,
 * and views that outlive replaced rows.
 */
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include <gtest/gtest.h>

#include "framework/server/ServerErrors.h"
#include "framework/server/TIWServerInternalFiles.h"
#include "framework/server/ZStream.h"
#include "framework/www/EmbeddedResources.h"
#include "tests/framework/server/ServerTestSupport.h"

namespace orv {
namespace {

// The banner of the jQuery release pinned in package.json.
constexpr std::string_view kLibraryBanner = "/*!\n * jQuery JavaScript Library v3.8.0\n";

TEST(EmbeddedResourcesTest, TableIsSortedAndHoldsEveryFrameworkFile) {
  const auto table = embeddedResources();
  // EXPECT_LT on each neighbouring pair demands strictly ascending names, so a duplicate name
  // fails just as an out-of-order one does.
  for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].name, table[i].name);
  for (const char* name : {"IW_FAVICON", "IW_GFX_SECURITYCHECK", "IW_GFX_ERROR",
                           "IW_GFX_SESSIONTIMEOUT", "IW_GFX_SESSIONINVALID", "IW_JS_IWBASE",
                           "IW_JS_IWLIB", "IW_GFX_TP", "IW_GFX_COOLCHECKBOX_TRUE"}) {
    SCOPED_TRACE(name);
    const EmbeddedResource* r = findEmbeddedResource(name);
    // ASSERT ends this iteration's checks before a null entry is dereferenced on the next line.
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->bytes.empty());
  }
  // A lowercase name is still found, so lookup does not depend on case; an unknown name yields
  // nullptr rather than throwing.
  EXPECT_NE(findEmbeddedResource("iw_gfx_tp"), nullptr);
  EXPECT_EQ(findEmbeddedResource("IW_NOTHING"), nullptr);
}

TEST(EmbeddedResourcesTest, IWLibIsTheBrowserLibraryFollowedByTheMaskPlugIn) {
  // The readable copy is searched because the marker strings below rely on its original line
  // breaks and spacing.
  const EmbeddedResource* r = findEmbeddedResource("IW_JS_IWLIB_DBG");
  ASSERT_NE(r, nullptr);
  const std::string js(reinterpret_cast<const char*>(r->bytes.data()), r->bytes.size());
  // rfind with position 0 can only match at the start, so this checks that the text begins with
  // the banner.
  EXPECT_EQ(js.rfind(kLibraryBanner, 0), 0u);
  // The browser build ends where it hands jQuery to the page; the plug-in comes after.
  const auto libraryEnd = js.find("return jQuery;\n} );\n\n;\n");
  ASSERT_NE(libraryEnd, std::string::npos);
  // Searching from libraryEnd requires the plug-in to appear after the library, not merely
  // somewhere in the text.
  EXPECT_NE(js.find("$.mask = {", libraryEnd), std::string::npos);
  // The build for module loaders with a document of their own does not reach the browser.
  EXPECT_EQ(js.find("require('jsdom')"), std::string::npos);
}

// Scripts are embedded minified, each with its readable text beside it as "_DBG".
TEST(EmbeddedResourcesTest, ScriptsAreMinifiedAndKeepTheirReadableVariant) {
  const auto text = [](const EmbeddedResource* r) {
    return std::string(reinterpret_cast<const char*>(r->bytes.data()), r->bytes.size());
  };
  int scripts = 0;
  for (const EmbeddedResource& r : embeddedResources()) {
    // Only minified script entries are counted; the "_DBG" entries are reached through their
    // partners.
    if (!r.name.starts_with("IW_JS_") || r.name.ends_with("_DBG")) continue;
    SCOPED_TRACE(std::string(r.name));
    ++scripts;
    const EmbeddedResource* readable = findEmbeddedResource(std::string(r.name) + "_DBG");
    ASSERT_NE(readable, nullptr);
    // Strictly smaller, so a script embedded without minifying fails.
    EXPECT_LT(r.bytes.size(), readable->bytes.size());
  }
  // At least seven minified scripts must have been paired.
  EXPECT_GE(scripts, 7);
  // The library's licence banner stays at the top of the minified text.
  EXPECT_EQ(text(findEmbeddedResource("IW_JS_IWLIB")).rfind(kLibraryBanner, 0), 0u);
}

// Loads IWLib.js into the system's browser and reads what it reports.
TEST(EmbeddedResourcesTest, IWLibRunsInABrowser) {
  // The install script installs Chromium: a machine without it is a broken set-up,
  // not a reason to pass without looking.
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/chromium"))
      << "/usr/bin/chromium is missing: run scripts/install-deps.sh";
  const EmbeddedResource* r = findEmbeddedResource("IW_JS_IWLIB");
  ASSERT_NE(r, nullptr);
  test::TempDir dir;
  // The page loads IWLib.js by a relative path, so both files must share the temporary directory.
  test::writeFile(dir.path() + "IWLib.js",
                  std::string(reinterpret_cast<const char*>(r->bytes.data()), r->bytes.size()));
  // The page writes the jQuery version, the type of the mask plug-in and "masked" once the mask
  // call returns. A thrown exception puts "error ..." into the div instead, which makes the
  // expected text fail.
  test::writeFile(dir.path() + "t.html",
                  "<html><head><script src=\"IWLib.js\"></script></head><body><input id=\"i\">"
                  "<div id=\"out\">none</div><script>var r=[];try{r.push(jQuery.fn.jquery,"
                  "typeof jQuery.fn.mask);$('#i').mask('99-99');r.push('masked');}catch(e){"
                  "r.push('error '+e);}document.getElementById('out').textContent=r.join(',');"
                  "</script></body></html>");
  // timeout bounds a hung browser at 60 seconds, the profile lives inside the temporary directory,
  // and --dump-dom prints the DOM after scripts ran into dom.txt.
  const std::string cmd = "timeout 60 /usr/bin/chromium --headless --no-sandbox --disable-gpu "
                          "--user-data-dir=" + dir.path() + "profile --dump-dom file://" +
                          dir.path() + "t.html > " + dir.path() + "dom.txt 2>/dev/null";
  // Non-zero when Chromium fails or timeout stops it.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // "3.8.0" must match the pinned banner, and "function" shows the plug-in attached itself to
  // jQuery.fn.
  EXPECT_NE(test::readFile(dir.path() + "dom.txt").find("<div id=\"out\">3.8.0,function,masked</div>"),
            std::string::npos);
}

class InternalFilesTest : public ::testing::Test {
 protected:
  // A fresh registry for every test, so rows and settings never carry over.
  TIWServerInternalFiles files;
};

TEST_F(InternalFilesTest, RegisteredFilesKeepTheirUrlPaths) {
  files.RegisterFrameworkFiles();
  TIWServerInternalFiles::TInternalFile row;
  ASSERT_TRUE(files.Find("IW_FAVICON", row));
  // Names map to URL paths exactly as registered: graphics paths have no leading slash, script
  // paths do.
  EXPECT_EQ(row.mFileName, "FAVICON.ICO");
  ASSERT_TRUE(files.Find("iw_gfx_coolcheckbox_false", row));
  EXPECT_EQ(row.mFileName, "gfx/CoolCheckBox_False.gif");
  ASSERT_TRUE(files.Find("IW_JS_IWLIB", row));
  EXPECT_EQ(row.mFileName, "/js/IWLib.js");
  // Registration alone leaves rows uncompressed; only PreCompress sets the flag.
  EXPECT_FALSE(row.mIsCompressed);
}

TEST_F(InternalFilesTest, MissingFilesRaiseTheirTexts) {
  // Adding an unknown embedded name and streaming an unknown resource throw different texts, while
  // ResourceExists just returns false.
  EXPECT_EQ(test::errorOf([&] { files.Add("IW_JS_NOTHERE", "/js/x.js"); }),
            "Cannot find internal file: IW_JS_NOTHERE");
  EXPECT_EQ(test::errorOf([&] { files.ResourceAsStream("IW_JS_NOTHERE"); }),
            "Resource IW_JS_NOTHERE not found.");
  EXPECT_FALSE(files.ResourceExists("IW_JS_NOTHERE"));
}

TEST_F(InternalFilesTest, PreCompressionPacksScriptsAndStyleSheetsOnce) {
  files.RegisterFrameworkFiles();
  // The plain text is taken before compressing so that it can be compared after the round trip.
  const std::string plain = files.ResourceAsString("IW_JS_IWLIB");
  files.PreCompress();
  const InternalFileView js = files.ResourceAsStream("IW_JS_IWLIB");
  EXPECT_TRUE(js.compressed);
  EXPECT_TRUE(detail::isGzip(js.bytes));
  // The gzip output must be under half the plain size.
  EXPECT_LT(js.bytes.size(), plain.size() / 2);
  EXPECT_EQ(detail::zDecompress(js.bytes), plain);
  // ResourceAsString still returns the decompressed text after pre-compression.
  EXPECT_EQ(files.ResourceAsString("IW_JS_IWLIB"), plain);
  EXPECT_TRUE(files.ResourceAsStream("IW_CSS_IWNOTIFY").compressed);
  // Graphics are left as they are; only scripts and style sheets are packed.
  EXPECT_FALSE(files.ResourceAsStream("IW_GFX_TP").compressed);
  // A second pass changes nothing.
  files.PreCompress();
  // One decompression still gives the plain text, so the second pass did not compress the gzip
  // bytes again.
  EXPECT_EQ(detail::zDecompress(files.ResourceAsStream("IW_JS_IWLIB").bytes), plain);
}

TEST_F(InternalFilesTest, AlreadyGzippedResourceIsOnlyFlagged) {
  const std::string packed = detail::zCompress("abc", detail::ZWrapper::Gzip, 9);
  files.AddBytes("IW_JS_PACKED", "/js/Packed.js", packed);
  files.PreCompress();
  const InternalFileView v = files.ResourceAsStream("IW_JS_PACKED");
  EXPECT_TRUE(v.compressed);
  // Bytes that are already gzip are kept byte for byte; only the flag is set.
  EXPECT_EQ(std::string(v.bytes), packed);
}

TEST_F(InternalFilesTest, ReplacedRowLosesItsCompressedFlag) {
  files.AddBytes("IW_JS_A", "/js/A.js", "one");
  files.PreCompress();
  // Even three bytes of script are packed by PreCompress.
  EXPECT_TRUE(files.ResourceAsStream("IW_JS_A").compressed);
  files.AddBytes("IW_JS_A", "/js/A.js", "two");
  // Replacing the row stores plain bytes again, so the old flag must not survive.
  EXPECT_FALSE(files.ResourceAsStream("IW_JS_A").compressed);
}

TEST_F(InternalFilesTest, ReadableVariantIsTriedFirstWhenAskedFor) {
  files.AddBytes("IW_JS_X", "/js/X.js", "packed");
  files.AddBytes("IW_JS_X_DBG", "/js/X.js", "readable");
  // Without the setting, the name yields its own bytes even when a "_DBG" row exists.
  EXPECT_EQ(std::string(files.ResourceAsStream("IW_JS_X").bytes), "packed");
  files.SetUseUncompressedFiles(true);
  EXPECT_EQ(std::string(files.ResourceAsStream("IW_JS_X").bytes), "readable");
  // The "_DBG" redirect also applies to a lowercase request.
  EXPECT_EQ(std::string(files.ResourceAsStream("iw_js_x").bytes), "readable");
  files.AddBytes("IW_GFX_Y", "/gfx/Y.gif", "image");
  files.AddBytes("IW_GFX_Y_DBG", "/gfx/Y.gif", "other");
  // Graphics ignore their "_DBG" row even with the setting on; only script names are redirected.
  EXPECT_EQ(std::string(files.ResourceAsStream("IW_GFX_Y").bytes), "image");
}

TEST_F(InternalFilesTest, ReadableVariantsOfTheFrameworkScriptsAreRegisteredOnRequest) {
  files.RegisterFrameworkFiles();
  TIWServerInternalFiles::TInternalFile row;
  // RegisterFrameworkFiles does not add the readable rows.
  EXPECT_FALSE(files.Find("IW_JS_IWBASE_DBG", row));
  const std::string packed = files.ResourceAsString("IW_JS_IWBASE");
  files.RegisterReadableVariants();
  ASSERT_TRUE(files.Find("IW_JS_IWBASE_DBG", row));
  // The readable row is served under the same URL path as the minified one.
  EXPECT_EQ(row.mFileName, "/js/IWBase.js");
  EXPECT_FALSE(files.Find("IW_GFX_TP_DBG", row));
  files.SetUseUncompressedFiles(true);
  const std::string readable = files.ResourceAsString("IW_JS_IWBASE");
  // The readable text must be larger, and it is recognised by a newline followed by two-space
  // indentation.
  EXPECT_GT(readable.size(), packed.size());
  EXPECT_NE(readable.find("\n  "), std::string::npos) << "indented text";
}

TEST_F(InternalFilesTest, ResourceNeededEventSuppliesMissingFiles) {
  files.SetOnResourceNeeded([](const std::string& name, std::shared_ptr<const std::string>& bytes,
                               bool& cacheable) {
    // Returning false leaves the name unresolved; true hands back the bytes and whether they may
    // be cached.
    if (name != "IW_JS_GENERATED") return false;
    bytes = std::make_shared<const std::string>("made");
    cacheable = false;
    return true;
  });
  const InternalFileView v = files.ResourceAsStream("IW_JS_GENERATED");
  EXPECT_EQ(std::string(v.bytes), "made");
  EXPECT_FALSE(v.cacheable);
  // ResourceExists consults the callback too, so generated names count as present.
  EXPECT_TRUE(files.ResourceExists("IW_JS_GENERATED"));
  EXPECT_FALSE(files.ResourceExists("IW_JS_OTHER"));
}

TEST_F(InternalFilesTest, ViewsOutliveAReplacedRow) {
  files.AddBytes("IW_JS_A", "/js/A.js", "first");
  const InternalFileView v = files.ResourceAsStream("IW_JS_A");
  files.AddBytes("IW_JS_A", "/js/A.js", "second");
  // The view still reads "first" after the row is replaced, so it keeps the old bytes alive rather
  // than pointing into the row.
  EXPECT_EQ(std::string(v.bytes), "first");
}

}  // namespace
}  // namespace orv
