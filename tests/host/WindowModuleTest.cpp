// The desktop toolkit only where the window shows: the real program serving in the
// foreground maps no toolkit library even with the window module beside it; with
// "-GUI" it opens the module (here on the toolkit's offscreen platform) and serves;
// without the module "-GUI" is one start-up error line.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>

#include "tests/framework/server/HttpTestClient.h"
#include "tests/host/ProgramCopy.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

// The files mapped into a process (the path column of /proc/<pid>/maps).
std::string mappedFiles(pid_t pid) {
  return test::readFile("/proc/" + std::to_string(pid) + "/maps");
}

class WindowModuleTest : public test::ServedDemoTest {
 protected:
  // The copy's environment for the window: the offscreen platform and a runtime folder.
  test::ProgramCopy::Launch windowLaunch() {
    const std::string runtime = copy_.dir() + "run/";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    return {.params = {"-GUI"},
            .env = {{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", runtime}}};
  }
};

TEST_F(WindowModuleTest, TheForegroundServerMapsNoToolkitLibrary) {
  copy_.addWindowModule();
  serve();
  EXPECT_EQ(test::TestBrowser(port_).get("/$/ping").code, 200);
  const std::string maps = mappedFiles(copy_.pid());
  EXPECT_NE(maps.find("/ORVWS\n"), std::string::npos) << maps;
  for (const char* library : {"libQt", "ORVWS-window.so", "libX11", "libGL", "libxcb"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped:\n" << maps;
}

TEST_F(WindowModuleTest, TheWindowComesFromItsModule) {
#if defined(__SANITIZE_THREAD__)
  // The thread checker sees the toolkit's own threads, which it cannot follow (the
  // toolkit is not built for it), as races and ends the program; the window's tests run
  // in the regular and the address-checked builds.
  GTEST_SKIP() << "the window is not run under the thread checker";
#endif
  copy_.addWindowModule();
  test::writeFile(copy_.dir() + "port.ini", test::portIni(port_));
  copy_.start(windowLaunch());
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (!test::portAnswers(port_)) {
    ASSERT_FALSE(copy_.waitExit(10ms)) << "the window ended: " << copy_.stderrText();
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the window's server did not start";
  }
  test::TestBrowser visitor(port_);
  EXPECT_EQ(visitor.startSession().code, 200);
  const std::string maps = mappedFiles(copy_.pid());
  EXPECT_NE(maps.find("ORVWS-window.so"), std::string::npos) << maps;
  EXPECT_NE(maps.find("libQt6Widgets"), std::string::npos) << maps;
  ::kill(copy_.pid(), SIGTERM);
  EXPECT_EQ(copy_.waitExit(30s), 0);
  EXPECT_TRUE(std::filesystem::is_empty(copy_.tmp())) << "the cache directory stayed";
}

TEST_F(WindowModuleTest, TheWindowWithoutItsModuleIsOneErrorLine) {
  test::writeFile(copy_.dir() + "port.ini", test::portIni(port_));
  copy_.start(windowLaunch());
  EXPECT_EQ(copy_.waitExit(30s), 0);
  const std::regex line(
      R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} Error: Cannot open the window: .*ORVWS-window\.so.*\r\n)");
  EXPECT_TRUE(std::regex_match(logText(), line)) << logText();
  EXPECT_FALSE(test::portAnswers(port_));
}

}  // namespace
}  // namespace orv
