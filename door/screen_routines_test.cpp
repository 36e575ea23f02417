// The screen routines, on the kit's fakes: what the caller and the console
// receive, and how keys are read.
#include <gtest/gtest.h>

#include "door/exit.h"
#include "door/screen_routines.h"
#include "tests/support/door_test.h"

namespace tkw::door::testing {
namespace {

class ScreenTest : public DoorTest {
 protected:
  // Runs body with the kit up for a remote ANSI caller on the fake line.
  int RunRemote(const std::function<void()>& body) {
    return doorkit::DoorRun(kit, [&] {
      kit.DoorInit();
      kit.DoorLocalMode = false;
      kit.DoorAnsi = 1;
      ASSERT_TRUE(kit.DoorFossilPresent());
      body();
    });
  }
};

TEST_F(ScreenTest, WriteAtCentresAndCuts) {
  RunRemote([&] {
    WriteAt(kit, {0, 5}, {7, 0}, "");
    WriteAt(kit, {0, 6}, {7, 0}, "0123456789");
    WriteAt(kit, {0, 7}, {7, 0}, std::string(80, 'w'));
    WriteAt(kit, {3, 8}, {7, 0}, std::string(80, 'a') + std::string(20, 'b'));
    kit.DoorFlush();
  });
  EXPECT_NE(Caller().find("\x1b[5;40H"), std::string::npos);
  EXPECT_NE(Caller().find("\x1b[6;35H"), std::string::npos);
  EXPECT_NE(Caller().find("\x1b[7;0H"), std::string::npos);
  EXPECT_NE(Caller().find("\x1b[8;3H"), std::string::npos);
  EXPECT_NE(Caller().find(std::string(80, 'a')), std::string::npos);
  EXPECT_EQ(Caller().find('b'), std::string::npos);
}

TEST_F(ScreenTest, ClearLinesSendsEraseToTheCaller) {
  RunRemote([&] {
    ClearLines(kit, {1, 5}, 4);
    kit.DoorFlush();
    EXPECT_EQ(Caller().find("\x1b["), std::string::npos);
    ClearLines(kit, {3, 2}, 3);
    kit.DoorFlush();
  });
  EXPECT_NE(Caller().find("\x1b[2;3H\x1b[K\x1b[3;3H\x1b[K"), std::string::npos);
}

TEST_F(ScreenTest, InputFieldWidthIsCutAtTheScreenEdge) {
  Send({std::string(40, 'z') + "\r"});
  std::string answer;
  RunRemote([&] { answer = InputField(kit, "dflt", {50, 4}, {15, 1}, {14, 2}, 35, '\xB2'); });
  EXPECT_EQ(answer, std::string(30, 'z'));
  EXPECT_NE(Caller().find(std::string(30, '\xB2')), std::string::npos);
  EXPECT_EQ(Caller().find(std::string(31, '\xB2')), std::string::npos);
  EXPECT_NE(Caller().find("\x07"), std::string::npos);  // a bell for each extra character
}

TEST_F(ScreenTest, InputFieldEnterAloneGivesTheDefaultPadded) {
  Send({"\r"});
  std::string answer;
  RunRemote([&] { answer = InputField(kit, "Everyone", {8, 3}, {15, 2}, {15, 2}, 12, '\xB2'); });
  EXPECT_EQ(answer, "Everyone");
  EXPECT_NE(Caller().find("\x1b[3;8H"), std::string::npos);
  EXPECT_NE(Caller().find("Everyone    "), std::string::npos);
}

TEST_F(ScreenTest, InputFieldEmptyDefaultLeavesTheFieldBlank) {
  Send({"\r"});
  std::string answer = "unset";
  RunRemote([&] { answer = InputField(kit, "", {8, 3}, {15, 2}, {15, 2}, 12, '\xB2'); });
  EXPECT_EQ(answer, "");
  const auto field = Caller().rfind("\x1b[3;8H");
  ASSERT_NE(field, std::string::npos);
  EXPECT_NE(Caller().find(std::string(12, ' '), field), std::string::npos);
}

TEST_F(ScreenTest, InputFieldAnswerBlanksTheRest) {
  Send({"Hi\r"});
  std::string answer;
  RunRemote([&] { answer = InputField(kit, "", {10, 3}, {7, 0}, {7, 0}, 6, '#'); });
  EXPECT_EQ(answer, "Hi");
  EXPECT_NE(Caller().find("######"), std::string::npos);
  EXPECT_NE(Caller().find("\x1b[3;12H"), std::string::npos);
  EXPECT_NE(Caller().find("    "), std::string::npos);
}

TEST_F(ScreenTest, InputFieldAtTheLastColumnTakesOneCharacter) {
  Send({"abc\r"});
  std::string answer;
  RunRemote([&] { answer = InputField(kit, "keep", {80, 3}, {7, 0}, {7, 0}, 45, '#'); });
  EXPECT_EQ(answer, "a");
}

TEST_F(ScreenTest, InputFieldOffTheScreenTakesNothing) {
  Send({"abc\r"});
  std::string answer;
  RunRemote([&] { answer = InputField(kit, "keep", {90, 3}, {7, 0}, {7, 0}, 10, '#'); });
  EXPECT_EQ(answer, "keep");
}

TEST_F(ScreenTest, PressEnterWaitsForEnterAlone) {
  Send({" ", "x", "\x1b", "\r"});
  bool returned = false;
  RunRemote([&] {
    PressEnter(kit);
    returned = true;
  });
  EXPECT_TRUE(returned);
  EXPECT_NE(Caller().find("Press ENTER to continue..."), std::string::npos);
  EXPECT_GE(platform.clock.now_ms(), 800);  // all four keys were read
}

TEST_F(ScreenTest, ShowPromptLineWithoutWaitReturnsAtOnce) {
  RunRemote([&] {
    ShowPromptLine(kit, false, "Hello there");
    kit.DoorFlush();
  });
  EXPECT_NE(Caller().find("\x1b[23;1H\x1b[K"), std::string::npos);
  EXPECT_NE(Caller().find("Hello there"), std::string::npos);
  EXPECT_EQ(platform.clock.now_ms(), 10'000);  // no key wait
}

TEST_F(ScreenTest, ShowPromptLineWithWaitTakesOneKey) {
  Send({"q", "r"});
  int next = 0;
  RunRemote([&] {
    ShowPromptLine(kit, true, "Press a key");
    next = kit.DoorGetKey().Key.code();
  });
  EXPECT_EQ(next, 'r');
}

// Sysop keys work from whatever wait the door is in: here the line input
// inside an input field.
TEST_F(DoorTest, AltLFromInsideAnInputField) {
  doorkit::FakeDoorPlatform& p = platform;
  doorkit::DoorKit& k = kit;
  DoorState& st = state;
  std::string dummy;
  p.console.TypeAt(11'000, "ab");
  p.console.TypeAt(12'000, kAltL);
  st.HomeDirectory = dir.path() + "/";
  st.ConfigLoaded = true;
  st.Config = cfg;
  const int end = doorkit::DoorRun(k, [&] {
    k.DoorInit();
    k.DoorExitHook = [&st](const doorkit::EndReason& end) { ShowExitReason(st, end); };
    k.DoorUserName = "Nested Caller";
    k.DoorAnsi = 1;
    FillSysopKeys(st);
    k.DoorSysopKeysOn = true;
    dummy = InputField(k, "", {8, 2}, {15, 2}, {15, 2}, 35, '\xB2');
  });
  EXPECT_EQ(end, 0);
  EXPECT_TRUE(dummy.empty());
  EXPECT_NE(ReadBytes(dir / "TWITUSER.TKW").find("Nested Caller\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tkw::door::testing
