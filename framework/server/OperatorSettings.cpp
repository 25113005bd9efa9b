/*
 * Turns the operator's INI sections into an OperatorSettings through one static table of
 * SettingKey entries. Each entry pairs a section and key with a parse function that writes one
 * member and a show function that renders that member back as text. Factory helpers build the
 * entries for each kind of value and use pointers to members, so one lambda shape serves many
 * fields. readOperatorSettings matches each INI section and key against the table without regard
 * to letter case, and reports unknown names or rejected values through its warn callback.
 * describeOperatorSettings renders a default-constructed object through the same show functions,
 * in table order.
 */
#include "framework/server/OperatorSettings.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>
#include <thread>

#include "framework/server/IniFile.h"
#include "framework/server/Messages.h"
#include "platform/AsciiText.h"
#include "platform/UrlCoding.h"
#include "transport/HttpRequestHead.h"
#include "transport/TrustedProxies.h"

namespace orv {

namespace detail {

// One key of the table: where it lives, how its text becomes a value, and its default
// as written in the README.
struct SettingKey {
  // Section and key are matched against the INI's names ignoring letter case, so the spelling here
  // is only what describeOperatorSettings prints.
  std::string_view section;
  std::string_view key;
  // Parses `text` into the settings; false when the value is not acceptable (the
  // setting then keeps its default).
  std::function<bool(std::string_view text, OperatorSettings&)> parse;
  // Renders the member's current value. It is used for the "keeping …" part of a warning and for
  // the default list, so it prints text that parse would accept back.
  std::function<std::string(const OperatorSettings&)> show;
};

// Builds a bounded integer key: the range is inclusive and is checked in long long before
// narrowing to T, so the cast below cannot truncate.
template <typename T>
SettingKey integerKey(std::string_view section, std::string_view key, T OperatorSettings::*member,
                      T lowest, T highest) {
  return {section, key,
          [=](std::string_view text, OperatorSettings& s) {
            long long v = 0;
            const char* end = text.data() + text.size();
            // from_chars rejects empty text, leading blanks, a leading '+' and values beyond long
            // long (it returns an error code). The check for p != end rejects trailing text, so
            // "30s" or "30 " fail whole.
            auto [p, ec] = std::from_chars(text.data(), end, v);
            if (ec != std::errc() || p != end) return false;
            // Worked case: ThreadStackSize "131072" is below 256 << 10 = 262144 and is refused, so
            // the member keeps its previous value.
            if (v < static_cast<long long>(lowest) || v > static_cast<long long>(highest))
              return false;
            s.*member = static_cast<T>(v);
            return true;
          },
          [=](const OperatorSettings& s) { return std::to_string(s.*member); }};
}

// A yes/no text ("1", "true", "yes", "on" and their opposites, any letter case).
inline std::optional<bool> yesNo(std::string_view text) {
  // "1" and "0" must match exactly, while the words ignore letter case. Any other text, the empty
  // text included, gives nullopt, which every caller treats as a rejected value.
  if (text == "1" || equalsIgnoreCase(text, "true") || equalsIgnoreCase(text, "yes") ||
      equalsIgnoreCase(text, "on"))
    return true;
  if (text == "0" || equalsIgnoreCase(text, "false") || equalsIgnoreCase(text, "no") ||
      equalsIgnoreCase(text, "off"))
    return false;
  return std::nullopt;
}

inline SettingKey boolKey(std::string_view section, std::string_view key,
                          bool OperatorSettings::*member) {
  return {section, key,
          [=](std::string_view text, OperatorSettings& s) {
            const std::optional<bool> value = yesNo(text);
            // The member is written only for a recognised word, so a bad value leaves the earlier
            // value in place.
            if (value) s.*member = *value;
            return value.has_value();
          },
          [=](const OperatorSettings& s) { return std::string(s.*member ? "1" : "0"); }};
}

inline SettingKey stringKey(std::string_view section, std::string_view key,
                            std::string OperatorSettings::*member) {
  return {section, key,
          [=](std::string_view text, OperatorSettings& s) {
            // Any text is accepted as it comes, the empty text included, which is how these
            // settings return to "none".
            s.*member = std::string(text);
            return true;
          },
          [=](const OperatorSettings& s) { return s.*member; }};
}

// A host name or address without port, user part or path (the port comes from the
// port settings).
inline SettingKey publicHostKey(std::string_view section, std::string_view key) {
  return {section, key,
          [](std::string_view text, OperatorSettings& s) {
            // The empty text is accepted and means the request's own host. A colon is allowed only
            // inside brackets, so "[::1]" passes while "host:8080" is refused, because the port
            // comes from elsewhere.
            const bool bracketed = text.starts_with('[') && text.ends_with(']');
            if (!text.empty() &&
                (!hostHeaderIsValid(text) || (!bracketed && text.find(':') != text.npos)))
              return false;
            s.publicHost = std::string(text);
            return true;
          },
          [](const OperatorSettings& s) { return s.publicHost; }};
}

inline SettingKey nonSSLRequestKey(std::string_view section, std::string_view key) {
  // The one name table serves both directions: parse matches it ignoring case, and show prints the
  // spelling written here.
  static constexpr std::pair<std::string_view, NonSSLRequestMode> kNames[] = {
      {"nsAccept", NonSSLRequestMode::nsAccept},
      {"nsBlock", NonSSLRequestMode::nsBlock},
      {"nsRedirect", NonSSLRequestMode::nsRedirect}};
  return {section, key,
          [](std::string_view text, OperatorSettings& s) {
            for (const auto& [name, mode] : kNames)
              if (equalsIgnoreCase(text, name)) {
                s.nonSSLRequest = mode;
                return true;
              }
            return false;
          },
          [](const OperatorSettings& s) {
            // The empty text comes back only for a mode missing from the table.
            for (const auto& [name, mode] : kNames)
              if (mode == s.nonSSLRequest) return std::string(name);
            return std::string();
          }};
}

inline SettingKey signInModeKey(std::string_view section, std::string_view key) {
  static constexpr std::pair<std::string_view, SignInMode> kNames[] = {
      {"none", SignInMode::none}, {"proxy", SignInMode::proxy}, {"basic", SignInMode::basic}};
  return {section, key,
          [](std::string_view text, OperatorSettings& s) {
            for (const auto& [name, mode] : kNames)
              if (equalsIgnoreCase(text, name)) {
                s.signInMode = mode;
                return true;
              }
            return false;
          },
          [](const OperatorSettings& s) {
            for (const auto& [name, mode] : kNames)
              if (mode == s.signInMode) return std::string(name);
            return std::string();
          }};
}

// A header name: letters, digits and "-" only, so it can never name a pseudo-header or
// carry separators.
inline SettingKey headerNameKey(std::string_view section, std::string_view key,
                                std::string OperatorSettings::*member) {
  return {section, key,
          [=](std::string_view text, OperatorSettings& s) {
            // An empty name is refused, so the member keeps a usable header name.
            if (text.empty()) return false;
            for (const char c : text)
              if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '-') return false;
            s.*member = std::string(text);
            return true;
          },
          [=](const OperatorSettings& s) { return s.*member; }};
}

// "auto" (-1), or a yes/no value (1 or 0).
inline SettingKey autoBoolKey(std::string_view section, std::string_view key,
                              int OperatorSettings::*member) {
  return {section, key,
          [=](std::string_view text, OperatorSettings& s) {
            // "auto" is tested before yesNo and stored as -1. show prints "auto" for any negative
            // value, and auditOn reads a negative value as "on when sign-in is on".
            if (equalsIgnoreCase(text, "auto")) {
              s.*member = -1;
              return true;
            }
            const std::optional<bool> value = yesNo(text);
            if (value) s.*member = *value ? 1 : 0;
            return value.has_value();
          },
          [=](const OperatorSettings& s) {
            return s.*member < 0 ? std::string("auto") : std::to_string(s.*member);
          }};
}

// Only the versions the listener can offer may be named.
inline SettingKey sslVersionsKey(std::string_view section, std::string_view key) {
  static constexpr std::pair<std::string_view, SSLVersion> kNames[] = {
      {"TLSv12", SSLVersion::TLSv12}, {"TLSv13", SSLVersion::TLSv13}};
  return {section, key,
          [](std::string_view text, OperatorSettings& s) {
            // The set is built apart from the settings and moved in only when every word is known.
            // A single unknown word therefore leaves the earlier versions untouched.
            std::set<SSLVersion> versions;
            while (!text.empty()) {
              const auto comma = text.find(',');
              const std::string_view word = trimText(text.substr(0, comma));
              // Without a further comma the rest is consumed, which ends the loop after this word.
              text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
              // Blank entries are skipped, so "TLSv13, ," is accepted. Repeated names collapse in
              // the set, and the empty text yields an empty set.
              if (word.empty()) continue;
              bool known = false;
              for (const auto& [name, version] : kNames)
                if (equalsIgnoreCase(word, name)) versions.insert(version), known = true;
              if (!known) return false;
            }
            s.sslVersions = std::move(versions);
            return true;
          },
          [](const OperatorSettings& s) {
            // Shown in kNames order, not in the order written: "TLSv13,TLSv12" shows as
            // "TLSv12,TLSv13".
            std::string shown;
            for (const auto& [name, version] : kNames)
              if (s.sslVersions.contains(version))
                shown += (shown.empty() ? "" : ",") + std::string(name);
            return shown;
          }};
}

// A list of addresses (trusted proxies, metrics readers): accepted only when every
// entry is an address or an address range.
inline SettingKey addressListKey(std::string_view section, std::string_view key,
                               std::string OperatorSettings::*member) {
  return {section, key,
          [=](std::string_view text, OperatorSettings& s) {
            std::vector<std::string> rejected;
            // The parse only validates here: its result is dropped and the trimmed text is stored,
            // so every entry must be an address or range for the value to be taken.
            TrustedProxies::parse(text, &rejected);
            if (!rejected.empty()) return false;
            s.*member = std::string(trimText(text));
            return true;
          },
          [=](const OperatorSettings& s) { return s.*member; }};
}

// A comma-separated list of texts (blanks around each trimmed, empty ones dropped).
inline SettingKey listKey(std::string_view section, std::string_view key,
                          std::vector<std::string> OperatorSettings::*member) {
  return {section, key,
          [=](std::string_view text, OperatorSettings& s) {
            // Always accepted. Empty text gives an empty vector, which replaces a non-empty
            // default such as WatchFiles' {"*"}.
            std::vector<std::string> items;
            while (!text.empty()) {
              const auto comma = text.find(',');
              const std::string_view item = trimText(text.substr(0, comma));
              text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
              if (!item.empty()) items.emplace_back(item);
            }
            s.*member = std::move(items);
            return true;
          },
          [=](const OperatorSettings& s) {
            std::string shown;
            // Joined with ", ", which the parser reads back as the same items because blanks
            // around each item are trimmed.
            for (const std::string& item : s.*member) shown += (shown.empty() ? "" : ", ") + item;
            return shown;
          }};
}

// The table: one line per key. Keep it in the README's order.
const std::vector<SettingKey>& settingKeys() {
  // Built once on the first call (a function-local static), then shared read-only. Both the reader
  // and the default list walk it in this order, so the order here is the order
  // describeOperatorSettings prints.
  static const std::vector<SettingKey> keys = {
      boolKey("HTTP", "KeepAlive", &OperatorSettings::keepAlive),
      publicHostKey("HTTP", "PublicHost"),
      integerKey("LIMITS", "MaxConnections", &OperatorSettings::maxConnections, 0, 1000000),
      integerKey("LIMITS", "MaxConnectionsPerAddress", &OperatorSettings::maxConnectionsPerAddress,
                 0, 1000000),
      integerKey("LIMITS", "ThreadStackSize", &OperatorSettings::threadStackSize, 256 << 10,
                 64 << 20),
      integerKey("LIMITS", "ParkedThreads", &OperatorSettings::parkedThreads, 0, 100000),
      integerKey("LIMITS", "ParkedThreadIdle", &OperatorSettings::parkedThreadIdle, 1, 86400),
      integerKey("LIMITS", "FirstDataWait", &OperatorSettings::firstDataWait, 0, 60),
      integerKey("LIMITS", "HeadTimeout", &OperatorSettings::headTimeout, 1, 3600),
      integerKey("LIMITS", "HeadTimeoutMax", &OperatorSettings::headTimeoutMax, 1, 3600),
      integerKey("LIMITS", "MaxHeadSize", &OperatorSettings::maxHeadSize, 4096, 1 << 20),
      integerKey("LIMITS", "MinTransferRate", &OperatorSettings::minTransferRate, 0, 1 << 30),
      integerKey("LIMITS", "TransferRateWindow", &OperatorSettings::transferRateWindow, 1, 3600),
      integerKey("LIMITS", "MaxBodySize", &OperatorSettings::maxBodySize, 0, 1 << 30),
      integerKey("LIMITS", "StopGracePeriod", &OperatorSettings::stopGracePeriod, 0, 4),
      stringKey("TLS", "CertificatePassword", &OperatorSettings::certificatePassword),
      nonSSLRequestKey("TLS", "NonSSLRequest"),
      sslVersionsKey("TLS", "SSLVersions"),
      stringKey("TLS", "CipherList", &OperatorSettings::cipherList),
      stringKey("TLS", "DHParamsFile", &OperatorSettings::dhParamsFile),
      boolKey("API", "Enabled", &OperatorSettings::apiEnabled),
      stringKey("API", "AllowOrigins", &OperatorSettings::apiAllowOrigins),
      integerKey("API", "PlotKeepSeconds", &OperatorSettings::apiPlotKeepSeconds, 10, 86400),
      integerKey("BATCH", "Jobs", &OperatorSettings::batchJobs, 0, 64),
      addressListKey("PROXY", "TrustedProxies", &OperatorSettings::trustedProxies),
      signInModeKey("AUTH", "Mode"),
      headerNameKey("AUTH", "UserHeader", &OperatorSettings::signInUserHeader),
      stringKey("AUTH", "Realm", &OperatorSettings::signInRealm),
      integerKey("AUTH", "MaxFailures", &OperatorSettings::signInMaxFailures, 1, 1000),
      integerKey("AUTH", "FailureWindow", &OperatorSettings::signInFailureWindow, 1, 86400),
      autoBoolKey("AUDIT", "Enabled", &OperatorSettings::auditEnabled),
      boolKey("ERRORS", "ShowDetails", &OperatorSettings::showErrorDetails),
      integerKey("SESSIONS", "MaxSessions", &OperatorSettings::maxSessions, 0, 10000000),
      integerKey("SESSIONS", "WaitSeconds", &OperatorSettings::sessionWaitSeconds, 0, 86400),
      integerKey("SESSIONS", "TimeoutMinutes", &OperatorSettings::sessionTimeoutMinutes, 1, 1440),
      integerKey("SESSIONS", "NewSessionsPerAddress", &OperatorSettings::newSessionsPerAddress, 0,
                 10000000),
      integerKey("SESSIONS", "NewSessionsWindow", &OperatorSettings::newSessionsWindow, 1, 86400),
      integerKey("SOLVER", "TimeLimitSeconds", &OperatorSettings::solverTimeLimitSeconds, 1, 86400),
      integerKey("SOLVER", "MaxConcurrent", &OperatorSettings::solverMaxConcurrent, 0, 1024),
      integerKey("SOLVER", "MaxWaiting", &OperatorSettings::solverMaxWaiting, 1, 100000),
      integerKey("SOLVER", "MaxWaitSeconds", &OperatorSettings::solverMaxWaitSeconds, 0, 86400),
      boolKey("SOLVER", "NonDeterministic", &OperatorSettings::solverNonDeterministic),
      boolKey("CACHE", "Enabled", &OperatorSettings::cacheEnabled),
      integerKey("CACHE", "MaxBytes", &OperatorSettings::cacheMaxBytes, std::int64_t{0},
                 std::int64_t{1} << 40),
      listKey("CACHE", "WatchFiles", &OperatorSettings::cacheWatchFiles),
      listKey("CACHE", "IgnoreFiles", &OperatorSettings::cacheIgnoreFiles),
      listKey("CACHE", "ExtraFolders", &OperatorSettings::cacheExtraFolders),
      integerKey("CACHE", "MaxWatchedFiles", &OperatorSettings::cacheMaxWatchedFiles, 1, 1000000),
      boolKey("CACHE", "ScanEverySolve", &OperatorSettings::cacheScanEverySolve),
      addressListKey("METRICS", "AllowFrom", &OperatorSettings::metricsAllowFrom),
      boolKey("LOG", "AccessLog", &OperatorSettings::accessLog),
      integerKey("LOG", "AccessLogQueue", &OperatorSettings::accessLogQueue, 16, 1000000),
  };
  // The reference stays valid for the life of the program because the vector is static.
  return keys;
}

}  // namespace detail

