// tkwmaint: the nightly maintenance run, started by the BBS's daily event.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/dates.h"
#include "common/process.h"
#include "maint/console.h"
#include "maint/maint.h"
#include "term/terminal.h"

namespace {

// The one way out after a failed file operation: the console back to normal
// first, then the report line, and the DOS error number as the exit code.
[[noreturn]] void Fatal(tkw::maint::MaintConsole& console, const tkw::Status& error) {
  console.Restore();
  console.WriteLn(error.Report());
  console.Restore();
  std::exit(error.code());
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard output would otherwise
  // become the data file, and the progress lines would be written into it.
  tkw::FillClosedStandardDescriptors();
  tkw::IgnoreFileSizeLimitSignal();
  // A vanished event log reader must not kill the run half-way.
  std::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> params(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!params.empty()) {
    const std::string info = tkw::maint::InfoText(params[0]);
    if (!info.empty()) {
      tkw::maint::FdSink(STDOUT_FILENO).Put(info);
      return 0;
    }
  }

  const bool no_params = params.empty();
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  tkw::maint::FdSink sink(STDOUT_FILENO);
  if (!terminal) {
    const std::string name = no_params ? std::string() : tkw::maint::ConfigNameOf(params[0]);
    sink.Put(tkw::maint::RunLogLine(name, std::time(nullptr)));
  }
  tkw::maint::StreamConsole console(sink, terminal, tkw::term::LocaleIsUtf8());
  tkw::maint::MaintState state(std::move(params), console, tkw::SystemDateClock());
  const tkw::maint::MaintOutcome outcome = tkw::maint::RunMaintenance(state);
  if (!outcome.Error.ok()) Fatal(console, outcome.Error);
  console.Restore();
  // The banner alone says nothing of what was missing.
  if (no_params) std::fputs("tkwmaint: no configuration file named; see tkwmaint --help\n", stderr);
  return outcome.ExitCode;
}
