#include "term/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "term/key_reader.h"
#include "term/utf8_check.h"

namespace tkw::term {
namespace {

// The saved modes, where a signal handler can reach them without locks. A
// slot's state goes free -> filling -> active; only an active slot is read
// by the signal path, and its contents never change while it is active.
constexpr int kSlots = 4;
enum SlotState : int { kFree = 0, kBusy = 1, kActive = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  int fd = -1;
  termios saved{};
};

Slot g_slots[kSlots];

static_assert(std::atomic<int>::is_always_lock_free, "the signal path needs lock-free flags");

int Claim(int fd, const termios& saved) {
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (g_slots[i].state.compare_exchange_strong(expected, kBusy)) {
      g_slots[i].fd = fd;
      g_slots[i].saved = saved;
      g_slots[i].state.store(kActive);
      return i;
    }
  }
  return -1;  // more raw terminals than slots: the destructor still restores
}

void Release(int slot) {
  if (slot < 0) return;
  g_slots[slot].state.store(kFree);
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool CodesetIsUtf8(std::string_view codeset) {
  std::string name;
  for (char c : codeset) {
    if (c != '-' && c != '_') name.push_back(Lower(c));
  }
  return name == "utf8";
}

bool LocaleNameIsUtf8(std::string_view name) {
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = name.substr(dot + 1);
  return CodesetIsUtf8(codeset.substr(0, codeset.find('@')));
}

bool LocaleIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr && CodesetIsUtf8(codeset);
  } else {
    // A locale the system does not have: judge by its name, as the sysop
    // who set LANG=xx_YY.UTF-8 meant it.
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* var : names) {
      const char* value = std::getenv(var);
      if (value == nullptr || *value == '\0') continue;
      utf8 = LocaleNameIsUtf8(value);
      break;
    }
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  return utf8;
}

LocaleCharset LocaleCharsetNamed() {
  // The first of them that is set decides, as for the C library.
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    if (value == nullptr || *value == '\0') continue;
    const std::string_view name = value;
    if (name == "C" || name == "POSIX") return LocaleCharset::kNone;
    return LocaleIsUtf8() ? LocaleCharset::kUtf8 : LocaleCharset::kOther;
  }
  return LocaleCharset::kNone;
}

bool TerminalShowsUtf8(int in_fd, int out_fd, int wait_ms, std::string* other) {
  termios before{};
  const bool have_modes = ::tcgetattr(in_fd, &before) == 0;
  if (have_modes && (before.c_lflag & (ICANON | ECHO)) != 0) {
    termios quiet = before;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    quiet.c_cc[VMIN] = 0;
    quiet.c_cc[VTIME] = 0;
    ::tcsetattr(in_fd, TCSANOW, &quiet);
  }
  bool asked = ::write(out_fd, kUtf8CheckRequest.data(), kUtf8CheckRequest.size()) ==
               static_cast<ssize_t>(kUtf8CheckRequest.size());
  // The answer comes among whatever is typed meanwhile: the key reader
  // tells it apart and holds the rest, undecoded, for whoever reads on.
  SteadyClock clock;
  KeyReader reader(&clock, false);
  reader.AwaitCursorReply(wait_ms, wait_ms);
  CursorPosition at;
  bool answered = false;
  const int64_t until = clock.NowMs() + wait_ms;
  for (int64_t now = clock.NowMs(); asked && !answered && now < until; now = clock.NowMs()) {
    pollfd p{in_fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(until - now)) <= 0) continue;
    uint8_t buf[64];
    const ssize_t got = ::read(in_fd, buf, sizeof buf);
    if (got <= 0) break;
    reader.Feed(buf, static_cast<size_t>(got));
    answered = reader.TakeCursorReply(&at);
  }
  if (asked) asked = ::write(out_fd, kUtf8CheckErase.data(), kUtf8CheckErase.size()) > 0;
  if (have_modes) ::tcsetattr(in_fd, TCSANOW, &before);
  if (other != nullptr) other->append(reader.TakeUndecoded());
  return answered && Utf8CheckAnswer(at.column);
}

bool OutputIsUtf8(int in_fd, int out_fd, std::string* other) {
  switch (LocaleCharsetNamed()) {
    case LocaleCharset::kUtf8:
      return true;
    case LocaleCharset::kOther:
      return false;
    case LocaleCharset::kNone:
      break;
  }
  if (!IsTerminal(out_fd)) return true;
  // A terminal that cannot be asked (its keyboard redirected away) is most
  // likely one of today's, which all show UTF-8.
  if (!IsTerminal(in_fd)) return true;
  std::string ignored;
  return TerminalShowsUtf8(in_fd, out_fd, kLocalProbeWaitMs, other != nullptr ? other : &ignored);
}

bool IsTerminal(int fd) { return isatty(fd) == 1; }

int GetTerminalSize(int fd, TerminalSize* size) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return errno;
  if (ws.ws_col == 0 || ws.ws_row == 0) return EINVAL;
  size->columns = ws.ws_col;
  size->rows = ws.ws_row;
  return 0;
}

int RawMode::Enter(int fd) {
  Restore();
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return errno;
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                        IXANY | INPCK);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Claim the slot before changing anything, so a signal that comes in the
  // middle already finds the modes to put back.
  const int slot = Claim(fd, saved);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    const int err = errno;
    Release(slot);
    return err;
  }
  fd_ = fd;
  slot_ = slot;
  saved_ = saved;
  if (tcgetattr(fd, &raw_) != 0) raw_ = raw;  // as the driver took it
  return 0;
}

bool RawMode::Keep() {
  if (fd_ < 0) return false;
  termios now{};
  if (tcgetattr(fd_, &now) != 0) return false;
  // Only what raw mode is about: the size of the window and the speed are
  // not ours to put back.
  const bool same = now.c_iflag == raw_.c_iflag && now.c_oflag == raw_.c_oflag && now.c_lflag == raw_.c_lflag &&
                    (now.c_cflag & (CSIZE | PARENB)) == (raw_.c_cflag & (CSIZE | PARENB)) &&
                    now.c_cc[VMIN] == raw_.c_cc[VMIN] && now.c_cc[VTIME] == raw_.c_cc[VTIME];
  if (same) return false;
  termios want = now;
  want.c_iflag = raw_.c_iflag;
  want.c_oflag = raw_.c_oflag;
  want.c_lflag = raw_.c_lflag;
  want.c_cflag = (now.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | (raw_.c_cflag & (CSIZE | PARENB));
  want.c_cc[VMIN] = raw_.c_cc[VMIN];
  want.c_cc[VTIME] = raw_.c_cc[VTIME];
  tcsetattr(fd_, TCSANOW, &want);
  return true;
}

void RawMode::Restore() {
  if (fd_ < 0) return;
  // Take the slot away from the signal path first; restoring twice is
  // harmless, but a stale slot could restore a terminal that moved on.
  Release(slot_);
  // Keys typed ahead belong to the program, not to the shell after it.
  tcsetattr(fd_, TCSAFLUSH, &saved_);
  fd_ = -1;
  slot_ = -1;
}

void RestoreTerminalsFromSignal() {
  for (Slot& slot : g_slots) {
    if (slot.state.load() == kActive) tcsetattr(slot.fd, TCSANOW, &slot.saved);
  }
}

}  // namespace tkw::term
