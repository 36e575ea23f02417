#include "door/door.h"

namespace tkw::door {

std::string DataFilePath(const DoorState& s) { return BulletinDataPath(s.HomeDirectory, s.Config); }

std::string HeaderTemplatePath(const DoorState& s) { return NameFromHome(s.HomeDirectory, s.Config.AnsiInputFile); }

std::string HomeFile(const DoorState& s, const char* name) { return s.HomeDirectory + name; }

}  // namespace tkw::door