int OperatorSettings::solverTurns() const {
  // The range 0..1024 makes 0 the only fallback case: for example, 0 on an eight-core machine
  // gives 8 turns.
  return solverMaxConcurrent > 0 ? solverMaxConcurrent : processorCores();
}

void readOperatorSettings(const IniFile& ini, OperatorSettings& settings,
                          const std::function<void(const std::string&)>& warn) {
  // The distinct section names taken from the table let an unknown section be reported once,
  // instead of once per key in it.
  const auto& keys = detail::settingKeys();
  std::set<std::string> sections;
  for (const auto& k : keys) sections.insert(std::string(k.section));

  for (const std::string& section : ini.sectionNames()) {
    // The ports section is skipped without a warning because its keys are read elsewhere.
    if (equalsIgnoreCase(section, msg::kPortIniSection)) continue;
    bool known = false;
    // The comparison ignores case, so "[limits]" is recognised as "LIMITS".
    for (const auto& s : sections) known = known || equalsIgnoreCase(s, section);
    if (!known) {
      warn("Warning: " + std::string(msg::kPortIniFile) + ": unknown section [" + section + "]");
      // The whole section is skipped, so none of its keys are checked or reported.
      continue;
    }
    for (const std::string& key : ini.keys(section)) {
      // A linear scan over the table; the lookup for key names ignores case in the same way as the
      // section test.
      const detail::SettingKey* spec = nullptr;
      for (const auto& k : keys)
        if (equalsIgnoreCase(k.section, section) && equalsIgnoreCase(k.key, key))
          spec = &k;
      if (!spec) {
        warn("Warning: " + std::string(msg::kPortIniFile) + ": unknown key " + key +
             " in [" + section + "]");
        continue;
      }
      // The key was just listed by the INI, so the empty fallback matters only if readString
      // cannot find it.
      const std::string text = ini.readString(section, key, "");
      // On failure the member is left as it was, and show then reports that kept value, whether it
      // is the default or a value already in settings.
      if (!spec->parse(text, settings))
        warn("Warning: " + std::string(msg::kPortIniFile) + ": bad value \"" + text + "\" for " +
             key + " in [" + section + "], keeping " + spec->show(settings));
    }
  }
}

std::vector<std::string> describeOperatorSettings() {
  // A default-constructed object, so each line shows a member initialiser and never a value read
  // from a file.
  const OperatorSettings defaults;
  std::vector<std::string> lines;
  for (const auto& k : detail::settingKeys())
    lines.push_back("[" + std::string(k.section) + "] " + std::string(k.key) + "=" +
                    k.show(defaults));
  return lines;
}

}  // namespace orv
