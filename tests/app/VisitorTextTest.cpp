// Text that comes from a visitor or from the solver reaches the page only escaped: a
// table of hostile texts pushed through every path that carries such text into the
// page's markup (the status box after a rejected input, the solver's error line, a
// string result, an edit's value echoed back, the names in the Load list and the
// messages about a set) and into the XML of a background update. The page is the real
// one, the solver the test solver, the renderer the framework's.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "app/WDiagramU.h"
#include "tests/app/SolveTestSupport.h"
#include "tests/framework/render/FixedRenderSession.h"

namespace orv {
namespace {

using test::buildIn;
using test::inputItem;
using test::Items;
using test::outputItem;
using test::ServerDir;
using test::writeCalculation;

struct Attack {
  const char* name;
  std::string text;
};

const std::vector<Attack>& attacks() {
  static const std::vector<Attack> list = {
      {"image with handler", "<img src=x onerror=alert(1)>"},
      {"attribute breakout", "\"><script>alert(1)</script>"},
      {"script breakout", "</script><script>alert(1)</script>"},
      {"string breakout", "'-alert(1)-'"},
      {"line separator", "x\xE2\x80\xA8</script><script>alert(2)</script>"},
  };
  return list;
}

// None of the attack's markup arrives as markup: neither the text itself nor the
// pieces that would run.
void expectInert(const std::string& out, const std::string& attack) {
  EXPECT_EQ(out.find(attack), std::string::npos);
  EXPECT_EQ(out.find("<img src=x"), std::string::npos);
  EXPECT_EQ(out.find("<script>alert"), std::string::npos);
  EXPECT_EQ(out.find("'-alert(1)-'"), std::string::npos);
}

class VisitorTextTest : public ::testing::TestWithParam<Attack> {
 protected:
  void SetUp() override {
    Items items;
    items.add(inputItem("T1", "25"))
        .add(inputItem("Note$", "x"))
        .add(outputItem("R$", "", false, "S0"));
    mainDir_ = writeCalculation(dir_, items.lines());
    page_ = buildIn(mainDir_);
  }
  std::string render() {
    std::string out;
    page_->GenerateForm(session_, out);
    return out;
  }
  std::string renderUpdate() {
    for (TIWCustomControl* c : page_->Components()) c->setDoRefreshControl(false);
    TIWEdit& input = *page_->InputList.front().aIWInput;
    StringList params;
    page_->IWEdit1AsyncChange(input, params);
    page_->Status->setDoRefreshControl(true);
    page_->OutputList.front().aIWOutput->setDoRefreshControl(true);
    session_.callBack = true;
    std::string none;
    page_->GenerateForm(session_, none);
    session_.callBack = false;
    return session_.response.StreamResponse();
  }
  void solve() { page_->SolveButtonClick(*page_->SolveButton); }

  ServerDir dir_;
  std::string mainDir_;
  testing::FixedRenderSession session_;
  std::unique_ptr<TORVServerForm> page_;
};

TEST_P(VisitorTextTest, RejectedInputInTheStatusBox) {
  render();
  page_->InputList[0].aIWInput->setText(GetParam().text);
  solve();
  ASSERT_NE(page_->Status->Text(), "");
  expectInert(render(), GetParam().text);
  expectInert(renderUpdate(), GetParam().text);
}

TEST_P(VisitorTextTest, SolverErrorLineInTheStatusBox) {
  dir_.writeBytes("error.txt", GetParam().text + "\r\n");
  render();
  solve();
  ASSERT_NE(page_->Status->Text(), "");
  expectInert(render(), GetParam().text);
  expectInert(renderUpdate(), GetParam().text);
}

TEST_P(VisitorTextTest, StringResultInAnOutput) {
  dir_.writeBytes("answer.txt", GetParam().text + "\r\n");
  render();
  solve();
  ASSERT_NE(page_->OutputList.front().aIWOutput->Text(), "init");
  expectInert(render(), GetParam().text);
  expectInert(renderUpdate(), GetParam().text);
}

TEST_P(VisitorTextTest, EditValuesEchoedBack) {
  dir_.writeBytes("answer.txt", "ok\r\n");
  page_->InputList[1].aIWInput->setText(GetParam().text);
  solve();
  expectInert(render(), GetParam().text);
  page_->InputList[1].aIWInput->setDoRefreshControl(true);
  expectInert(renderUpdate(), GetParam().text);
}

TEST_P(VisitorTextTest, SetNamesInTheLoadListAndInMessages) {
  // A set file named with the text (a file name holds no "/"), written for another
  // page, so that loading it ends in a message that names it.
  std::string name = GetParam().text;
  std::erase(name, '/');
  dir_.writeBytes("DATA/" + name + ".OWS", "/elsewhere/OTHER.DLY\r\n//end\r\n");
  dir_.writeBytes("DATA/set'<b>&.OWS", "/elsewhere/OTHER.DLY\r\n//end\r\n");
  page_->LoadButtonClick(*page_->LoadButton);
  ASSERT_FALSE(page_->LoadFilesBox->Items().empty());
  const std::string list = render();
  expectInert(list, name);
  EXPECT_EQ(list.find("'<b>"), std::string::npos);
  page_->LoadFilesBox->setItemIndex(page_->LoadFilesBox->Items().indexOf(name));
  page_->LoadButtonClick(*page_->LoadButton);
  expectInert(render(), name);
  expectInert(renderUpdate(), name);
}

INSTANTIATE_TEST_SUITE_P(Attacks, VisitorTextTest, ::testing::ValuesIn(attacks()),
                         [](const ::testing::TestParamInfo<Attack>& info) {
                           std::string n;
                           for (char c : std::string(info.param.name))
                             if (std::isalnum(static_cast<unsigned char>(c))) n += c;
                           return n;
                         });

}  // namespace
}  // namespace orv
