#pragma once
// The standalone window as start-up sees it (ServerWindow): it makes the desktop
// application object and TFormIWMain, starts the server through TSaServerIn (the same
// server wrapper the service and the foreground server use) and runs the window's
// message loop until the window closes.
//
// Built into the window module (see host/WindowModule.h), whose one entry makes it;
// the program opens the module only for "GUI". Main thread only.
#include "host/ServerWindow.h"

// A new window, owned by the caller. Needs a display (the caller checks).
extern "C" __attribute__((visibility("default"))) orv::ServerWindow* orvCreateStandaloneWindow();
