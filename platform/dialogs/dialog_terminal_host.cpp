/*
 * Implements the terminal host. Each dialog is rendered as a numbered text form on /dev/tty, and
 * each answered line becomes one DlgAction for the dialog layer. NextAction repeats a cycle: it
 * takes a DlgSnapshot, draws it with DrawForm, reads a line with Ask, and turns the chosen control
 * into an action through Fill and Lines. Message boxes and the save-file prompt are line-by-line
 * exchanges on the same descriptor, and Notify prints cursor, help, beep and refusal events. The
 * terminal is opened lazily under a mutex, and drawn_ holds the last form written so that an
 * unchanged form is not printed twice in a row.
 */
#include "platform/dialogs/dialog_terminal_host.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Labels, group boxes and hidden controls get no number, so only the controls accepted here can be
// chosen from the form.
bool Interactive(const DlgControlView& control) {
  return control.kind != DlgItemKind::kStatic && control.kind != DlgItemKind::kGroupBox &&
         control.visible;
}

// Drops every '&' mnemonic marker and turns tabs into spaces, so "&Secret:" is shown as "Secret:".
std::string Plain(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != '&') out += c == '\t' ? ' ' : c;
  }
  return out;
}

class TerminalHost : public DlgHost {
 public:
  // Dialogs can be shown exactly when /dev/tty can be opened.
  bool CanShowDialogs() override { return Open(); }

  // Returns false when the terminal cannot be opened or input ends, and no action is filled in
  // then.
  bool NextAction(DlgHwnd dialog, DlgAction* action) override {
    if (!Open()) return false;
    for (;;) {
      // The snapshot is taken again on each pass, so the numbers always match the controls as they
      // are now. The numbered list points into this view and is only valid for this pass.
      DlgView view = DlgSnapshot(dialog);
      std::vector<const DlgControlView*> numbered;
      DrawForm(view, &numbered);
      std::string line;
      if (!Ask("Number of a field or button, Enter for the default button, q to cancel: ", false,
               &line))
        return false;
      if (line.empty()) {
        // With no default button, an empty line just asks again.
        if (view.default_button == 0) continue;
        action->kind = DlgAction::kClick;
        action->control = view.default_button;
        return true;
      }
      if (line == "q" || line == "Q") {
        action->kind = DlgAction::kClick;
        action->control = IDCANCEL;
        return true;
      }
      char* end = nullptr;
      // Numbers are 1-based positions in numbered: with fields 1 to 5 and buttons 6 and 7, "6"
      // picks numbered[5]. Trailing text such as "6x" leaves end short of the terminator and is
      // rejected.
      long chosen = std::strtol(line.c_str(), &end, 10);
      if (*end != '\0' || chosen < 1 || static_cast<size_t>(chosen) > numbered.size()) {
        Say("No such number.\n");
        continue;
      }
      const DlgControlView& control = *numbered[static_cast<size_t>(chosen - 1)];
      if (!control.enabled) {
        Say("That one is disabled.\n");
        continue;
      }
      // When Fill reports no change, the loop draws the form again if needed and asks once more.
      // This happens when Enter keeps a value or the line numbers are bad.
      if (Fill(control, action)) return true;
    }
  }

  // An MB_YESNO box gives IDYES or IDNO, and IDNO at end of input. MB_OKCANCEL gives IDOK for "o"
  // or Enter, and IDCANCEL at end of input. Any other button set gives IDOK after one line.
  // Unrecognised answers repeat the question. Without a terminal the result is 0.
  int ShowMessageBox(DlgHwnd, const char* text, const char* title, uint32_t type) override {
    if (!Open()) return 0;
    Say(std::string("\n*** ") + title + " ***\n" + text + "\n");
    const uint32_t buttons = type & MB_BUTTONS_MASK;
    for (;;) {
      std::string line;
      if (buttons == MB_YESNO) {
        if (!Ask("(y)es or (n)o: ", false, &line)) return IDNO;
        if (line == "y" || line == "Y") return IDYES;
        if (line == "n" || line == "N") return IDNO;
      } else if (buttons == MB_OKCANCEL) {
        if (!Ask("(o)k or (c)ancel: ", false, &line)) return IDCANCEL;
        if (line == "o" || line == "O" || line.empty()) return IDOK;
        if (line == "c" || line == "C") return IDCANCEL;
      } else {
        Ask("Press Enter: ", false, &line);
        return IDOK;
      }
    }
  }

