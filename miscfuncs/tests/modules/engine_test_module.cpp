// A converter engine for the tests: every numbered entry records its arguments and gives
// the answer the test set. Its information block and list title come from the files
// "<module>.info" (756 bytes) and "<module>.title" beside it.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "win32/global_memory.h"

namespace {

struct Entry {
  int calls = 0;
  intptr_t args[6] = {};
  intptr_t result = 0;
  int extError = 0;
};
Entry g_entries[200];
std::vector<uint16_t> g_lists[2];

std::string selfPath() {
  Dl_info dl;
  if (!dladdr(reinterpret_cast<void*>(&selfPath), &dl) || !dl.dli_fname) return {};
  return dl.dli_fname;
}

std::string sidecar(const char* ext) {
  std::ifstream in(selfPath() + ext, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

intptr_t record(int ordinal, std::initializer_list<intptr_t> args) {
  Entry& e = g_entries[ordinal];
  ++e.calls;
  std::memset(e.args, 0, sizeof e.args);
  size_t i = 0;
  for (intptr_t a : args) e.args[i++] = a;
  if (e.extError) {
    using SetFn = int (*)(int);
    if (auto set = reinterpret_cast<SetFn>(dlsym(RTLD_DEFAULT, "setexterror"))) set(e.extError);
  }
  return e.result;
}

}  // namespace

#define E0(n) intptr_t ci_entry_##n() { return record(n, {}); }
#define E1(n) intptr_t ci_entry_##n(intptr_t a) { return record(n, {a}); }
#define E2(n) intptr_t ci_entry_##n(intptr_t a, intptr_t b) { return record(n, {a, b}); }
#define E3(n) intptr_t ci_entry_##n(intptr_t a, intptr_t b, intptr_t c) { return record(n, {a, b, c}); }
#define E4(n) \
  intptr_t ci_entry_##n(intptr_t a, intptr_t b, intptr_t c, intptr_t d) { return record(n, {a, b, c, d}); }
#define E5(n)                                                                      \
  intptr_t ci_entry_##n(intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e) { \
    return record(n, {a, b, c, d, e});                                              \
  }

extern "C" {

intptr_t ci_entry_100(intptr_t info, intptr_t) {
  std::string block = sidecar(".info");
  std::memcpy(reinterpret_cast<void*>(info), block.data(), std::min<size_t>(block.size(), 756));
  return 0;
}

intptr_t ci_entry_160(intptr_t buffer) {
  record(160, {buffer});
  std::string title = sidecar(".title");
  std::memcpy(reinterpret_cast<char*>(buffer), title.c_str(), title.size() + 1);
  return 0;
}

// The holder a name is made into holds the name; the file name made of a holder is its text.
intptr_t ci_entry_156(intptr_t holder, intptr_t name, intptr_t mode, intptr_t flags, intptr_t path) {
  record(156, {holder, name, mode, flags, path});
  std::snprintf(reinterpret_cast<char*>(holder), 24, "%s", reinterpret_cast<const char*>(name));
  return g_entries[156].result;
}

intptr_t ci_entry_155(intptr_t holder, intptr_t file) {
  record(155, {holder, file});
  std::snprintf(reinterpret_cast<char*>(file), 260, "%s", reinterpret_cast<const char*>(holder));
  return 0;
}

intptr_t ci_entry_170(intptr_t code, intptr_t buffer) {
  record(170, {code, buffer});
  std::snprintf(reinterpret_cast<char*>(buffer), 64, "engine message %d", static_cast<int>(code));
  return 0;
}

intptr_t ci_entry_161(intptr_t mode) {
  record(161, {mode});
  const auto& list = g_lists[mode ? 1 : 0];
  if (list.empty()) return 0;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, list.size() * 2);
  std::memcpy(GlobalLock(block), list.data(), list.size() * 2);
  GlobalUnlock(block);
  return reinterpret_cast<intptr_t>(block);
}

E1(101) E0(102) E2(103) E1(104) E1(105) E2(106) E1(107) E2(108) E1(109) E3(110) E3(111)
E1(180) E1(181) E1(182)
E3(120) E0(121) E0(122) E1(123) E2(124) E2(125) E1(126)
E1(130) E0(131) E0(132) E0(133) E0(134) E1(135) E2(136)
E3(140) E1(141) E3(142) E3(143) E2(144) E2(145) E1(146) E1(147) E3(148) E1(149) E3(150) E3(151) E2(152)
E4(153) E2(154) E2(157) E2(158) E4(159) E3(165) E3(166) E2(162)
E1(183) E2(190) E2(191)

// How often an entry was called since the last reset, and its last arguments (6).
int test_engine_calls(int ordinal, intptr_t* args) {
  if (args) std::memcpy(args, g_entries[ordinal].args, sizeof g_entries[ordinal].args);
  return g_entries[ordinal].calls;
}
// The answer of an entry, and the extended error it sets (0 none).
void test_engine_answer(int ordinal, intptr_t result, int extError) {
  g_entries[ordinal].result = result;
  g_entries[ordinal].extError = extError;
}
// The conversion list entry 161 gives for a mode (units of three, zero-ended).
void test_engine_list(int mode, const uint16_t* units, int count) { g_lists[mode ? 1 : 0].assign(units, units + count); }
void test_engine_reset() {
  for (auto& e : g_entries) e = Entry();
  g_lists[0].clear();
  g_lists[1].clear();
}

}  // extern "C"
