// The header dialogue on the kit's fake machine: answers typed at the
// keyboard, the working record and the screen afterwards.

#include "door/header_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/dates.h"
#include "door/door.h"
#include "tests/support/data_file.h"
#include "tests/support/kit_rig.h"

namespace tkw::door {
namespace {

using testing::KitRig;
using testing::ScreenOf;
using testing::TestToday;

const std::uint16_t kToday = DayNumber(22, 12, 2026);
const std::uint16_t kLatest = DayNumber(5, 1, 2027);         // 14 days on
const std::uint16_t kSysopLatest = DayNumber(22, 12, 2029);  // 1096 days on

// One pass, for a new bulletin or an edit; the result of EnterHeader, or -1
// when the door ended instead.
int Pass(KitRig& rig, bool edit_mode) {
  rig.state.EditMode = edit_mode;
  int result = -1;
  const int code = rig.Run([&] { result = EnterHeader(rig.state, TestToday()) ? 1 : 0; });
  EXPECT_EQ(code, 0);
  return result;
}

bool Saw(const KitRig& rig, const std::string& text) { return rig.Seen().find(text) != std::string::npos; }

TEST(ProperCase, Table) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"JOHN DOE", "John Doe"}, Case{"mary o'neil", "Mary O'neil"}, Case{"3com", "3Com"},
                        Case{"  two  blanks", "  Two  Blanks"}, Case{"\x81" "ber alles", "\x81" "Ber Alles"},
                        Case{"", ""}, Case{"x-ray", "X-ray"}}) {
    EXPECT_EQ(ProperCase(c.in), c.out) << c.in;
  }
}

TEST(CenterSubjectText, PadsBothSidesAndCutsAt45) {
  struct Case {
    std::size_t length;
    std::size_t pad;
  };
  for (const Case& c : {Case{43, 1}, Case{44, 0}, Case{45, 0}, Case{5, 20}, Case{1, 22}}) {
    const std::string subject(c.length, 'S');
    const std::string pad(c.pad, ' ');
    EXPECT_EQ(CenterSubjectText(subject), pad + subject + pad) << c.length;
  }
}

TEST(EnterHeader, NewBulletinDefaults) {
  KitRig rig;
  rig.Keys("\r");             // addressee: the default
  rig.Keys("Hello there\r");  // subject
  rig.Keys("\r");             // expiry: the latest date
  ASSERT_EQ(Pass(rig, false), 1);
  const BulletinRecord& b = rig.state.Bulletin;
  EXPECT_EQ(b.UserName, "John Smith");
  EXPECT_EQ(b.WhoFrom, "John Smith");
  EXPECT_EQ(b.WhoTo, "Everyone");
  EXPECT_EQ(b.Subject, std::string(17, ' ') + "Hello there" + std::string(17, ' '));
  EXPECT_EQ(b.Created, kToday);
  EXPECT_EQ(b.Expires, kLatest);
  EXPECT_EQ(b.Reserved, 0);
  EXPECT_FALSE(rig.state.BulletinChanged);

  const auto screen = ScreenOf(rig.Seen());
  EXPECT_EQ(screen.Text(2, 8, 11), "John Smith ");
  EXPECT_EQ(screen.Text(3, 8, 9), "Everyone ");
  EXPECT_EQ(screen.Text(5, 13, 45), b.Subject);
  EXPECT_EQ(screen.Text(2, 70, 8), "12-22-26");
  EXPECT_EQ(screen.Text(3, 70, 8), "01-05-27");
  EXPECT_EQ(screen.Text(5, 70, 7), "1 of 5 ");
  EXPECT_EQ(screen.Text(21, 3, 25), " <ENTER>=Next <S> Aborts ");
  EXPECT_TRUE(Saw(rig, "To who(m) the bulletin is addressed [Default=Everyone]"));
  EXPECT_TRUE(Saw(rig, "What is the subject of your bulletin?"));
  EXPECT_TRUE(Saw(rig, "Enter expiration date (Range: 12-22-26 to 01-05-27) or Press ENTER for 01-05-27"));
  // Empty fields are drawn with the fill character 178.
  EXPECT_TRUE(Saw(rig, std::string(35, '\xB2')));
  EXPECT_TRUE(Saw(rig, std::string(45, '\xB2')));
}

TEST(EnterHeader, EmptySubjectIsAskedAgain) {
  KitRig rig;
  rig.state.Config.CenterSubject = false;
  rig.Keys("Someone\r");
  rig.Keys("\r");
  rig.Keys("\r");
  rig.Keys("Finally\r");
  rig.Keys("\r");
  ASSERT_EQ(Pass(rig, false), 1);
  EXPECT_EQ(rig.state.Bulletin.WhoTo, "Someone");
  EXPECT_EQ(rig.state.Bulletin.Subject, "Finally");
}