  // Enter accepts the name already in request->file, and "q" or end of input cancels.
  bool AskSaveFile(DlgSaveFile* request) override {
    if (!Open()) return false;
    for (;;) {
      std::string line;
      if (!Ask(std::string("Save to file [") + request->file + "] (q cancels): ", false, &line) ||
          line == "q")
        return false;
      if (line.empty()) line = request->file;
      // The name plus its terminator must fit in file_size bytes: with file_size 16, names of up
      // to 15 characters are accepted.
      if (line.size() + 1 > request->file_size) {
        Say("That name is too long.\n");
        return false;
      }
      // As the prompt it stands for: a file that is there is replaced only
      // when the user says so; otherwise another name is asked for.
      if ((request->flags & OFN_OVERWRITEPROMPT) != 0 && access(line.c_str(), F_OK) == 0) {
        std::string answer;
        if (!Ask(line + " already exists. Replace it? (y)es or (n)o: ", false, &answer))
          return false;
        // Any answer other than y or Y asks for a name again rather than cancelling.
        if (answer != "y" && answer != "Y") continue;
      }
      // request->file is only written once a name is accepted, so a cancelled or too-long answer
      // leaves it as it was.
      line.copy(request->file, line.size());
      request->file[line.size()] = '\0';
      return true;
    }
  }

  void Notify(DlgHwnd dialog, const DlgEvent& event) override {
    if (event.kind == DlgEvent::kShown) {
      // A notice with work behind it is seen before the work starts.
      std::vector<const DlgControlView*> numbered;
      // The numbered list is thrown away. Drawing here also sets drawn_, so the first NextAction
      // pass does not print the same form again.
      if (Open()) DrawForm(DlgSnapshot(dialog), &numbered);
      return;
    }
    // Apart from kShown, events never open the terminal: before it has been opened they are
    // dropped.
    if (fd_ < 0) return;
    switch (event.kind) {
      case DlgEvent::kCursor:
        if (event.value != 0) Say("Please wait...\n");
        break;
      case DlgEvent::kHelp:
        // HELP_QUIT prints nothing; other commands print the help file name with the data value as
        // the topic.
        if (event.value != HELP_QUIT)
          Say("Help: " + event.text + " (topic " + std::to_string(event.extra) + ")\n");
        break;
      case DlgEvent::kBeep:
        Say("\a");
        break;
      case DlgEvent::kRefused:
        Say("Not possible: " + event.text + "\n");
        break;
      default:
        break;
    }
  }

 private:
  // Opens /dev/tty once and keeps it open. The mutex guards only this lazy open, and a failed open
  // is tried again on the next call.
  bool Open() {
    std::lock_guard<std::mutex> hold(lock_);
    if (fd_ < 0) fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    return fd_ >= 0;
  }

  // Every message other than the form goes through Say, which forgets drawn_ so that the next
  // DrawForm prints the form again below the message.
  void Say(const std::string& text) {
    Write(text);
    drawn_.clear();  // the form, if any, has scrolled on
  }

