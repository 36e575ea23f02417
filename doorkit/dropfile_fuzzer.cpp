// Arbitrary bytes as a drop file, as a caller's typing and as the sysop's:
// nothing may crash, read out of bounds or exceed a field's size.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "doorkit/doorkit.h"
#include "doorkit/fakes.h"
#include "doorkit/telnet.h"

namespace dk = tkw::doorkit;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckData(const dk::DoorCaller& d) {
  Check(d.UserName.size() <= 35 && d.SysopName.size() <= 35 && d.BbsName.size() <= 35);
  Check(d.BaudText.size() <= 35 && d.Location.size() <= 255 && d.ComPort <= 3 && d.Ansi <= 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = tkw::TextLinesOf(bytes);
  dk::DoorCaller d;
  if (dk::ParseDorinfo(lines, "F", &d).ok()) CheckData(d);
  if (dk::ParseDoorSys(lines, "F", &d).ok()) CheckData(d);
  if (dk::ParseDoor32Sys(lines, "F", &d).ok()) CheckData(d);
  (void)dk::NameCase(bytes.substr(0, 300));

  dk::TelnetInputFilter filter;
  std::string keys;
  filter.Filter(bytes, &keys);
  Check(keys.size() <= bytes.size());

  // The same bytes typed on both sides, into line input and hot keys.
  dk::FakeDoorPlatform platform;
  dk::DoorKit kit(platform, tkw::RealFileSystem());
  kit.DoorInit();
  kit.DoorLocalMode = false;
  kit.DoorAnsi = 1;
  kit.DoorMinutesLeft = 3;
  kit.DoorSysopKeysOn = true;
  kit.DoorSysopKeys[1] = {tkw::term::Key::Char(0x01), [&] { kit.DoorWrite({7, 0}, "A"); }};
  kit.DoorSysopKeys[2] = {tkw::term::Key::Extended(72), [&] { kit.DoorGotoXY({1, 1}); }};
  kit.DoorSysopKeys[0] = {tkw::term::Key::Extended(32), [&] { kit.DoorMinuteTick(); }};
  kit.DoorFossilPresent();
  platform.console.Type(bytes);
  platform.line.Send(bytes);
  const int code = dk::DoorRun(kit, [&] {
    for (;;) {
      const std::string line = kit.DoorReadLine(0, true, 20);
      Check(line.size() <= 20);
      kit.DoorWriteLn({7, 0}, line);
      (void)kit.DoorGetKey();
    }
  });
  Check(code == tkw::exit_code::kTimeLimit || code == tkw::exit_code::kInactivity);
  return 0;
}
