// The callback table, the abort check and the internal-to-word-processor code callback.
#include "miscfuncs/callbacks.h"

#include <cstring>

#include "code_lists.h"
#include "miscfuncs/jcode.h"
#include "miscfuncs/jstring.h"

namespace miscfuncs {
namespace {

LwCallbackTable g_callbacks;
const uint16_t* g_readSideList = nullptr;

}  // namespace

void setReadSideList(const uint16_t* entries) { g_readSideList = entries; }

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
  return 1;
}

uint16_t Cb_CodeconvQXtoWP(uint32_t key) {
  uint16_t high = static_cast<uint16_t>(key >> 16), low = static_cast<uint16_t>(key & 0xFFFF);
  uint16_t code = 0x81AC;
  if (g_readSideList) {
    for (const uint16_t* e = g_readSideList; e[0] || e[1] || e[2]; e += 3)
      if (e[0] == high && e[1] == low) {
        code = xchgw(e[2]);
        break;
      }
  }
  if (uint16_t jis = sjistojis(code)) return jis;
  if ((code & 0xFF) == 0 && isank(code >> 8)) return code >> 8;
  return code;
}

}  // extern "C"
