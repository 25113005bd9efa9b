#pragma once
// Command-line options of the benchmark programs: pairs "--name N" of whole numbers
// above zero. A name not listed, a value that is not a number or not above zero is
// reported on standard error and leaves the default.
#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace orv::bench {

struct IntOption {
  std::string_view name;  // with its dashes: "--seconds"
  int* value;
};

inline void readIntOptions(int argc, char** argv, std::initializer_list<IntOption> options) {
  for (int i = 1; i < argc; i += 2) {
    const std::string_view key = argv[i];
    const IntOption* option = nullptr;
    for (const IntOption& o : options)
      if (o.name == key) option = &o;
    if (option == nullptr || i + 1 >= argc) {
      std::fprintf(stderr, "ignored option: %s\n", argv[i]);
      continue;
    }
    const std::string_view text = argv[i + 1];
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) {
      std::fprintf(stderr, "ignored option: %s %s (a whole number above zero)\n", argv[i],
                   argv[i + 1]);
      continue;
    }
    *option->value = value;
  }
}

}  // namespace orv::bench
