// The callback table, the abort check and the internal-to-word-processor code callback.
#include "miscfuncs/callbacks.h"

#include <cstdint>
#include <cstring>

#include "code_lists.h"
#include "miscfuncs/convtable.h"
#include "miscfuncs/jcode.h"
#include "miscfuncs/jstring.h"
#include "miscfuncs/panel.h"

namespace miscfuncs {
namespace {

// Keeps one table of caller-supplied callbacks and two borrowed conversion lists, and answers code
// conversions from them. Lookups walk three-unit records, by plane and key in one direction and by
// code in the other. An empty callback slot falls back to the built-in abort panel or to a null
// answer. The side lists must be set before the lookups that use them and stay alive until they
// are replaced.
LwCallbackTable g_callbacks;
const uint16_t* g_readSideList = nullptr;
const uint16_t* g_writeSideList = nullptr;

// The code of the first record of a pivot, to JIS where it has a JIS code.
uint16_t pivotToJis(const uint16_t* list, size_t units, uint32_t key) {
  uint16_t high = static_cast<uint16_t>(key >> 16), low = static_cast<uint16_t>(key & 0xFFFF);
  uint16_t code = 0x81AC;
  if (list) {
    for (size_t i = 0; i + 2 < units && (list[i] || list[i + 1] || list[i + 2]); i += 3)
      if (list[i] == high && list[i + 1] == low) {
        code = xchgw(list[i + 2]);
        break;
      }
  }
  if (uint16_t jis = sjistojis(code)) return jis;
  // A one-byte code leaves the swap in the high half: a stored 0x0041 becomes 0x4100, so its low
  // byte is zero and 0x41 is returned.
  if ((code & 0xFF) == 0 && isank(code >> 8)) return code >> 8;
  return code;
}

}  // namespace

void setReadSideList(const uint16_t* entries) { g_readSideList = entries; }
void setWriteSideList(const uint16_t* entries) { g_writeSideList = entries; }

}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

void LwSetCallbacks(const LwCallbackTable* table) {
  if (table) std::memcpy(&g_callbacks, table, sizeof g_callbacks);
}

void LwGetCallbacks(LwCallbackTable* table) {
  if (table) std::memcpy(table, &g_callbacks, sizeof g_callbacks);
}

int32_t Ci_CheckAbortPanel(int32_t position, int32_t total) {
  if (g_callbacks.slot[8]) return reinterpret_cast<LwAbortCallback>(g_callbacks.slot[8])(position, total);
  return LwCheckAbortPanel(position, total);
}

// The read-side list carries no length, so its all-zero record alone ends the search.
uint16_t Cb_CodeconvQXtoWP(uint32_t key) { return pivotToJis(g_readSideList, SIZE_MAX, key); }

uint16_t Cb_CodeconvQXtoWIN(uint32_t key) {
  const auto& list = builtinConvList(2001);
  return pivotToJis(list.data(), list.size(), key);
}

uint32_t Cb_CodeconvWPtoQX(uint16_t code) {
  if (!g_writeSideList) return 0;
  // Codes are compared as stored, with the lead byte in the low half; the first match wins.
  for (const uint16_t* e = g_writeSideList; e[0] || e[1] || e[2]; e += 3)
    if (e[2] == code) return static_cast<uint32_t>(e[0]) << 16 | e[1];
  return 0;
}

const char* Cb_CodeConv(uint16_t code) {
  if (!g_callbacks.slot[0]) return nullptr;
  return reinterpret_cast<LwCodeConvCallback>(g_callbacks.slot[0])(code);
}

const char* Cb_CodeconvWPtoWIN(int32_t engine, uint16_t code) { return LwUIDecode(engine, code); }
const char* Cb_CodeconvWINtoWP(int32_t engine, uint16_t code) { return LwUIEncode(engine, code); }

}  // extern "C"
