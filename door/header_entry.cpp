#include "door/header_entry.h"

#include <algorithm>
#include <string>

#include "common/config.h"
#include "common/dates.h"
#include "common/text.h"
#include "door/door.h"

namespace tkw::door {

namespace {

constexpr int kNameWidth = 35;
constexpr int kSubjectWidth = 45;
constexpr int kDateWidth = 8;
constexpr char kFieldFill = static_cast<char>(178);
// A sysop's bulletin may stay three years.
constexpr int kSysopLongestTerm = 1096;
// 31 December 2077, the last day a date text can be read back as.
constexpr long kLastReadableDay = 65013;

// Item i is shown at its place kept on the screen, in its colours cut to
// the terminal's, whatever the file says.
void ShowAt(DoorState& s, int i, std::string_view text) {
  WriteAt(s.Kit, ItemPlace(s.Config, i), ItemColours(s.Config, i).Trimmed(), text);
}

std::string AskAt(DoorState& s, int i, std::string_view default_text, int width) {
  const Colours colours = ItemColours(s.Config, i).Trimmed();
  return InputField(s.Kit, default_text, ItemPlace(s.Config, i), colours, colours, width, kFieldFill);
}

// "n of count": the bulletin's display number, 1 for a new one.
std::string NumberText(const DoorState& s) {
  const int count = s.FileHeader.BulletinCount;
  const int number = s.EditMode ? DisplayNumber(count, s.EditRecordNumber) : 1;
  return std::to_string(number) + " of " + std::to_string(count);
}

void Prompt(DoorState& s, std::string_view text) { ShowPromptLine(s.Kit, false, text); }

}  // namespace

void ShowHeader(DoorState& s) {
  const BulletinRecord& b = s.Bulletin;
  const ConfigRecord& cfg = s.Config;
  auto field = [&s](int i, std::string_view text, int width) {
    ShowFieldValue(s.Kit, text, ItemPlace(s.Config, i), ItemColours(s.Config, i).Trimmed(), width);
  };
  if (cfg.AllowAliases) {
    field(item::kWhoFrom, b.WhoFrom, kNameWidth);
  } else {
    ShowAt(s, item::kWhoFrom, b.WhoFrom);
  }
  field(item::kWhoTo, b.WhoTo, kNameWidth);
  if (cfg.CenterSubject) {
    ShowAt(s, item::kSubject, b.Subject);
  } else {
    field(item::kSubject, b.Subject, kSubjectWidth);
  }
  ShowAt(s, item::kCreated, DateString(b.Created));
  if (s.IsSysop || !s.EditMode) {
    field(item::kExpires, DateString(b.Expires), kDateWidth);
  } else {
    ShowAt(s, item::kExpires, DateString(b.Expires));
  }
  ShowAt(s, item::kNumber, NumberText(s));
  ShowAt(s, item::kPrompt, cfg.NextPrompt);
}

std::string CenterSubjectText(std::string_view subject) {
  const std::size_t len = std::min<std::size_t>(subject.size(), kSubjectWidth);
  const std::string pad((kSubjectWidth - len) / 2, ' ');
  return Cut(pad + std::string(subject.substr(0, len)) + pad, kSubjectWidth);
}

bool EnterHeader(DoorState& state) { return EnterHeader(state, SystemDateClock()); }

bool EnterHeader(DoorState& s, const DateClock& clock) {
  BulletinRecord& b = s.Bulletin;
  const ConfigRecord& cfg = s.Config;
  const std::string user = Cut(s.Kit.DoorUserName, layout::kNameCap);

  // Sender.
  b.UserName = user;
  if (!s.EditMode) b.WhoFrom = user;
  if (cfg.AllowAliases) {
    Prompt(s, "Enter handle you wish to use. [Default=" + b.WhoFrom + "]");
    b.WhoFrom = Cut(ProperCase(AskAt(s, item::kWhoFrom, b.WhoFrom, kNameWidth)), layout::kNameCap);
  } else {
    ShowAt(s, item::kWhoFrom, b.WhoFrom);
  }

  // Addressee.
  if (!s.EditMode) b.WhoTo = "Everyone";
  Prompt(s, "To who(m) the bulletin is addressed [Default=" + b.WhoTo + "]");
  b.WhoTo = Cut(AskAt(s, item::kWhoTo, b.WhoTo, kNameWidth), layout::kNameCap);

  // Subject, until there is one.
  do {
    if (!s.EditMode) {
      Prompt(s, "What is the subject of your bulletin?");
      b.Subject.clear();
    } else {
      Prompt(s, "Subject? [Default=" + b.Subject + "]");
    }
    b.Subject = Cut(AskAt(s, item::kSubject, b.Subject, kSubjectWidth), layout::kSubjectCap);
  } while (b.Subject.empty());
  if (cfg.CenterSubject) {
    b.Subject = CenterSubjectText(b.Subject);
    ShowAt(s, item::kSubject, b.Subject);
  }

  // An edited bulletin counts as created today as well.
  const std::uint16_t today = TodayDayNumber(clock);
  b.Created = today;
  ShowAt(s, item::kCreated, DateString(today));

  if (s.IsSysop || !s.EditMode) {
    const int longest = s.IsSysop ? kSysopLongestTerm : cfg.DaysToExpiration;
    const std::string today_text = DateString(today);
    // Today plus the term, but never past the last date a two-digit year
    // can name: a term from a damaged configuration would otherwise wrap
    // round to a "latest" date before today, and no answer could pass.
    const std::uint16_t latest_day =
        static_cast<std::uint16_t>(std::min<long>(static_cast<long>(today) + longest, kLastReadableDay));
    const std::string latest = DateString(latest_day);
    Prompt(s, "Enter expiration date (Range: " + today_text + " to " + latest + ") or Press ENTER for " + latest);
    for (;;) {
      const std::string answer = Cut(AskAt(s, item::kExpires, latest, kDateWidth), kDateWidth);
      if (!IsValidDate(answer)) {
        Prompt(s, " Invalid date entered. Please re-enter in mm/dd/yy format.");
        continue;
      }
      const CivilDate d = ParseDate(answer);
      const std::uint16_t day = DayNumber(d.Day, d.Month, d.Year);
      if (InDayRange(today, latest_day, day)) {
        b.Expires = day;
        break;
      }
      Prompt(s, " Date has to be between " + today_text + " and " + latest + ". ");
    }
  } else {
    ShowAt(s, item::kExpires, DateString(b.Expires));
  }

  ShowAt(s, item::kNumber, NumberText(s));
  ShowAt(s, item::kPrompt, cfg.NextPrompt);

  if (IsCleanText(s, b.WhoFrom) && IsCleanText(s, b.WhoTo) && IsCleanText(s, b.Subject)) {
    s.BulletinChanged = s.EditMode;
    return true;
  }
  b.WhoFrom.clear();
  b.WhoTo.clear();
  b.Subject.clear();
  ShowPromptLine(s.Kit, true, " Illegal word or control sequence entered. Please re-edit the header info.");
  return false;
}

}  // namespace tkw::door
