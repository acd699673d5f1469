/*
 * Builds a temporary tree with sys, sys/ODBCDataSources, registry and run, and rewrites
 * odbcinst.ini or the client's registry file from in-memory maps whenever a value is set, so each
 * file holds every value set so far. Run gives each child a fresh record file, merges extra over
 * Environment, runs the child in the sandbox root and collects its output and record lines.
 * RunIsolated puts an unshare wrapper in front of the same command. The static ini helpers work on
 * any file path.
 */
#include "testing/tools/tool_sandbox.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "testing/base/child_process.h"
#include "testing/base/temp_dir.h"

namespace testing_tools {

namespace {

constexpr const char kDriverName[] = "VeltoClient-Debug";

// Up to a loopback that carries broadcasts, then the program.
const std::vector<std::string> kIsolation = {
    "unshare", "-rn", "sh", "-c",
    "ip link set lo up && ip route add broadcast 255.255.255.255 dev lo && exec \"$0\" \"$@\""};

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Leading spaces and tabs are cut, and trailing carriage returns too, so the CRLF line " a=b\r"
// trims to "a=b".
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  size_t b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

}  // namespace

bool ProgramRun::Recorded(const std::string& line) const {
  for (const std::string& r : record) {
    if (r == line) return true;
  }
  return false;
}

// rfind with position 0 can only match at the start, which makes it a prefix test; an empty prefix
// matches every line.
std::vector<std::string> ProgramRun::Lines(const std::string& prefix) const {
  std::vector<std::string> lines;
  for (const std::string& r : record) {
    if (r.rfind(prefix, 0) == 0) lines.push_back(r);
  }
  return lines;
}

ToolSandbox::ToolSandbox(const std::string& driver)
    : dir_(std::make_unique<TempDir>()), driver_(driver) {
  for (const char* sub : {"sys", "sys/ODBCDataSources", "registry", "run"}) {
    ::mkdir(Path(sub).c_str(), 0700);
  }
  // Set before the first WriteOdbcInst, so the initial odbcinst.ini already holds
  // SvcEnableBroadcasting=0; SetServiceValue can override it later.
  service_["SvcEnableBroadcasting"] = "0";
  WriteOdbcInst();
  dir_->Write("sys/odbc.ini", "");
  dir_->Write("user.ini", "");
}

ToolSandbox::~ToolSandbox() = default;

const std::string& ToolSandbox::root() const {
  return dir_->path();
}

std::string ToolSandbox::Path(const std::string& name) const {
  return dir_->Path(name);
}

void ToolSandbox::WriteOdbcInst() {
  // The section is always named kDriverName, with Driver= set to the constructor's library path,
  // followed by the service_ keys in the map's sorted order.
  std::string text = std::string("[") + kDriverName + "]\nDriver=" + driver_ + "\n";
  for (const auto& [key, value] : service_) text += key + "=" + value + "\n";
  dir_->Write("sys/odbcinst.ini", text);
}

void ToolSandbox::WriteClientKey() {
  std::string text = "[Software\\Velto\\Client\\6.1]\n";
  for (const auto& [key, value] : client_) text += key + "=" + value + "\n";
  dir_->Write("registry/current_user.conf", text);
}

void ToolSandbox::SetServiceValue(const std::string& key, const std::string& value) {
  service_[key] = value;
  WriteOdbcInst();
}

void ToolSandbox::SetClientValue(const std::string& key, const std::string& value) {
  client_[key] = value;
  WriteClientKey();
}

std::string ToolSandbox::OdbcInstIni() const {
  return Path("sys/odbcinst.ini");
}

std::string ToolSandbox::SystemIni() const {
  return Path("sys/odbc.ini");
}

std::string ToolSandbox::UserIni() const {
  return Path("user.ini");
}

// The current section follows each bracketed line, so a section that appears twice is searched
// both times, and the first matching key wins. "" is returned both for a missing key and for an
// empty value.
std::string ToolSandbox::IniValue(const std::string& file, const std::string& section,
                                  const std::string& key) {
  std::string current;
  for (const std::string& raw : ReadLines(file)) {
    std::string line = Trim(raw);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      current = line.substr(1, line.size() - 2);
    } else if (current == section) {
      size_t equals = line.find('=');
      if (equals != std::string::npos && Trim(line.substr(0, equals)) == key)
        return Trim(line.substr(equals + 1));
    }
  }
  return "";
}

std::vector<std::string> ToolSandbox::IniSections(const std::string& file) {
  std::vector<std::string> sections;
  for (const std::string& raw : ReadLines(file)) {
    std::string line = Trim(raw);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
      sections.push_back(line.substr(1, line.size() - 2));
  }
  return sections;
}

void ToolSandbox::AddDsn(const std::string& file, const std::string& name,
                         const std::map<std::string, std::string>& values) {
  // Append mode adds the section after existing content, with no check for an existing section of
  // the same name.
  std::ofstream out(file, std::ios::app);
  out << "[" << name << "]\n";
  for (const auto& [key, value] : values) out << key << "=" << value << "\n";
}

std::string ToolSandbox::FileDsnPath(const std::string& dsn) const {
  return Path("sys/ODBCDataSources/" + dsn + " (not sharable).DSN");
}

std::map<std::string, std::string> ToolSandbox::Environment(const std::string* script,
                                                            const std::string& record) const {
  std::map<std::string, std::string> env = {
      {"ODBCSYSINI", Path("sys")},          {"ODBCINI", UserIni()},
      {"VELTO_REGISTRY", Path("registry")}, {"XDG_RUNTIME_DIR", Path("run")},
      {"VELTO_DIALOG_SCOPE", root()},
  };
  if (script != nullptr) {
    env["VELTO_DIALOG_HOST"] = VEL_DIALOG_HOST_MODULE;
    env["VELTO_DIALOG_SCRIPT"] = dir_->Write("script", *script);
    env["VELTO_DIALOG_RECORD"] = record;
  }
  return env;
}

ProgramRun ToolSandbox::Run(const std::vector<std::string>& args, const std::string* script,
                            const std::map<std::string, std::string>& extra) {
  // runs_ is incremented first, so the first run records into record1, the next into record2, and
  // no two runs share a record file.
  std::string record = Path("record" + std::to_string(++runs_));
  std::map<std::string, std::string> env = Environment(script, record);
  for (const auto& [key, value] : extra) env[key] = value;
  ProgramRun run;
  run.exit_code = testing_child::RunWith(args, env, root(), &run.output);
  // With no script the child may write no record, and reading the missing file gives an empty
  // list.
  run.record = ReadLines(record);
  return run;
}

ProgramRun ToolSandbox::RunIsolated(const std::vector<std::string>& args, const std::string* script,
                                    const std::map<std::string, std::string>& extra) {
  // The isolation words come first, so inside sh -c "$0" is args[0] and "$@" holds the remaining
  // arguments; exec replaces the shell with the program.
  std::vector<std::string> all = kIsolation;
  all.insert(all.end(), args.begin(), args.end());
  return Run(all, script, extra);
}

// Runs the wrapper with true as the program and an empty environment; exit code 0 means unshare
// and both ip commands succeeded on this machine.
bool ToolSandbox::NetworkIsolationWorks() {
  std::vector<std::string> probe = kIsolation;
  probe.push_back("true");
  std::string output;
  return testing_child::RunWith(probe, {}, "", &output) == 0;
}

}  // namespace testing_tools
