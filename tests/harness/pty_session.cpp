#include "tests/harness/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "term/cp437.h"
#include "term/terminal.h"

extern char** environ;

namespace tkw::ptytest {
namespace {

using Clock = std::chrono::steady_clock;

// ANSI colour index 0..7 (black red green yellow blue magenta cyan white) as
// the PC numbers them (black blue green cyan red magenta brown grey).
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void CloseFd(int* fd) {
  if (*fd >= 0) {
    ::close(*fd);
    *fd = -1;
  }
}

bool WriteAll(int fd, std::string_view bytes, Clock::time_point deadline) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 1000)));
      continue;
    }
    return false;
  }
  return true;
}

void SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

std::string EncodeCodePoint(char32_t cp) {
  std::string s;
  term::AppendUtf8(cp, &s);
  return s;
}

std::string RightTrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const CursorPos& pos) {
  return os << "(row " << pos.row << ", col " << pos.col << ")";
}

std::ostream& operator<<(std::ostream& os, const ExitResult& result) {
  if (result.timed_out) return os << "still running at the time-out";
  if (result.signal != 0) return os << "killed by signal " << result.signal;
  return os << "exit code " << result.code;
}

// ---------------------------------------------------------------------------
// VirtualScreen

struct VirtualScreen::Impl {
  VirtualScreen* owner = nullptr;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  Emulation emulation;
  term::Cp437ToUtf8Stream to_utf8;
  std::function<void(std::string_view)> answer;
  VTermScreenCallbacks callbacks{};

  static void Output(const char* s, size_t len, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (self->answer) self->answer(std::string_view(s, len));
  }

  static int SetTermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->owner->cursor_visible_ = val->boolean != 0;
    if (prop == VTERM_PROP_MOUSE) self->owner->mouse_mode_ = val->number;
    return 1;
  }
};

VirtualScreen::VirtualScreen(int columns, int rows, Emulation emulation)
    : impl_(std::make_unique<Impl>()), columns_(columns), rows_(rows) {
  impl_->owner = this;
  impl_->emulation = emulation;
  impl_->vt = vterm_new(rows, columns);
  vterm_set_utf8(impl_->vt, emulation == Emulation::kLatin1 ? 0 : 1);
  vterm_output_set_callback(impl_->vt, &Impl::Output, impl_.get());
  impl_->screen = vterm_obtain_screen(impl_->vt);
  impl_->state = vterm_obtain_state(impl_->vt);
  impl_->callbacks.settermprop = &Impl::SetTermProp;
  vterm_screen_set_callbacks(impl_->screen, &impl_->callbacks, impl_.get());
  vterm_screen_enable_altscreen(impl_->screen, 1);
  vterm_screen_reset(impl_->screen, 1);
}

VirtualScreen::~VirtualScreen() { vterm_free(impl_->vt); }

void VirtualScreen::SetAnswerSink(std::function<void(std::string_view)> sink) { impl_->answer = std::move(sink); }

void VirtualScreen::Feed(std::string_view bytes) {
  if (impl_->emulation == Emulation::kUtf8 || impl_->emulation == Emulation::kLatin1) {
    vterm_input_write(impl_->vt, bytes.data(), bytes.size());
    return;
  }
  // A PC terminal: CP437 glyphs, and a form feed outside a sequence clears
  // the screen as ANSI-BBS terminals do.
  std::string converted;
  size_t start = 0;
  while (start <= bytes.size()) {
    const size_t ff = bytes.find('\x0c', start);
    const size_t end = ff == std::string_view::npos ? bytes.size() : ff;
    impl_->to_utf8.Convert(bytes.substr(start, end - start), &converted);
    if (ff == std::string_view::npos) break;
    if (impl_->to_utf8.InSequence() || impl_->emulation == Emulation::kCp437Xterm) {
      converted.push_back('\x0c');
    } else {
      converted += "\x1b[2J\x1b[H";
    }
    start = ff + 1;
  }
  vterm_input_write(impl_->vt, converted.data(), converted.size());
}

void VirtualScreen::Resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(impl_->vt, rows, columns);
}

