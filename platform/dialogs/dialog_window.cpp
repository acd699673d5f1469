/*
 * Runs modal dialogs built from templates and answers the window calls a dialog procedure makes on
 * them, keeping an in-memory record for each dialog and control. DialogBoxIndirectParam builds a
 * DlgWindow with its controls and adds each to the live set. RunModal then sends WM_INITDIALOG and
 * loops: it takes actions from the host and runs posted messages until EndDialog marks the dialog
 * ended. Public calls check their handle against the live set first, so handles of a finished
 * dialog are refused rather than followed. A thread-local pointer links nested dialogs; it is
 * restored as each one returns.
 */
#include "platform/dialogs/dialog_window.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

namespace {

// Guards the live set, which every thread shares; Live() is only touched while this is held.
std::mutex g_live_lock;
// A function-local static, so the set exists on first use whatever order static objects start in.
std::set<const DlgWindow*>& Live() {
  static std::set<const DlgWindow*> live;
  return live;
}

// Two fixed windows nobody creates: the desktop, and what an application's
// window handle stands for.
DlgWindow g_desktop;
// Neither fixed window is ever added to the live set, so calls that check liveness treat both as
// no window; only DlgIsForeign and DlgDesktopHandle recognise them.
DlgWindow g_foreign;

// The innermost dialog this thread runs; each dialog knows the one it runs
// inside. Nothing here may need a destructor: a thread-local object with
// one keeps a driver that the application unloads from going cleanly.
thread_local DlgWindow* t_innermost = nullptr;

// Template units to pixels: an item at x=10 with cx=30 spans pixels 20 to 80.
constexpr int32_t kPixelsPerUnit = 2;

// Copies at most size-1 bytes and always terminates, reporting the count without the terminator:
// text "abcdefg" into size 5 gives "abcd" and 4. A null buffer or a non-positive size copies
// nothing and reports 0.
void CopyText(const std::string& text, char* buffer, int size, int* copied) {
  *copied = 0;
  if (buffer == nullptr || size <= 0) return;
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  *copied = static_cast<int>(n);
}

// Builds a control from its template item: style bits give its starting enabled, visible and
// checked state, and the item rectangle is scaled to pixels relative to the dialog. List and combo
// items start with empty text; their template text is not copied.
std::unique_ptr<DlgWindow> MakeControl(DlgWindow* dialog, const DlgItemTemplate& item) {
  auto control = std::make_unique<DlgWindow>();
  control->dialog = dialog;
  control->id = item.id;
  control->kind = item.kind;
  control->style = item.style;
  control->enabled = (item.style & kDlgDisabled) == 0;
  control->visible = (item.style & kDlgHidden) == 0;
  control->check = (item.style & kDlgChecked) != 0 ? BST_CHECKED : BST_UNCHECKED;
  control->limit = item.limit;
  const bool has_list = item.kind == DlgItemKind::kListBox ||
                        item.kind == DlgItemKind::kComboList ||
                        item.kind == DlgItemKind::kComboEdit;
  if (!has_list && item.text != nullptr) control->text = item.text;
  control->rect = DlgRect{item.x * kPixelsPerUnit, item.y * kPixelsPerUnit,
                          (item.x + item.cx) * kPixelsPerUnit, (item.y + item.cy) * kPixelsPerUnit};
  return control;
}

// The first control in template order that has the tab-stop style, is enabled and is reachable;
// null when none qualifies.
DlgWindow* FirstTabStop(DlgWindow* dialog) {
  for (auto& control : dialog->controls) {
    if ((control->style & kDlgTabStop) != 0 && control->enabled && DlgReachable(control.get()))
      return control.get();
  }
  return nullptr;
}

// A control below or right of the dialog's edge cannot be seen or reached
// (the part of a dialog that grows when asked).
bool Clipped(const DlgWindow* control) {
  // The control's rect is relative to the dialog, so it is compared with the dialog's width and
  // height, not its desktop coordinates.
  const DlgRect& frame = control->dialog->window_rect;
  return control->rect.top >= frame.bottom - frame.top ||
         control->rect.left >= frame.right - frame.left;
}

// A dialog without a procedure answers 0 to every message.
DlgResult Call(DlgWindow* dialog, uint32_t message, DlgWParam wparam, DlgLParam lparam) {
  return dialog->proc != nullptr ? dialog->proc(dialog, message, wparam, lparam) : 0;
}

// Posted messages run once the message that posted them is done, in the
// order posted, until the dialog ends.
void Pump(DlgWindow* dialog) {
  // Each message leaves the queue before it runs, so anything the procedure posts while handling
  // it joins the back; EndDialog clears the queue and the ended check stops the loop at once.
  while (!dialog->ended && !dialog->posted.empty()) {
    DlgPosted next = dialog->posted.front();
    dialog->posted.pop_front();
    Call(dialog, next.message, next.wparam, next.lparam);
  }
}

// The template's resource name when it has one, else its numeric id as text, such as "101".
std::string TemplateLabel(const DlgTemplate* dialog_template) {
  if (dialog_template->name != nullptr) return dialog_template->name;
  return std::to_string(dialog_template->id);
}

// WM_INITDIALOG gets the first tab stop as wparam, and a nonzero answer gives that control the
// focus unless the procedure already set one. Each later turn answers lookups from other
// processes, asks the host for an action, applies it or reports why not, then runs posted
// messages. Returns the code passed to EndDialog.
DlgResult RunModal(DlgWindow* dialog, DlgLParam param) {
  DlgHost* host = dialog->host;
  DlgNotify(dialog, DlgEvent{DlgEvent::kOpen, 0, 1, 0, TemplateLabel(dialog->dialog_template)});
  DlgWindow* first = FirstTabStop(dialog);
  if (Call(dialog, WM_INITDIALOG, reinterpret_cast<DlgWParam>(first), param) != 0 &&
      first != nullptr && dialog->focus == nullptr) {
    dialog->focus = first;
  }
  // A dialog posts itself its work so that it is seen before the work runs.
  if (!dialog->ended) DlgNotify(dialog, DlgEvent{DlgEvent::kShown, 0, 0, 0, {}});
  Pump(dialog);
  bool cancelled = false;
  while (!dialog->ended) {
    DlgInstanceDrain(dialog);
    DlgAction action;
    // With no action from the host, cancel is sent once as if IDCANCEL were clicked; a second turn
    // without an action ends the dialog with -1.
    if (!host->NextAction(dialog, &action)) {
      if (cancelled) {
        // Nobody will act on a dialog that cancel does not close.
        EndDialog(dialog, -1);
        break;
      }
      cancelled = true;
      DlgSendCommand(dialog, IDCANCEL, BN_CLICKED);
    } else {
      std::string why;
      // A refused action is reported to the host with its reason, and the loop carries on.
      if (!DlgApplyAction(dialog, action, &why)) {
        DlgNotify(dialog, DlgEvent{DlgEvent::kRefused, action.control, 0, 0, why});
      }
    }
    Pump(dialog);
  }
  // The host hears the end code before the caller receives it.
  DlgNotify(dialog, DlgEvent{DlgEvent::kEnd, 0, dialog->end_code, 0, {}});
  return dialog->end_code;
}

}  // namespace

