// The calculator page of the fixture layout (tests/testdata/app/full/PUMP.DLY) and of the
// demo calculation (examples/pump) rendered in full: the title screen and the shown
// calculator, compared with golden documents, and an update after an input changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/WDiagramU.h"
#include "platform/Sha256.h"
#include "platform/SharedPictures.h"
#include "tests/app/PageTestSupport.h"
#include "tests/framework/render/FixedRenderSession.h"
#include "tests/framework/render/GoldenFile.h"

namespace orv {
namespace {

class CalculatorPageRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.copyFixture("full");
    dir_.writeBytes("pump.exe", "");
    page_ = test::buildPage(dir_);
  }
  std::string render() {
    std::string out;
    page_->GenerateForm(session_, out);
    return out;
  }
  // The background answer a typing visitor gets when the first input of the shown
  // calculator changes after a solve coloured its first output (or every output).
  std::string updateAfterTheFirstInputChanged(bool allOutputsSolved) {
    page_->IWContinueBClick(*page_->IWContinueB);
    EXPECT_FALSE(page_->OutputList.empty());
    for (const OutputRec& output : page_->OutputList) {
      output.aIWOutput->WebFont().setColor(clGreen);
      if (!allOutputsSolved) break;
    }
    render();
    for (TIWCustomControl* c : page_->Components()) c->setDoRefreshControl(false);
    EXPECT_FALSE(page_->InputList.empty());
    TIWEdit* input = page_->InputList.empty() ? nullptr : page_->InputList.front().aIWInput;
    if (input == nullptr) {
      ADD_FAILURE() << "the page has no input";
      return {};
    }
    StringList params;
    page_->IWEdit1AsyncChange(*input, params);
    session_.callBack = true;
    std::string none;
    page_->GenerateForm(session_, none);
    return session_.response.StreamResponse();
  }

  test::ServerDir dir_;
  testing::FixedRenderSession session_;
  std::unique_ptr<TORVServerForm> page_;
};

TEST_F(CalculatorPageRenderTest, TitleScreen) {
  testing::expectMatchesGolden("calculator_title.html", render());
  EXPECT_TRUE(session_.cacheFiles.empty());  // the pictures are hidden on the title screen
}

TEST_F(CalculatorPageRenderTest, ShownCalculator) {
  render();
  page_->IWContinueBClick(*page_->IWContinueB);
  const std::string shown = render();
  testing::expectMatchesGolden("calculator_shown.html", shown);
  // The layout's pictures are the same for every visitor: none is written into the
  // page's cache, each is served under its public name, the digest of the GIF bytes
  // as loaded.
  EXPECT_TRUE(session_.cacheFiles.empty());
  std::vector<std::string> names;
  for (std::size_t at = shown.find("<img src=\"/$/shared/"); at != std::string::npos;
       at = shown.find("<img src=\"/$/shared/", at + 1)) {
    const std::size_t start = at + std::string_view("<img src=\"/$/shared/").size();
    names.push_back(shown.substr(start, shown.find('"', start) - start));
  }
  ASSERT_EQ(4u, names.size());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::shared_ptr<const PublicPicture> picture = findPublicPicture(name);
    ASSERT_NE(picture, nullptr);
    EXPECT_STREQ("image/gif", picture->contentType);
    EXPECT_EQ(sha256Hex(picture->bytes) + ".gif", name);
    EXPECT_EQ('G', picture->bytes.at(0));
  }

  // Another visitor's page shows them under the same names; when no page shows them
  // any more, the names are not served.
  auto other = test::buildPage(dir_);
  other->IWContinueBClick(*other->IWContinueB);
  testing::FixedRenderSession otherSession;
  std::string otherShown;
  other->GenerateForm(otherSession, otherShown);
  for (const std::string& name : names) EXPECT_NE(otherShown.find(name), std::string::npos);
  page_.reset();
  other.reset();
  for (const std::string& name : names) EXPECT_EQ(findPublicPicture(name), nullptr);
}

TEST_F(CalculatorPageRenderTest, UpdateAfterAnInputChanged) {
  testing::expectMatchesGolden("calculator_update.xml",
                               updateAfterTheFirstInputChanged(/*allOutputsSolved=*/false));
}

// The demo calculation's page, as every visitor of the demo server gets it.
class DemoPageRenderTest : public CalculatorPageRenderTest {
 protected:
  void SetUp() override {
    std::filesystem::copy(std::string(ORV_SOURCE_DIR) + "/examples/pump", dir_.path(),
                          std::filesystem::copy_options::recursive);
    dir_.writeBytes("PUMP.EXE", "");
    page_ = test::buildPage(dir_);
  }
};

TEST_F(DemoPageRenderTest, TitleScreenAndShownCalculator) {
  testing::expectMatchesGolden("demo_title.html", render());
  page_->IWContinueBClick(*page_->IWContinueB);
  testing::expectMatchesGolden("demo_shown.html", render());
  // A second render of the unchanged page is the same document.
  testing::expectMatchesGolden("demo_shown.html", render());
}

TEST_F(DemoPageRenderTest, UpdateAfterAnInputChanged) {
  // Every output as a solve leaves it, so that the change greys them all again.
  testing::expectMatchesGolden("demo_update.xml",
                               updateAfterTheFirstInputChanged(/*allOutputsSolved=*/true));
}

}  // namespace
}  // namespace orv
