// The whole door in-process on the kit's fake machine, driven by any bytes:
// a configuration, maybe a data file and a drop file, then keys from the
// caller and at the console with small steps of the fake clock. Every input
// must end through the kit's end routine, with no crash, no read or write
// out of bounds and no escaping exception.
//
// Input layout:
//   byte 0      flags: bits 0-1 the start (0 DORINFO1.DEF, 1 DOOR.SYS,
//               2 local /L, 3 FIX with DORINFO1.DEF); bit 2 a data file;
//               bit 3 the header template exists; bit 4 an ANSI display
//               file is named; bit 5 the ASCII one can be written; bit 6 a bad-word
//               list and a twit list that names the tester Joe Bloggs;
//               bit 7: with start 0 the drop file is DOOR32.SYS and a
//               telnet caller on handle 5 has a socket (the terminal stays
//               the sysop's console); /L names a tester; FIX finds no file
//   u16 LE n, n bytes: the configuration (padded with zeros or cut to 1209)
//   u16 LE n, n bytes: BULLETIN.TKW (only with bit 2)
//   u16 LE n, n bytes: the drop file
//   the rest: events, one byte each, some followed by bytes:
//     00-3F  the caller sends the next (b & 63) + 1 bytes
//     40-7F  the console types the next (b & 63) + 1 bytes
//     80-BF  a named key (escape sequence): the next byte k picks it
//            (k & 63), from the caller when k & 0x80, else at the console;
//            the clock moves on by (b & 63) * 10 ms first
//     C0-FE  the clock moves on by ((b & 63) + 1) * 250 ms
//     FF     as the last event: nobody types any more, and the kit's
//            inactivity limit ends the run on the fake clock
// Every event lands 200 ms after the one before, so the kit's purges do not
// swallow the next one. A script that does not end in FF ends with the
// caller hanging up and the keyboard closing a second after its last event,
// which ends a run that still waits without five minutes of idle slices.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/records.h"
#include "door/door.h"
#include "door/startup.h"
#include "doorkit/doorkit.h"
#include "doorkit/fakes.h"
#include "tests/support/scratch_dir.h"

using namespace std::string_view_literals;

