// What a user's action does to a control, as a person at a screen would do
// it: only enabled, visible controls respond, typing stops at the text
// limit, and the procedure hears the notifications the control sends.
#include "platform/dialogs/dialog_window.h"

namespace {

// Stores the reason only when the caller gave somewhere to put it, and always returns false, so a
// check can refuse and return in one statement.
bool Refuse(std::string* why, const std::string& text) {
  if (why != nullptr) *why = text;
  return false;
}

void FocusOn(DlgWindow* control) {
  control->dialog->focus = control;
}

// Only an edit field or a combo box with an edit field takes typed text, and a read-only style
// refuses it; the typed text replaces the whole field.
bool Type(DlgWindow* control, const std::string& text, std::string* why) {
  if (control->kind != DlgItemKind::kEdit && control->kind != DlgItemKind::kComboEdit)
    return Refuse(why, "not an edit field");
  if ((control->style & kDlgReadOnly) != 0) return Refuse(why, "read-only");
  FocusOn(control);
  std::string value = text;
  // A limit of 0 means no limit. For example, with a limit of 5, typing "abcdefg" stores "abcde".
  if (control->limit != 0 && value.size() > control->limit) value.resize(control->limit);
  control->text = value;
  DlgWindow* dialog = control->dialog;
  if (control->kind == DlgItemKind::kEdit) {
    DlgSendCommand(dialog, control->id, EN_CHANGE);
  } else {
    // Typed text in a combo box no longer matches a chosen line, so the choice is cleared to -1
    // before the procedure hears of it.
    control->current = -1;
    DlgSendCommand(dialog, control->id, CBN_EDITCHANGE);
    // The procedure may end the dialog while it answers CBN_EDITCHANGE; in that case the move-on
    // notification is not sent.
    if (!dialog->ended) DlgSendCommand(dialog, control->id, EN_KILLFOCUS);
  }
  return true;
}

bool Click(DlgWindow* control, std::string* why) {
  DlgWindow* dialog = control->dialog;
  switch (control->kind) {
    case DlgItemKind::kCheckBox:
      // Toggles the check: a checked box becomes unchecked, and any other state becomes checked.
      control->check = control->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      break;
    case DlgItemKind::kRadioButton: {
      // The radio buttons next to each other form one group.
      auto& controls = dialog->controls;
      size_t at = 0;
      while (controls[at].get() != control) ++at;
      size_t first = at;
      while (first > 0 && controls[first - 1]->kind == DlgItemKind::kRadioButton) --first;
      for (size_t i = first; i < controls.size() && controls[i]->kind == DlgItemKind::kRadioButton;
           ++i) {
        controls[i]->check = i == at ? BST_CHECKED : BST_UNCHECKED;
      }
      break;
    }
    // A push button changes no state; only the focus moves and BN_CLICKED is sent.
    case DlgItemKind::kButton:
      break;
    default:
      return Refuse(why, "not a button");
  }
  FocusOn(control);
  DlgSendCommand(dialog, control->id, BN_CLICKED);
  return true;
}

bool Select(DlgWindow* control, const std::vector<int>& lines, bool twice, std::string* why) {
  const bool list = control->kind == DlgItemKind::kListBox;
  const bool combo =
      control->kind == DlgItemKind::kComboList || control->kind == DlgItemKind::kComboEdit;
  if (!list && !combo) return Refuse(why, "not a list");
  const bool multiple = list && (control->style & kDlgMultiSel) != 0;
  // A single-selection list or a combo box takes exactly one line.
  if (!multiple && lines.size() != 1) return Refuse(why, "one line must be chosen");
  // Every line is checked before any state changes, so a refused selection leaves the control as
  // it was.
  for (int line : lines) {
    if (line < 0 || static_cast<size_t>(line) >= control->lines.size())
      return Refuse(why, "no line " + std::to_string(line));
  }
  FocusOn(control);
  DlgWindow* dialog = control->dialog;
  if (combo) {
    control->current = lines[0];
    control->text = control->lines[static_cast<size_t>(lines[0])];
    DlgSendCommand(dialog, control->id, CBN_SELCHANGE);
    if (!dialog->ended && control->kind == DlgItemKind::kComboEdit)
      DlgSendCommand(dialog, control->id, EN_KILLFOCUS);
    return true;
  }
  if (multiple) {
    // The given lines replace the whole previous selection; the caret goes to the last line given.
    for (size_t i = 0; i < control->selected.size(); ++i) control->selected[i] = false;
    for (int line : lines) control->selected[static_cast<size_t>(line)] = true;
  }
  control->current = lines.back();
  // A list box notifies only with kDlgNotify, while the combo branch above always notifies.
  const bool notify = (control->style & kDlgNotify) != 0;
  if (notify) DlgSendCommand(dialog, control->id, LBN_SELCHANGE);
  // The double click follows the selection change, and only if the procedure did not end the
  // dialog in reply to it.
  if (twice && notify && !dialog->ended) DlgSendCommand(dialog, control->id, LBN_DBLCLK);
  return true;
}

}  // namespace

bool DlgApplyAction(DlgHwnd dialog, const DlgAction& action, std::string* why) {
  // A probe is accepted before any control is looked up, so its control id is never read.
  if (action.kind == DlgAction::kProbe) return true;
  DlgWindow* control = DlgControl(dialog, action.control);
  if (control == nullptr) return Refuse(why, "no control " + std::to_string(action.control));
  // Checks run in a fixed order, missing, then hidden, then disabled, and the first failure gives
  // the reason.
  if (!DlgReachable(control)) return Refuse(why, "hidden");
  if (!control->enabled) return Refuse(why, "disabled");
  switch (action.kind) {
    case DlgAction::kType:
      return Type(control, action.text, why);
    case DlgAction::kClick:
      return Click(control, why);
    case DlgAction::kSelect:
      return Select(control, action.lines, false, why);
    case DlgAction::kDoubleClick:
      // A double click needs exactly one line on a list box; Select still checks that the line
      // exists.
      if (action.lines.size() != 1) return Refuse(why, "one line must be chosen");
      if (control->kind != DlgItemKind::kListBox) return Refuse(why, "not a list box");
      return Select(control, action.lines, true, why);
    default:
      return Refuse(why, "unknown action");
  }
}
