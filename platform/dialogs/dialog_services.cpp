/*
 * Forwards message boxes, beeps, cursor changes, help requests and the save-file prompt to the
 * host from DlgCurrentHost. Owner handles become the layer's dialogs and null strings become empty
 * ones before they reach the host. The cursor is one atomic value for the whole process, while the
 * save prompt's error code is kept per thread and read back by CommDlgExtendedError.
 */
#include <atomic>

#include "platform/dialogs/dialog_window.h"

namespace {

thread_local uint32_t t_save_error = 0;
std::atomic<DlgCursor> g_cursor{DlgCursor::kArrow};

DlgWindow* Owner(DlgHwnd window) {
  return DlgDialogOf(window);
}

}  // namespace

int MessageBox(DlgHwnd owner, const char* text, const char* title, uint32_t type) {
  return DlgCurrentHost()->ShowMessageBox(Owner(owner), text != nullptr ? text : "",
                                          title != nullptr ? title : "", type);
}

void MessageBeep(uint32_t type) {
  DlgCurrentHost()->Notify(nullptr,
                           DlgEvent{DlgEvent::kBeep, 0, static_cast<intptr_t>(type), 0, {}});
}

DlgCursor SetCursor(DlgCursor cursor) {
  DlgCursor previous = g_cursor.exchange(cursor);
  // Only a real change is reported, with 1 for the wait cursor and 0 for any other.
  if (previous != cursor) {
    DlgCurrentHost()->Notify(
        nullptr, DlgEvent{DlgEvent::kCursor, 0, cursor == DlgCursor::kWait ? 1 : 0, 0, {}});
  }
  return previous;
}

bool WinHelp(DlgHwnd window, const char* help_file, uint32_t command, uintptr_t data) {
  DlgCurrentHost()->Notify(Owner(window),
                           DlgEvent{DlgEvent::kHelp, 0, static_cast<intptr_t>(command), data,
                                    help_file != nullptr ? help_file : ""});
  return true;
}

bool GetSaveFileName(DlgSaveFile* request) {
  // Cleared first, so a prompt the user cancels reads back as 0.
  t_save_error = 0;
  if (request == nullptr || request->file == nullptr || request->file_size == 0) {
    t_save_error = 0xFFFF;  // a request the prompt cannot take
    return false;
  }
  DlgHost* host = DlgCurrentHost();
  if (!host->CanShowDialogs()) {
    t_save_error = 0xFFFF;
    return false;
  }
  return host->AskSaveFile(request);
}

uint32_t CommDlgExtendedError() {
  return t_save_error;
}
