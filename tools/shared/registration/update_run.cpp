/*
 * Runs one discovery and then the four registration steps, and reports the outcome in a message
 * box. `UpdateRun` keeps the discovery status and the registration status apart, so the report can
 * tell a discovery failure from a write failure. Registration fills the added count in
 * `run.counts`, and the update adds the removed count. `UpdateDataSourcesNow` shows a wait cursor
 * for both the run and the message.
 */
#include "tools/shared/registration/update_run.h"

#include "tools/shared/discovery/tcp_discovery.h"
#include "tools/shared/tool_messages.h"
#include "tools/shared/tool_status.h"

UpdateRun RunDataSourceUpdate(const ToolEnv& env, const ServiceSettings& settings) {
  UpdateRun run;
  ServerEntries servers;
  run.discovery = DiscoverDataSources(env, &servers, settings);
  // A failed discovery leaves `registration` as constructed and registers nothing. The report
  // looks at `discovery` first.
  if (run.discovery != kCspDone) return run;
  run.registration = RegisterServerDataSources(env, servers, settings, &run.counts);
  // Each later step runs only while the status so far is not negative. The first negative status
  // is the one reported.
  if (run.registration >= 0)
    run.registration = UpdateDataSourceServers(env, servers, settings, &run.counts);
  if (run.registration >= 0) run.registration = SaveServerList(env, servers);
  if (run.registration >= 0) run.registration = SaveLastUpdateTime(env);
  return run;
}

void ShowDiscoveryFailure(DlgHwnd owner, uint32_t caption, int32_t status) {
  // Any status not listed below, kCspNoMemory included, shows the memory error text.
  uint32_t text = kIdsMemoryErr;
  switch (status) {
    case kCspTimedOut:
      text = kIdsTimeout;
      break;
    case kCspSocketError:
      text = kIdsSocketErr;
      break;
    case kCspTimerFailed:
      text = kIdsTimerErr;
      break;
    case kCspNothingFound:
      text = kIdsNoSources;
      break;
  }
  MessageBeep(MB_ICONEXCLAMATION);
  ShowToolMessage(owner, caption, text, MB_ICONEXCLAMATION);
}

void ShowUpdateOutcome(DlgHwnd owner, uint32_t caption, const UpdateRun& run) {
  if (run.discovery != kCspDone) {
    ShowDiscoveryFailure(owner, caption, run.discovery);
  } else if (run.registration < 0) {
    ShowToolMessage(owner, caption, kIdsWriteErr, MB_ICONEXCLAMATION);
  } else {
    std::string text = ToolMessageWithNumber(kIdsAdded, run.counts.data_sources);
    // What went is said too: removed data sources may have held the user's
    // own settings.
    if (run.counts.removed != 0) {
      text += ' ';
      text += ToolMessageWithNumber(kIdsRemoved, run.counts.removed);
    }
    ShowToolText(owner, caption, text, MB_ICONINFORMATION);
  }
}

void UpdateDataSourcesNow(DlgHwnd owner, uint32_t caption, const ToolEnv& env,
                          const ServiceSettings& settings) {
  DlgCursor before = SetCursor(DlgCursor::kWait);
  UpdateRun run = RunDataSourceUpdate(env, settings);
  ShowUpdateOutcome(owner, caption, run);
  // The cursor is restored only after the message box returns.
  SetCursor(before);
}
