/*
 * Reads the process's arguments from procfs and finds switches in them by name, folding ASCII
 * letter case. A bare switch must match its whole parameter; a valued one returns everything after
 * the "=" that directly follows the name.
 */
#include "host/CommandLine.h"

#include <fstream>
#include <iterator>

namespace orv {

std::vector<std::string> processParams() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    words.push_back(all.substr(start, end - start));
    // The NUL after the last argument leaves start at the end, so no empty word is added; an empty
    // argument inside the list still gives an empty word.
    start = end + 1;
  }
  if (!words.empty()) words.erase(words.begin());  // the program itself
  return words;
}

namespace {

// Whether `param` starts with "-" or "/" followed by `name` in any letter case.
bool startsWithSwitch(std::string_view param, std::string_view name) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  if (param.size() < name.size() + 1 || (param[0] != '-' && param[0] != '/')) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (lower(param[i + 1]) != lower(name[i])) return false;
  return true;
}

}  // namespace

bool findCmdLineSwitch(const std::vector<std::string>& params, std::string_view name) {
  for (const std::string& p : params)
    if (p.size() == name.size() + 1 && startsWithSwitch(p, name)) return true;
  return false;
}

std::optional<std::string> findCmdLineValue(const std::vector<std::string>& params,
                                            std::string_view name) {
  for (const std::string& p : params)
    if (p.size() > name.size() + 1 && p[name.size() + 1] == '=' && startsWithSwitch(p, name))
      return p.substr(name.size() + 2);
  return std::nullopt;
}

}  // namespace orv
