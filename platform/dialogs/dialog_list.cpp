// List boxes and the lists of combo boxes.
#include <algorithm>
#include <cstring>

#include "platform/dialogs/dialog_window.h"

namespace {

bool IsList(const DlgWindow* control) {
  return control->kind == DlgItemKind::kListBox;
}
bool IsCombo(const DlgWindow* control) {
  return control->kind == DlgItemKind::kComboList || control->kind == DlgItemKind::kComboEdit;
}
bool Multiple(const DlgWindow* control) {
  return (control->style & kDlgMultiSel) != 0;
}
bool InRange(const DlgWindow* control, DlgWParam index) {
  return index < control->lines.size();
}

// A negative position appends at the end, and a position equal to the count also appends; anything
// past the end answers LB_ERR. The host's capacity caps the count: for example, with a capacity of
// 32767, adding to a list of 32767 lines answers LB_ERRSPACE.
intptr_t Insert(DlgWindow* control, intptr_t position, const char* text) {
  if (position < 0) position = static_cast<intptr_t>(control->lines.size());
  if (static_cast<size_t>(position) > control->lines.size()) return LB_ERR;
  size_t capacity = control->dialog->host->ListCapacity(control->dialog, control->id);
  if (control->lines.size() >= capacity) return LB_ERRSPACE;
  try {
    control->lines.insert(control->lines.begin() + position, text != nullptr ? text : "");
    // selected is kept the same length as lines, and the new line starts unselected.
    control->selected.insert(control->selected.begin() + position, false);
  } catch (const std::bad_alloc&) {
    return LB_ERRSPACE;
  }
  // A chosen line at or after the insertion point moves down with its text. For example, with
  // current at 2, inserting at 1 makes current 3.
  if (control->current >= position) ++control->current;
  return position;
}

// Answers the count that remains. Deleting the chosen line clears the choice, and a chosen line
// after it moves up by one.
intptr_t Delete(DlgWindow* control, DlgWParam index) {
  if (!InRange(control, index)) return LB_ERR;
  control->lines.erase(control->lines.begin() + static_cast<intptr_t>(index));
  control->selected.erase(control->selected.begin() + static_cast<intptr_t>(index));
  const intptr_t at = static_cast<intptr_t>(index);
  if (control->current == at) {
    control->current = -1;
  } else if (control->current > at) {
    --control->current;
  }
  return static_cast<intptr_t>(control->lines.size());
}

void Reset(DlgWindow* control) {
  control->lines.clear();
  control->selected.clear();
  control->current = -1;
}

// Copies the line with its terminator and answers the length without the terminator.
intptr_t CopyLine(const DlgWindow* control, DlgWParam index, DlgLParam buffer) {
  if (!InRange(control, index) || buffer == 0) return LB_ERR;
  const std::string& line = control->lines[index];
  // Like the system's, the caller sizes the buffer by the line's length.
  std::memcpy(reinterpret_cast<char*>(buffer), line.c_str(), line.size() + 1);
  return static_cast<intptr_t>(line.size());
}

// Messages not handled here answer 0.
DlgResult ListMessage(DlgWindow* control, uint32_t message, DlgWParam wparam, DlgLParam lparam) {
  switch (message) {
    case LB_ADDSTRING:
      return Insert(control, -1, reinterpret_cast<const char*>(lparam));
    case LB_INSERTSTRING:
      return Insert(control, static_cast<intptr_t>(wparam), reinterpret_cast<const char*>(lparam));
    case LB_DELETESTRING:
      return Delete(control, wparam);
    case LB_RESETCONTENT:
      Reset(control);
      return 0;
    case LB_GETCOUNT:
      return static_cast<DlgResult>(control->lines.size());
    case LB_GETTEXT:
      return CopyLine(control, wparam, lparam);
    case LB_GETTEXTLEN:
      return InRange(control, wparam) ? static_cast<DlgResult>(control->lines[wparam].size())
                                      : LB_ERR;
    case LB_SETCURSEL: {
      const intptr_t line = static_cast<intptr_t>(wparam);
      // A multiple-selection list refuses LB_SETCURSEL and changes nothing.
      if (Multiple(control)) return LB_ERR;
      // An out-of-range line, including -1, clears the choice and still answers LB_ERR.
      if (line < 0 || !InRange(control, wparam)) {
        control->current = -1;
        return LB_ERR;
      }
      control->current = static_cast<int>(line);
      return line;
    }
    case LB_GETCURSEL:
      return control->current >= 0 ? control->current : LB_ERR;
    case LB_SETSEL: {
      if (!Multiple(control)) return LB_ERR;
      const intptr_t line = lparam;
      // An lparam of -1 sets or clears every line at once and leaves the caret where it was.
      if (line == -1) {
        for (size_t i = 0; i < control->selected.size(); ++i) control->selected[i] = wparam != 0;
        return LB_OKAY;
      }
      if (line < 0 || static_cast<size_t>(line) >= control->lines.size()) return LB_ERR;
      control->selected[static_cast<size_t>(line)] = wparam != 0;
      // Setting or clearing a single line also moves the caret to it.
      control->current = static_cast<int>(line);
      return LB_OKAY;
    }
    case LB_GETSEL:
      if (!InRange(control, wparam)) return LB_ERR;
      // A multiple-selection list answers from its selected flags; a single-selection list
      // compares the line with current.
      if (Multiple(control)) return control->selected[wparam] ? 1 : 0;
      return control->current == static_cast<intptr_t>(wparam) ? 1 : 0;
    case LB_GETSELCOUNT: {
      if (!Multiple(control)) return LB_ERR;
      DlgResult count = 0;
      for (bool on : control->selected) count += on ? 1 : 0;
      return count;
    }
    case LB_GETSELITEMS: {
      if (!Multiple(control) || lparam == 0) return LB_ERR;
      auto* out = reinterpret_cast<int32_t*>(lparam);
      DlgResult count = 0;
      for (size_t i = 0; i < control->selected.size() && static_cast<DlgWParam>(count) < wparam;
           ++i) {
        if (control->selected[i]) out[count++] = static_cast<int32_t>(i);
      }
      return count;
    }
    case LB_SETTABSTOPS: {
      control->tab_stops.clear();
      const auto* stops = reinterpret_cast<const int32_t*>(lparam);
      // A null array leaves the list with no tab stops, and the answer is 1 either way.
      for (DlgWParam i = 0; stops != nullptr && i < wparam; ++i)
        control->tab_stops.push_back(stops[i]);
      return 1;
    }
    default:
      return 0;
  }
}

DlgResult ComboMessage(DlgWindow* control, uint32_t message, DlgWParam wparam, DlgLParam lparam) {
  switch (message) {
    case CB_ADDSTRING:
      return Insert(control, -1, reinterpret_cast<const char*>(lparam));
    case CB_INSERTSTRING:
      return Insert(control, static_cast<intptr_t>(wparam), reinterpret_cast<const char*>(lparam));
    case CB_DELETESTRING:
      return Delete(control, wparam);
    case CB_RESETCONTENT:
      Reset(control);
      // A combo box's reset also clears its displayed text.
      control->text.clear();
      return 0;
    case CB_GETCOUNT:
      return static_cast<DlgResult>(control->lines.size());
    case CB_GETLBTEXT:
      return CopyLine(control, wparam, lparam);
    case CB_GETLBTEXTLEN:
      return InRange(control, wparam) ? static_cast<DlgResult>(control->lines[wparam].size())
                                      : CB_ERR;
    case CB_SETCURSEL:
      // An out-of-range line clears both the choice and the displayed text.
      if (!InRange(control, wparam)) {
        control->current = -1;
        control->text.clear();
        return CB_ERR;
      }
      control->current = static_cast<int>(wparam);
      // Choosing a line copies its text into the combo box's displayed text.
      control->text = control->lines[wparam];
      return static_cast<DlgResult>(wparam);
    case CB_GETCURSEL:
      return control->current >= 0 ? control->current : CB_ERR;
    default:
      return 0;
  }
}

}  // namespace

// Sends the message to the list or combo handling by control kind; any other control answers 0.
DlgResult DlgListMessage(DlgWindow* control, uint32_t message, DlgWParam wparam, DlgLParam lparam) {
  if (IsList(control)) return ListMessage(control, message, wparam, lparam);
  if (IsCombo(control)) return ComboMessage(control, message, wparam, lparam);
  return 0;
}

// Empties the buffer first, so a failed call leaves an empty string. The text is cut to size - 1
// characters, but the full length is returned: for example, "Hello" with a size of 4 gives "Hel"
// and returns 5.
int DlgGetListText(DlgHwnd dialog, int id, int line, char* buffer, int size) {
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  DlgWindow* control = DlgControl(dialog, id);
  if (control == nullptr || (!IsList(control) && !IsCombo(control)) || line < 0 ||
      static_cast<size_t>(line) >= control->lines.size())
    return static_cast<int>(LB_ERR);
  const std::string& text = control->lines[static_cast<size_t>(line)];
  if (buffer != nullptr && size > 0) {
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int>(text.size());
}
