// The programs of this build, and the one way a test starts one on a
// pseudo-terminal (tests/harness/pty_session.h).
// The test links tkw_ptytest.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/harness/pty_session.h"

namespace tkw::ptytest {

// build/tkwdoor, build/tkwmaint and build/tkwsetup of this build.
inline std::string Door() { return std::string(TKW_BINARY_DIR) + "/tkwdoor"; }
inline std::string Maint() { return std::string(TKW_BINARY_DIR) + "/tkwmaint"; }
inline std::string Setup() { return std::string(TKW_BINARY_DIR) + "/tkwsetup"; }

// A program started with options; one that cannot be started fails the
// test, with the reason.
inline std::unique_ptr<PtySession> StartProgram(const PtyOptions& options) {
  std::string error;
  auto session = PtySession::Start(options, &error);
  EXPECT_TRUE(session) << error;
  return session;
}

}  // namespace tkw::ptytest
