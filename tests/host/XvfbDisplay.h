#pragma once
// A virtual X display (Debian's Xvfb) for the window tests: started on a free display
// number, DISPLAY pointed at it for the test's lifetime, ended (and reaped) with the
// object. Raises when Xvfb is missing or does not come up within 20 s.
#include <sys/types.h>

#include <string>

namespace orv::test {

class XvfbDisplay {
 public:
  XvfbDisplay();
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // ":<n>"
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
  std::string previous_;
  bool hadPrevious_ = false;
};

}  // namespace orv::test
