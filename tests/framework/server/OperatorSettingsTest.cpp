/*
 * Tests how readOperatorSettings turns INI text into an OperatorSettings: letter case in names,
 * value forms, derived limits, and one warning per bad entry while the old value stays. readInto
 * collects the warnings in a vector, and several tests read into one object in turn to show that a
 * later read changes only the keys it names. Further tests compare the defaults with those of
 * TransportLimits and SolverQueue::Limits, and search the "[SECTION] Key=default" lines of
 * describeOperatorSettings.
 */
#include "framework/server/OperatorSettings.h"

#include <gtest/gtest.h>

#include <thread>

#include <algorithm>

#include "framework/server/IniFile.h"

namespace orv {
namespace {

// Returns the warnings in the order they were reported; keys the text does not name keep the
// values `s` already has.
std::vector<std::string> readInto(OperatorSettings& s, const char* text) {
  std::vector<std::string> warnings;
  readOperatorSettings(IniFile::parse(text), s,
                       [&](const std::string& w) { warnings.push_back(w); });
  return warnings;
}

TEST(OperatorSettingsTest, DefaultsWithoutExtraSections) {
  OperatorSettings s;
  // CRLF line ends and the [PORTS] section are both accepted without a warning.
  EXPECT_TRUE(readInto(s, "[PORTS]\r\nPort=8002\r\nSSLPort=8443\r\n").empty());
  EXPECT_FALSE(s.keepAlive);
  EXPECT_EQ(s.trustedProxies, "");
  EXPECT_FALSE(s.showErrorDetails);
}

TEST(OperatorSettingsTest, ReadsKnownKeysWithoutRegardToCase) {
  OperatorSettings s;
  // Section and key names match in any letter case, and "yes" reads as true.
  EXPECT_TRUE(readInto(s, "[http]\nkeepalive=yes\n[sessions]\nmaxsessions=5\nwaitseconds=7\n"
                          "[Solver]\nTimeLimitSeconds=20\n")
                  .empty());
  EXPECT_TRUE(s.keepAlive);
  EXPECT_EQ(s.maxSessions, 5);
  EXPECT_EQ(s.sessionWaitSeconds, 7);
  EXPECT_EQ(s.solverTimeLimitSeconds, 20);
  EXPECT_EQ(s.sessionWait(), std::chrono::seconds(7));
}

TEST(OperatorSettingsTest, SessionWaitDefaultsToTheLongestWaitForATurnAndRunPlusThirtySeconds) {
  OperatorSettings s;
  // A turn is waited for as long as a solver may run: 300 + 300 + 30.
  EXPECT_EQ(s.solverMaxWait(), std::chrono::seconds(300));
  EXPECT_EQ(s.sessionWait(), std::chrono::seconds(630));
  readInto(s, "[SOLVER]\nTimeLimitSeconds=20\n");
  // MaxWaitSeconds is 0 by default, so the wait follows the time limit: 20 + 20 + 30 = 70.
  EXPECT_EQ(s.sessionWait(), std::chrono::seconds(70));
  readInto(s, "[SOLVER]\nMaxWaitSeconds=5\n");
  EXPECT_EQ(s.solverMaxWait(), std::chrono::seconds(5));
  // The time limit of 20 from the earlier read remains: 20 + 5 + 30 = 55.
  EXPECT_EQ(s.sessionWait(), std::chrono::seconds(55));
}

TEST(OperatorSettingsTest, SolverTurnsDefaultToOnePerCore) {
  OperatorSettings s;
  const unsigned cores = std::thread::hardware_concurrency();
  // MaxConcurrent defaults to 0, which stands for the reported core count, or 1 when the library
  // reports 0.
  EXPECT_EQ(s.solverTurns(), cores == 0 ? 1 : static_cast<int>(cores));
  EXPECT_TRUE(readInto(s, "[SOLVER]\nMaxConcurrent=3\nMaxWaiting=10\n").empty());
  EXPECT_EQ(s.solverTurns(), 3);
  EXPECT_EQ(s.solverMaxWaiting, 10);
  // 0 is rejected, and the warning names 10, the value from the read just before, not the default
  // 1000.
  const auto warnings = readInto(s, "[SOLVER]\nMaxWaiting=0\n");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Warning: port.ini: bad value \"0\" for MaxWaiting in [SOLVER], keeping 10");
}

// The operator's defaults and the parts' own defaults are one set of values: a server
// the operator says nothing about gets the same bounds and turns as a transport or a
// solver queue made without settings.
TEST(OperatorSettingsTest, DefaultsAreThoseOfTheTransportAndTheSolverQueue) {
  const OperatorSettings s;
  const TransportLimits t;
  using std::chrono::seconds;
  // The settings hold plain numbers (seconds, bytes), while the transport holds sizes and
  // durations, hence the casts.
  EXPECT_EQ(static_cast<std::size_t>(s.threadStackSize), t.threadStackSize);
  EXPECT_EQ(s.parkedThreads, t.parkedThreads);
  EXPECT_EQ(seconds(s.parkedThreadIdle), t.parkedThreadIdle);
  EXPECT_EQ(seconds(s.firstDataWait), t.firstDataWait);
  EXPECT_EQ(seconds(s.headTimeout), t.headTimeout);
  EXPECT_EQ(seconds(s.headTimeoutMax), t.headTimeoutMax);
  EXPECT_EQ(static_cast<std::size_t>(s.maxHeadSize), t.maxHeadSize);
  EXPECT_EQ(static_cast<std::uint64_t>(s.minTransferRate), t.minTransferRate);
  EXPECT_EQ(seconds(s.transferRateWindow), t.transferRateWindow);
  EXPECT_EQ(static_cast<std::uint64_t>(s.maxBodySize), t.maxBodySize);
  EXPECT_EQ(seconds(s.stopGracePeriod), t.stopGracePeriod);

  // The solver queue's own limits must match the derived turns, waiting places and wait.
  const SolverQueue::Limits q;
  EXPECT_EQ(s.solverTurns(), q.maxRunning);
  EXPECT_EQ(static_cast<std::size_t>(s.solverMaxWaiting), q.maxWaiting);
  EXPECT_EQ(s.solverMaxWait(), q.maxWait);
}

TEST(OperatorSettingsTest, ReadsTheLimits) {
  OperatorSettings s;
  EXPECT_TRUE(readInto(s, "[LIMITS]\nMaxConnections=500\nMaxConnectionsPerAddress=20\n"
                          "HeadTimeout=5\nMinTransferRate=0\nStopGracePeriod=1\n")
                  .empty());
  EXPECT_EQ(s.maxConnections, 500);
  EXPECT_EQ(s.maxConnectionsPerAddress, 20);
  EXPECT_EQ(s.headTimeout, 5);
  EXPECT_EQ(s.minTransferRate, 0);
  EXPECT_EQ(s.stopGracePeriod, 1);
  // A key absent from a read section keeps its default.
  EXPECT_EQ(s.headTimeoutMax, 40);  // not named: the default
}

TEST(OperatorSettingsTest, ReadsTheTlsSection) {
  OperatorSettings s;
  // A value is taken whole after the first "=", so "p=w;d" survives; versions are trimmed and
  // their case is ignored.
  EXPECT_TRUE(readInto(s, "[tls]\nCertificatePassword=p=w;d\nNonSSLRequest=NSREDIRECT\n"
                          "SSLVersions= tlsv13 \nCipherList=ECDHE+AESGCM\nDHParamsFile=dh.pem\n")
                  .empty());
  EXPECT_EQ(s.certificatePassword, "p=w;d");
  EXPECT_EQ(s.nonSSLRequest, NonSSLRequestMode::nsRedirect);
  EXPECT_EQ(s.sslVersions, std::set<SSLVersion>{SSLVersion::TLSv13});
  EXPECT_EQ(s.cipherList, "ECDHE+AESGCM");
  EXPECT_EQ(s.dhParamsFile, "dh.pem");
  EXPECT_TRUE(readInto(s, "[TLS]\nSSLVersions=TLSv12,TLSv13\n").empty());
  EXPECT_EQ(s.sslVersions, (std::set<SSLVersion>{SSLVersion::TLSv12, SSLVersion::TLSv13}));
}

TEST(OperatorSettingsTest, ReadsTheMachineInterfaceAndBatchKeys) {
  OperatorSettings s;
  EXPECT_TRUE(s.apiEnabled);
  EXPECT_EQ(s.apiAllowOrigins, "");
  EXPECT_TRUE(readInto(s,
                       "[API]\nEnabled=0\nAllowOrigins=https://a.example http://b.example:8080\n"
                       "PlotKeepSeconds=60\n[Batch]\nJobs=3\n")
                  .empty());
  EXPECT_FALSE(s.apiEnabled);
  EXPECT_EQ(s.apiAllowOrigins, "https://a.example http://b.example:8080");
  EXPECT_EQ(s.apiPlotKeepSeconds, 60);
  EXPECT_EQ(s.batchJobs, 3);
}

TEST(OperatorSettingsTest, ReadsTheAccessLogKeys) {
  OperatorSettings s;
  EXPECT_TRUE(s.accessLog);
  EXPECT_EQ(s.accessLogQueue, 10000);
  // "off" reads as false for a boolean key.
  EXPECT_TRUE(readInto(s, "[log]\naccesslog=off\nAccessLogQueue=64\n").empty());
  EXPECT_FALSE(s.accessLog);
  EXPECT_EQ(s.accessLogQueue, 64);
}

struct WarningCase {
  const char* name;
  const char* text;
  const char* warning;
};

// Each case starts from fresh settings, so the value named after "keeping" is the default, such as
// 3 for StopGracePeriod or 600 for PlotKeepSeconds.
TEST(OperatorSettingsTest, EachProblemIsOneWarningAndKeepsTheValue) {
  const WarningCase cases[] = {
      {"unknown section", "[NOPE]\nA=1\n", "Warning: port.ini: unknown section [NOPE]"},
      {"unknown key", "[HTTP]\nKeepAlive=1\nColour=red\n",
       "Warning: port.ini: unknown key Colour in [HTTP]"},
      {"bad value", "[HTTP]\nKeepAlive=maybe\n",
       "Warning: port.ini: bad value \"maybe\" for KeepAlive in [HTTP], keeping 0"},
      // A stop must end within 5 s: the grace period stays below.
      {"out of range", "[LIMITS]\nStopGracePeriod=5\n",
       "Warning: port.ini: bad value \"5\" for StopGracePeriod in [LIMITS], keeping 3"},
      {"stack too small", "[LIMITS]\nThreadStackSize=4096\n",
       "Warning: port.ini: bad value \"4096\" for ThreadStackSize in [LIMITS], keeping 1048576"},
      {"old protocol version", "[TLS]\nSSLVersions=TLSv12,TLSv1\n",
       "Warning: port.ini: bad value \"TLSv12,TLSv1\" for SSLVersions in [TLS], keeping "},
      {"unknown plain-port mode", "[TLS]\nNonSSLRequest=nsDrop\n",
       "Warning: port.ini: bad value \"nsDrop\" for NonSSLRequest in [TLS], keeping nsAccept"},
      {"batch jobs out of range", "[BATCH]\nJobs=65\n",
       "Warning: port.ini: bad value \"65\" for Jobs in [BATCH], keeping 0"},
      {"plot keeping time too short", "[API]\nPlotKeepSeconds=1\n",
       "Warning: port.ini: bad value \"1\" for PlotKeepSeconds in [API], keeping 600"},
      {"negative cap", "[SESSIONS]\nMaxSessions=-1\n",
       "Warning: port.ini: bad value \"-1\" for MaxSessions in [SESSIONS], keeping 5000"},
      {"no time limit", "[SOLVER]\nTimeLimitSeconds=0\n",
       "Warning: port.ini: bad value \"0\" for TimeLimitSeconds in [SOLVER], keeping 300"},
      {"access log queue too small", "[LOG]\nAccessLogQueue=1\n",
       "Warning: port.ini: bad value \"1\" for AccessLogQueue in [LOG], keeping 10000"},
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.name);
    OperatorSettings s;
    const auto warnings = readInto(s, c.text);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], c.warning);
  }
}

