// The conversion information record.
#include "miscfuncs/convinfo.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "miscfuncs/engines.h"

namespace miscfuncs {
namespace {

struct Owned {
  LwConvInfo info{};
  std::vector<char> buffers[6];
};
std::unique_ptr<Owned> g_conv;

int32_t holderSize(int32_t engine) {
  LwEngineRecord* r = LwGetEngineInfo(engine);
  if (!r) return 0;
  int32_t v;
  std::memcpy(&v, r->info + LW_CEINFO_HOLDERSIZE, 4);
  return std::clamp(v, 0, 1 << 20);
}

int32_t lineSize(int32_t engine) {
  LwEngineRecord* r = LwGetEngineInfo(engine);
  int32_t v = 0;
  if (r) std::memcpy(&v, r->info + LW_CEINFO_NAMEMAX, 4);
  return std::clamp(v, 0, 1 << 20) + 2;
}

void takePlace(LwLocation& into, const LwLocation& from, bool destination, void* own, int32_t ownSize) {
  into.engine = from.engine;
  std::memcpy(into.path, from.path, sizeof into.path);
  into.path[sizeof into.path - 1] = 0;
  std::memcpy(into.fileId, from.fileId, sizeof into.fileId);
  if (destination) {
    into.folderCount = from.folderCount;
    into.folderList = from.folderList;
  }
  std::memset(own, 0, static_cast<size_t>(ownSize));
  int32_t n = std::min(holderSize(from.engine), ownSize);
  if (from.nameRecord && n > 0) std::memcpy(own, from.nameRecord, static_cast<size_t>(n));
  into.nameRecord = own;
}

}  // namespace
}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

LwConvInfo* LwInitConvInfo(const LwLocation* source, const LwLocation* destination, int32_t copyFlag) {
  LwFreeConvInfo();
  try {
    auto o = std::make_unique<Owned>();
    int32_t se = source ? source->engine : -1, de = destination ? destination->engine : -1;
    LwConvInfo& c = o->info;
    c.sourceHolderSize = std::max(holderSize(se), 1);
    c.destHolderSize = std::max(holderSize(de), 1);
    c.sourceNameSize = std::max(c.sourceHolderSize, 260);
    c.destNameSize = std::max(c.destHolderSize, 260);
    c.sourceLineSize = std::max(lineSize(se), 260);
    c.destLineSize = std::max(lineSize(de), 260);
    const int32_t sizes[6] = {c.sourceHolderSize, c.sourceNameSize, c.sourceLineSize,
                              c.destHolderSize,   c.destNameSize,   c.destLineSize};
    for (int i = 0; i < 6; ++i) o->buffers[i].assign(static_cast<size_t>(sizes[i]), 0);
    c.sourceFileName = o->buffers[1].data();
    c.sourceLine = o->buffers[2].data();
    c.destFileName = o->buffers[4].data();
    c.destLine = o->buffers[5].data();
    c.copyFlag = copyFlag;
    c.source.engine = c.destination.engine = -1;
    c.source.nameRecord = o->buffers[0].data();
    c.destination.nameRecord = o->buffers[3].data();
    if (source) takePlace(c.source, *source, false, o->buffers[0].data(), c.sourceHolderSize);
    if (destination) takePlace(c.destination, *destination, true, o->buffers[3].data(), c.destHolderSize);
    g_conv = std::move(o);
    return &g_conv->info;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int32_t LwResetConvInfo(const LwLocation* source, const LwLocation* destination) {
  if (!g_conv) return 0;
  LwConvInfo& c = g_conv->info;
  // A side whose engine's holder data does not fit the buffer made at creation is refused.
  if ((source && holderSize(source->engine) > c.sourceHolderSize) ||
      (destination && holderSize(destination->engine) > c.destHolderSize))
    return 0;
  if (source) takePlace(c.source, *source, false, g_conv->buffers[0].data(), c.sourceHolderSize);
  if (destination) takePlace(c.destination, *destination, true, g_conv->buffers[3].data(), c.destHolderSize);
  return 1;
}

LwConvInfo* LwGetConvInfo(void) { return g_conv ? &g_conv->info : nullptr; }

void LwFreeConvInfo(void) { g_conv.reset(); }

}  // extern "C"
