// tkwsetup: the sysop's full-screen editor of the configuration file.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/exit_codes.h"
#include "common/version.h"
#include "common/process.h"
#include "screen/terminal.h"
#include "setup/setup.h"
#include "term/terminal.h"

namespace {

// What TerminalSession::Restore undoes, for the one path that cannot run it:
// a signal. Mouse reporting off, colours reset, cursor shown, line wrap on,
// the shell's screen back.
constexpr char kTerminalReset[] =
    "\x1b[?1006l\x1b[?1003l\x1b[?1000l\x1b[?7h\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l\r\n";

extern "C" void OnFatalSignal(int sig) {
  ssize_t ignored = ::write(STDOUT_FILENO, kTerminalReset, sizeof kTerminalReset - 1);
  (void)ignored;
  tkw::term::RestoreTerminalsFromSignal();
  ::_exit(128 + sig);
}

void InstallSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnFatalSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) ::sigaction(sig, &sa, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

constexpr const char kUsage[] =
      "Usage: tkwsetup [[DIRECTORY/]CONFIG]\n"
      "Edits the Tackwright configuration file (CONFIG.TKW when no name is given)\n"
      "on full-screen forms, working in the file's directory. The file's own name\n"
      "has at most 12 characters. Needs a terminal of at least 80 x 25.\n"
      "-h or --help prints this, --version the version; other options are passed\n"
      "over with a line on standard error. A name that cannot be used ends with\n"
      "code 64.\n";

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened, so no file takes the number of a closed
  // standard descriptor.
  tkw::FillClosedStandardDescriptors();
  tkw::IgnoreFileSizeLimitSignal();
  const std::vector<std::string> params(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto none = [](std::size_t, const std::string&) { return false; };
  const tkw::CommandLineWords words = tkw::SplitCommandLine(params, none);
  if (const int code = tkw::AnswerCommandLine(words.ask, "tkwsetup", kUsage); code >= 0) return code;
  // Before the screen is taken, so the line is read after the run.
  if (const std::string line = tkw::PassedOverLine("tkwsetup", words.passed_over); !line.empty()) {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::vector<const char*> kept_argv{argc > 0 ? argv[0] : "tkwsetup"};
  for (const std::string& word : words.kept) kept_argv.push_back(word.c_str());
  const tkw::setup::ConfigArgument config =
      tkw::setup::ConfigArgumentFromArgs(static_cast<int>(kept_argv.size()), kept_argv.data());
  if (!config.Error.empty()) {
    std::fprintf(stderr, "%s\n", config.Error.c_str());
    return tkw::exit_code::kCommandLineUnusable;
  }
  // Named with a directory, the setup works there as if started there: the
  // preview then finds the header template where the door and the nightly
  // run will, and the save lands beside them.
  if (!config.Directory.empty()) {
    const std::string native = tkw::ResolvePath(config.Directory);
    if (::chdir(native.c_str()) != 0) {
      std::fprintf(stderr, "tkwsetup: %s: cannot work in this directory: %s\n", config.Directory.c_str(),
                   std::strerror(errno));
      return tkw::exit_code::kCommandLineUnusable;
    }
  }
  const std::string& name = config.Name;

  std::string message;
  if (!tkw::screen::CheckTerminal(STDIN_FILENO, STDOUT_FILENO, "tkwsetup", &message)) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return tkw::exit_code::kCarrierLost;
  }
  InstallSignalHandlers();
  tkw::screen::TerminalSession session(STDIN_FILENO, STDOUT_FILENO);
  if (!session.Open(&message)) {
    std::fprintf(stderr, "tkwsetup: %s\n", message.c_str());
    return tkw::exit_code::kCarrierLost;
  }

  tkw::screen::Ui ui(session.keys(), session.renderer());
  tkw::setup::SetupPlatform platform(tkw::RealFileSystem());
  platform.Clock = &tkw::SystemDateClock();
  platform.WriteStream = [&session](std::string_view bytes) { session.WriteStream(bytes); };
  platform.Renderer = session.renderer();
  platform.Seed = static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count());

  tkw::setup::SetupResult result;
  {
    tkw::setup::SetupState state(ui, std::move(platform));
    result = tkw::setup::RunSetup(state, name);
  }

  // The one way out: the screen cleared, the terminal as it was, then the
  // line for the console.
  // The cursor is left home on the cleared screen, where the console line
  // (if any) then goes.
  ui.screen().Clear();
  ui.screen().SetCursor({1, 1});
  ui.screen().SetCursorVisible(true);
  ui.Refresh();
  session.Restore();
  switch (result.End) {
    case tkw::setup::SetupEnd::kQuit:
    case tkw::setup::SetupEnd::kSaved:
      return tkw::exit_code::kNormal;
    case tkw::setup::SetupEnd::kSaveRefused:
      // The edits are lost: a script or the sysop's shell must see it, by
      // the DOS error number of what refused the file (5 access denied, 3
      // path not found, ...), as for a failed write.
      std::printf("%s\n", result.ConsoleLine.c_str());
      return result.Failure.code() != 0 ? result.Failure.code() : tkw::dos_error::kAccessDenied;
    case tkw::setup::SetupEnd::kFailed:
      break;
  }
  // A failed file operation: its report line and its DOS error number (a
  // failed Status always carries one).
  std::fprintf(stderr, "%s\n", result.Failure.Report().c_str());
  return result.Failure.code();
}