  // Loops over partial writes; an error or a zero-byte write drops the rest of the text without
  // any report.
  void Write(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = write(fd_, text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  // The form, unless it is what was drawn last with nothing said since.
  void DrawForm(const DlgView& view, std::vector<const DlgControlView*>* numbered) {
    std::string form = Form(view, numbered);
    // Form has still filled numbered when nothing is written, so the caller's numbers match the
    // form on screen.
    if (form == drawn_) return;
    Write(form);
    drawn_ = form;
  }

  // One line from the terminal, without its line end; false at its end.
  bool Ask(const std::string& prompt, bool hidden, std::string* line) {
    Say(prompt);
    termios saved{};
    // Echo is turned off only for hidden input, and only when the current settings could be read
    // so they can be restored afterwards.
    const bool quiet = hidden && tcgetattr(fd_, &saved) == 0;
    if (quiet) {
      termios silent = saved;
      silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      // TCSAFLUSH discards input that was typed ahead and not yet read.
      tcsetattr(fd_, TCSAFLUSH, &silent);
    }
    line->clear();
    bool got = false;
    char c;
    // Reads one byte at a time so that nothing past the newline is consumed. Carriage returns are
    // dropped, so "abc\r\n" yields "abc".
    while (read(fd_, &c, 1) == 1) {
      got = true;
      if (c == '\n') break;
      if (c != '\r') *line += c;
    }
    if (quiet) {
      tcsetattr(fd_, TCSAFLUSH, &saved);
      // The typed newline was not echoed, so one is printed to move the cursor on.
      Say("\n");
    }
    // A last line without a newline still counts. Only an immediate end of input or a read error
    // gives false.
    return got;
  }

  // Builds the whole form as text and appends each interactive control to numbered in display
  // order. A label is held back until the next control decides where it goes: before a field it
  // prefixes the field's line, and otherwise flush places it.
  std::string Form(const DlgView& view, std::vector<const DlgControlView*>* numbered) {
    // The leading empty string prints a blank line and keeps index 0 from ever being a field's
    // line, which is why field_line 0 can mean none.
    std::vector<std::string> lines{"", "=== " + view.caption + " ==="};
    std::string label;               // the last label's text, not shown yet
    bool label_after_field = false;  // that label stands right after a field
    bool after_field = false;        // the last control shown is a field
    size_t field_line = 0;           // the line of the last field, 0 for none
    std::string buttons;
    // A label that names no field after it ("hours" after the hours field)
    // goes on the line of the field it follows, else on a line of its own.
    auto flush = [&] {
      if (label.empty()) return;
      if (label_after_field && field_line != 0) {
        lines[field_line] += " " + label;
      } else {
        lines.push_back("    " + label);
      }
      label.clear();
    };
    for (const auto& control : view.controls) {
      // A hidden control drops any pending label, so the label of a hidden field is not attached
      // to anything else.
      if (!control.visible) {
        label.clear();
        after_field = false;
        continue;
      }
      if (control.kind == DlgItemKind::kStatic) {
        flush();
        label = Plain(control.text);
        label_after_field = after_field;
        after_field = false;
        continue;
      }
      if (control.kind == DlgItemKind::kGroupBox) {
        flush();
        lines.push_back("  -- " + Plain(control.text) + " --");
        after_field = false;
        continue;
      }
      if (!Interactive(control)) continue;
      numbered->push_back(&control);
      const std::string number = std::to_string(numbered->size());
      const std::string off = control.enabled ? "" : " (disabled)";
      // Buttons are collected and printed on one line at the end, as in "<OK>=6 (Enter)
      // <Cancel>=7".
      if (control.kind == DlgItemKind::kButton) {
        flush();
        buttons += "<";
        buttons += Plain(control.text) + ">=" + number +
                   (control.id == view.default_button ? " (Enter)" : "") + off + "   ";
        after_field = false;
        continue;
      }
      // Single digits get two leading spaces and two-digit numbers one, so numbers up to 99 line
      // up: "  1  " and " 12  ".
      std::string line = (number.size() < 2 ? "  " : " ") + number + "  ";
      if (!label.empty()) line += label + " ";
      label.clear();
      switch (control.kind) {
        case DlgItemKind::kCheckBox:
          line += (control.check != 0 ? "[x] " : "[ ] ") + Plain(control.text);
          break;
        case DlgItemKind::kRadioButton:
          line += (control.check != 0 ? "(*) " : "( ) ") + Plain(control.text);
          break;
        case DlgItemKind::kEdit:
          // A password shows one asterisk per character, so its length stays visible but its text
          // does not.
          line += (control.style & kDlgPassword) != 0 ? std::string(control.text.size(), '*')
                                                      : control.text;
          break;
        case DlgItemKind::kComboEdit:
        case DlgItemKind::kComboList:
          line += control.text;
          break;
        default:
          break;
      }
      lines.push_back(line + off);
      field_line = lines.size() - 1;
      after_field = true;
      if (control.kind == DlgItemKind::kListBox || control.kind == DlgItemKind::kComboList ||
          control.kind == DlgItemKind::kComboEdit) {
        // List lines are numbered from 1 below the field, with * marking chosen lines. These are
        // the numbers Lines expects.
        for (size_t i = 0; i < control.lines.size(); ++i) {
          const bool on = control.LineChosen(i);
          lines.push_back("        " + std::to_string(i + 1) + ")" + (on ? "* " : "  ") +
                          Plain(control.lines[i]));
        }
      }
    }
    flush();
    if (!buttons.empty()) lines.push_back("    " + buttons);
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
  }

  // Asks what the chosen control needs; false when the user changed
  // nothing.
  bool Fill(const DlgControlView& control, DlgAction* action) {
    // Buttons, check boxes and radio buttons are sent as a click without asking anything.
    action->control = control.id;
    std::string line;
    switch (control.kind) {
      case DlgItemKind::kButton:
      case DlgItemKind::kCheckBox:
      case DlgItemKind::kRadioButton:
        action->kind = DlgAction::kClick;
        return true;
      case DlgItemKind::kEdit: {
        const bool hidden = (control.style & kDlgPassword) != 0;
        std::string shown = hidden ? std::string(control.text.size(), '*') : control.text;
        if (!Ask("New value [" + shown + "] (Enter keeps it, - empties it): ", hidden, &line) ||
            line.empty())
          return false;
        action->kind = DlgAction::kType;
        // A lone "-" empties the field, because an empty line already means "keep".
        action->text = line == "-" ? "" : line;
        return true;
      }
      case DlgItemKind::kComboEdit:
        if (!Ask("New value, or #n for line n (Enter keeps it): ", false, &line) || line.empty())
          return false;
        if (line[0] == '#') return Lines(line.substr(1), action, false);
        action->kind = DlgAction::kType;
        action->text = line;
        return true;
      case DlgItemKind::kComboList:
        if (!Ask("Line number: ", false, &line) || line.empty()) return false;
        return Lines(line, action, false);
      case DlgItemKind::kListBox:
        if (!Ask((control.style & kDlgMultiSel) != 0
                     ? "Line numbers to select (e.g. 1 3), or n! to open line n: "
                     : "Line number, or n! to open line n: ",
                 false, &line) ||
            line.empty())
          return false;
        return Lines(line, action, true);
      default:
        return false;
    }
  }

  // Parses 1-based numbers into 0-based indexes: "1 3" gives {0, 2} and kSelect. When may_open is
  // set, "2!" gives {1} and kDoubleClick.
  bool Lines(const std::string& text, DlgAction* action, bool may_open) {
    std::string words = text;
    bool open = false;
    if (may_open && !words.empty() && words.back() == '!') {
      open = true;
      words.pop_back();
    }
    std::istringstream in(words);
    int number;
    action->lines.clear();
    while (in >> number) action->lines.push_back(number - 1);
    // A line with no numbers, or one that stops at a non-number such as "1 x" (not at the end of
    // the text), is refused.
    if (action->lines.empty() || !in.eof()) {
      Say("Give line numbers.\n");
      return false;
    }
    action->kind = open ? DlgAction::kDoubleClick : DlgAction::kSelect;
    return true;
  }

  std::mutex lock_;
  int fd_ = -1;
  std::string drawn_;  // the form drawn last, while nothing else was said
};

}  // namespace

// One host for the process, created on the first call.
DlgHost* DlgTerminalHost() {
  static TerminalHost host;
  return &host;
}