TEST(EnterHeader, AnswersTypedAheadAreAllTaken) {
  // The caller's line as a line-mode client, a fast typist and a paste
  // deliver it: every answer lands in its field, and no line end or NUL
  // after ENTER reaches the next one.
  const std::string lf = "Sysop\r\nHello socket\r\n\r\n";
  const std::string nul = std::string("Sysop\r\0Hello socket\r\0\r\0", 23);
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t per_write;  // 0: one write
  };
  for (const Case& c : {Case{"line mode, CR LF", lf, 0}, Case{"line mode, CR NUL", nul, 0},
                        Case{"two-key bursts", lf, 2}, Case{"one key at a time", lf, 1}}) {
    KitRig rig(true);
    rig.state.Config.CenterSubject = false;
    const std::size_t step = c.per_write == 0 ? c.bytes.size() : c.per_write;
    for (std::size_t i = 0; i < c.bytes.size(); i += step) rig.Keys(c.bytes.substr(i, step));
    ASSERT_EQ(Pass(rig, false), 1) << c.name;
    EXPECT_EQ(rig.state.Bulletin.WhoTo, "Sysop") << c.name;
    EXPECT_EQ(rig.state.Bulletin.Subject, "Hello socket") << c.name;
    EXPECT_EQ(rig.state.Bulletin.Expires, kLatest) << c.name;
    EXPECT_EQ(rig.platform.line.purges, 0) << c.name;
  }
}

struct ExpiryCase {
  const char* name;
  bool sysop;
  std::vector<const char*> answers;
  std::uint16_t expires;
  std::vector<const char*> messages;
};

class ExpiryTest : public ::testing::TestWithParam<ExpiryCase> {};

TEST_P(ExpiryTest, RangeAndMessages) {
  const ExpiryCase& c = GetParam();
  KitRig rig;
  rig.state.IsSysop = c.sysop;
  rig.Keys("\r");
  rig.Keys("Subject\r");
  for (const char* a : c.answers) rig.Keys(std::string(a) + "\r");
  ASSERT_EQ(Pass(rig, false), 1);
  EXPECT_EQ(rig.state.Bulletin.Expires, c.expires) << DateString(rig.state.Bulletin.Expires);
  for (const char* m : c.messages) EXPECT_TRUE(Saw(rig, m)) << m;
  if (c.messages.empty()) {
    EXPECT_FALSE(Saw(rig, "Date has to be"));
    EXPECT_FALSE(Saw(rig, "Invalid date"));
  }
}

const char kRangeMessage[] = " Date has to be between 12-22-26 and 01-05-27. ";
const char kInvalidMessage[] = " Invalid date entered. Please re-enter in mm/dd/yy format.";