// Only the address is compared, so a handle to a destroyed window is found dead without being
// read.
bool DlgIsLive(DlgHwnd window) {
  if (window == nullptr) return false;
  std::lock_guard<std::mutex> hold(g_live_lock);
  return Live().count(window) != 0;
}

void DlgAddLive(DlgHwnd window) {
  std::lock_guard<std::mutex> hold(g_live_lock);
  Live().insert(window);
}

void DlgRemoveLive(DlgHwnd window) {
  std::lock_guard<std::mutex> hold(g_live_lock);
  Live().erase(window);
}

DlgHwnd DlgDesktopHandle() {
  return &g_desktop;
}

bool DlgIsForeign(DlgHwnd window) {
  return window == &g_foreign;
}

DlgHwnd DlgForeignWindow(const void* application_window) {
  return application_window != nullptr ? &g_foreign : nullptr;
}

// A control maps to its dialog and a dialog to itself; dead handles give null.
DlgWindow* DlgDialogOf(DlgHwnd window) {
  if (!DlgIsLive(window)) return nullptr;
  return window->dialog != nullptr ? window->dialog : window;
}

// Only a dialog handle is accepted: a control handle maps to its dialog, which differs from it, so
// it yields null. When ids repeat, the first control in template order wins.
DlgWindow* DlgControl(DlgHwnd dialog, int id) {
  DlgWindow* owner = DlgDialogOf(dialog);
  if (owner == nullptr || owner != dialog) return nullptr;
  for (auto& control : owner->controls) {
    if (control->id == id) return control.get();
  }
  return nullptr;
}

