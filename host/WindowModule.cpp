#include "host/WindowModule.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "host/ServerWindow.h"
#include "host/TIWStart.h"
#include "platform/ExePaths.h"

namespace orv {
namespace {

// The desktop toolkit ends the process when it finds no display; without one the
// window is a start-up error like any other (one line in the log file), and the
// module is not even opened.
void requireDisplay() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return;
  }
  throw std::runtime_error("Cannot open the window: no display (DISPLAY is not set).");
}

using CreateWindowFn = ServerWindow* (*)();

// Opens the module once per process and keeps it: the toolkit registers handlers and
// threads of its own that must not lose their code while the process runs.
CreateWindowFn windowEntry() {
  static CreateWindowFn entry = nullptr;
  if (entry != nullptr) return entry;
  const std::string path = windowModulePath();
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    throw std::runtime_error("Cannot open the window: " + std::string(why ? why : path));
  }
  entry = reinterpret_cast<CreateWindowFn>(::dlsym(handle, kWindowModuleEntry));
  if (entry == nullptr)
    throw std::runtime_error("Cannot open the window: " + path + " is no window module.");
  return entry;
}

}  // namespace

std::string windowModulePath() {
  return (std::filesystem::path(exePaths().exeFileName).parent_path() / kWindowModuleName).string();
}

void InstallWindowModule() {
  TIWStart::SetWindowFactory([] {
    requireDisplay();
    return std::unique_ptr<ServerWindow>(windowEntry()());
  });
}

}  // namespace orv
