// tkwdoor: the bulletin door the BBS starts for one caller.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/bulletins.h"
#include "common/command_line.h"
#include "common/exit_codes.h"
#include "common/filesystem.h"
#include "common/places.h"
#include "common/text.h"
#include "common/version.h"
#include "door/door.h"
#include "door/startup.h"
#include "doorkit/doorkit.h"
#include "doorkit/real_platform.h"
#include "term/terminal.h"

namespace {

constexpr const char kUsage[] =
    "Usage: tkwdoor CONFIG [FIX] [/U | /C] [--drop-file PATH] [--connect PORT] [--multinode]\n"
    "       tkwdoor CONFIG /L [FIRST [LAST]]\n"
    "CONFIG is the configuration file (/F for CONFIG.TKW in the current directory).\n"
    "Relative names in it are taken from its directory.\n"
    "Without /L the caller is read from the drop file the configuration names;\n"
    "FIX reads it as a DORINFO-style file. /L runs locally as the sysop or the\n"
    "named tester.\n"
    "/U (or -U): the caller's terminal speaks UTF-8; /C (or -C): it takes CP437\n"
    "bytes. Without either the door asks the caller's terminal at the start.\n"
    "--drop-file PATH (or --drop-file=PATH): read this drop file instead of the\n"
    "configured one, so one configuration serves every node; its name says its\n"
    "kind (DOOR.SYS, DOOR32.SYS, otherwise DORINFOn.DEF).\n"
    "--connect PORT (or --connect=PORT): the caller's line is a connection to\n"
    "this TCP port on 127.0.0.1 that the BBS listens on (raw bytes); the drop\n"
    "file still says who is calling. No connection, or one the BBS closes, ends\n"
    "the run as a lost caller (code 1).\n"
    "--multinode: callers on different nodes may use the door at the same time;\n"
    "the in-use marker is then the node's (from the drop file) and the caller's.\n"
    "Without it a second node is told the door is in use (code 12).\n"
    "-h or --help prints this, --version the version. Other options (a dash and\n"
    "a letter, such as a BBS's -N1) are passed over with a line where the exit\n"
    "line goes. A command line the door cannot run with ends with code 64.\n";

// In local mode the door draws the PC's 80 x 25 screen with the sysop's
// status bar on rows 24 and 25 and reads the sysop's keys, all on the
// terminal it was started on. Redirected, the keyboard would read as a
// dropped carrier ("Carrier Lost" and nothing else); on a smaller terminal
// the bar and the lower rows would be cut off without a word. The sysop is
// told instead, before anything is shown or created. Empty when the run may
// go on.
std::string LocalTerminalProblem(const tkw::door::CommandLine& command_line) {
  if (!command_line.LocalMode) return {};
  tkw::term::TerminalSize size;
  if (!tkw::term::IsTerminal(STDIN_FILENO) || !tkw::term::IsTerminal(STDOUT_FILENO) ||
      tkw::term::GetTerminalSize(STDOUT_FILENO, &size) != 0) {
    return "tkwdoor: local mode needs a terminal on standard input and output; they are redirected.\n";
  }
  if (size.columns >= 80 && size.rows >= 25) return {};
  return "tkwdoor: local mode needs a terminal of at least 80 x 25; this one is " + std::to_string(size.columns) +
         " x " + std::to_string(size.rows) + ". " + tkw::kLargerTerminalHint + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> params(argv + (argc > 0 ? 1 : 0), argv + argc);
  // -F for CONFIG.TKW as parameter 1; the character set switches after it.
  const auto known = [&params](std::size_t i, const std::string& p) {
    const std::string up = tkw::UpperCase(p);
    // The long options stand anywhere, and so does the value after one.
    for (const std::string_view option : {"--drop-file", "--connect"}) {
      if (p == option || (p.starts_with(option) && p.size() > option.size() && p[option.size()] == '=')) return true;
      if (i > 0 && params[i - 1] == option) return true;
    }
    if (p == "--multinode") return true;
    return i == 0 ? up == "-F" : up == "-U" || up == "-C";
  };
  const tkw::CommandLineWords words = tkw::SplitCommandLine(params, known);
  if (const int code = tkw::AnswerCommandLine(words.ask, "tkwdoor", kUsage); code >= 0) return code;
  std::vector<std::string> args = words.kept;
  const tkw::door::CommandLine command_line = tkw::door::ParseCommandLine(args);

  // An option without its value, or one that cannot be met: no caller can
  // be served, and the sysop needs the line that says why.
  if (!command_line.Error.empty()) {
    std::fprintf(stderr, "tkwdoor: %s; see tkwdoor --help\n", command_line.Error.c_str());
    return tkw::exit_code::kCommandLineUnusable;
  }

  if (const std::string problem = LocalTerminalProblem(command_line); !problem.empty()) {
    std::fputs(problem.c_str(), stderr);
    return tkw::exit_code::kCarrierLost;
  }

  try {
    tkw::doorkit::InstallDoorSignals();
    std::unique_ptr<tkw::doorkit::DoorPlatform> platform = tkw::doorkit::MakeRealDoorPlatform();
    // The one file system of the run, made here and handed to the kit and
    // the door.
    tkw::FileSystem& files = tkw::RealFileSystem();
    tkw::doorkit::DoorKit kit(*platform, files);
    tkw::door::DoorState state(kit, files);
    state.Args = std::move(args);
    // A save of another run that was cut short, put back by this one: the
    // sysop's console hears of it, never the caller's line.
    tkw::SetRecoveryReporter([&kit](const std::string& line) { kit.DoorWriteConsoleLine(line); });
    // Said at the end, where the exit line goes: on the console, or on
    // standard error unless that is the caller's terminal.
    state.PassedOverLine = tkw::PassedOverLine("tkwdoor", words.passed_over);
    // The one way out: DoorRun runs the flow inside the kit's exit
    // procedure, which shows the reason, restores the terminal, writes any
    // run-time error's report line and hands back the exit code.
    const bool no_args = state.Args.empty();
    const int code = tkw::doorkit::DoorRun(kit, [&state] {
      state.Kit.DoorInit();
      tkw::door::DoorMain(state);
    });
    // The console line names an empty configuration; the sysop who started
    // the door by hand wants to know what it takes. The terminal is back to
    // normal by now.
    if (no_args) std::fputs("tkwdoor: no configuration file named; see tkwdoor --help\n", stderr);
    return code;
  } catch (const std::exception& e) {
    // Only the machine itself can fail before the kit runs (no memory, no
    // terminal); the platform has put the terminal back by now.
    std::fprintf(stderr, "tkwdoor: %s\n", e.what());
    return tkw::exit_code::kMachineFailure;
  }
}
