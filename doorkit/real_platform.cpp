#include "doorkit/real_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "common/process.h"
#include "doorkit/telnet.h"
#include "term/cp437.h"
#include "term/terminal.h"

namespace tkw::doorkit {
namespace {

// Written by the signal handler so a wait in poll() wakes at once.
int g_wake_pipe[2] = {-1, -1};

// Set by SIGWINCH, which the terminal sends its foreground process group
// when its size changes; and whether the handler is there to set it.
volatile std::sig_atomic_t g_window_changed = 0;
bool g_window_signal_installed = false;

void OnWindowChange(int) { g_window_changed = 1; }

void OnHangup(int) {
  // The one flag of a hang-up: the kit's waits and writes and the file
  // system's waits (common/process.h) all look at it.
  RequestEnd();
  if (g_wake_pipe[1] >= 0) {
    const int saved = errno;
    const char b = 1;
    [[maybe_unused]] ssize_t n = ::write(g_wake_pipe[1], &b, 1);
    errno = saved;
  }
}

// The terminal's alternate screen (xterm's 1049: the cursor kept, the screen
// switched), where the local console draws.
constexpr char kAlternateScreenOn[] = "\x1b[?1049h";
constexpr char kAlternateScreenOff[] = "\x1b[?1049l";

// A crash must not leave the sysop's terminal raw and its scroll region
// set: put them back, then die of the same signal.
[[maybe_unused]] void OnCrash(int sig) {
  term::RestoreTerminalsFromSignal();
  static const char kReset[] = "\x1b[r\x1b[0m\x1b[?25h\x1b[?1049l\r\n";
  [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, kReset, sizeof kReset - 1);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Standard input or output closed when the door started (a BBS may do
// that) cannot carry a caller; their numbers hold /dev/null by now.
bool StdioClosed() {
  const ClosedStandardDescriptors closed = FillClosedStandardDescriptors();
  return closed.in || closed.out;
}

constexpr size_t kReadChunk = 4096;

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

class RealClock : public Clock {
 public:
  int64_t Minute() override { return static_cast<int64_t>(std::time(nullptr)) / 60; }
  int64_t MonotonicMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

constexpr int kWriteSliceMs = 100;       // a stalled write looks at the clock and the signals this often
constexpr int kHangupGraceMs = 1'000;    // the console's last lines after a hang-up
constexpr size_t kGuardedChunk = 512;    // what a pipe takes whole once it polls writable

// Writes to one descriptor without ever blocking in write(2), so that a
// line which takes no byte for the stall limit is given up, and a hang-up
// ends a wait at once. A socket is written with MSG_DONTWAIT; a pipe or a
// terminal through a descriptor of its own opened non-blocking (setting
// O_NONBLOCK on the inherited one would change the BBS's descriptor too).
// Files and /dev/null never stall and are written as they are.
class Writer {
 public:
  // caller: the caller's line, which gets nothing more once a hang-up
  // came; the console and standard error still get their last lines.
  Writer(int fd, bool caller, Clock& clock, int stall_ms)
      : fd_(fd), caller_(caller), clock_(clock), stall_ms_(stall_ms) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return;
    if (S_ISSOCK(st.st_mode)) {
      mode_ = Mode::kSocket;
    } else if (S_ISFIFO(st.st_mode) || (S_ISCHR(st.st_mode) && ::isatty(fd))) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      own_fd_ = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      // Without /proc: poll before each write, and write no more than a
      // pipe takes whole once it polls writable.
      mode_ = own_fd_ >= 0 ? Mode::kOwnNonBlocking : Mode::kGuarded;
    }
  }
  ~Writer() {
    if (own_fd_ >= 0) ::close(own_fd_);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Whether the descriptor is a socket (as its fstat at the start said).
  bool socket() const { return mode_ == Mode::kSocket; }

  bool Write(std::string_view bytes) {
    size_t done = 0;
    int64_t last_progress = clock_.MonotonicMs();
    while (done < bytes.size()) {
      if (caller_ && EndRequested()) return false;  // the caller is gone: nothing more goes out
      const ssize_t n = WriteSome(bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        last_progress = clock_.MonotonicMs();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        const int64_t limit = (EndRequested() && !caller_) ? std::min<int64_t>(stall_ms_, kHangupGraceMs) : stall_ms_;
        const int64_t waited = clock_.MonotonicMs() - last_progress;
        if (waited >= limit) return false;  // stalled: a caller who reads no more is gone
        pollfd fds[2] = {{fd_, POLLOUT, 0}, {g_wake_pipe[0], POLLIN, 0}};
        // After a hang-up the wake pipe stays readable; it would only spin.
        const nfds_t count = (g_wake_pipe[0] >= 0 && !EndRequested()) ? 2 : 1;
        ::poll(fds, count, static_cast<int>(std::min<int64_t>(kWriteSliceMs, limit - waited)));
        if (fds[0].revents & (POLLERR | POLLNVAL)) return false;
        continue;
      }
      return false;  // EPIPE (SIGPIPE is ignored), EIO on a hung-up terminal, ...
    }
    return true;
  }

 private:
  enum class Mode : uint8_t { kPlain, kSocket, kOwnNonBlocking, kGuarded };

  ssize_t WriteSome(const char* data, size_t size) {
    switch (mode_) {
      case Mode::kSocket:
        return ::send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      case Mode::kOwnNonBlocking:
        return ::write(own_fd_, data, size);
      case Mode::kGuarded: {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, 0) == 0) {
          errno = EAGAIN;
          return -1;
        }
        return ::write(fd_, data, std::min(size, kGuardedChunk));
      }
      case Mode::kPlain:
        break;
    }
    return ::write(fd_, data, size);
  }

  int fd_;
  int own_fd_ = -1;
  Mode mode_ = Mode::kPlain;
  bool caller_;
  Clock& clock_;
  int64_t stall_ms_;
};

// The program's terminal as the sysop's console.
class TerminalConsoleImpl : public LocalConsole {
 public:
  TerminalConsoleImpl(term::RawMode& raw, bool utf8, Clock& clock, int stall_ms)
      : raw_(raw), utf8_(utf8), out_(STDOUT_FILENO, false, clock, stall_ms) {}
  void Write(std::string_view cp437) override {
    if (cp437.empty()) return;
    // The door's screen goes on the alternate screen from its first byte,
    // so the shell's screen comes back whole at every end. Only the first
    // write decides: a console that turns out to be a caller's line is
    // never written to.
    if (!alternate_ && !restored_) {
      alternate_ = true;
      // Under "su - bbs" the locale names no character set; the terminal
      // is asked instead, which needs a terminal that is really the
      // sysop's, hence only now. Keys typed meanwhile are kept.
      if (term::LocaleCharsetNamed() == term::LocaleCharset::kNone) {
        utf8_ = term::OutputIsUtf8(STDIN_FILENO, STDOUT_FILENO, &typed_);
      }
      out_.Write(kAlternateScreenOn);
    }
    if (utf8_) {
      std::string out;
      to_utf8_.Convert(cp437, &out);
      out_.Write(out);
    } else {
      out_.Write(cp437);
    }
  }
  bool ReadKeys(std::string* bytes) override {
    raw_.Keep();
    *bytes += typed_;
    typed_.clear();
    return ReadAvailable(STDIN_FILENO, false, bytes);
  }
  bool KeysUtf8() const override { return utf8_; }
  void Restore() override {
    if (restored_) return;
    restored_ = true;
    // The shell gets its own colours back and a visible cursor.
    out_.Write("\x1b[0m\x1b[?25h");
    if (alternate_) {
      out_.Write(kAlternateScreenOff);
      for (const std::string& line : kept_) Write(line + "\r\n");
    }
    raw_.Restore();
  }
  void KeepAfterRestore(std::string_view cp437) override {
    if (!restored_) kept_.emplace_back(cp437);
  }
  int PollFd() const override { return STDIN_FILENO; }

