// One in-use marker a run may hold: a file whose presence, held under an
// advisory lock for the whole run, tells other doors that this one is in
// use. The kit holds one for the node and one for the caller.
#pragma once

#include <string>

#include "common/fileio.h"

namespace tkw::doorkit {

class InUseMarker {
 public:
  InUseMarker() = default;
  // A marker still held is let go without being deleted: only a run that
  // is dropped without ending (a test) gets here holding one.
  ~InUseMarker();
  InUseMarker(const InUseMarker&) = delete;
  InUseMarker& operator=(const InUseMarker&) = delete;

  // Takes the marker the DOS-style path names, with the text a caller
  // kept out is shown: created, or taken over from a run that died without
  // removing it. *busy when another running door holds it (nothing is
  // shown); a marker that cannot be made or looked at is the failure.
  [[nodiscard]] Status Take(const std::string& name, const std::string& text, bool* busy);
  // Deletes the marker when this run holds it and it is still the file at
  // its place; one found busy belongs to another node and stays.
  void Release();

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace tkw::doorkit
