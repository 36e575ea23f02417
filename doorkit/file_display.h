// The kit's two ways of showing a text file on both sides: as it stands (a
// screen drawn in ANSI, the editor's frame), and paged for reading (a More
// prompt after each screenful, the byte 0x01 a wait for ENTER). A shown
// file is read whole through ReadShownFile, so that a pipe or device named
// for one cannot hold the node, nor a huge file the door's memory.
#pragma once

#include <functional>
#include <string>

#include "common/filesystem.h"
#include "common/places.h"
#include "doorkit/key_wait.h"
#include "doorkit/output.h"

namespace tkw::doorkit {

// Line by line to both sides; when the file cannot be read, "Error :" <n>
// " File Not Found..." in yellow instead.
void ShowFileAsItStands(FileSystem& fs, const std::string& path, DoorOutput& out);

// The text in the given colours, "More (Y/n)? " in prompt_fg on the same
// background after each screenful (N stops); the keys come from next_key.
// A file that cannot be read shows nothing.
void ShowFilePaged(FileSystem& fs, const std::string& path, DoorOutput& out, Colours text, int prompt_fg,
                   const std::function<DoorKey()>& next_key);

}  // namespace tkw::doorkit
