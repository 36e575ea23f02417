#include "maint/maint.h"

#include "common/board_files.h"
#include "common/kept_text.h"
#include "common/replace_file.h"
#include "common/template_check.h"

#include <memory>
#include <string>

namespace tkw::maint {

std::string ConfigNameOf(std::string_view param1) {
  const std::string upper = UpperCase(param1);
  if (upper == "/F" || upper == "-F") return kDefaultConfigFile;
  return std::string(param1);
}

int RecordNumberOfParam(std::string_view param, int m) {
  if (param.empty() || m <= 0) return 0;
  long value = 0;
  for (char c : param) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    // Far beyond any count already: no need to read on, and no overflow.
    if (value > 100000) return 0;
  }
  if (value < 1 || value > m) return 0;
  return RecordNumber(m, static_cast<int>(value));
}

void MarkFromCommandLine(MaintState& st) {
  std::size_t first_number = 2;
  if (UpperCase(st.Param(2)) == "/LAST") {
    if (st.m >= 1) st.RemovalMarks[static_cast<std::size_t>(st.m)] = true;
    first_number = 3;
  }
  for (std::size_t n = first_number; n <= st.Params.size(); ++n) {
    const int record = RecordNumberOfParam(st.Params[n - 1], st.m);
    if (record != 0) st.RemovalMarks[static_cast<std::size_t>(record)] = true;
  }
}

namespace {

// Whether a display file of this name can be written (or erased) where it
// lies: its new file is made beside it and dropped again, which asks the
// directory exactly what the replacement will. A device or a pipe is written
// into as it is and needs nothing of the directory.
Status CheckDisplayFileWritable(FileSystem& fs, const std::string& name) {
  FileReplacement probe(fs);
  const Status s = probe.Begin(name);
  if (s.ok() || probe.found() == FileKind::kOther) return Status::Ok();
  return Status::Error(s.code(), name, "cannot be written: " + s.cause());
}

}  // namespace

Status CheckBeforeRemoving(MaintState& st, bool regenerating) {
  // The names as they are opened: relative ones from the configuration's
  // directory.
  const ConfigRecord cfg = WithNamesFromHome(st.Config, st.HomeDirectory);
  if (regenerating) {
    if (Status s = CheckGeneratedNames(st.Fs, st.Config, st.HomeDirectory, st.ConfigName, &st.TemplateNotCopied);
        !s.ok()) {
      return s;
    }
    if (!cfg.AnsiOutputFile.empty()) {
      std::unique_ptr<File> in;
      if (Status s = OpenShownFile(st.Fs, cfg.AnsiInputFile, &in); !s.ok()) {
        st.TemplateNotCopied = true;
        return Status::Error(s.kind(), s.code(), cfg.AnsiInputFile,
                             "header template not copied to " + cfg.AnsiOutputFile + ": " + s.cause());
      }
    }
  }
  for (const std::string* name : {&cfg.AnsiOutputFile, &cfg.AsciiOutputFile}) {
    // Removing the last bulletin only erases the display files there are.
    if (name->empty() || (!regenerating && !st.Fs.Exists(*name))) continue;
    if (Status s = CheckDisplayFileWritable(st.Fs, *name); !s.ok()) return s;
  }
  return Status::Ok();
}

bool DisplayFilesBehind(MaintState& st) {
  FileInfo data;
  if (!st.Fs.Stat(st.DataFileName, &data).ok()) return false;
  const ConfigRecord named = WithNamesFromHome(st.Config, st.HomeDirectory);
  for (const std::string* name : {&named.AnsiOutputFile, &named.AsciiOutputFile}) {
    if (name->empty()) continue;
    FileInfo shown;
    if (!st.Fs.Stat(*name, &shown).ok()) continue;
    if (shown.kind == FileKind::kMissing) return true;
    if (shown.kind == FileKind::kRegular && shown.modified_ns < data.modified_ns) return true;
  }
  return false;
}

