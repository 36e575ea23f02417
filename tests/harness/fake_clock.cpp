#include "tests/harness/fake_clock.h"

#include <cstdlib>

namespace tkw::ptytest {
namespace {

std::string Inherited(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

std::string ClockStartingAt(std::string_view local_time) { return "@" + std::string(local_time); }

void AddFakeClock(std::vector<std::string>* env, std::string_view faketime) {
  // Our refusal of the shared semaphore must come before libfaketime, which
  // would otherwise find the C library's.
  std::string preload = TKW_NO_SHARED_CLOCK ":" TKW_LIBFAKETIME;
  if (const std::string inherited = Inherited("LD_PRELOAD"); !inherited.empty()) preload += ":" + inherited;
  env->push_back("LD_PRELOAD=" + preload);
  env->push_back("FAKETIME=" + std::string(faketime));
  // A sanitizer's runtime wants to be first in the library list; the
  // preloaded libraries come before it, which is fine for these two.
  env->push_back("ASAN_OPTIONS=" + Inherited("ASAN_OPTIONS") + ":verify_asan_link_order=0");
}

std::vector<std::string> FakeClockEnv(std::string_view faketime) {
  std::vector<std::string> env;
  AddFakeClock(&env, faketime);
  return env;
}

}  // namespace tkw::ptytest