Cell VirtualScreen::CellAt(int row, int col) const {
  Cell cell;
  if (row < 1 || row > rows_ || col < 1 || col > columns_) return cell;
  VTermScreenCell vc{};
  VTermPos pos{row - 1, col - 1};
  if (vterm_screen_get_cell(impl_->screen, pos, &vc) == 0) return cell;
  if (vc.chars[0] != 0) {
    cell.code_point = vc.chars[0];
    cell.text.clear();
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i] != 0; ++i) {
      cell.text += EncodeCodePoint(vc.chars[i]);
    }
  }
  cell.bold = vc.attrs.bold != 0;
  cell.underline = vc.attrs.underline != 0;
  cell.blink = vc.attrs.blink != 0;
  cell.reverse = vc.attrs.reverse != 0;
  cell.default_fg = VTERM_COLOR_IS_DEFAULT_FG(&vc.fg);
  cell.default_bg = VTERM_COLOR_IS_DEFAULT_BG(&vc.bg);
  if (cell.default_fg) {
    cell.fg = cell.bold ? 15 : 7;
  } else if (VTERM_COLOR_IS_INDEXED(&vc.fg)) {
    const int idx = vc.fg.indexed.idx;
    cell.fg = idx < 8 ? kAnsiToPc[idx] + (cell.bold ? 8 : 0) : idx < 16 ? kAnsiToPc[idx - 8] + 8 : -1;
  } else {
    cell.fg = -1;
  }
  if (cell.default_bg) {
    cell.bg = 0;
  } else if (VTERM_COLOR_IS_INDEXED(&vc.bg)) {
    const int idx = vc.bg.indexed.idx;
    cell.bg = idx < 8 ? kAnsiToPc[idx] : idx < 16 ? kAnsiToPc[idx - 8] + 8 : -1;
  } else {
    cell.bg = -1;
  }
  return cell;
}

std::string VirtualScreen::RowText(int row, int col, int count) const {
  std::string s;
  for (int c = col; c < col + count; ++c) s += CellAt(row, c).text;
  return s;
}

std::string VirtualScreen::Row(int row) const {
  if (row < 1 || row > rows_) return "";
  return RightTrim(RowText(row, 1, columns_));
}

std::string VirtualScreen::Text() const {
  std::string s;
  for (int r = 1; r <= rows_; ++r) {
    if (r > 1) s.push_back('\n');
    s += Row(r);
  }
  return s;
}

CursorPos VirtualScreen::Cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(impl_->state, &pos);
  return {pos.row + 1, pos.col + 1};
}

std::string VirtualScreen::Dump() const {
  std::ostringstream os;
  os << "screen " << columns_ << "x" << rows_ << ", cursor " << Cursor() << (cursor_visible_ ? "" : " hidden")
     << ":\n";
  for (int r = 1; r <= rows_; ++r) {
    os << (r < 10 ? " " : "") << r << "|" << Row(r) << "\n";
  }
  return os.str();
}

// ---------------------------------------------------------------------------
// ScreenWatcher

ScreenWatcher::ScreenWatcher(int columns, int rows, Emulation emulation) : screen_(columns, rows, emulation) {
  // Answers to the program's queries go back to it, as a terminal's would.
  screen_.SetAnswerSink([this](std::string_view answer) {
    if (write_fd_ >= 0) WriteAll(write_fd_, answer, Clock::now() + Millis(2000));
  });
}

ScreenWatcher::~ScreenWatcher() { StopReading(); }

void ScreenWatcher::StartReading(int read_fd, int write_fd) {
  read_fd_ = read_fd;
  write_fd_ = write_fd;
  if (::pipe2(wake_, O_CLOEXEC) != 0) {
    wake_[0] = wake_[1] = -1;
  }
  reader_ = std::thread([this] { ReadLoop(); });
}

