#include "setup/choices.h"

#include "common/text.h"

namespace tkw::setup {

namespace {
const char* YesNo(bool b) { return b ? "YES" : "NO"; }

bool Holds(const std::string& text, const char* part) {
  return UpperCase(text).find(part) != std::string::npos;
}
}  // namespace

ChoiceTexts DefaultChoiceTexts() { return ChoiceTexts{"NO", "YES", "NO", "CLEAR", "BBS"}; }

ChoiceTexts ChoiceTextsFromRecord(const ConfigRecord& cfg) {
  return ChoiceTexts{YesNo(cfg.AllowAliases), YesNo(cfg.CenterSubject), YesNo(cfg.GenerateOnExit),
                     cfg.ClearLineWithAnsi ? "CLEAR" : "SPACE", cfg.PauseWithBbsCodes ? "BBS" : "ANSI"};
}

void SetBooleansExactly(const ChoiceTexts& texts, ConfigRecord* cfg) {
  cfg->AllowAliases = texts.AllowAliases == "YES";
  cfg->CenterSubject = texts.CenterSubject == "YES";
  cfg->GenerateOnExit = texts.GenerateOnExit == "YES";
  cfg->ClearLineWithAnsi = texts.ClearLineWithAnsi == "CLEAR";
  cfg->PauseWithBbsCodes = texts.PauseWithBbsCodes == "BBS";
}

void SetBooleansForSave(const ChoiceTexts& texts, ConfigRecord* cfg) {
  cfg->AllowAliases = Holds(texts.AllowAliases, "Y");
  cfg->CenterSubject = Holds(texts.CenterSubject, "Y");
  cfg->GenerateOnExit = Holds(texts.GenerateOnExit, "Y");
  cfg->ClearLineWithAnsi = Holds(texts.ClearLineWithAnsi, "CL");
  cfg->PauseWithBbsCodes = Holds(texts.PauseWithBbsCodes, "BB");
}

}  // namespace tkw::setup
