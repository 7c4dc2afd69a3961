// Text of the metafile players: the character sets' code pages, 8-bit text
// decoded with its advances merged per character, font selection through the
// formatter's font manager, and the placement helpers both players share.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "drawout/render_device.h"

namespace QelRender_Meta {

using QelRender::QXColor;
using QelRender::RenderDevice;
using QelRender::UnicodeString;

// A character set's converter and script. A null converter is the default
// one (UTF-8); an empty name reads each byte as its own code point.
struct CharsetCode {
  const char* converter;
  int32_t script;
};
CharsetCode wmfCharset(uint8_t charSet);
CharsetCode emfCharset(uint8_t charSet);

// The bytes as Unicode. With byte advances (one per byte, or none), the
// advances of the bytes of each character are summed into `charAdvances`
// (one per character, missing ones 0).
UnicodeString decodeText(const char* converter, const uint8_t* bytes, size_t n,
                         const std::vector<int32_t>& byteAdvances, std::vector<int32_t>& charAdvances);

// The characters of a text (code points, a surrogate pair as one).
std::vector<UnicodeString> splitCharacters(const UnicodeString& text);

// A font for the record through the formatter's font manager; null when the
// manager gives none. Character set 2 selects by family alone; others by the
// family and the first character.
QXCommonNS::QXPtr<QelFont::QLFont> selectMetaFont(QelRender::Formatter* formatter, const UnicodeString& face,
                                                  bool vertical, const QXCommonNS::QXScript& script,
                                                  uint8_t charSet, int32_t weight, bool italic, UChar32 first);

// Moves the start of a text of `width` by the alignment flags: TA_RIGHT and
// TA_CENTER along the line, TA_TOP and TA_BOTTOM across it by the face's ascent
// or descent (TA_BOTTOM upwards, but downwards in map modes 7 and 8 when the
// window's y extent and the font height have the same sign; vertical text moves
// its x with the sign of the window's x extent).
struct AlignContext {
  uint32_t textAlign;
  bool vertical;
  float windowExtX, windowExtY;
  int32_t mapMode;
  int32_t fontHeight;
};
void alignText(const QelFont::QLFont& font, float size, float width, const AlignContext& c, float& x, float& y);

// Strike-out and underline lines of a text from (x, y) over `length` (along
// y for vertical text). `mirrored` puts them on the other side of the baseline.
void drawTextLines(RenderDevice* device, const QelFont::QLFont& font, float size, float x, float y, float length,
                   bool vertical, bool strikeOut, bool underline, bool mirrored, const QXColor& colour);

// The device matrix that turns text by an escapement (tenths of degrees) about (x, y).
void rotateForEscapement(RenderDevice* device, int32_t escapement, float x, float y);

// Every coordinate is finite.
inline bool finiteText(float a, float b) { return std::isfinite(a) && std::isfinite(b); }

}  // namespace QelRender_Meta