 private:
  term::RawMode& raw_;
  bool utf8_;
  Writer out_;
  bool restored_ = false;
  bool alternate_ = false;
  std::vector<std::string> kept_;
  std::string typed_;  // keys that came in while the terminal was asked
  term::Cp437ToUtf8Stream to_utf8_;
};

// A caller's line on descriptors: telnet commands dropped from what comes
// in, and what goes out escaped for telnet when the output is a socket.
class TelnetLine : public CallerLine {
 public:
  // in_socket: the input is read as a socket.
  TelnetLine(int in_fd, int out_fd, bool in_socket, Clock& clock, int stall_ms)
      : in_fd_(in_fd), in_socket_(in_socket), clock_(clock), out_(out_fd, true, clock, stall_ms) {}
  bool Read(std::string* bytes) override {
    if (!carrier_) return false;
    KeepModes();
    std::string raw;
    carrier_ = ReadAvailable(in_fd_, in_socket_, &raw);
    const int64_t now = clock_.MonotonicMs();
    filter_.Filter(raw, bytes, now);
    filter_.Expire(now, bytes);
    // A client the door asked for its terminal's name and that agreed.
    if (filter_.TakeTerminalTypeOffer() && asks_terminal_type_) WriteRaw(kTelnetTerminalTypeSend);
    return carrier_;
  }
  bool Write(std::string_view bytes) override {
    if (carrier_) carrier_ = out_.socket() ? out_.Write(TelnetEscapeOutput(bytes)) : out_.Write(bytes);
    return carrier_;
  }
  void Purge() override {
    std::string dropped;
    Read(&dropped);
  }
  int PollFd() const override { return in_fd_; }
  bool WindowSize(int* columns, int* rows) const override { return filter_.WindowSize(columns, rows); }
  std::string TerminalType() const override { return filter_.TerminalType(); }