void ScreenWatcher::StopReading() {
  if (reader_.joinable()) {
    if (wake_[1] >= 0) {
      const char c = 'x';
      [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
    }
    reader_.join();
  }
  CloseFd(&wake_[0]);
  CloseFd(&wake_[1]);
}

void ScreenWatcher::ReadLoop() {
  char buf[4096];
  for (;;) {
    pollfd p[2] = {{read_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const int r = ::poll(p, wake_[0] >= 0 ? 2 : 1, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (wake_[0] >= 0 && (p[1].revents & POLLIN) != 0) return;
    if (p[0].revents == 0) continue;
    const ssize_t n = ::read(read_fd_, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;  // end of file, or EIO once the terminal's last user has gone
    std::lock_guard<std::mutex> lock(mutex_);
    output_.append(buf, static_cast<size_t>(n));
    screen_.Feed(std::string_view(buf, static_cast<size_t>(n)));
    changed_.notify_all();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  eof_ = true;
  changed_.notify_all();
}

void ScreenWatcher::ResizeScreen(int columns, int rows) {
  std::lock_guard<std::mutex> lock(mutex_);
  screen_.Resize(columns, rows);
}

bool ScreenWatcher::Send(std::string_view bytes, Millis timeout) {
  int fd;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fd = write_fd_;
  }
  if (fd < 0) return false;
  return WriteAll(fd, bytes, Clock::now() + timeout);
}

void ScreenWatcher::DetachWriter() {
  std::lock_guard<std::mutex> lock(mutex_);
  write_fd_ = -1;
}

bool ScreenWatcher::WaitFor(const std::function<bool(const VirtualScreen&)>& condition, Millis timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return condition(screen_); });
}

bool ScreenWatcher::WaitForText(std::string_view text, Millis timeout) {
  return WaitFor(
      [&](const VirtualScreen& s) {
        for (int r = 1; r <= s.rows(); ++r) {
          if (s.Row(r).find(text) != std::string::npos) return true;
        }
        return false;
      },
      timeout);
}

bool ScreenWatcher::WaitForRowText(int row, std::string_view text, Millis timeout) {
  return WaitFor([&](const VirtualScreen& s) { return s.Row(row).find(text) != std::string::npos; }, timeout);
}

bool ScreenWatcher::WaitForTextAt(int row, int col, std::string_view text, Millis timeout) {
  return WaitFor(
      [&](const VirtualScreen& s) {
        // Compare cell by cell: the text's characters may be several bytes.
        int c = col;
        size_t i = 0;
        while (i < text.size()) {
          char32_t cp = 0;
          size_t used = 0;
          if (term::DecodeUtf8(reinterpret_cast<const uint8_t*>(text.data()) + i, text.size() - i, &cp, &used) !=
              term::Utf8Result::kComplete) {
            return false;
          }
          if (s.CellAt(row, c).text != text.substr(i, used)) return false;
          i += used;
          ++c;
        }
        return true;
      },
      timeout);
}

bool ScreenWatcher::WaitForTextGone(std::string_view text, Millis timeout) {
  return WaitFor(
      [&](const VirtualScreen& s) {
        for (int r = 1; r <= s.rows(); ++r) {
          if (s.Row(r).find(text) != std::string::npos) return false;
        }
        return true;
      },
      timeout);
}

bool ScreenWatcher::WaitForCursor(CursorPos pos, Millis timeout) {
  return WaitFor([&](const VirtualScreen& s) { return s.Cursor() == pos; }, timeout);
}

bool ScreenWatcher::WaitForOutput(std::string_view bytes, Millis timeout, size_t from) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    return from <= output_.size() && output_.find(bytes, from) != std::string::npos;
  });
}

bool ScreenWatcher::WaitForOutputPast(size_t size, Millis timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return output_.size() > size; });
}

bool ScreenWatcher::WaitForEof(Millis timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return eof_; });
}

std::string ScreenWatcher::ScreenRow(int row) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return screen_.Row(row);
}

std::string ScreenWatcher::ScreenText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return screen_.Text();
}

std::string ScreenWatcher::RowText(int row, int col, int count) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return screen_.RowText(row, col, count);
}

Cell ScreenWatcher::CellAt(int row, int col) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return screen_.CellAt(row, col);
}

CursorPos ScreenWatcher::CursorPosition() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return screen_.Cursor();
}

bool ScreenWatcher::CursorVisible() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return screen_.CursorVisible();
}

int ScreenWatcher::MouseMode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return screen_.MouseMode();
}

std::string ScreenWatcher::Output() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_;
}

size_t ScreenWatcher::OutputSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_.size();
}

bool ScreenWatcher::Eof() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return eof_;
}

std::string ScreenWatcher::Dump() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return screen_.Dump();
}

// ---------------------------------------------------------------------------
// CallerLine

