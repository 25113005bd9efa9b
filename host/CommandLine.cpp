#include "host/CommandLine.h"

#include <fstream>
#include <iterator>

#include "platform/AsciiText.h"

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
    start = end + 1;
  }
  if (!words.empty()) words.erase(words.begin());  // the program itself
  return words;
}

namespace {

// Whether `p` starts with "-" or "/" and the switch name (any letter case).
bool namesSwitch(std::string_view p, std::string_view name) {
  return p.size() >= name.size() + 1 && (p[0] == '-' || p[0] == '/') &&
         startsWithIgnoreCase(p.substr(1), name);
}

}  // namespace

bool findCmdLineSwitch(const std::vector<std::string>& params, std::string_view name) {
  for (const std::string& p : params) {
    if (p.size() == name.size() + 1 && namesSwitch(p, name)) return true;
  }
  return false;
}

std::optional<std::string> cmdLineSwitchValue(const std::vector<std::string>& params,
                                              std::string_view name) {
  std::optional<std::string> value;
  for (const std::string& p : params) {
    if (namesSwitch(p, name) && p.size() > name.size() + 1 && p[name.size() + 1] == '=') {
      value = p.substr(name.size() + 2);
    }
  }
  return value;
}

}  // namespace orv