 protected:
  // Before each read: a line that is a terminal is put back in the door's
  // modes if something else changed them.
  virtual void KeepModes() {}
  // Bytes to the caller as they are, not escaped.
  void WriteRaw(std::string_view bytes) {
    if (carrier_) carrier_ = out_.Write(bytes);
  }
  bool OutputIsSocket() const { return out_.socket(); }
  // The door is the telnet server here and asked for the terminal's name.
  bool asks_terminal_type_ = false;

 private:
  int in_fd_;
  bool in_socket_;
  Clock& clock_;
  Writer out_;
  bool carrier_ = true;
  TelnetInputFilter filter_;
};

// Standard input and output as the caller's line. Behind a raw TCP
// connection (inetd, socat) the caller's client speaks telnet here as on a
// DOOR32.SYS socket, so its commands are dropped the same way; output is
// escaped for telnet, and the client asked for character mode, only when
// standard output is itself a socket (a telnet server in between does that
// itself).
class StdioLineImpl : public TelnetLine {
 public:
  StdioLineImpl(term::RawMode& raw, Clock& clock, int stall_ms)
      : TelnetLine(STDIN_FILENO, STDOUT_FILENO, false, clock, stall_ms),
        raw_(raw),
        terminal_(::isatty(STDIN_FILENO) != 0),
        // A terminal tells its foreground process group of every new size;
        // a door outside that group (a terminal that is not its controlling
        // one) is told nothing and asks each time.
        size_signalled_(terminal_ && g_window_signal_installed && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp()) {
    if (OutputIsSocket()) {
      WriteRaw(kTelnetCharacterModeOffer);
      asks_terminal_type_ = true;
    }
  }
  void Purge() override {
    if (terminal_) ::tcflush(STDIN_FILENO, TCIFLUSH);
    TelnetLine::Purge();
  }
  void Restore() override { raw_.Restore(); }
  // A terminal has a size of its own; a socket's client may have said one.
  // The terminal is asked only when its size may have changed, not on each
  // turn of the key wait.
  bool WindowSize(int* columns, int* rows) const override {
    if (!terminal_) return TelnetLine::WindowSize(columns, rows);
    if (!size_signalled_ || !size_known_ || g_window_changed != 0) {
      // Cleared first: a change while asking is asked about next time.
      g_window_changed = 0;
      size_known_ = term::GetTerminalSize(STDIN_FILENO, &size_) == 0;
    }
    if (!size_known_) return TelnetLine::WindowSize(columns, rows);
    *columns = size_.columns;
    *rows = size_.rows;
    return true;
  }
  // The client's own report; else, on a terminal, the TERM it was given (a
  // telnet server sets it from the client's report; a BBS may set a name
  // of its own for every caller, which then tells nothing).
  std::string TerminalType() const override {
    std::string told = TelnetLine::TerminalType();
    if (told.empty() && terminal_) {
      const char* term = std::getenv("TERM");
      if (term != nullptr) told = term;
    }
    return told;
  }
  bool TerminalTypeIsCallers() const override { return !TelnetLine::TerminalType().empty(); }

 protected:
  // A telnet server whose client refuses binary mode sets istrip on the
  // terminal, and may do so after the door made it raw; every 8-bit key
  // would then arrive as a control key (0x81, a u with diaeresis, as the
  // Ctrl-A of the abort question). The modes are checked before each read.
  void KeepModes() override { raw_.Keep(); }

