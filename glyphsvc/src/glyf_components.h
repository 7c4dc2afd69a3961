// The composite glyphs of glyf as both of their readers take them: the face, which chooses a
// glyph for text only when its parts can be had, and the subset writer, which embeds the glyph
// with its parts. One rule for both, so a glyph chosen is a glyph that embeds.
#pragma once
#include <cstddef>
#include <cstdint>

namespace QXFontService_NS {

// The glyph asked for stands at depth 0 and each component one below its composite. A glyph
// with a part deeper than this (a simple outline as well as a composite) cannot be had.
constexpr int kFS_MaxComponentDepth = 32;
constexpr bool FS_ComponentDepthFits(int depth) { return depth <= kFS_MaxComponentDepth; }

// One component record of a composite: its flags, the glyph it names, the record's size and
// whether another record follows.
struct FS_ComponentRecord {
  uint16_t flags = 0;
  uint16_t glyph = 0;
  size_t size = 0;
  bool more = false;
};

// The record at p, which holds at least its first 4 bytes; its size is what its flags say.
inline FS_ComponentRecord FS_ReadComponent(const uint8_t* p) {
  FS_ComponentRecord r;
  r.flags = uint16_t(p[0] << 8 | p[1]);
  r.glyph = uint16_t(p[2] << 8 | p[3]);
  r.size = 4 + ((r.flags & 0x0001) ? 4 : 2);
  if (r.flags & 0x0008) r.size += 2;
  else if (r.flags & 0x0040) r.size += 4;
  else if (r.flags & 0x0080) r.size += 8;
  r.more = (r.flags & 0x0020) != 0;
  return r;
}

// The longest record: flags, glyph, word arguments and a two by two transform.
constexpr size_t kFS_MaxComponentRecord = 16;

}  // namespace QXFontService_NS