std::unique_ptr<CallerLine> CallerLine::SocketPair(Emulation emulation, int columns, int rows) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return nullptr;
  std::unique_ptr<CallerLine> line(new CallerLine(emulation, columns, rows));
  line->ours_read_ = sv[0];
  line->ours_write_ = ::dup(sv[0]);
  fcntl(line->ours_write_, F_SETFD, FD_CLOEXEC);
  SetNonBlocking(line->ours_write_);
  line->child_in_ = sv[1];
  line->child_out_ = sv[1];
  line->StartReading(line->ours_read_, line->ours_write_);
  return line;
}

std::unique_ptr<CallerLine> CallerLine::Pipes(Emulation emulation, int columns, int rows) {
  int to_child[2];
  int from_child[2];
  if (::pipe2(to_child, O_CLOEXEC) != 0) return nullptr;
  if (::pipe2(from_child, O_CLOEXEC) != 0) {
    ::close(to_child[0]);
    ::close(to_child[1]);
    return nullptr;
  }
  std::unique_ptr<CallerLine> line(new CallerLine(emulation, columns, rows));
  line->child_in_ = to_child[0];
  line->ours_write_ = to_child[1];
  SetNonBlocking(line->ours_write_);
  line->ours_read_ = from_child[0];
  line->child_out_ = from_child[1];
  line->StartReading(line->ours_read_, line->ours_write_);
  return line;
}

std::unique_ptr<CallerLine> CallerLine::Connected(int fd, Emulation emulation, int columns, int rows) {
  std::unique_ptr<CallerLine> line(new CallerLine(emulation, columns, rows));
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  line->ours_read_ = fd;
  line->ours_write_ = ::dup(fd);
  fcntl(line->ours_write_, F_SETFD, FD_CLOEXEC);
  SetNonBlocking(line->ours_write_);
  line->StartReading(line->ours_read_, line->ours_write_);
  return line;
}

CallerLine::~CallerLine() {
  StopReading();
  CloseChildEnds();
  CloseFd(&ours_read_);
  CloseFd(&ours_write_);
}

void CallerLine::CloseChildEnds() {
  if (child_out_ == child_in_) child_out_ = -1;
  CloseFd(&child_in_);
  CloseFd(&child_out_);
}

void CallerLine::HangUp() {
  // Shut the socket down rather than only closing our descriptors: the
  // reader thread still uses one of them until it sees the end.
  DetachWriter();
  if (ours_write_ >= 0 && ::shutdown(ours_write_, SHUT_RDWR) != 0) {
    CloseFd(&ours_write_);  // a pipe: closing the writing end is the hang-up
  }
}

// ---------------------------------------------------------------------------
// PtySession

namespace {

// Everything the child needs, prepared before fork: after it, only
// async-signal-safe calls are allowed (the test process has threads).
struct ChildPlan {
  std::string path;
  std::vector<std::string> argv_storage;
  std::vector<std::string> env_storage;
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string cwd;
  int slave = -1;
  int stdin_fd = -1;
  int stdout_fd = -1;
  std::vector<FdMapping> fds;
  int max_fd = 1024;
};

std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t colon = dirs.find(':', start);
    const std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return name;
}

std::vector<std::string> BuildEnvironment(const PtyOptions& options) {
  std::vector<std::string> env;
  auto drop = [&env](std::string_view name) {
    env.erase(std::remove_if(env.begin(), env.end(),
                             [&](const std::string& e) {
                               return e.size() > name.size() && e.compare(0, name.size(), name) == 0 &&
                                      e[name.size()] == '=';
                             }),
              env.end());
  };
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "TERM", "COLUMNS", "LINES"}) drop(name);
  env.push_back("TERM=" + options.term);
  env.push_back("LANG=" + options.lang);
  for (const std::string& change : options.env) {
    const size_t eq = change.find('=');
    drop(change.substr(0, eq));
    if (eq != std::string::npos) env.push_back(change);
  }
  return env;
}

[[noreturn]] void ChildFail(int report_fd, int err) {
  [[maybe_unused]] ssize_t n = ::write(report_fd, &err, sizeof err);
  ::_exit(127);
}

