/*
 * Start-up helpers shared by the tool programs, and the whole run of a dialog program.
 * RunToolDialog sets up the thread slot and the catalogue. ShowProgramDialog then goes through the
 * resource library, the dialog host, the instance lock, the driver, the pools and the settings in
 * that order, and hands the dialog to the caller's show. RunToolDialog releases everything
 * afterwards.
 */
#include "tools/shared/tool_program.h"

#include <cstdio>
#include <cstring>

#include "common/files/res_dll.h"
#include "common/memory/pool.h"
#include "common/sync/tls_slot.h"
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/dialog_host.h"
#include "platform/instance_lock.h"
#include "platform/module.h"
#include "tools/shared/tool_message_file.h"
#include "tools/shared/tool_messages.h"

void ToolSay(const char* program, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", program, text.c_str());
}

bool ToolPrintsHelp(int argc, char** argv, const char* usage) {
  if (argc != 2 || (std::strcmp(argv[1], "-h") != 0 && std::strcmp(argv[1], "--help") != 0))
    return false;
  std::fputs(usage, stdout);
  return true;
}

std::string ToolHelpFile() {
  char path[4096];
  size_t length = PlatModuleFileName(nullptr, path, sizeof path);
  // Gives an empty string when the program's path cannot be had. Otherwise a program at
  // /usr/bin/tool gets /usr/bin/tool.hlp.
  if (length == 0) return "";
  return std::string(path, length) + ".hlp";
}

bool ToolLoadDriver(const char* program, DriverExports* exports) {
  std::string error;
  if (LoadDriverExports("velclt32.dll", exports, &error)) return true;
  ToolSay(program, error);
  return false;
}

bool ToolFirstInstance(const char* program, const char* caption) {
  // Any claim result other than kRunning lets this copy go on.
  if (PlatClaimInstance(program) != PlatInstanceClaim::kRunning) return true;
  if (DlgHwnd running = FindWindow(nullptr, caption); running != nullptr) {
    SetForegroundWindow(running);
  }
  ToolSay(program, std::string(caption) + " is already running.");
  return false;
}

bool ToolCanShowDialogs(const char* program) {
  if (DlgCurrentHost()->CanShowDialogs()) return true;
  ToolSay(program, "its dialogs need a terminal: run it from a terminal.");
  return false;
}

namespace {

int ShowProgramDialog(const ToolDialogProgram& program,
                      const std::function<DlgResult(const ToolEnv&, ServiceSettings*)>& show) {
  if (!ResDllLoad("rstool32.dll")) {
    ToolSay(program.program, "cannot load its resource library rstool32");
    return 1;
  }
  // Before the instance lock: a run that cannot show its dialog leaves no
  // lock file behind.
  if (!ToolCanShowDialogs(program.program)) return 1;
  std::string caption = ToolMessage(program.caption);
  // The caption text both finds the running copy's window and names the tool in the message, so
  // the catalogue must already be loaded.
  if (!ToolFirstInstance(program.program, caption.c_str())) return 0;
  DriverExports exports;
  if (!ToolLoadDriver(program.program, &exports)) return 1;

  PoolTableInit();
  ToolEnv env = MakeToolEnv(&exports);
  ServiceSettings settings;
  ReadServiceSettings(env, &settings);
  DlgResult ended = show(env, &settings);
  PoolTableTerm();
  // -1 from show means the dialog could not be shown. Any other result counts as a completed run.
  if (ended != -1) return 0;
  ToolSay(program.program, std::string("cannot show its dialog ") + program.template_name);
  return 1;
}

}  // namespace

int RunToolDialog(const ToolDialogProgram& program,
                  const std::function<DlgResult(const ToolEnv&, ServiceSettings*)>& show) {
  TlsSlotInit();
  ToolLoadMessages(program.rows, program.message_file);
  int status = ShowProgramDialog(program, show);
  // Runs whether or not ShowProgramDialog got past loading the resource library.
  ResDllFree();
  TlsSlotTerm();
  MsgReleaseCatalog();
  return status;
}
