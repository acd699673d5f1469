/*
 * Carries out an installer ConfigDSN request. RunConfigDsn maps the system-DSN requests onto the
 * plain ones with the mode set to system and builds a SetupContext, which is silent without a
 * parent window. It then calls Configure, which parses the attribute string, checks it when
 * silent, and either removes the data source or adds or configures it by dialog or by direct
 * write. The result code and argument text come back in a ConfigOutcome. ConfigDsnEntry turns any
 * code other than done or cancelled into an installer error, plus a message box when there is a
 * window, and returns false.
 */
#include "setup/config_dsn.h"

#include <odbcinst.h>

#include <cstring>
#include <string>

#include "common/str_util.h"
#include "setup/attribute_list.h"
#include "setup/config_mode.h"
#include "setup/dialogs/setup_dialogs.h"
#include "setup/dsn_ini.h"
#include "setup/installer_error.h"
#include "setup/number_checks.h"
#include "setup/server_list.h"
#include "setup/setup_codes.h"
#include "setup/setup_module.h"
#include "setup/write_data_source.h"

namespace {

// Copies at most sizeof argument - 1 bytes and always terminates, so longer text is cut short
// rather than overflowing.
void SetArgument(ConfigOutcome* outcome, const char* text) {
  size_t n = strnlen(text, sizeof outcome->argument - 1);
  std::memcpy(outcome->argument, text, n);
  outcome->argument[n] = '\0';
}

uint32_t RefuseName(ConfigOutcome* outcome, uint32_t code, const char* name) {
  SetArgument(outcome, name);
  return code;
}

// The checks of a silent call, in order; 0 when all pass. Out-of-range
// array values are not errors: they take their defaults.
uint32_t CheckSilentAttributes(SetupContext* context, ConfigOutcome* outcome) {
  AttributeRecord* records = context->attributes;
  const char* dsn = records[kAttrDsn].value;
  if (!UsableDsnName(dsn)) return RefuseName(outcome, kCfgBadDsn, dsn);
  const char* server_dsn = records[kAttrServerDsn].value;
  if (records[kAttrServerDsn].given && !UsableDsnName(server_dsn)) {
    return RefuseName(outcome, kCfgBadServerDsn, server_dsn);
  }
  uint32_t number = 0;
  if (records[kAttrArrayFetchOn].given &&
      !CheckNumberRange(records[kAttrArrayFetchOn].value, 0, 1, &number)) {
    // Setting the value here means the write later stores the default instead of the rejected
    // text.
    SetAttributeValue(&records[kAttrArrayFetchOn], "1");
  }
  if (records[kAttrArrayBufferSize].given &&
      !ValidateBufferSize(records[kAttrArrayBufferSize].value, &number)) {
    SetAttributeValue(&records[kAttrArrayBufferSize], "8");
  }
  char* servers = records[kAttrServerName].value;
  // An empty list skips validation but still goes through NormalizeServerList below.
  if (records[kAttrServerName].given && *servers != '\0' && !ValidateServerList(servers)) {
    return kCfgBadServerList;
  }
  if (!NormalizeServerList(servers, records[kAttrResolved].value)) return kCfgTooManyServers;
  return kCfgDone;
}

uint32_t RemoveDataSource(SetupContext* context, ConfigOutcome* outcome) {
  const char* dsn = context->attributes[kAttrDsn].value;
  if (!UsableDsnName(dsn)) return RefuseName(outcome, kCfgBadDsn, dsn);
  // Only a section owned by another driver is refused here; any other result goes on to
  // SQLRemoveDSNFromIni.
  if (FindDsnSection(dsn, context->driver) == DsnSection::kOtherDriver) {
    return RefuseName(outcome, kCfgOtherDriver, dsn);
  }
  return SQLRemoveDSNFromIni(dsn) ? kCfgDone : kCfgOdbcWrite;
}

uint32_t AddOrConfigure(SetupContext* context, ConfigOutcome* outcome) {
  const char* dsn = context->attributes[kAttrDsn].value;
  // Compared without regard to case, so any capitalisation of the default name counts as the
  // default.
  context->is_default = StrCaseCompare(dsn, SetupDefaultName()) == 0 ? 1 : 0;
  // With a dialog, its own code is returned and no name is put in the argument.
  if (!context->silent) return RunConfigureDialog(context->parent, context);
  uint32_t code = WriteDataSource(context);
  if (code == kCfgOtherDriver) SetArgument(outcome, dsn);
  return code;
}

uint32_t Configure(SetupContext* context, uint16_t request, const char* attributes,
                   ConfigOutcome* outcome) {
  // RunConfigDsn frees this table after Configure returns, whatever code it returns.
  context->attributes = AllocAttributeTable();
  if (context->attributes == nullptr) return kCfgOutOfMemory;
  context->count = kAttrCount;
  if (attributes != nullptr) {
    std::string refused;
    // On failure `refused` holds the attribute text that was rejected, which becomes the outcome's
    // argument.
    uint32_t code = ParseAttributes(attributes, context, &refused);
    if (code != kCfgDone) {
      SetArgument(outcome, refused.c_str());
      return code;
    }
  }
  if (context->silent) {
    uint32_t code = CheckSilentAttributes(context, outcome);
    if (code != kCfgDone) return code;
  }
  if (request == ODBC_REMOVE_DSN) return RemoveDataSource(context, outcome);
  return AddOrConfigure(context, outcome);
}

}  // namespace

