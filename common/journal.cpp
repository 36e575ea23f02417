/*
 * Packs a rollback journal into one flat string and unpacks it again. The writer puts a magic text
 * first, then device, inode, old length and segment count, then each segment as offset, size and
 * bytes, and a checksum last. The reader proves the checksum before it looks at any field, and
 * fills a local journal that reaches the caller only when everything fits.
 */
#include "common/journal.h"

#include <cstring>

namespace tkw {
namespace {

constexpr char kMagic[8] = {'T', 'K', 'W', 'J', 'R', 'N', 'L', '1'};

void Put64(std::string* out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool Get64(std::string_view in, std::size_t* at, std::uint64_t* v) {
  // The first test keeps the subtraction from wrapping; on failure the position stays where it
  // was.
  if (*at > in.size() || in.size() - *at < 8) return false;
  *v = 0;
  for (int i = 0; i < 8; ++i) {
    *v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[*at + static_cast<std::size_t>(i)])) << (8 * i);
  }
  *at += 8;
  return true;
}

// FNV-1a, 64 bits: enough to tell a journal cut short or mixed with old
// bytes from a whole one.
std::uint64_t Checksum(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

}  // namespace

std::string EncodeJournal(const Journal& j) {
  std::string out(kMagic, sizeof kMagic);
  Put64(&out, j.device);
  Put64(&out, j.inode);
  Put64(&out, j.length);
  Put64(&out, j.segments.size());
  for (const JournalSegment& s : j.segments) {
    Put64(&out, s.offset);
    Put64(&out, s.bytes.size());
    out += s.bytes;
  }
  // The checksum is computed before Put64 appends, so it covers everything up to itself. Without
  // segments the whole is 8 + 4 * 8 + 8 = 48 bytes.
  Put64(&out, Checksum(out));
  return out;
}

bool DecodeJournal(std::string_view in, Journal* j) {
  if (in.size() < sizeof kMagic + 8 || in.size() > kLargestJournal) return false;
  if (std::memcmp(in.data(), kMagic, sizeof kMagic) != 0) return false;
  const std::string_view body = in.substr(0, in.size() - 8);
  std::size_t at = in.size() - 8;
  std::uint64_t sum = 0;
  if (!Get64(in, &at, &sum) || sum != Checksum(body)) return false;

  Journal out;
  at = sizeof kMagic;
  std::uint64_t count = 0;
  if (!Get64(body, &at, &out.device) || !Get64(body, &at, &out.inode) || !Get64(body, &at, &out.length) ||
      !Get64(body, &at, &count)) {
    return false;
  }
  if (count > kLargestJournal) return false;
  for (std::uint64_t n = 0; n < count; ++n) {
    JournalSegment s;
    std::uint64_t size = 0;
    if (!Get64(body, &at, &s.offset) || !Get64(body, &at, &size)) return false;
    // Compared with what is left, not added to the position, so a huge size cannot overflow past
    // the check.
    if (size > body.size() - at) return false;
    // Only bytes the file had: a segment behind the old length is no undo.
    if (s.offset > out.length || size > out.length - s.offset) return false;
    s.bytes.assign(body.substr(at, static_cast<std::size_t>(size)));
    at += static_cast<std::size_t>(size);
    out.segments.push_back(std::move(s));
  }
  // Bytes left over after the last segment make the journal invalid too.
  if (at != body.size()) return false;
  *j = std::move(out);
  return true;
}

}  // namespace tkw
