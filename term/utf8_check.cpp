#include "term/utf8_check.h"

namespace tkw::term {

int TakeCursorReport(std::string* bytes) {
  for (size_t start = bytes->find('\x1b'); start != std::string::npos; start = bytes->find('\x1b', start + 1)) {
    size_t i = start + 1;
    if (i >= bytes->size() || (*bytes)[i] != '[') continue;
    ++i;
    int values[2] = {0, 0};
    int field = 0;
    bool digits = false;
    for (; i < bytes->size() && i - start < 16; ++i) {
      const char c = (*bytes)[i];
      if (c >= '0' && c <= '9') {
        values[field] = values[field] * 10 + (c - '0');
        digits = true;
      } else if (c == ';' && field == 0 && digits) {
        field = 1;
        digits = false;
      } else {
        break;
      }
    }
    if (i < bytes->size() && (*bytes)[i] == 'R' && field == 1 && digits && values[1] > 0) {
      bytes->erase(start, i + 1 - start);
      return values[1];
    }
  }
  return 0;
}

}  // namespace tkw::term