ConfigOutcome RunConfigDsn(void* parent, uint16_t request, const char* driver,
                           const char* attributes) {
  ConfigOutcome outcome{};
  UWORD current = ODBC_BOTH_DSN;
  // If the current mode cannot be read, both user and system are assumed.
  if (!SQLGetConfigMode(&current)) current = ODBC_BOTH_DSN;
  UWORD mode = SingleConfigMode(current);
  switch (request) {
    case ODBC_ADD_DSN:
    case ODBC_CONFIG_DSN:
    case ODBC_REMOVE_DSN:
      break;
    case ODBC_ADD_SYS_DSN:
    case ODBC_CONFIG_SYS_DSN:
    case ODBC_REMOVE_SYS_DSN:
      mode = ODBC_SYSTEM_DSN;
      // Relies on the standard request codes being in the same order. Example: ODBC_CONFIG_SYS_DSN
      // (5) - ODBC_ADD_SYS_DSN (4) + ODBC_ADD_DSN (1) = 2, which is ODBC_CONFIG_DSN.
      request = static_cast<uint16_t>(request - ODBC_ADD_SYS_DSN + ODBC_ADD_DSN);
      break;
    default:
      outcome.code = kCfgUnknownRequest;
      // The unknown request number becomes the argument text of the error.
      SetArgument(&outcome, std::to_string(request).c_str());
      return outcome;
  }
  ConfigModeScope scope(mode);
  SetupContext context{};
  context.parent = parent;
  context.instance = GetModuleInstance();
  context.silent = parent == nullptr ? 1 : 0;
  context.driver = driver != nullptr ? driver : "";
  BuildHelpFilePath(context.instance, context.help_file, sizeof context.help_file);
  outcome.code = Configure(&context, request, attributes, &outcome);
  FreeAttributeTable(context.attributes);
  return outcome;
}

bool ConfigDsnEntry(void* parent, uint16_t request, const char* driver, const char* attributes) {
  ConfigOutcome outcome = RunConfigDsn(parent, request, driver, attributes);
  // A cancelled dialog is reported to the installer as success.
  if (outcome.code == kCfgDone || outcome.code == kCfgCancelled) return true;
  if (parent != nullptr) {
    // The message box appears only when there is a window; the installer error is posted either
    // way.
    ShowConfigMessage(GetModuleInstance(), nullptr, outcome.code, outcome.argument, 0, 0);
  }
  PostConfigError(outcome.code, outcome.argument);
  return false;
}