TEST(OperatorSettingsTest, DescribesEveryKeyWithItsDefault) {
  const auto lines = describeOperatorSettings();
  ASSERT_FALSE(lines.empty());
  // The listing opens with [HTTP] KeepAlive and gives each key with its default value.
  EXPECT_EQ(lines[0], "[HTTP] KeepAlive=0");
  for (const char* line :
       {"[PROXY] TrustedProxies=", "[ERRORS] ShowDetails=0", "[SOLVER] MaxConcurrent=0",
        "[SOLVER] MaxWaiting=1000", "[SOLVER] MaxWaitSeconds=0",
        "[LIMITS] MaxConnectionsPerAddress=64", "[SESSIONS] NewSessionsPerAddress=300",
        "[SESSIONS] NewSessionsWindow=600"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

TEST(OperatorSettingsTest, CacheListsAreCommaSeparatedAndTrimmed) {
  OperatorSettings s;
  EXPECT_EQ(s.cacheWatchFiles, std::vector<std::string>{"*"});
  // Items are split at commas and trimmed, an empty trailing item is dropped, inner spaces stay
  // ("shared data"), and an empty value gives an empty list.
  EXPECT_TRUE(readInto(s, "[CACHE]\nWatchFiles= *.EQN ,tables/*,\nIgnoreFiles=\n"
                          "ExtraFolders=/srv/materials, shared data\n[SOLVER]\nNonDeterministic=1\n")
                  .empty());
  EXPECT_EQ(s.cacheWatchFiles, (std::vector<std::string>{"*.EQN", "tables/*"}));
  EXPECT_TRUE(s.cacheIgnoreFiles.empty());
  EXPECT_EQ(s.cacheExtraFolders, (std::vector<std::string>{"/srv/materials", "shared data"}));
  EXPECT_TRUE(s.solverNonDeterministic);
  // The listing takes no settings, so it still shows defaults after `s` was changed.
  const auto lines = describeOperatorSettings();
  for (const char* line : {"[CACHE] WatchFiles=*", "[CACHE] IgnoreFiles=", "[CACHE] ExtraFolders=",
                           "[CACHE] MaxWatchedFiles=10000", "[CACHE] ScanEverySolve=0",
                           "[SOLVER] NonDeterministic=0"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

TEST(OperatorSettingsTest, SignInModeDecidesTheAuditTrailUnlessItIsSetEitherWay) {
  OperatorSettings s;
  EXPECT_EQ(s.signInMode, SignInMode::none);
  EXPECT_FALSE(s.auditOn());
  struct Case {
    const char* text;
    SignInMode mode;
    bool audit;
  };
  // Audit follows the mode unless Enabled says otherwise: proxy turns it on, basic with Enabled=0
  // is off, Enabled=yes is on without sign-in, and auto with mode none is off.
  for (const Case& c :
       {Case{"[AUTH]\nMode=proxy\n", SignInMode::proxy, true},
        Case{"[AUTH]\nMode=Basic\n[AUDIT]\nEnabled=0\n", SignInMode::basic, false},
        Case{"[AUDIT]\nEnabled=yes\n", SignInMode::none, true},
        Case{"[AUTH]\nMode=none\n[AUDIT]\nEnabled=auto\n", SignInMode::none, false}}) {
    OperatorSettings t;
    EXPECT_TRUE(readInto(t, c.text).empty()) << c.text;
    EXPECT_EQ(t.signInMode, c.mode) << c.text;
    EXPECT_EQ(t.auditOn(), c.audit) << c.text;
  }
  // A header name with anything but letters, digits and "-" could split the header.
  const auto warnings =
      readInto(s, "[AUTH]\nMode=kerberos\nUserHeader=X-User: admin\n[AUDIT]\nEnabled=maybe\n");
  // One warning each for the mode, the header name and Enabled; all three keep their earlier
  // values, and -1 stands for "auto".
  EXPECT_EQ(warnings.size(), 3u);
  EXPECT_EQ(s.signInMode, SignInMode::none);
  EXPECT_EQ(s.signInUserHeader, "X-Remote-User");
  EXPECT_EQ(s.auditEnabled, -1);
  const auto lines = describeOperatorSettings();
  for (const char* line : {"[AUTH] Mode=none", "[AUTH] UserHeader=X-Remote-User",
                           "[AUTH] MaxFailures=5", "[AUDIT] Enabled=auto"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

TEST(OperatorSettingsTest, TrustedProxiesTakeOnlyAddressesAndRanges) {
  OperatorSettings s;
  // Outer spaces are trimmed; the list is kept as one string with its inner spacing.
  EXPECT_TRUE(readInto(s, "[PROXY]\nTrustedProxies= 10.0.0.1, fd00::/8 \n").empty());
  EXPECT_EQ(s.trustedProxies, "10.0.0.1, fd00::/8");
  // One host name rejects the whole list, and the earlier list stays.
  const auto warnings = readInto(s, "[PROXY]\nTrustedProxies=10.0.0.2, proxy.local\n");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "Warning: port.ini: bad value \"10.0.0.2, proxy.local\" for TrustedProxies in "
            "[PROXY], keeping 10.0.0.1, fd00::/8");
  EXPECT_EQ(s.trustedProxies, "10.0.0.1, fd00::/8");
}

}  // namespace
}  // namespace orv