// Runs in the child between fork and exec.
[[noreturn]] void RunChild(const ChildPlan& plan, int report_pipe) {
  constexpr int kHigh = 600;
  // The report pipe and the lifted copies below sit above every target
  // number and close at exec.
  int report_fd = ::fcntl(report_pipe, F_DUPFD_CLOEXEC, kHigh);
  if (report_fd < 0) report_fd = report_pipe;
  sigset_t all;
  sigemptyset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU}) {
    signal(sig, SIG_DFL);
  }
  if (::setsid() < 0) ChildFail(report_fd, errno);
  if (::ioctl(plan.slave, TIOCSCTTY, 0) < 0) ChildFail(report_fd, errno);

  // Move every source out of the way first, so no target number clobbers a
  // source that is still to be copied.
  auto lift = [&](int fd) {
    if (fd < 0) return -1;
    const int lifted = ::fcntl(fd, F_DUPFD_CLOEXEC, kHigh);
    if (lifted < 0) ChildFail(report_fd, errno);
    return lifted;
  };
  const int slave = lift(plan.slave);
  const int in = plan.stdin_fd >= 0 ? lift(plan.stdin_fd) : slave;
  const int out = plan.stdout_fd >= 0 ? lift(plan.stdout_fd) : slave;
  int lifted_fds[64];
  const size_t extra = std::min<size_t>(plan.fds.size(), 64);
  for (size_t i = 0; i < extra; ++i) lifted_fds[i] = lift(plan.fds[i].parent_fd);

  if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(slave, 2) < 0) ChildFail(report_fd, errno);
  for (size_t i = 0; i < extra; ++i) {
    if (::dup2(lifted_fds[i], plan.fds[i].child_fd) < 0) ChildFail(report_fd, errno);
  }
  // Close everything else but the report pipe (close-on-exec).
  for (int fd = 3; fd < plan.max_fd; ++fd) {
    if (fd == report_fd) continue;
    bool keep = false;
    for (size_t i = 0; i < extra; ++i) keep = keep || plan.fds[i].child_fd == fd;
    if (!keep) ::close(fd);
  }
  if (!plan.cwd.empty() && ::chdir(plan.cwd.c_str()) != 0) ChildFail(report_fd, errno);
  ::execve(plan.path.c_str(), plan.argv.data(), plan.envp.data());
  ChildFail(report_fd, errno);
}

}  // namespace

std::unique_ptr<PtySession> PtySession::Start(const PtyOptions& options, std::string* error) {
  auto fail = [error](const std::string& why) -> std::unique_ptr<PtySession> {
    if (error != nullptr) *error = why;
    return nullptr;
  };
  if (options.argv.empty()) return fail("no program given");
  if (options.columns < 1 || options.rows < 1) return fail("bad terminal size");

  const Emulation emulation = options.emulation_from_lang
                                  ? (term::LocaleNameIsUtf8(options.lang) ? Emulation::kUtf8 : Emulation::kCp437)
                                  : options.emulation;

  ChildPlan plan;
  plan.path = FindProgram(options.argv[0]);
  plan.argv_storage = options.argv;
  plan.env_storage = BuildEnvironment(options);
  for (std::string& a : plan.argv_storage) plan.argv.push_back(a.data());
  plan.argv.push_back(nullptr);
  for (std::string& e : plan.env_storage) plan.envp.push_back(e.data());
  plan.envp.push_back(nullptr);
  plan.cwd = options.cwd;
  plan.fds = options.fds;
  if (plan.fds.size() > 64) return fail("too many descriptors to pass");
  plan.stdin_fd = options.caller != nullptr ? options.caller->child_in() : options.stdin_fd;
  plan.stdout_fd = options.caller != nullptr ? options.caller->child_out() : options.stdout_fd;
  const long open_max = ::sysconf(_SC_OPEN_MAX);
  plan.max_fd = static_cast<int>(std::clamp<long>(open_max, 256, 4096));

  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return fail(std::string("posix_openpt: ") + std::strerror(errno));
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    const int err = errno;
    ::close(master);
    return fail(std::string("grantpt/unlockpt: ") + std::strerror(err));
  }
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(options.columns);
  ws.ws_row = static_cast<unsigned short>(options.rows);
  ::ioctl(master, TIOCSWINSZ, &ws);
  char slave_name[128];
  if (::ptsname_r(master, slave_name, sizeof slave_name) != 0) {
    ::close(master);
    return fail("ptsname failed");
  }
  plan.slave = ::open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (plan.slave < 0) {
    const int err = errno;
    ::close(master);
    return fail(std::string("open ") + slave_name + ": " + std::strerror(err));
  }

  if (!options.typed_before_start.empty() &&
      ::write(master, options.typed_before_start.data(), options.typed_before_start.size()) !=
          static_cast<ssize_t>(options.typed_before_start.size())) {
    ::close(plan.slave);
    ::close(master);
    return fail("cannot type ahead");
  }

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::close(plan.slave);
    ::close(master);
    return fail("pipe failed");
  }

  std::unique_ptr<PtySession> session(new PtySession(options.columns, options.rows, emulation));
  session->master_ = master;
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    ::close(plan.slave);
    return fail(std::string("fork: ") + std::strerror(err));
  }
  if (pid == 0) {
    ::close(report[0]);
    RunChild(plan, report[1]);
  }
  session->pid_ = pid;
  ::close(report[1]);
  ::close(plan.slave);
  if (options.caller != nullptr) options.caller->CloseChildEnds();

  // The report pipe closes at exec; an errno arriving first means no exec.
  int child_errno = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof child_errno)) {
    session->Reap(true);
    session->pid_ = -1;
    return fail("cannot start " + options.argv[0] + ": " + std::strerror(child_errno));
  }

  const int write_fd = ::dup(master);
  fcntl(write_fd, F_SETFD, FD_CLOEXEC);
  SetNonBlocking(write_fd);
  session->write_master_ = write_fd;
  session->StartReading(master, write_fd);
  return session;
}