 private:
  term::RawMode& raw_;
  const bool terminal_;        // standard input is a terminal, for the whole run
  const bool size_signalled_;  // SIGWINCH tells of every new size
  mutable bool size_known_ = false;
  mutable term::TerminalSize size_;
};

// An inherited telnet socket (DOOR32.SYS).
class SocketLineImpl : public TelnetLine {
 public:
  SocketLineImpl(int fd, Clock& clock, int stall_ms) : TelnetLine(fd, fd, true, clock, stall_ms) {}
};

// A connection the door made to a port the BBS listens on. The BBS keeps
// the caller's telnet connection and passes plain bytes both ways, so
// nothing here is telnet.
class ConnectedLine : public CallerLine {
 public:
  ConnectedLine(int fd, Clock& clock, int stall_ms) : fd_(fd), out_(fd, true, clock, stall_ms) {}
  ~ConnectedLine() override { ::close(fd_); }
  ConnectedLine(const ConnectedLine&) = delete;
  ConnectedLine& operator=(const ConnectedLine&) = delete;
  bool Read(std::string* bytes) override {
    if (carrier_) carrier_ = ReadAvailable(fd_, true, bytes);
    return carrier_;
  }
  bool Write(std::string_view bytes) override {
    if (carrier_) carrier_ = out_.Write(bytes);
    return carrier_;
  }
  void Purge() override {
    std::string dropped;
    Read(&dropped);
  }
  int PollFd() const override { return fd_; }

 private:
  int fd_;
  Writer out_;
  bool carrier_ = true;
};

constexpr int kConnectWaitMs = 10'000;  // a BBS on this machine answers at once

// Connects to port on 127.0.0.1; the descriptor, or -1 with *why set.
int ConnectLoopback(int port, std::string* why) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int err = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    err = errno;
    if (err == EINPROGRESS || err == EINTR) {
      // Not blocking, so that a hang-up meanwhile is seen and the wait is
      // bounded.
      pollfd p{fd, POLLOUT, 0};
      int ready = 0;
      for (int waited = 0; waited < kConnectWaitMs && !EndRequested(); waited += kWriteSliceMs) {
        ready = ::poll(&p, 1, kWriteSliceMs);
        if (ready != 0 && !(ready < 0 && errno == EINTR)) break;
      }
      socklen_t len = sizeof err;
      if (ready > 0) {
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
      } else {
        err = ready < 0 ? errno : ETIMEDOUT;
      }
    }
  }
  if (err != 0) {
    *why = std::strerror(err);
    ::close(fd);
    return -1;
  }
  // Keys and their echoes are single bytes; none should wait for more.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool SameTerminal(int a, int b) {
  struct stat sa;
  struct stat sb;
  return ::isatty(a) && ::isatty(b) && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

class RealDoorPlatform : public DoorPlatform {
 public:
  explicit RealDoorPlatform(int write_stall_ms) : stall_ms_(write_stall_ms) {
    FillClosedStandardDescriptors();
    // Both the console and a caller on standard input use the terminal in
    // raw mode: signal keys, flow control and line editing would otherwise
    // take bytes that are keys to the door.
    if (::isatty(STDIN_FILENO)) raw_.Enter(STDIN_FILENO);
  }
  ~RealDoorPlatform() override { raw_.Restore(); }

  Clock& GetClock() override { return clock_; }