void DlgNotify(DlgWindow* dialog, const DlgEvent& event) {
  if (dialog != nullptr && dialog->host != nullptr) dialog->host->Notify(dialog, event);
}

// wparam packs the control id in the low word and the notification code in the high word; lparam
// is the control's handle, or null when no control has that id.
void DlgSendCommand(DlgWindow* dialog, int control, uint16_t code) {
  DlgWindow* window = DlgControl(dialog, control);
  Call(dialog, WM_COMMAND, MAKEWPARAM(static_cast<uint16_t>(control), code),
       reinterpret_cast<DlgLParam>(window));
}

DlgResult DialogBoxParam(PlatModule module, DlgRes which, DlgHwnd parent, DlgProc proc,
                         DlgLParam param) {
  return DialogBoxIndirectParam(DlgFindTemplate(module, which), parent, proc, param);
}

// Returns -1 without running in four cases: the template or procedure is missing, or the parent is
// neither a live window nor the application's window. It also does so when the host cannot show
// dialogs, or when allocation fails. A control given as parent is replaced by its dialog.
DlgResult DialogBoxIndirectParam(const DlgTemplate* dialog_template, DlgHwnd parent, DlgProc proc,
                                 DlgLParam param) {
  if (dialog_template == nullptr || proc == nullptr) return -1;
  if (parent != nullptr && !DlgIsForeign(parent) && DlgDialogOf(parent) == nullptr) return -1;
  DlgHost* host = DlgCurrentHost();
  if (!host->CanShowDialogs()) return -1;
  try {
    auto dialog = std::make_unique<DlgWindow>();
    dialog->dialog_template = dialog_template;
    dialog->proc = proc;
    dialog->parent = parent != nullptr && !DlgIsForeign(parent) ? DlgDialogOf(parent) : parent;
    dialog->host = host;
    if (dialog_template->caption != nullptr) dialog->caption = dialog_template->caption;
    // A dialog whose parent is a dialog is placed relative to that parent's window; otherwise it
    // is placed relative to the host's desktop. A parent at left 100 with template x 10 gives left
    // 120.
    DlgRect base = host->Desktop();
    if (dialog->parent != nullptr && !DlgIsForeign(dialog->parent))
      base = dialog->parent->window_rect;
    dialog->window_rect =
        DlgRect{base.left + dialog_template->x * kPixelsPerUnit,
                base.top + dialog_template->y * kPixelsPerUnit,
                base.left + (dialog_template->x + dialog_template->cx) * kPixelsPerUnit,
                base.top + (dialog_template->y + dialog_template->cy) * kPixelsPerUnit};
    for (uint32_t i = 0; i < dialog_template->item_count; ++i)
      dialog->controls.push_back(MakeControl(dialog.get(), dialog_template->items[i]));
    // Handles become live only once fully built and stop being live right after the run, so
    // handles the procedure keeps are accepted exactly while the dialog runs.
    DlgAddLive(dialog.get());
    for (auto& control : dialog->controls) DlgAddLive(control.get());
    // Only dialogs without a dialog parent can be found by caption from other processes.
    if (dialog->parent == nullptr || DlgIsForeign(dialog->parent))
      DlgInstanceRegister(dialog.get());
    // Makes this the thread's innermost dialog; restoring the outer one afterwards makes GetFocus
    // report the enclosing dialog's focus again.
    dialog->outer = t_innermost;
    t_innermost = dialog.get();
    DlgResult result = RunModal(dialog.get(), param);
    t_innermost = dialog->outer;
    DlgInstanceUnregister(dialog.get());
    for (auto& control : dialog->controls) DlgRemoveLive(control.get());
    DlgRemoveLive(dialog.get());
    return result;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

// Only marks the dialog ended, records the code and drops pending posted messages. The modal loop
// stops after the current message returns, so code after EndDialog in the procedure still runs.
// Control handles are refused.
bool EndDialog(DlgHwnd dialog, DlgResult result) {
  DlgWindow* owner = DlgDialogOf(dialog);
  if (owner == nullptr || owner != dialog) return false;
  owner->ended = true;
  owner->end_code = result;
  owner->posted.clear();
  return true;
}

// A dialog handle goes to its procedure. A control handle is answered here for text limits,
// selection and check state, and any other message goes to the list and combo handling.
DlgResult SendMessage(DlgHwnd window, uint32_t message, DlgWParam wparam, DlgLParam lparam) {
  if (!DlgIsLive(window)) return 0;
  if (window->dialog == nullptr) return Call(window, message, wparam, lparam);
  switch (message) {
    case EM_LIMITTEXT:
    case CB_LIMITTEXT:
      window->limit = static_cast<size_t>(wparam);
      return 1;
    case EM_SETSEL:
    case CB_SETEDITSEL:
      return 1;  // a selection only shows where typing replaces text
    case BM_GETCHECK:
      return static_cast<DlgResult>(window->check);
    case BM_SETCHECK:
      // Any value is stored as given, whatever the control's kind.
      window->check = static_cast<unsigned>(wparam);
      return 0;
    default:
      return DlgListMessage(window, message, wparam, lparam);
  }
}

DlgResult SendDlgItemMessage(DlgHwnd dialog, int id, uint32_t message, DlgWParam wparam,
                             DlgLParam lparam) {
  DlgWindow* control = DlgControl(dialog, id);
  return control != nullptr ? SendMessage(control, message, wparam, lparam) : 0;
}

// A control handle queues on its dialog. Posting is refused once the dialog has ended, so nothing
// posted after EndDialog runs.
bool PostMessage(DlgHwnd window, uint32_t message, DlgWParam wparam, DlgLParam lparam) {
  DlgWindow* dialog = DlgDialogOf(window);
  if (dialog == nullptr || dialog->ended) return false;
  dialog->posted.push_back(DlgPosted{message, wparam, lparam});
  return true;
}

DlgHwnd GetDlgItem(DlgHwnd dialog, int id) {
  return DlgControl(dialog, id);
}

int GetDlgCtrlID(DlgHwnd control) {
  return DlgIsLive(control) && control->dialog != nullptr ? control->id : 0;
}

DlgHwnd GetParent(DlgHwnd window) {
  if (!DlgIsLive(window)) return nullptr;
  return window->dialog != nullptr ? window->dialog : window->parent;
}

// Siblings are the dialog's controls in template order, so the first has no previous and the last
// no next. Relations other than next and previous give null.
DlgHwnd GetWindow(DlgHwnd control, int relation) {
  if (!DlgIsLive(control) || control->dialog == nullptr) return nullptr;
  auto& controls = control->dialog->controls;
  for (size_t i = 0; i < controls.size(); ++i) {
    if (controls[i].get() != control) continue;
    if (relation == GW_HWNDNEXT) return i + 1 < controls.size() ? controls[i + 1].get() : nullptr;
    if (relation == GW_HWNDPREV) return i > 0 ? controls[i - 1].get() : nullptr;
    return nullptr;
  }
  return nullptr;
}

bool DlgReachable(const DlgWindow* control) {
  return control->visible && !Clipped(control);
}

// Searches circularly from the given control, or from index 0 when the control is not in this
// dialog, and can return that control itself after a full turn. With 4 controls, start 1 and
// previous, indices 0, 3, 2, 1 are tried.
DlgHwnd GetNextDlgTabItem(DlgHwnd dialog, DlgHwnd control, bool previous) {
  DlgWindow* owner = DlgDialogOf(dialog);
  if (owner == nullptr || owner != dialog || owner->controls.empty()) return nullptr;
  auto& controls = owner->controls;
  const size_t count = controls.size();
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    // A handle appears at most once, so the last match is its only index.
    if (controls[i].get() == control) start = i;
  }
  for (size_t step = 1; step <= count; ++step) {
    size_t i = previous ? (start + count - step) % count : (start + step) % count;
    DlgWindow* candidate = controls[i].get();
    if ((candidate->style & kDlgTabStop) != 0 && candidate->enabled && DlgReachable(candidate))
      return candidate;
  }
  return nullptr;
}

// Returns the bytes copied; a missing control leaves an empty string when the buffer has room.
int GetDlgItemText(DlgHwnd dialog, int id, char* buffer, int size) {
  DlgWindow* control = DlgControl(dialog, id);
  int copied = 0;
  if (control != nullptr) {
    CopyText(control->text, buffer, size, &copied);
  } else if (buffer != nullptr && size > 0) {
    buffer[0] = '\0';
  }
  return copied;
}

bool SetDlgItemText(DlgHwnd dialog, int id, const char* text) {
  DlgWindow* control = DlgControl(dialog, id);
  return control != nullptr && SetWindowText(control, text);
}

int GetWindowText(DlgHwnd window, char* buffer, int size) {
  int copied = 0;
  if (!DlgIsLive(window)) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return 0;
  }
  // Controls report their text, dialogs their caption.
  CopyText(window->dialog != nullptr ? window->text : window->caption, buffer, size, &copied);
  return copied;
}