namespace {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string Bytes(size_t n) {
    n = std::min(n, size_ - pos_);
    std::string out(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return out;
  }
  std::string Part() {
    const size_t lo = Byte();
    const size_t hi = Byte();
    return Bytes(lo | hi << 8);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// One board directory for the whole run, emptied before each input and
// removed when the process ends.
const std::string& BoardDir() {
  static const tkw::testing::ScratchDir dir;
  if (dir.path().empty()) std::abort();
  return dir.path();
}

void EmptyDir(const std::string& dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::filesystem::remove_all(entry.path(), ec);
  }
}

// A string field of the record: length byte, then the text and zeros.
void PutString(std::string& rec, size_t offset, size_t cap, const std::string& text) {
  const size_t n = std::min(text.size(), cap);
  rec[offset] = static_cast<char>(n);
  for (size_t i = 0; i < cap; ++i) rec[offset + 1 + i] = i < n ? text[i] : '\0';
}

// Keys as a terminal sends them: cursor and editing keys in the common
// spellings, function keys, Alt letters and a lone or broken ESC.
constexpr std::array<std::string_view, 64> kNamedKeys = {
    "\x1b[A"sv,   "\x1b[B"sv,   "\x1b[C"sv,   "\x1b[D"sv,   "\x1b[H"sv,   "\x1b[F"sv,   "\x1b[1~"sv,  "\x1b[4~"sv,
    "\x1b[2~"sv,  "\x1b[3~"sv,  "\x1b[5~"sv,  "\x1b[6~"sv,  "\x1bOA"sv,   "\x1bOB"sv,   "\x1bOC"sv,   "\x1bOD"sv,
    "\x1bOH"sv,   "\x1bOF"sv,   "\x1b[7~"sv,  "\x1b[8~"sv,  "\x1bOP"sv,   "\x1bOQ"sv,   "\x1bOR"sv,   "\x1bOS"sv,
    "\x1b[15~"sv, "\x1b[17~"sv, "\x1b[23~"sv, "\x1b[24~"sv, "\x1b[1;3A"sv, "\x1b[3;5~"sv, "\x1b[Z"sv,  "\x1b["sv,
    "\x1b" "d"sv, "\x1b" "l"sv, "\x1b" "h"sv, "\x1b" "i"sv, "\x1b" "e"sv, "\x1b" "D"sv, "\x1b" "x"sv, "\x1b" "1"sv,
    "\x1b"sv,     "\x1b\x1b"sv, "\x01"sv,     "\x1a"sv,     "\x08"sv,     "\x7f"sv,     "\r"sv,       "\r\n"sv,
    "\x02"sv,     "\x05"sv,     "\x15"sv,     "\x04"sv,     "\x19"sv,     "\x09"sv,     "\x00\x48"sv, "\x00\x50"sv,
    "\x00\x20"sv, "\x00\x26"sv, "\x00\x17"sv, "\x00\x52"sv, "\x00\x53"sv, "\x00\x49"sv, "\x00\x51"sv, "\x1b[200~"sv,
};

// Console bytes reach the include prompt as a file name: keep them to names
// in the current directory (the board's while a run lasts), so no input can
// open a device or a file of the machine that never ends.
std::string LocalSafe(std::string bytes) {
  for (char& c : bytes) {
    if (c == '/' || c == '\\' || c == ':') c = '_';
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace layout = tkw::layout;
  const std::string& dir = BoardDir();
  EmptyDir(dir);
  // A text the run keeps where the board's directory will not take it goes
  // to $TMPDIR: the board's directory again, emptied with it.
  ::setenv("TMPDIR", dir.c_str(), 1);
  Input in(data, size);

  const uint8_t flags = in.Byte();
  const int start = flags & 3;
  const bool door32 = start == 0 && (flags & 0x80);
  const char* drop_name = start == 1 ? "/DOOR.SYS" : door32 ? "/DOOR32.SYS" : "/DORINFO1.DEF";

  std::string config = in.Part();
  config.resize(layout::kConfigRecordSize, '\0');
  // Every path the record names stays inside the board directory.
  PutString(config, layout::kOffBulletinFileName, layout::kBulletinFileNameCap, "BULLETIN.TKW");
  PutString(config, layout::kOffDropFilePath, layout::kPathCap,
            dir + drop_name);
  PutString(config, layout::kOffAnsiInputFile, layout::kPathCap, dir + "/EXHEADER.ANS");
  PutString(config, layout::kOffAnsiOutputFile, layout::kPathCap, (flags & 0x10) ? dir + "/WELCOME1.ANS" : "");
  // With no ASCII file named the listing would go to standard output; a
  // file in a missing directory tries the failing open instead.
  PutString(config, layout::kOffAsciiOutputFile, layout::kPathCap,
            dir + ((flags & 0x20) ? "/WELCOME1.ASC" : "/NODIR/WELCOME1.ASC"));
  tkw::testing::WriteBytes(dir + "/CONFIG.TKW", config);

  if (flags & 0x04) tkw::testing::WriteBytes(dir + "/BULLETIN.TKW", in.Part());
  const std::string drop = in.Part();
  if (!(start == 3 && (flags & 0x80))) tkw::testing::WriteBytes(dir + drop_name, drop);
  if (flags & 0x08) tkw::testing::WriteBytes(dir + "/EXHEADER.ANS", "\x1b[2J\x1b[1;1HFrom:\x1b[2;1HTo:\x1b[3;1HSubject:\r\n");
  if (flags & 0x40) {
    tkw::testing::WriteBytes(dir + "/BADWORDS.TKW", "DARN\r\nHECK\r\n");
    tkw::testing::WriteBytes(dir + "/TWITUSER.TKW", "Some Twit\r\njoe bloggs\r\n");
  }
  // A file the sysop can include with Alt-I (named relative to the board).
  tkw::testing::WriteBytes(dir + "/INC.TXT", "Included line one\r\nline two\twith a tab\r\n\x1a tail");

  tkw::doorkit::FakeDoorPlatform platform;
  platform.stdin_terminal = start == 2 || door32;
  platform.valid_socket = 5;
  tkw::doorkit::FakeLine& caller = door32 ? platform.socket_line : platform.line;
  tkw::doorkit::DoorKit kit{platform, tkw::RealFileSystem()};
  tkw::door::DoorState state{kit, tkw::RealFileSystem()};
  state.Args = {dir + "/CONFIG.TKW"};
  if (start == 2) {
    state.Args.push_back("/L");
    if (flags & 0x80) {
      state.Args.push_back("Joe");
      state.Args.push_back("Bloggs");
    }
  } else if (start == 3) {
    state.Args.push_back("FIX");
  }

  constexpr int kMaxEvents = 4000;
  int64_t at = platform.clock.now_ms();
  uint8_t b = 0;
  for (int events = 0; !in.empty() && events < kMaxEvents; ++events) {
    b = in.Byte();
    at += 200;
    switch (b >> 6) {
      case 0:
        caller.SendAt(at, in.Bytes((b & 63u) + 1));
        break;
      case 1:
        platform.console.TypeAt(at, LocalSafe(in.Bytes((b & 63u) + 1)));
        break;
      case 2: {
        const uint8_t k = in.Byte();
        at += (b & 63) * 10;
        const std::string_view key = kNamedKeys[k & 63u];
        if (k & 0x80) {
          caller.SendAt(at, key);
        } else {
          platform.console.TypeAt(at, key);
        }
        break;
      }
      default:
        at += ((b & 63) + 1) * 250;
        break;
    }
  }
  if (b != 0xFF) {
    caller.HangUpAt(at + 1000);
    platform.console.CloseKeyboardAt(at + 1000);
  }

  // The sysop's include names are relative: let them find the board's files.
  std::string cwd(4096, '\0');
  if (::getcwd(cwd.data(), cwd.size()) == nullptr || ::chdir(dir.c_str()) != 0) std::abort();
  cwd.resize(cwd.find('\0'));
  const int code = tkw::doorkit::DoorRun(kit, [&state] {
    try {
      state.Kit.DoorInit();
      tkw::door::DoorMain(state);
    } catch (const tkw::doorkit::DoorProgramEnd&) {
      throw;
    } catch (const std::exception& e) {
      // The door's own logic never throws a library exception on purpose:
      // one here is a bug (a bad index, a length beyond a string).
      std::fprintf(stderr, "door threw: %s\n", e.what());
      std::abort();
    }
  });
  (void)code;
  if (::chdir(cwd.c_str()) != 0) std::abort();
  return 0;
}