  LocalConsole* TerminalConsole() override {
    if (!::isatty(STDOUT_FILENO)) return nullptr;
    if (!console_) console_ = std::make_unique<TerminalConsoleImpl>(raw_, term::LocaleIsUtf8(), clock_, stall_ms_);
    return console_.get();
  }
  CallerLine* StdioLine() override {
    if (StdioClosed()) return nullptr;
    if (::fcntl(STDIN_FILENO, F_GETFL) < 0 || ::fcntl(STDOUT_FILENO, F_GETFL) < 0) return nullptr;
    if (!stdio_) stdio_ = std::make_unique<StdioLineImpl>(raw_, clock_, stall_ms_);
    return stdio_.get();
  }
  CallerLine* SocketLine(int handle) override {
    struct stat st;
    if (handle < 0 || ::fstat(handle, &st) != 0 || !S_ISSOCK(st.st_mode)) return nullptr;
    if (!socket_) socket_ = std::make_unique<SocketLineImpl>(handle, clock_, stall_ms_);
    return socket_.get();
  }
  CallerLine* ConnectLine(int port, std::string* why) override {
    if (!connected_) {
      const int fd = ConnectLoopback(port, why);
      if (fd < 0) return nullptr;
      connected_ = std::make_unique<ConnectedLine>(fd, clock_, stall_ms_);
    }
    return connected_.get();
  }
  bool StdinIsTerminal() override { return ::isatty(STDIN_FILENO) != 0; }
  bool StderrIsStdioTerminal() override {
    return SameTerminal(STDERR_FILENO, STDIN_FILENO) || SameTerminal(STDERR_FILENO, STDOUT_FILENO);
  }
  void WriteError(std::string_view line) override {
    // The exit line is CP437 like everything the door shows; a UTF-8
    // locale gets its characters, as the console and tkwmaint's log do.
    // A locale that names no character set (cron, su -) gets UTF-8 too.
    const bool utf8 = term::LocaleCharsetNamed() != term::LocaleCharset::kOther;
    std::string out = utf8 ? term::Cp437ToUtf8(line) : std::string(line);
    // A terminal in raw mode makes no CR of a line end.
    if (::isatty(STDERR_FILENO) && !out.empty() && out.back() == '\n' &&
        (out.size() < 2 || out[out.size() - 2] != '\r')) {
      out.pop_back();
      out += "\r\n";
    }
    if (!stderr_) stderr_ = std::make_unique<Writer>(STDERR_FILENO, false, clock_, stall_ms_);
    stderr_->Write(out);
  }

  void WriteSystemLog(bool fault, std::string_view line) override {
    if (!syslog_open_) {
      ::openlog("tkwdoor", LOG_PID, LOG_USER);
      syslog_open_ = true;
    }
    // The journal reads UTF-8, whatever the door's locale.
    ::syslog(fault ? LOG_ERR : LOG_INFO, "%s", term::Cp437ToUtf8(line).c_str());
  }

  void Wait(CallerLine* line, LocalConsole* console, int timeout_ms) override {
    pollfd fds[3];
    nfds_t n = 0;
    if (g_wake_pipe[0] >= 0) fds[n++] = {g_wake_pipe[0], POLLIN, 0};
    if (line && line->PollFd() >= 0) fds[n++] = {line->PollFd(), POLLIN, 0};
    if (console && console->PollFd() >= 0 && (!line || console->PollFd() != line->PollFd())) {
      fds[n++] = {console->PollFd(), POLLIN, 0};
    }
    if (EndRequested()) return;
    ::poll(fds, n, timeout_ms < 0 ? 0 : timeout_ms);
  }
  bool HangupPending() override { return EndRequested(); }

 private:
  bool syslog_open_ = false;
  RealClock clock_;
  int stall_ms_;
  term::RawMode raw_;
  std::unique_ptr<TerminalConsoleImpl> console_;
  std::unique_ptr<StdioLineImpl> stdio_;
  std::unique_ptr<SocketLineImpl> socket_;
  std::unique_ptr<ConnectedLine> connected_;
  std::unique_ptr<Writer> stderr_;
};

}  // namespace

void InstallDoorSignals() {
  FillClosedStandardDescriptors();
  if (g_wake_pipe[0] < 0 && ::pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_wake_pipe[0] = g_wake_pipe[1] = -1;
  }
  struct sigaction sa {};
  sa.sa_handler = OnHangup;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked write returns and sees the hang-up
  // An interrupt or a quit (the console is raw, so these come from kill or
  // the BBS, not from the keyboard) ends the door like a hang-up: through
  // the exit routine, which puts the terminal and the in-use marker right.
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) ::sigaction(sig, &sa, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  // A new window size only marks the size to be asked again; a write or a
  // read it interrupts goes on.
  struct sigaction window {};
  window.sa_handler = OnWindowChange;
  sigemptyset(&window.sa_mask);
  window.sa_flags = SA_RESTART;
  g_window_signal_installed = ::sigaction(SIGWINCH, &window, nullptr) == 0;
  IgnoreFileSizeLimitSignal();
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

std::unique_ptr<DoorPlatform> MakeRealDoorPlatform(int write_stall_ms) {
  return std::make_unique<RealDoorPlatform>(write_stall_ms);
}

}  // namespace tkw::doorkit