int GetWindowTextLength(DlgHwnd window) {
  if (!DlgIsLive(window)) return 0;
  return static_cast<int>(window->dialog != nullptr ? window->text.size() : window->caption.size());
}

// Null text sets an empty string. For a dialog, the host hears the new caption, and a dialog
// findable from other processes is registered again so lookups by caption see the new one.
bool SetWindowText(DlgHwnd window, const char* text) {
  if (!DlgIsLive(window)) return false;
  std::string value = text != nullptr ? text : "";
  if (window->dialog != nullptr) {
    window->text = value;
    return true;
  }
  window->caption = value;
  DlgNotify(window, DlgEvent{DlgEvent::kCaption, 0, 0, 0, value});
  if (window->instance_socket >= 0) {
    DlgInstanceUnregister(window);
    DlgInstanceRegister(window);
  }
  return true;
}

bool CheckDlgButton(DlgHwnd dialog, int id, unsigned state) {
  DlgWindow* control = DlgControl(dialog, id);
  if (control == nullptr) return false;
  control->check = state;
  return true;
}

unsigned IsDlgButtonChecked(DlgHwnd dialog, int id) {
  DlgWindow* control = DlgControl(dialog, id);
  return control != nullptr ? control->check : 0;
}

// Every control with an id in first..last is set: the one equal to id is checked and the rest
// unchecked. An id outside the range leaves all of them unchecked.
bool CheckRadioButton(DlgHwnd dialog, int first, int last, int id) {
  DlgWindow* owner = DlgDialogOf(dialog);
  if (owner == nullptr || owner != dialog) return false;
  for (auto& control : owner->controls) {
    if (control->id >= first && control->id <= last)
      control->check = control->id == id ? BST_CHECKED : BST_UNCHECKED;
  }
  return true;
}

