/*
 * Turns the report model into text and writes it to a file the user picks. SaveReportToFile shows
 * the save prompt, opens the chosen path, and writes ReportText for the current time. ReportText
 * builds the heading and each server line from catalogue messages, using Formatted.
 */
#include "tools/utility/report_file.h"

#include "common/messages/msg_format.h"
#include "tools/shared/tool_messages.h"
#include "tools/utility/utility_boxes.h"

namespace {

// Returns the catalogue text for `number`, formatted with `text` as its only argument.
std::string Formatted(uint32_t number, const std::string& text) {
  return MsgFormatChecked(ToolMessage(number).c_str(), {MsgArg::Text(text.c_str())});
}

}  // namespace

std::string ReportText(const std::vector<ReportServer>& report, std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char date[64];
  // The line end is part of the date, so the heading message receives it within its argument.
  std::strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y\n", &local);
  std::string text = Formatted(kIdsReportHeading, date);
  for (const ReportServer& server : report) {
    text += Formatted(kIdsReportServer, server.description);
    // The loop takes false first, so each server lists the names to be added before those to be
    // updated. Each name goes on its own line, after a tab.
    for (bool installed : {false, true}) {
      text += ToolMessage(installed ? kIdsReportUpdated : kIdsReportAdded);
      for (const ReportSource& source : server.sources) {
        if (source.installed == installed) text += "\t" + source.name + "\n";
      }
    }
    text += ToolMessage(kIdsReportRemoved);
    for (const std::string& name : server.removed) text += "\t" + name + "\n";
    text += "\n";
  }
  return text;
}

void SaveReportToFile(DlgHwnd owner, const std::vector<ReportServer>& report) {
  // The proposed name; the prompt writes the chosen path back into this buffer.
  char file[256] = "VeltoDS.Txt";
  DlgSaveFile request;
  request.owner = owner;
  request.filter_name = "Text files";
  request.filter_pattern = "*.txt";
  request.file = file;
  request.file_size = 255;
  request.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  if (!GetSaveFileName(&request)) {
    // A cancelled prompt reports no extended error and stays silent; only a failure of the dialog
    // itself is told.
    if (CommDlgExtendedError() != 0) {
      ShowToolText(owner, kIdsCaption, "Failed to create save dialog.", MB_OK);
    }
    return;
  }
  std::FILE* out = std::fopen(file, "w");
  if (out == nullptr) {
    ShowCatalogMessage(owner, kIdsCreateFileErr, MB_OK);
    return;
  }
  std::string text = ReportText(report, std::time(nullptr));
  bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // A report cut short by a full disk is no report: say so.
  if (std::fclose(out) != 0 || !written) ShowCatalogMessage(owner, kIdsCreateFileErr, MB_OK);
}
