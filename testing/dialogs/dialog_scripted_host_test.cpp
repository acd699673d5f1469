/*
 * Tests of the scripted host from three sides: a script file read by FromFiles drives a small
 * dialog and the record file it writes is compared whole; AddScript is fed malformed lines and
 * must queue nothing; and a dialog run with no host installed finds the host module through the
 * environment, including the -1 a dialog returns when no host can be made. TypeThenOk reads the
 * edit on OK and shows it in a message box, so one typed text and one queued answer yield a "box"
 * line between "open" and "end".
 */
#include "testing/dialogs/dialog_scripted_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dialogs/dialog_host.h"
#include "testing/base/temp_dir.h"

namespace {

// Reads the whole file at once, so a test compares the complete record text, including its line
// ends.
std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// On OK, the edit's text (id 5, at most 63 characters) is shown in an MB_OK box titled "Typed" and
// the dialog ends with 1; on Cancel it ends with 2.
DlgResult TypeThenOk(DlgHwnd dialog, uint32_t message, DlgWParam wparam, DlgLParam) {
  if (message == WM_COMMAND && LOWORD(wparam) == IDOK) {
    char text[64];
    GetDlgItemText(dialog, 5, text, sizeof text);
    MessageBox(dialog, text, "Typed", MB_OK);
    EndDialog(dialog, 1);
  }
  if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL) EndDialog(dialog, 2);
  return 0;
}

// Ids 5 (edit), 6 (list box), 1 (OK) and 2 (Cancel) are the ones the scripts below type into, size
// and click.
const DlgItemTemplate kItems[] = {
    {5, DlgItemKind::kEdit, "", kDlgTabStop, 0, 0, 50, 10, 0},
    {6, DlgItemKind::kListBox, "", kDlgTabStop, 0, 12, 50, 30, 0},
    {1, DlgItemKind::kButton, "OK", kDlgTabStop | kDlgDefault, 0, 44, 20, 10, 0},
    {2, DlgItemKind::kButton, "Cancel", kDlgTabStop, 22, 44, 20, 10, 0},
};
// Template number 7, which the record shows as "open 7".
const DlgTemplate kDialog = {7, nullptr, "Script", nullptr, 0,
                             0, 60,      60,       kItems,  DLG_COUNT(kItems)};

TEST(ScriptedDlgHost, ReadsAScriptFileAndAppendsToTheRecordFile) {
  TempDir dir;
  const std::string script = dir.path() + "/script";
  const std::string record = dir.path() + "/record";
  // The script has a comment line and a CRLF line end; the expected box text "two words; and=more"
  // shows the text after the id runs to the end of the line, with ';' and '=' kept and the '\r'
  // dropped.
  std::ofstream(script) << "# a comment\n"
                           "desktop 0 0 640 480\n"
                           "capacity 6 1\n"
                           "type 5 two words; and=more\r\n"
                           "click 1\n"
                           "answer 1\n";
  auto host = ScriptedDlgHost::FromFiles(script.c_str(), record.c_str());
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->Desktop().right, 640);
  // The capacity comes from the script whatever dialog is asked about, here none.
  EXPECT_EQ(host->ListCapacity(nullptr, 6), 1u);
  DlgHost* before = DlgUseHost(host.get());
  // Type 5 fills the edit, click 1 reaches TypeThenOk, whose MB_OK box takes the queued answer 1,
  // and EndDialog(1) becomes the result.
  EXPECT_EQ(DialogBoxIndirectParam(&kDialog, nullptr, TypeThenOk, 0), 1);
  DlgUseHost(before);
  EXPECT_EQ(Slurp(record), "open 7\nbox 0 Typed|two words; and=more -> 1\nend 1\n");
}

TEST(ScriptedDlgHost, RefusesScriptsItCannotRead) {
  // In turn: an unknown word, an id that is not a number, a select without lines, a negative
  // capacity, an answer without a button, and a desktop with two of its four numbers.
  const char* bad[] = {"jump 5\n",        "type x\n", "select 6\n",
                       "capacity 6 -1\n", "answer\n", "desktop 1 2\n"};
  for (const char* text : bad) {
    ScriptedDlgHost host;
    EXPECT_FALSE(host.AddScript(text)) << text;
    // A refused script adds nothing to the queue.
    EXPECT_EQ(host.Pending(), 0u);
  }
  EXPECT_EQ(ScriptedDlgHost::FromFiles("/nonexistent/script", nullptr), nullptr);
  ScriptedDlgHost host;
  // Each of the five lines queues one entry, whether action, save, no-save or probe.
  EXPECT_TRUE(host.AddScript("select 6 0 2\ndblclick 6 1\nsave /tmp/x\nnosave\nprobe\n"));
  EXPECT_EQ(host.Pending(), 5u);
}

// The host module as a process the tests start finds it: by the
// environment, made again when the script changes.
TEST(ScriptedDlgHost, AProcessFindsItAsTheHostModuleTheEnvironmentNames) {
  TempDir dir;
  const std::string record = dir.path() + "/record";
  std::ofstream(dir.path() + "/first") << "type 5 one\nclick 1\nanswer 1\n";
  std::ofstream(dir.path() + "/second") << "click 2\n";
  // No host is installed through DlgUseHost here; the dialog layer loads the module the
  // environment names and reads the script and record paths from it.
  setenv("VELTO_DIALOG_HOST", VEL_DIALOG_HOST_MODULE, 1);
  setenv("VELTO_DIALOG_RECORD", record.c_str(), 1);
  setenv("VELTO_DIALOG_SCRIPT", (dir.path() + "/first").c_str(), 1);
  EXPECT_EQ(DialogBoxIndirectParam(&kDialog, nullptr, TypeThenOk, 0), 1);
  setenv("VELTO_DIALOG_SCRIPT", (dir.path() + "/second").c_str(), 1);
  // The second script only clicks 2, so the same dialog now ends with 2, showing the new script
  // was read.
  EXPECT_EQ(DialogBoxIndirectParam(&kDialog, nullptr, TypeThenOk, 0), 2);
  // Both runs append to one record file.
  EXPECT_EQ(Slurp(record), "open 7\nbox 0 Typed|one -> 1\nend 1\nopen 7\nend 2\n");

  // A module that cannot be loaded, or a script that cannot be read,
  // leaves no host: the dialog fails to be created.
  setenv("VELTO_DIALOG_SCRIPT", (dir.path() + "/missing").c_str(), 1);
  // A script path that does not exist leaves no host, and the dialog is not created.
  EXPECT_EQ(DialogBoxIndirectParam(&kDialog, nullptr, TypeThenOk, 0), -1);
  setenv("VELTO_DIALOG_HOST", (dir.path() + "/no_module.so").c_str(), 1);
  EXPECT_EQ(DialogBoxIndirectParam(&kDialog, nullptr, TypeThenOk, 0), -1);
  // The variables are reset so that later dialogs in this process do not use this test's module or
  // files.
  setenv("VELTO_DIALOG_HOST", "none", 1);
  unsetenv("VELTO_DIALOG_SCRIPT");
  unsetenv("VELTO_DIALOG_RECORD");
}

}  // namespace