// Returns whether the control was disabled before the call; only controls can change, and the host
// hears only real changes. Focus moves to the next enabled tab stop, or to null when none is left.
bool EnableWindow(DlgHwnd window, bool enable) {
  if (!DlgIsLive(window) || window->dialog == nullptr) return false;
  bool was_disabled = !window->enabled;
  if (window->enabled != enable) {
    window->enabled = enable;
    DlgNotify(window->dialog, DlgEvent{DlgEvent::kEnable, window->id, enable ? 1 : 0, 0, {}});
    // A disabled control cannot keep the focus.
    if (!enable && window->dialog->focus == window)
      window->dialog->focus = GetNextDlgTabItem(window->dialog, window, false);
  }
  return was_disabled;
}

bool IsWindowEnabled(DlgHwnd window) {
  return DlgIsLive(window) && window->enabled;
}

// Any command except SW_HIDE shows the control; returns whether it was visible before.
bool ShowWindow(DlgHwnd window, int command) {
  if (!DlgIsLive(window) || window->dialog == nullptr) return false;
  bool was_visible = window->visible;
  bool show = command != SW_HIDE;
  if (window->visible != show) {
    window->visible = show;
    DlgNotify(window->dialog, DlgEvent{DlgEvent::kShow, window->id, show ? 1 : 0, 0, {}});
  }
  return was_visible;
}

