// The on-screen form of the five yes/no settings. The parameters screen edits
// them as free text; only two moments turn them back into booleans: starting
// a new configuration, and saving.
#pragma once

#include <string>

#include "common/config.h"

namespace tkw::setup {

struct ChoiceTexts {
  std::string AllowAliases;       // capacity 3: "YES" / "NO"
  std::string CenterSubject;      // capacity 3: "YES" / "NO"
  std::string GenerateOnExit;     // capacity 3: "YES" / "NO"
  std::string ClearLineWithAnsi;  // capacity 5: "CLEAR" / "SPACE"
  std::string PauseWithBbsCodes;  // capacity 4: "BBS" / "ANSI"

  bool operator==(const ChoiceTexts&) const = default;
};

inline constexpr std::size_t kYesNoCap = 3;
inline constexpr std::size_t kClearLineCap = 5;
inline constexpr std::size_t kPauseCap = 4;

// The texts of a new configuration's defaults.
ChoiceTexts DefaultChoiceTexts();

// Each text from its boolean (true gives YES, CLEAR, BBS).
ChoiceTexts ChoiceTextsFromRecord(const ConfigRecord& cfg);

// For a new configuration: true exactly when the text is YES, CLEAR or BBS.
void SetBooleansExactly(const ChoiceTexts& texts, ConfigRecord* cfg);

// At save time the reading is lenient, after upper-casing: a yes/no text is
// true when it holds a Y anywhere, the clear-line text when it holds CL, the
// pause text when it holds BB.
void SetBooleansForSave(const ChoiceTexts& texts, ConfigRecord* cfg);

}  // namespace tkw::setup
