/*
 * Settles the resolved item for the primary server typed into the configuration dialog. All of its
 * work is done on copies of the ServerName and resolved lists inside PrimaryChoice. The context's
 * lists are left as they were until AdoptPrimaryChoice copies both lists back.
 */
#include "setup/primary_server.h"

#include <cstring>

#include "common/str_util.h"
#include "setup/dialogs/setup_dialogs.h"
#include "setup/host_lookup.h"
#include "setup/server_list.h"
#include "setup/setup_codes.h"

uint32_t ChoosePrimaryItem(DlgHwnd dialog, SetupContext* context, const char* host,
                           const char* port, PrimaryChoice* choice) {
  std::memcpy(choice->servers, context->attributes[kAttrServerName].value, kAttrValueSize);
  std::memcpy(choice->resolved, context->attributes[kAttrResolved].value, kAttrValueSize);
  choice->item[0] = '\0';
  // When the typed host matches entry 0's host, that entry's stored item is reused and no lookup
  // happens.
  if (IsNthEntryHost(context, host, 0)) {
    GetNthListEntry(choice->resolved, choice->item, sizeof choice->item, 0);
    // An item that is the host text itself did not resolve.
    choice->found = choice->item[0] != '\0' && StrCaseCompare(choice->item, host) != 0;
    return kCfgDone;
  }
  // The wait cursor is shown only around the host lookup.
  DlgCursor previous = BeginWaitCursor();
  choice->found = ResolveHostToText(host, choice->item, sizeof choice->item) != 0;
  EndWaitCursor(previous);
  uint32_t n = 0;
  // Searching starts at index 1, so the primary's own entry is skipped and only a secondary with
  // the same item and port counts. The duplicate is removed at the same index n from both copies,
  // which keeps the two lists aligned.
  if (FindServer(choice->servers, choice->resolved, choice->item, port, 1, &n)) {
    if (!AskRemoveDuplicatePrimary(dialog, context)) return kCfgMatchPrimary;
    DeleteNthListEntry(choice->servers, n);
    DeleteNthListEntry(choice->resolved, n);
  }
  return kCfgDone;
}

void AdoptPrimaryChoice(SetupContext* context, const PrimaryChoice& choice) {
  std::memcpy(context->attributes[kAttrServerName].value, choice.servers, kAttrValueSize);
  std::memcpy(context->attributes[kAttrResolved].value, choice.resolved, kAttrValueSize);
}
