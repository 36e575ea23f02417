#include "doorkit/real_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <memory>
#include <string>

#include "doorkit/telnet.h"
#include "term/cp437.h"
#include "term/terminal.h"

namespace tkw::doorkit {
namespace {

volatile sig_atomic_t g_hangup = 0;
// Written by the signal handler so a wait in poll() wakes at once.
int g_wake_pipe[2] = {-1, -1};

void OnHangup(int) {
  g_hangup = 1;
  if (g_wake_pipe[1] >= 0) {
    const int saved = errno;
    const char b = 1;
    [[maybe_unused]] ssize_t n = ::write(g_wake_pipe[1], &b, 1);
    errno = saved;
  }
}

// A crash must not leave the sysop's terminal raw and its scroll region
// set: put them back, then die of the same signal.
[[maybe_unused]] void OnCrash(int sig) {
  term::RestoreTerminalsFromSignal();
  static const char kReset[] = "\x1b[r\x1b[0m\x1b[?25h\r\n";
  [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, kReset, sizeof kReset - 1);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Standard input or output closed when the door started (a BBS may do
// that): they cannot carry a caller. Their numbers are filled with
// /dev/null, so no file the door opens later (a data file, the in-use
// marker) takes one and is read as keys or written as screen output.
bool g_stdin_closed = false;
bool g_stdout_closed = false;

void ClaimStandardDescriptors() {
  static bool claimed = false;
  if (claimed) return;
  claimed = true;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    if (fd == STDIN_FILENO) g_stdin_closed = true;
    if (fd == STDOUT_FILENO) g_stdout_closed = true;
    const int null_fd = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
}

constexpr size_t kReadChunk = 4096;
constexpr int kWriteStallMs = 60'000;  // a caller who takes no byte for this long is gone

// Reads what is there now, without blocking. False at end of file or on an
// error: for a caller's line that is the carrier gone.
bool ReadAvailable(int fd, bool socket, std::string* out) {
  for (int round = 0; round < 16; ++round) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 0);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (ready == 0) return true;
    if ((p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return true;
    char buf[kReadChunk];
    const ssize_t n = socket ? ::recv(fd, buf, sizeof buf, 0) : ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    if (n == 0) return false;
    out->append(buf, static_cast<size_t>(n));
    if (static_cast<size_t>(n) < sizeof buf) return true;
  }
  return true;
}

bool WriteAll(int fd, bool socket, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = socket ? ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
                             : ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (g_hangup) return false;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking descriptor from the BBS: wait until it takes more.
      pollfd p{fd, POLLOUT, 0};
      const int ready = ::poll(&p, 1, kWriteStallMs);
      if (ready == 0 || (ready < 0 && errno != EINTR) || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
      if (g_hangup) return false;
      continue;
    }
    return false;  // EPIPE (SIGPIPE is ignored), EIO on a hung-up terminal, ...
  }
  return true;
}

class RealClock : public Clock {
 public:
  int64_t Minute() override { return static_cast<int64_t>(std::time(nullptr)) / 60; }
  int64_t MonotonicMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

// The program's terminal as the sysop's console.
class TerminalConsoleImpl : public LocalConsole {
 public:
  TerminalConsoleImpl(term::RawMode& raw, bool utf8) : raw_(raw), utf8_(utf8) {}
  void Write(std::string_view cp437) override {
    if (cp437.empty()) return;
    if (utf8_) {
      std::string out;
      to_utf8_.Convert(cp437, &out);
      WriteAll(STDOUT_FILENO, false, out);
    } else {
      WriteAll(STDOUT_FILENO, false, cp437);
    }
  }
  bool ReadKeys(std::string* bytes) override {
    std::string raw;
    const bool open = ReadAvailable(STDIN_FILENO, false, &raw);
    if (utf8_) {
      from_utf8_.Convert(raw, bytes);
    } else {
      *bytes += raw;
    }
    return open;
  }
  void Restore() override {
    if (restored_) return;
    restored_ = true;
    // The shell gets its own colours back and a visible cursor.
    WriteAll(STDOUT_FILENO, false, "\x1b[0m\x1b[?25h");
    raw_.Restore();
  }
  int PollFd() const override { return STDIN_FILENO; }

 private:
  term::RawMode& raw_;
  bool utf8_;
  bool restored_ = false;
  term::Cp437ToUtf8Stream to_utf8_;
  term::Utf8ToCp437Stream from_utf8_;
};

// Standard input and output as the caller's line. Behind a raw TCP
// connection (inetd, socat) the caller's client speaks telnet here as on a
// DOOR32.SYS socket, so its commands are dropped the same way; output is
// escaped for telnet, and the client asked for character mode, only when
// standard output is itself a socket (a telnet server in between does that
// itself).
class StdioLineImpl : public CallerLine {
 public:
  explicit StdioLineImpl(term::RawMode& raw) : raw_(raw) {
    struct stat st;
    escape_output_ = ::fstat(STDOUT_FILENO, &st) == 0 && S_ISSOCK(st.st_mode);
    if (escape_output_) carrier_ = WriteAll(STDOUT_FILENO, false, kTelnetCharacterModeOffer);
  }
  bool Read(std::string* bytes) override {
    if (!carrier_) return false;
    std::string raw;
    carrier_ = ReadAvailable(STDIN_FILENO, false, &raw);
    filter_.Filter(raw, bytes);
    return carrier_;
  }
  bool Write(std::string_view bytes) override {
    if (carrier_) {
      carrier_ = escape_output_ ? WriteAll(STDOUT_FILENO, false, TelnetEscapeOutput(bytes))
                                : WriteAll(STDOUT_FILENO, false, bytes);
    }
    return carrier_;
  }
  void Purge() override {
    if (::isatty(STDIN_FILENO)) ::tcflush(STDIN_FILENO, TCIFLUSH);
    std::string dropped;
    Read(&dropped);
  }
  int PollFd() const override { return STDIN_FILENO; }
  void Restore() override { raw_.Restore(); }

 private:
  term::RawMode& raw_;
  bool carrier_ = true;
  bool escape_output_ = false;
  TelnetInputFilter filter_;
};

// An inherited telnet socket (DOOR32.SYS).
class SocketLineImpl : public CallerLine {
 public:
  explicit SocketLineImpl(int fd) : fd_(fd) {}
  bool Read(std::string* bytes) override {
    if (!carrier_) return false;
    std::string raw;
    carrier_ = ReadAvailable(fd_, true, &raw);
    filter_.Filter(raw, bytes);
    return carrier_;
  }
  bool Write(std::string_view bytes) override {
    if (carrier_) carrier_ = WriteAll(fd_, true, TelnetEscapeOutput(bytes));
    return carrier_;
  }
  void Purge() override {
    std::string dropped;
    Read(&dropped);
  }
  int PollFd() const override { return fd_; }

 private:
  int fd_;
  bool carrier_ = true;
  TelnetInputFilter filter_;
};

class RealDoorPlatform : public DoorPlatform {
 public:
  RealDoorPlatform() {
    ClaimStandardDescriptors();
    // Both the console and a caller on standard input use the terminal in
    // raw mode: signal keys, flow control and line editing would otherwise
    // take bytes that are keys to the door.
    if (::isatty(STDIN_FILENO)) raw_.Enter(STDIN_FILENO);
  }
  ~RealDoorPlatform() override { raw_.Restore(); }

  Clock& GetClock() override { return clock_; }

  LocalConsole* TerminalConsole() override {
    if (!::isatty(STDOUT_FILENO)) return nullptr;
    if (!console_) console_ = std::make_unique<TerminalConsoleImpl>(raw_, term::LocaleIsUtf8());
    return console_.get();
  }
  CallerLine* StdioLine() override {
    if (g_stdin_closed || g_stdout_closed) return nullptr;
    if (::fcntl(STDIN_FILENO, F_GETFL) < 0 || ::fcntl(STDOUT_FILENO, F_GETFL) < 0) return nullptr;
    if (!stdio_) stdio_ = std::make_unique<StdioLineImpl>(raw_);
    return stdio_.get();
  }
  CallerLine* SocketLine(int handle) override {
    struct stat st;
    if (handle < 0 || ::fstat(handle, &st) != 0 || !S_ISSOCK(st.st_mode)) return nullptr;
    if (!socket_) socket_ = std::make_unique<SocketLineImpl>(handle);
    return socket_.get();
  }
  bool StdinIsTerminal() override { return ::isatty(STDIN_FILENO) != 0; }
  void WriteError(std::string_view line) override {
    // The exit line is CP437 like everything the door shows; a UTF-8
    // locale gets its characters, as the console and tkwmaint's log do.
    std::string out = term::LocaleIsUtf8() ? term::Cp437ToUtf8(line) : std::string(line);
    // A terminal in raw mode makes no CR of a line end.
    if (::isatty(STDERR_FILENO) && !out.empty() && out.back() == '\n' &&
        (out.size() < 2 || out[out.size() - 2] != '\r')) {
      out.pop_back();
      out += "\r\n";
    }
    WriteAll(STDERR_FILENO, false, out);
  }

  void Wait(CallerLine* line, LocalConsole* console, int timeout_ms) override {
    pollfd fds[3];
    nfds_t n = 0;
    if (g_wake_pipe[0] >= 0) fds[n++] = {g_wake_pipe[0], POLLIN, 0};
    if (line && line->PollFd() >= 0) fds[n++] = {line->PollFd(), POLLIN, 0};
    if (console && console->PollFd() >= 0 && (!line || console->PollFd() != line->PollFd())) {
      fds[n++] = {console->PollFd(), POLLIN, 0};
    }
    if (g_hangup) return;
    ::poll(fds, n, timeout_ms < 0 ? 0 : timeout_ms);
  }
  bool HangupPending() override { return g_hangup != 0; }

 private:
  RealClock clock_;
  term::RawMode raw_;
  std::unique_ptr<TerminalConsoleImpl> console_;
  std::unique_ptr<StdioLineImpl> stdio_;
  std::unique_ptr<SocketLineImpl> socket_;
};

}  // namespace

void InstallDoorSignals() {
  ClaimStandardDescriptors();
  if (g_wake_pipe[0] < 0 && ::pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_wake_pipe[0] = g_wake_pipe[1] = -1;
  }
  struct sigaction sa {};
  sa.sa_handler = OnHangup;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked write returns and sees the hang-up
  ::sigaction(SIGHUP, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define TKW_SANITIZED 1
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_UNDEFINED__) && !defined(TKW_SANITIZED)
  // (The sanitizers report crashes themselves; their handlers stay.)
  struct sigaction crash {};
  crash.sa_handler = OnCrash;
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &crash, nullptr);
#endif
}

std::unique_ptr<DoorPlatform> MakeRealDoorPlatform() { return std::make_unique<RealDoorPlatform>(); }

}  // namespace tkw::doorkit