Status SearchAndRemoveExpired(MaintState& st) {
  st.Found = 0;
  st.Today = TodayDayNumber(st.Clock);
  st.RemovalMarks.assign(static_cast<std::size_t>(st.m) + 1, false);
  st.Console.Write(text::kSearching);
  st.Console.Flush();

  MarkFromCommandLine(st);
  BulletinRecord record;
  for (int i = 1; i <= st.m; ++i) {
    Status s = st.DataFile.ReadRecord(i, &record);
    if (!s.ok()) return s;
    const auto index = static_cast<std::size_t>(i);
    if (st.Today >= record.Expires || st.RemovalMarks[index]) {
      st.RemovalMarks[index] = true;
      ++st.Found;
    }
  }

  st.Console.WriteLn(std::to_string(st.Found) + std::string(text::kFound));
  if (st.Found == 0) return Status::Ok();

  // A removal cannot be taken back: whatever would make the rest of the run
  // fail must stop it while the data file is still as it was.
  if (Status s = CheckBeforeRemoving(st, st.m > st.Found); !s.ok()) return s;
  st.Console.Write(text::kRemoving);
  st.Console.Flush();
  Status s = st.DataFile.Compact(st.RemovalMarks);
  if (!s.ok()) return s;
  st.m -= st.Found;
  st.Console.WriteLn(text::kDone);
  return Status::Ok();
}

namespace {

MaintOutcome End(int code) { return MaintOutcome{code, Status::Ok()}; }
MaintOutcome Fail(Status s) {
  MaintOutcome out;
  out.ExitCode = s.code();
  out.Error = std::move(s);
  return out;
}

// Not a run-time error, but the sysop needs the template and the cause all
// the same, on a line of their own.
MaintOutcome TemplateNotCopied(MaintConsole& con, const Status& why) {
  con.Restore();
  con.WriteLn(why.path() + ": " + why.cause());
  return End(exit_code::kTemplateCopyFailed);
}

// Erases a display file when a regular file of that name exists. Devices and
// directories are never erased: a sysop who sends a display file to
// /dev/null keeps the device.
Status EraseIfExists(FileSystem& fs, const std::string& name) {
  if (name.empty() || !fs.Exists(name)) return Status::Ok();
  return fs.Unlink(name);
}

// Every kept text of the board, with its caller, the day it was kept and
// why: the log is where the sysop learns of them.
void ReportKeptTexts(MaintState& st) {
  // A file in a shared directory is anyone's to write: nothing of it may
  // reach the console's terminal as a control sequence.
  auto shown = [](std::string t) {
    for (char& c : t) {
      if (IsControlByte(c)) c = '?';
    }
    return t;
  };
  for (const KeptText& t : FindKeptTexts(st.Fs, st.DataFileName, BoardIdentity(st.Fs, st.ConfigName))) {
    st.Console.WriteLn(std::string(text::kKeptText) + shown(t.Caller) + ", " + shown(t.Kept) + " (" +
                       (t.Reason == KeptReason::kNotStored ? "the save failed" : "the call ended") +
                       "): " + shown(t.Path));
  }
}

MaintOutcome Run(MaintState& st) {
  MaintConsole& con = st.Console;

  // The banner and title.
  con.ClearScreen();
  con.WriteAt({1, 1}, {15, 4}, text::kBanner);
  con.WriteAt({1, 3}, {14, 0}, text::kTitle);
  con.Flush();

  // The configuration.
  st.ConfigName = ConfigNameOf(st.Param(1));
  if (st.ConfigName.empty() || !st.Fs.Exists(st.ConfigName)) return End(exit_code::kFileMissing);
  if (Status s = ReadConfigFile(st.Fs, st.ConfigName, &st.Config); !s.ok()) return Fail(s);
  // Names of garbage would be created and erased below.
  if (Status s = CheckConfig(st.Config, st.ConfigName); !s.ok()) return Fail(s);
  st.HomeDirectory = DirectoryOf(st.ConfigName);
  st.DataFileName = BulletinDataPath(st.HomeDirectory, st.Config);

  // The data file, locked against the door's store from here on. A board
  // without one (no bulletin yet) may still hold a caller's kept text.
  if (!st.Fs.Exists(st.DataFileName)) {
    ReportKeptTexts(st);
    return End(exit_code::kFileMissing);
  }
  if (Status s = st.DataFile.Open(st.DataFileName); !s.ok()) {
    // Gone between the look and the open: as missing as before the look.
    if (s.kind() == StatusKind::kNotFound) return End(exit_code::kFileMissing);
    return Fail(s);
  }
  st.m = st.DataFile.BulletinCount();

  // Progress lines from row 5 on.
  con.GotoXY({1, 5});

  // Search and removal, unless regeneration is forced.
  const bool force = st.Force();
  if (!force) {
    if (Status s = SearchAndRemoveExpired(st); !s.ok()) {
      if (st.TemplateNotCopied) return TemplateNotCopied(con, s);
      return Fail(s);
    }
  }

  // Regenerate, or leave the display files as they are. Bulletins saved
  // since the display files were written (a door that does not regenerate on
  // exit) or a display file gone count as a change too: otherwise they would
  // wait for the next bulletin to expire.
  if (st.m > 0) {
    if (st.Found > 0 || force || DisplayFilesBehind(st)) {
      // Templates straight from an ANSI editor often carry a SAUCE record
      // or codes that hide every bulletin from callers; the nightly log is
      // where the sysop will read about it. The files stay as generated.
      if (!st.Config.AnsiOutputFile.empty()) {
        for (const TemplateFinding& finding : CheckTemplateFile(st.Fs, NameFromHome(st.HomeDirectory, st.Config.AnsiInputFile))) {
          con.WriteLn(std::string(text::kWarning) + finding.text);
        }
      }
      con.Write(text::kGenerating);
      // The plain-text file goes to standard output when it has no name; what
      // the console holds must come out before it.
      con.Flush();
      GenerateOptions options = st.Generate;
      options.config_path = st.ConfigName;
      Status g = GenerateDisplayFiles(st.Fs, st.Config, st.HomeDirectory, options, &st.TemplateNotCopied);
      if (st.TemplateNotCopied) return TemplateNotCopied(con, g);
      if (!g.ok()) return Fail(g);
      con.WriteLn(text::kDone);
      if (Status s = st.DataFile.Close(); !s.ok()) return Fail(s);
      ReportKeptTexts(st);
      return End(exit_code::kBulletinsChanged);
    }
    con.WriteLn(text::kNoneExpire);
  }

  // Nothing left to show: the display files and the data file go.
  if (st.m == 0) {
    con.WriteLn(text::kNoneLeft);
    // A display file named as another file of the board would take that
    // file with it.
    if (Status s = CheckDisplayFileNames(st.Fs, st.Config, st.HomeDirectory, st.ConfigName); !s.ok()) return Fail(s);
    if (Status s = EraseIfExists(st.Fs, NameFromHome(st.HomeDirectory, st.Config.AnsiOutputFile)); !s.ok()) return Fail(s);
    if (Status s = st.DataFile.Delete(); !s.ok()) return Fail(s);
    if (Status s = EraseIfExists(st.Fs, NameFromHome(st.HomeDirectory, st.Config.AsciiOutputFile)); !s.ok()) return Fail(s);
  }

  // Nothing regenerated: let go of the data file.
  if (Status s = st.DataFile.Close(); !s.ok()) return Fail(s);
  ReportKeptTexts(st);
  return End(exit_code::kNormal);
}

}  // namespace

