#pragma once
// The standalone window as a module of its own: the desktop toolkit's libraries are
// mapped only by a process that shows the window. The window's code is built into the
// shared module "ORVWS-window.so", which lies beside the executable and is opened only
// when start-up asks for the window ("GUI"); the foreground server, the service and a
// batch run never open it, so a server machine needs no toolkit libraries at all.
//
// InstallWindowModule() registers the factory with TIWStart; the program's entry calls
// it once before start-up. Main thread only.
#include <string>
#include <string_view>

namespace orv {

// The module's file name, beside the executable.
inline constexpr std::string_view kWindowModuleName = "ORVWS-window.so";
// The symbol the module exports: ServerWindow* (void), a new window owned by the caller.
inline constexpr const char* kWindowModuleEntry = "orvCreateStandaloneWindow";

// The module's full path for the running executable.
std::string windowModulePath();

void InstallWindowModule();

}  // namespace orv
