// A small door on the real door kit, for the kit's whole-stack tests: it
// reads a drop file (or runs locally), shows a line, reads a name, then
// reports every key until it is ended. Every end appends "hook <code>" to
// the file named first on the command line, so a test can count them.
//
//   doorkit_probe HOOKFILE local
//   doorkit_probe HOOKFILE dorinfo|door32 DROPDIR
#include <cstdio>
#include <cstdlib>
#include <string>

#include "doorkit/doorkit.h"
#include "doorkit/real_platform.h"
#include "term/keys.h"

namespace dk = tkw::doorkit;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: doorkit_probe HOOKFILE local|dorinfo|door32 [DROPDIR]\n", stderr);
    return 64;
  }
  const std::string hook_file = argv[1];
  const std::string mode = argv[2];
  const std::string drop_dir = argc > 3 ? argv[3] : "";

  dk::InstallDoorSignals();
  auto platform = dk::MakeRealDoorPlatform();
  dk::DoorKit kit(*platform, tkw::RealFileSystem());
  return dk::DoorRun(kit, [&] {
    kit.DoorInit();
    kit.DoorExitHook = [&](const dk::EndReason& end) {
      if (std::FILE* f = std::fopen(hook_file.c_str(), "a")) {
        std::fprintf(f, "hook %d\n", end.code);
        std::fclose(f);
      }
      kit.DoorStatusLineOn = false;
      kit.DoorSetColor({11, 0});
      kit.DoorClearScreen();
      kit.DoorWriteConsoleLine("\xfe Probe ended with " + std::to_string(end.code));
    };
    kit.DoorStatusLineOn = true;
    kit.DoorSysopKeysOn = true;
    kit.DoorProgramTitle = " Tackwright v1.50   ";
    kit.DoorSysopKeys[0] = {tkw::term::Key::Extended(tkw::term::scan::kAltD), [&] { kit.DoorMinuteTick(); }};
    kit.DoorSysopKeys[2] = {tkw::term::Key::Extended(tkw::term::scan::kAltH), [&] { kit.DoorEnd(0); }};
    if (mode == "local") {
      dk::DoorCaller sysop;
      sysop.UserName = "Sam Sysop";
      sysop.Location = "in Front of the Monitor";
      sysop.BaudText = "0 BAUD,N,8,1";
      sysop.Security = -1;
      sysop.MinutesLeft = 60;
      sysop.LocalMode = true;
      sysop.Ansi = 1;
      kit.DoorSetCaller(sysop);
    } else {
      const std::string drop_file = drop_dir + (mode == "door32" ? "DOOR32.SYS" : "DORINFO1.DEF");
      if (const auto end = kit.DoorReadDropFile(drop_file)) kit.DoorEndFor(*end);
      if (!kit.DoorFossilPresent()) kit.DoorWriteLn({12, 0}, "No line");
      kit.DoorAnsi = 1;
    }
    kit.DoorClearScreen();
    kit.DoorWriteLn({14, 0}, "Probe ready \xb0\xb1\xb2 \xc9\xcd\xbb");
    kit.DoorWrite({7, 0}, "Name: ");
    const std::string name = kit.DoorReadLine(0, false, 20);
    kit.DoorWriteLn({10, 0}, "Got [" + name + "] \xff|");
    for (;;) {
      const dk::DoorKey key = kit.DoorGetKey();
      if (key.Key.code() == 0x18) std::abort();  // Ctrl-X: a crash, for the crash path
      kit.DoorWriteLn({7, 0}, "Key " + std::to_string(key.Key.code()) + (key.Key.extended() ? " ext" : ""));
    }
  });
}