bool IsWindowVisible(DlgHwnd window) {
  return DlgIsLive(window) && window->visible;
}

// Accepts any live control, enabled or not, and notifies the host on every call, even when the
// focus does not change.
DlgHwnd SetFocus(DlgHwnd control) {
  if (!DlgIsLive(control) || control->dialog == nullptr) return nullptr;
  DlgWindow* dialog = control->dialog;
  DlgWindow* previous = dialog->focus;
  dialog->focus = control;
  DlgNotify(dialog, DlgEvent{DlgEvent::kFocus, control->id, 0, 0, {}});
  return previous;
}

// Only the thread's innermost dialog counts, so while a nested dialog runs the enclosing one's
// focus is not reported.
DlgHwnd GetFocus() {
  return t_innermost != nullptr ? t_innermost->focus : nullptr;
}

// Only DWL_USER and DWL_MSGRESULT are stored; other indexes and control handles give 0 and change
// nothing.
intptr_t SetWindowLongPtr(DlgHwnd dialog, int index, intptr_t value) {
  DlgWindow* owner = DlgDialogOf(dialog);
  if (owner == nullptr || owner != dialog) return 0;
  intptr_t* word = index == DWL_USER        ? &owner->user_word
                   : index == DWL_MSGRESULT ? &owner->message_result
                                            : nullptr;
  if (word == nullptr) return 0;
  intptr_t previous = *word;
  *word = value;
  return previous;
}

intptr_t GetWindowLongPtr(DlgHwnd dialog, int index) {
  DlgWindow* owner = DlgDialogOf(dialog);
  if (owner == nullptr || owner != dialog) return 0;
  if (index == DWL_USER) return owner->user_word;
  if (index == DWL_MSGRESULT) return owner->message_result;
  return 0;
}

// Copies each control's state for the host, with visibility also folding in clipping, so a control
// past the dialog's edge shows as hidden. The default button is the last button with the default
// style. A control handle gives its dialog's view.
DlgView DlgSnapshot(DlgHwnd dialog) {
  DlgView view;
  DlgWindow* owner = DlgDialogOf(dialog);
  if (owner == nullptr) return view;
  view.caption = owner->caption;
  view.focus = owner->focus != nullptr ? owner->focus->id : 0;
  for (auto& control : owner->controls) {
    DlgControlView item = static_cast<const DlgControlState&>(*control);
    item.visible = control->visible && !Clipped(control.get());
    if (control->kind == DlgItemKind::kButton && (control->style & kDlgDefault) != 0)
      view.default_button = control->id;
    view.controls.push_back(std::move(item));
  }
  return view;
}

// The label is the text of the control just before this one in template order, with its first '&'
// removed: "&Name:" gives "Name:". Empty when the control is missing or comes first.
std::string DlgControlLabel(DlgHwnd dialog, int id) {
  DlgHwnd before = GetWindow(DlgControl(dialog, id), GW_HWNDPREV);
  if (before == nullptr) return {};
  std::string label = before->text;
  size_t amp = label.find('&');
  if (amp != std::string::npos) label.erase(amp, 1);
  return label;
}