PtySession::~PtySession() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
  StopReading();
  CloseFd(&write_master_);
  CloseFd(&master_);
}

bool PtySession::Reap(bool block) {
  if (reaped_ || pid_ <= 0) return reaped_;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r != pid_) return false;
  reaped_ = true;
  result_ = ExitResult{};
  if (WIFEXITED(status)) {
    result_.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result_.signal = WTERMSIG(status);
  }
  return true;
}

bool PtySession::Running() { return pid_ > 0 && !Reap(false); }

ExitResult PtySession::WaitForExit(Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  // No event tells us the child has ended, so look every few milliseconds;
  // output wakes the wait early.
  while (!Reap(false)) {
    if (Clock::now() >= deadline) {
      ExitResult r;
      r.timed_out = true;
      return r;
    }
    WaitFor([](const VirtualScreen&) { return false; }, Millis(5));
  }
  // Its last output may still be on its way: wait for the terminal's end,
  // which comes once nothing holds it any more. A grandchild that keeps it
  // open only delays this by a moment.
  const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now());
  WaitForEof(std::clamp(left, Millis(200), Millis(2000)));
  return result_;
}

void PtySession::Kill(int signal_number) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, signal_number);
}

bool PtySession::ChangeInputModes(unsigned set_iflag, unsigned clear_iflag) {
  termios t{};
  if (::tcgetattr(master_, &t) != 0) return false;
  t.c_iflag = (t.c_iflag | set_iflag) & ~static_cast<tcflag_t>(clear_iflag);
  return ::tcsetattr(master_, TCSANOW, &t) == 0;
}

unsigned PtySession::InputModes() const {
  termios t{};
  if (::tcgetattr(master_, &t) != 0) return 0;
  return t.c_iflag;
}

void PtySession::Resize(int columns, int rows) {
  ResizeScreen(columns, rows);
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  ::ioctl(master_, TIOCSWINSZ, &ws);
}

// ---------------------------------------------------------------------------
// Keys

namespace key {

std::string F(int n) {
  static const char* const kKeys[] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",   "\x1b[15~", "\x1b[17~",
                                      "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~"};
  return n >= 1 && n <= 12 ? kKeys[n - 1] : "";
}

std::string Ctrl(char letter) {
  const char upper = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
  return std::string(1, static_cast<char>(upper & 0x1F));
}

std::string Alt(char letter) { return std::string("\x1b") + letter; }

namespace {
std::string Sgr(int b, int column, int row, char final) {
  return "\x1b[<" + std::to_string(b) + ";" + std::to_string(column) + ";" + std::to_string(row) + final;
}
}  // namespace

std::string MousePress(int button, int column, int row) { return Sgr(button, column, row, 'M'); }
std::string MouseRelease(int button, int column, int row) { return Sgr(button, column, row, 'm'); }
std::string MouseMove(int column, int row) { return Sgr(35, column, row, 'M'); }
std::string WheelUp(int column, int row) { return Sgr(64, column, row, 'M'); }
std::string WheelDown(int column, int row) { return Sgr(65, column, row, 'M'); }

}  // namespace key

}  // namespace tkw::ptytest
