#pragma once
// The standalone window as start-up sees it (ServerWindow): it makes the desktop
// application object and TFormIWMain, starts the server through TSaServerIn (the same
// server wrapper the service and the foreground server use) and runs the window's
// message loop until the window closes.
//
// InstallStandaloneWindow() registers it with TIWStart; the program's entry calls it
// once before start-up. Main thread only.
namespace orv {

void InstallStandaloneWindow();

}  // namespace orv
