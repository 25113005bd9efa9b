#pragma once
// OperatorSettings: the settings an operator may change without rebuilding the
// program, read once at start from the extra sections of "port.ini" beside the
// executable. The "[PORTS]" keys keep their own reader in the controller; every other
// section and key is listed in one table (OperatorSettings.cpp), each with its type,
// its default (the member initialiser below) and its allowed range.
//
// Reading never fails: an unknown section or key, or a value that is not of the key's
// type or lies outside its range, is one warning line for the log and keeps the
// default. The README lists every key with its default; a key added here is added
// there too.
//
// A value object: the controller reads it during start-up and keeps it frozen; request
// threads only read it afterwards.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class IniFile;

struct OperatorSettings {
  // [HTTP]
  // Several requests per connection (HTTP keep-alive). Off: one request per
  // connection, the framework's own default.
  bool keepAlive = false;
};

// Reads every known section of the INI text into `settings` (members not named in the
// file keep their values). Each problem is handed to `warn` as one line of text.
void readOperatorSettings(const IniFile& ini, OperatorSettings& settings,
                          const std::function<void(const std::string&)>& warn);

// "[SECTION] Key=default" for every key, in table order: the README's list and the
// tests compare against it.
std::vector<std::string> describeOperatorSettings();

}  // namespace orv