MaintOutcome RunMaintenance(MaintState& st) {
  MaintOutcome out = Run(st);
  // Every end lets go of the lock; a close failing after a failure already
  // reported adds nothing.
  Status closed = st.DataFile.Close();
  if (out.Error.ok() && !closed.ok() && out.ExitCode != exit_code::kTemplateCopyFailed) out = Fail(closed);
  return out;
}

std::string InfoText(std::string_view param1) {
  if (param1 == "--version") return "tkwmaint (Tackwright) " TKW_VERSION "\n";
  if (param1 == "--help" || param1 == "-h") {
    return "Usage: tkwmaint CONFIG [/F]\n"
           "       tkwmaint CONFIG [/LAST] [NUMBER ...]\n"
           "Removes expired bulletins (and those named by display number, /LAST the\n"
           "newest), compacts the data file and regenerates the display files.\n"
           "CONFIG may be /F or -F for CONFIG.TKW in the current directory; a second\n"
           "parameter /F regenerates without looking for expired bulletins.\n"
           "Exit codes: 0 not regenerated, 200 regenerated, 13 configuration or data\n"
           "file missing, 15 header template not copyable, other: DOS error number.\n"
           "Other options (a dash and a letter) are passed over with a line on\n"
           "standard error. -h or --help prints this, --version the version.\n";
  }
  return {};
}

}  // namespace tkw::maint
