// The exit codes that both the door and the maintenance run end with. A BBS's
// batch file tests them as errorlevels after either program, so each code
// keeps one meaning in both.
#pragma once

namespace tkw::exit_code {

// A file the run starts from is not there: the configuration file, and for
// the maintenance run also the bulletin data file.
inline constexpr int kFileMissing = 13;
// The header template cannot be copied into the ANSI display file. No DOS
// run-time error is 15, so the code cannot be mistaken for one; the generator
// gives it as its Status code too.
inline constexpr int kTemplateCopyFailed = 15;
// The bulletins the BBS shows have changed: the door stored one, or the
// maintenance run wrote the display files anew.
inline constexpr int kBulletinsChanged = 200;

}  // namespace tkw::exit_code
