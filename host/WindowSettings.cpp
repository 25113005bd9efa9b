/*
 * Reads and writes the standalone window's settings as keys of an INI file in the sections "Main"
 * and "HTTP". read starts from a fresh WindowSettings, so each key the file lacks keeps the
 * struct's default. write puts the listed keys into the file it has just loaded and saves it.
 */
#include "host/WindowSettings.h"

#include "framework/server/IniFile.h"
#include "host/WindowMessages.h"
#include "platform/ExePaths.h"

namespace orv {
namespace {

constexpr std::string_view kMain = "Main";
constexpr std::string_view kHttp = "HTTP";

}  // namespace

std::string WindowSettings::defaultPath() {
  const ExePaths& p = exePaths();
  return p.appPath + p.appName + std::string(msg::kSettingsExtension);
}

WindowSettings WindowSettings::read(const std::string& path) {
  const IniFile ini = IniFile::load(path);
  WindowSettings s;
  // Each fallback passed in is the default already set by the struct's initialisers; for example,
  // RunInTray stays true when the file has no such key.
  s.Parameters = ini.readString(kMain, "Parameters", s.Parameters);
  s.DebugInfo = ini.readBool(kMain, "DebugInfo", s.DebugInfo);
  s.SSL = ini.readBool(kMain, "SSL", s.SSL);
  s.Browser = ini.readInteger(kMain, "Browser", s.Browser);
  s.RunInTray = ini.readBool(kMain, "RunInTray", s.RunInTray);
  s.RunMinimized = ini.readBool(kMain, "RunMinimized", s.RunMinimized);
  s.StartBrowser = ini.readBool(kMain, "StartBrowser", s.StartBrowser);
  // SpeedLimit is the only key in the HTTP section, so looking it up under Main would miss the
  // value that write stores.
  s.SpeedLimit = ini.readInteger(kHttp, "SpeedLimit", s.SpeedLimit);
  return s;
}

void WindowSettings::write(const std::string& path) const {
  // Keeps what the file holds besides our keys (comments, "StartBrowser").
  IniFile ini = IniFile::load(path);
  ini.writeString(kMain, "Parameters", Parameters);
  ini.writeBool(kMain, "DebugInfo", DebugInfo);
  ini.writeBool(kMain, "SSL", SSL);
  ini.writeInteger(kMain, "Browser", Browser);
  ini.writeBool(kMain, "RunInTray", RunInTray);
  ini.writeBool(kMain, "RunMinimized", RunMinimized);
  ini.writeInteger(kHttp, "SpeedLimit", SpeedLimit);
  ini.save(path);
}

}  // namespace orv
