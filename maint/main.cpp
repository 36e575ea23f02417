// tkwmaint: the nightly maintenance run, started by the BBS's daily event.
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/bulletins.h"
#include "common/command_line.h"
#include "common/exit_codes.h"
#include "common/dates.h"
#include "common/filesystem.h"
#include "common/process.h"
#include "maint/console.h"
#include "maint/maint.h"
#include "term/terminal.h"

namespace {

// The end after a failed file operation: the console back to normal first,
// then the report line; the DOS error number is the exit code.
int FailedRun(tkw::maint::MaintConsole& console, const tkw::Status& error) {
  console.Restore();
  console.WriteLn(error.Report());
  console.Restore();
  return error.code();
}

// Where the run looked, so a nightly log that says "not found" says
// where; a board's directory given for its configuration is told as such,
// with the file it holds.
std::string MissingConfigLine(tkw::FileSystem& fs, const std::string& name) {
  tkw::FileInfo info;
  if (fs.Stat(name, &info).ok() && info.kind == tkw::FileKind::kDirectory) {
    const std::string in_it = name.back() == '/' || name.back() == '\\' ? name : name + "/";
    return "tkwmaint: " + name + ": a directory, not the configuration file (the one in it: " + in_it +
           "CONFIG.TKW)";
  }
  std::string line = "tkwmaint: " + name + ": configuration file not found";
  if (!tkw::NativePath(name).starts_with('/')) line += " (looked for " + tkw::PathFromRoot(name) + ")";
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard output would otherwise
  // become the data file, and the progress lines would be written into it.
  tkw::FillClosedStandardDescriptors();
  tkw::IgnoreFileSizeLimitSignal();
  // A vanished event log reader must not kill the run half-way.
  std::signal(SIGPIPE, SIG_IGN);

  const std::vector<std::string> all_params(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto known = [](std::size_t i, const std::string& p) { return i == 0 && (p == "-F" || p == "-f"); };
  // Options it does not know are passed over: the run goes on with the rest.
  const tkw::CommandLineWords words = tkw::SplitCommandLine(all_params, known);
  if (const int code = tkw::AnswerCommandLine(words.ask, "tkwmaint", tkw::maint::InfoText("--help")); code >= 0) {
    return code;
  }
  std::vector<std::string> params = words.kept;

  const bool no_params = params.empty();
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  tkw::FdSink sink(STDOUT_FILENO);
  if (!terminal) {
    const std::string name = no_params ? std::string() : tkw::maint::ConfigNameOf(params[0]);
    sink.Write(tkw::maint::RunLogLine(name, std::time(nullptr)));
  }
  // Into the same log as the run's lines, after its first.
  if (const std::string line = tkw::PassedOverLine("tkwmaint", words.passed_over); !line.empty()) {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  // Nothing to run: the terminal keeps what it shows (the last run's lines
  // among it) rather than being cleared for a banner.
  if (no_params) {
    std::fputs("tkwmaint: no configuration file named; see tkwmaint --help\n", stderr);
    return tkw::exit_code::kFileMissing;
  }
  // A log written under cron's empty locale is UTF-8, not CP437 that grep
  // calls binary; a terminal under "su -" is asked.
  tkw::maint::StreamConsole console(sink, terminal, tkw::term::OutputIsUtf8(STDIN_FILENO, STDOUT_FILENO));
  // The one file system of the run, made here and handed down.
  tkw::FileSystem& files = tkw::RealFileSystem();
  tkw::maint::MaintState state(files, std::move(params), console, tkw::SystemDateClock());
  // An interrupted save that this run puts back goes into its log.
  tkw::SetRecoveryReporter([&console](const std::string& line) { console.WriteLn(line); });
  const tkw::maint::MaintOutcome outcome = tkw::maint::RunMaintenance(state);
  if (!outcome.Error.ok()) return FailedRun(console, outcome.Error);
  console.Restore();
  // The banner alone says nothing of what was missing. A missing data file
  // is the usual state of a board without bulletins and needs no line.
  if (outcome.ExitCode == tkw::exit_code::kFileMissing && state.DataFileName.empty()) {
    std::fprintf(stderr, "%s\n", MissingConfigLine(files, state.ConfigName).c_str());
  }
  return outcome.ExitCode;
}