INSTANTIATE_TEST_SUITE_P(
    Dates, ExpiryTest,
    ::testing::Values(
        ExpiryCase{"EnterTakesLatest", false, {""}, kLatest, {}},
        ExpiryCase{"TodayAccepted", false, {"12-22-26"}, kToday, {}},
        ExpiryCase{"LatestAccepted", false, {"01-05-27"}, kLatest, {}},
        ExpiryCase{"SlashesCountAsDigits", false, {"12/31/26"}, DayNumber(31, 12, 2026), {}},
        ExpiryCase{"DigitsOnly", false, {"123126"}, DayNumber(31, 12, 2026), {}},
        ExpiryCase{"DayAfterLatest", false, {"01-06-27", ""}, kLatest, {kRangeMessage}},
        ExpiryCase{"DayBeforeToday", false, {"12-21-26", "12-23-26"}, DayNumber(23, 12, 2026), {kRangeMessage}},
        ExpiryCase{"NoSuchMonth", false, {"13-01-27", ""}, kLatest, {kInvalidMessage}},
        ExpiryCase{"NoSuchDay", false, {"02-30-27", ""}, kLatest, {kInvalidMessage}},
        ExpiryCase{"NoDigits", false, {"soon", ""}, kLatest, {kInvalidMessage}},
        ExpiryCase{"InvalidThenOutside", false, {"00-10-27", "06-01-27", "12-25-26"}, DayNumber(25, 12, 2026),
                   {kInvalidMessage, kRangeMessage}},
        ExpiryCase{"SysopThreeYears", true, {""}, kSysopLatest, {}},
        ExpiryCase{"SysopDayAfter", true, {"12-23-29", ""}, kSysopLatest,
                   {" Date has to be between 12-22-26 and 12-22-29. "}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EnterHeader, TermFromADamagedConfigurationStopsAtTheLastReadableDay) {
  KitRig rig;
  rig.state.Config.DaysToExpiration = 65535;
  rig.Keys("\r");
  rig.Keys("Subject\r");
  rig.Keys("\r");
  ASSERT_EQ(Pass(rig, false), 1);
  EXPECT_EQ(rig.state.Bulletin.Expires, DayNumber(31, 12, 2077));
  EXPECT_TRUE(Saw(rig, "(Range: 12-22-26 to 12-31-77) or Press ENTER for 12-31-77"));
}

TEST(EnterHeader, CentringThroughTheDialogue) {
  for (std::size_t len : {43u, 44u, 45u}) {
    KitRig rig;
    const std::string subject(len, 'x');
    rig.Keys("\r");
    rig.Keys(subject + "\r");
    rig.Keys("\r");
    ASSERT_EQ(Pass(rig, false), 1);
    const std::string pad(len == 43 ? 1 : 0, ' ');
    EXPECT_EQ(rig.state.Bulletin.Subject, pad + subject + pad);
    EXPECT_EQ(ScreenOf(rig.Seen()).Text(5, 13, 45), (pad + subject + pad + "  ").substr(0, 45));
  }
}

TEST(EnterHeader, AliasIsProperCased) {
  struct Case {
    const char* typed;
    const char* from;
  };
  for (const Case& c : {Case{"JOHN DOE", "John Doe"}, Case{"", "John Smith"}}) {
    KitRig rig;
    rig.state.Config.AllowAliases = true;
    rig.Keys(std::string(c.typed) + "\r");
    rig.Keys("\r");
    rig.Keys("Subject\r");
    rig.Keys("\r");
    ASSERT_EQ(Pass(rig, false), 1);
    EXPECT_EQ(rig.state.Bulletin.WhoFrom, c.from);
    EXPECT_EQ(rig.state.Bulletin.UserName, "John Smith");
    EXPECT_TRUE(Saw(rig, "Enter handle you wish to use. [Default=John Smith]"));
  }
}

TEST(EnterHeader, WithoutAliasesTheKitsNameStandsAsIs) {
  KitRig rig;
  rig.kit.DoorUserName = "jOHN smith";
  rig.Keys("\r");
  rig.Keys("Subject\r");
  rig.Keys("\r");
  ASSERT_EQ(Pass(rig, false), 1);
  EXPECT_EQ(rig.state.Bulletin.WhoFrom, "jOHN smith");
  EXPECT_FALSE(Saw(rig, "Enter handle"));
}

BulletinRecord StoredBulletin() {
  BulletinRecord b = ::tkw::testing::StoredBulletin("John Smith", CenterSubjectText("Old news"), DayNumber(30, 12, 2026));
  b.WhoFrom = "Johnny";
  b.WhoTo = "All";
  b.Created = DayNumber(1, 12, 2026);
  b.TextGrid.At(7, 1) = 'T';
  return b;
}

TEST(EnterHeader, EditOfferedStoredValues) {
  KitRig rig;
  rig.state.Bulletin = StoredBulletin();
  rig.state.EditRecordNumber = 1;  // the oldest of five
  rig.Keys("\r");
  rig.Keys("\r");
  ASSERT_EQ(Pass(rig, true), 1);
  const BulletinRecord& b = rig.state.Bulletin;
  EXPECT_EQ(b.WhoFrom, "Johnny");
  EXPECT_EQ(b.WhoTo, "All");
  EXPECT_EQ(b.Subject, CenterSubjectText("Old news"));
  EXPECT_EQ(b.Created, kToday) << "an edit counts as created today";
  EXPECT_EQ(b.Expires, DayNumber(30, 12, 2026)) << "a caller's edit keeps the expiry";
  EXPECT_EQ(b.TextGrid.At(7, 1), 'T');
  EXPECT_TRUE(rig.state.BulletinChanged);
  EXPECT_TRUE(Saw(rig, "Subject? [Default=" + CenterSubjectText("Old news") + "]"));
  EXPECT_TRUE(Saw(rig, "To who(m) the bulletin is addressed [Default=All]"));
  EXPECT_FALSE(Saw(rig, "Enter expiration date"));
  const auto screen = ScreenOf(rig.Seen());
  EXPECT_EQ(screen.Text(3, 70, 8), "12-30-26");
  EXPECT_EQ(screen.Text(5, 70, 7), "5 of 5 ");
  EXPECT_EQ(screen.Text(2, 8, 7), "Johnny ");
}

TEST(EnterHeader, SysopEditIsAskedForExpiry) {
  KitRig rig;
  rig.state.IsSysop = true;
  rig.state.Bulletin = StoredBulletin();
  rig.state.EditRecordNumber = 4;
  rig.Keys("\r");
  rig.Keys("\r");
  rig.Keys("06-30-27\r");
  ASSERT_EQ(Pass(rig, true), 1);
  EXPECT_EQ(rig.state.Bulletin.Expires, DayNumber(30, 6, 2027));
  EXPECT_EQ(ScreenOf(rig.Seen()).Text(5, 70, 7), "2 of 5 ");
}

struct BadWordCase {
  const char* name;
  bool aliases;
  std::vector<const char*> answers;  // of the first pass
};

class BadWordTest : public ::testing::TestWithParam<BadWordCase> {};

TEST_P(BadWordTest, RejectedPassThenTheNext) {
  const BadWordCase& c = GetParam();
  KitRig rig;
  rig.UseBadWords({"DARN", "HECK"});
  rig.state.Config.AllowAliases = c.aliases;
  for (const char* a : c.answers) rig.Keys(std::string(a) + "\r");
  rig.Keys(" ");  // the key that ends the message
  ASSERT_EQ(Pass(rig, false), 0);
  EXPECT_EQ(rig.state.Bulletin.WhoFrom, "");
  EXPECT_EQ(rig.state.Bulletin.WhoTo, "");
  EXPECT_EQ(rig.state.Bulletin.Subject, "");
  EXPECT_TRUE(Saw(rig, " Illegal word or control sequence entered. Please re-edit the header info."));

  // The next pass of a new bulletin brings the defaults back.
  if (c.aliases) rig.Keys("\r");
  rig.Keys("\r");
  rig.Keys("Clean subject\r");
  rig.Keys("\r");
  ASSERT_EQ(Pass(rig, false), 1);
  EXPECT_EQ(rig.state.Bulletin.WhoFrom, "John Smith");
  EXPECT_EQ(rig.state.Bulletin.WhoTo, "Everyone");
  EXPECT_EQ(rig.state.Bulletin.Subject, CenterSubjectText("Clean subject"));
}

INSTANTIATE_TEST_SUITE_P(
    Words, BadWordTest,
    ::testing::Values(BadWordCase{"InHandle", true, {"Darn It", "", "Subject", ""}},
                      BadWordCase{"InAddressee", false, {"dArN", "Subject", ""}},
                      BadWordCase{"InSubjectInsideAWord", false, {"", "heckling", ""}},
                      BadWordCase{"InSubjectUpperCase", false, {"", "OH DARN", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EnterHeader, RejectedEditLeavesEmptyDefaults) {
  KitRig rig;
  rig.UseBadWords({"DARN"});
  rig.state.Bulletin = StoredBulletin();
  rig.state.EditRecordNumber = 5;
  rig.Keys("\r");
  rig.Keys("darn\r");
  rig.Keys(" ");
  ASSERT_EQ(Pass(rig, true), 0);
  rig.Keys("\r");        // addressee: the empty default
  rig.Keys("\r");        // subject: empty is asked again
  rig.Keys("Better\r");
  ASSERT_EQ(Pass(rig, true), 1);
  EXPECT_EQ(rig.state.Bulletin.WhoFrom, "") << "not asked without aliases, so it stays empty";
  EXPECT_EQ(rig.state.Bulletin.WhoTo, "");
  EXPECT_EQ(rig.state.Bulletin.Subject, CenterSubjectText("Better"));
  EXPECT_TRUE(rig.state.BulletinChanged);
}

// Every header item at the last column: each question still takes an
// answer, so a caller can always post.
TEST(EnterHeader, ItemsAtTheLastColumnStillTakeAnAnswer) {
  KitRig rig;
  for (std::size_t i = 1; i <= 9; ++i) rig.state.Config.ItemX[i] = 80;
  rig.Keys("\r");
  rig.Keys("Subject\r");
  rig.Keys("\r");
  ASSERT_EQ(Pass(rig, false), 1);
  EXPECT_EQ(rig.state.Bulletin.WhoTo, "Everyone");
  EXPECT_EQ(rig.state.Bulletin.Subject, rig.state.Config.CenterSubject ? CenterSubjectText("S") : "S");
}

TEST(EnterHeader, ItemsOffTheScreenAreKeptOnIt) {
  KitRig rig;
  for (std::size_t i = 1; i <= 9; ++i) {
    rig.state.Config.ItemX[i] = 255;
    rig.state.Config.ItemY[i] = 255;
    rig.state.Config.ItemFg[i] = 255;
    rig.state.Config.ItemBg[i] = 255;
  }
  rig.state.Config.ItemX[3] = 70;  // room for ten characters of the subject
  rig.Keys("\r");
  rig.Keys("A long subject\r");
  rig.Keys("\r");
  ASSERT_EQ(Pass(rig, false), 1);
  EXPECT_EQ(rig.state.Bulletin.WhoTo, "Everyone");
  EXPECT_EQ(rig.state.Bulletin.Subject, CenterSubjectText("A long sub"));
  EXPECT_EQ(rig.Seen().find("\x1b[255;"), std::string::npos);
}

}  // namespace
}  // namespace tkw::door
