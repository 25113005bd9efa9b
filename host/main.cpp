// The program's entry: the framework's and the application's registrations (what unit
// initialisation does elsewhere), the start-up (or a batch run), and the framework's
// finalisation, which frees the server controller (every session, then the cache
// directory).
#include "app/AppUnits.h"
#include "app/api/ApiService.h"
#include "framework/server/IWInit.h"
#include "host/AddUser.h"
#include "host/AuditCommands.h"
#include "host/BatchMode.h"
#include "host/CommandLine.h"
#include "host/TIWServiceModule.h"
#include "host/TIWStart.h"
#include "host/WindowModule.h"

int main() {
  // 0, except when the server could not run in the foreground ("-SERVE") or as the
  // service, or service mode failed (see TIWStart::Run).
  int status = 0;
  try {
    orv::InitializeFramework();
    orv::InitializeApplicationUnits();
    orv::InitializeApiUnit();
    // "GUI": the desktop window, from its own module, hosts the server.
    orv::InstallWindowModule();
    // No switch: the service, when systemd started the process.
    orv::TIWServiceModule::Register();
    // "-BATCH=" solves a file of cases instead of serving.
    const std::vector<std::string> params = orv::processParams();
    // "-VERIFYAUDIT=" and "-AUDIT=" read the audit trail instead of serving.
    if (orv::HasAuditSwitch(params)) {
      status = orv::RunAuditCommand(params);
    } else if (orv::HasAddUserSwitch(params)) {
      // "-ADDUSER=" stores a user of the built-in sign-in.
      status = orv::RunAddUser(params);
    } else {
      status =
          orv::HasBatchSwitch(params) ? orv::RunBatchMode(params) : orv::TIWStart::Execute(false);
    }
    orv::FinalizeFramework();
  } catch (const std::exception& e) {
    orv::logStartError(e.what());
  } catch (...) {
    orv::logStartError("unknown error");
  }
  return status;
}
