// The EMF player's text records: 8-bit text in the font's character set or
// UTF-16 text, placed by the alignment flags and escapement, drawn whole or
// character by character with the recorded advances.
#include <cmath>

#include "corelib/qxchar.h"
#include "emf_play_context.h"
#include "layengine/ql_text.h"
#include "metafile_text.h"

namespace QelRender_EMF {

namespace {

// Tenths of degrees brought into 0 to 3599.
int32_t normaliseAngle(int64_t v) {
  if (v >= 3600) return int32_t(v % 3600);
  if (v < 0) return int32_t(3599 - (-1 - v) % 3600);
  return int32_t(v);
}

// The script the font is chosen for: a non-CJK record script yields to the
// first character's; CJK or full-width text takes its own CJK script, or the
// formatter's default CJK language's.
QXCommonNS::QXScript selectionScript(int32_t recordScript, UChar32 first, QelRender::Formatter* formatter) {
  QXCommonNS::QXScript script(recordScript);
  if (script.isCJK()) return script;
  const QXCommonNS::QXScript own = QXCommonNS::QXScript::getScript(first);
  script = own;
  if (own.isCJK() || QXCommonNS::QXChar::isZenkaku(first)) {
    const int32_t c = own.getUScriptCode();
    if (c == USCRIPT_HANGUL || c == USCRIPT_SIMPLIFIED_HAN || c == USCRIPT_TRADITIONAL_HAN || c == USCRIPT_JAPANESE)
      return own;
    const QXCommonNS::QXScript cjk =
        formatter && formatter->getSettings() ? formatter->getSettings()->getDefaultCJK().toScript()
                                              : QXCommonNS::QXScript();
    return cjk.isNull() ? QXCommonNS::QXScript(USCRIPT_JAPANESE) : cjk;
  }
  return script;
}

// The script of the text for drawing: its first character of a script of its
// own, else the record's.
QXCommonNS::QXScript textScript(const UnicodeString& text, int32_t recordScript) {
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const QXCommonNS::QXScript s = QXCommonNS::QXScript::getScript(text.char32At(i));
    const UScriptCode c = s.getUScriptCode();
    if (c != USCRIPT_COMMON && c != USCRIPT_INHERITED && c != USCRIPT_UNKNOWN && c != USCRIPT_INVALID_CODE) return s;
  }
  return QXCommonNS::QXScript(recordScript);
}

}  // namespace

bool EmfPlayContext::textOut(const MetaRecord& r, int charSize) {
  constexpr uint32_t kGlyphIndex = 0x10;
  const EmfReader rd(r);
  if (rd.n < 68) return false;
  dropRegionClip();
  const uint32_t n = rd.u32(36), options = rd.u32(44);
  const int64_t stringAt = int64_t(rd.u32(40)) - 8, dxAt = int64_t(rd.u32(64)) - 8;
  if (n == 0 || (options & kGlyphIndex)) return true;
  const uint64_t stringBytes = uint64_t(n) * uint64_t(charSize);
  if (stringAt < 0 || !rd.has(size_t(stringAt), stringBytes)) return true;
  std::vector<int32_t> unitAdvances;
  if (rd.u32(64) >= 1 && dxAt >= 0 && rd.has(size_t(dxAt), uint64_t(n) * 4))
    for (uint32_t i = 0; i < n; ++i) unitAdvances.push_back(rd.i32(size_t(dxAt) + size_t(i) * 4));

  EmfDcState& s = m_state;
  const EmfObjectEntry& f = s.selectedFont;
  UnicodeString text;
  std::vector<int32_t> advances;
  int32_t recordScript = USCRIPT_LATIN;
  if (charSize == 1) {
    const QelRender_Meta::CharsetCode code = QelRender_Meta::emfCharset(f.charSet);
    recordScript = code.script;
    text = QelRender_Meta::decodeText(code.converter, rd.p + stringAt, n, unitAdvances, advances);
  } else {
    for (uint32_t i = 0; i < n; ++i) text.append(char16_t(rd.u16(size_t(stringAt) + size_t(i) * 2)));
    // A surrogate pair is one character with the advances of both units.
    for (int32_t i = 0; i < text.length() && !unitAdvances.empty();) {
      const int32_t next = text.moveIndex32(i, 1);
      int64_t sum = 0;
      for (int32_t k = i; k < next; ++k) sum += unitAdvances[size_t(k)];
      advances.push_back(int32_t(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, sum))));
      i = next;
    }
  }
  if (text.isEmpty()) return true;
  const std::vector<UnicodeString> chars = QelRender_Meta::splitCharacters(text);
  if (!advances.empty()) advances.resize(chars.size(), 0);

  const UChar32 first = text.char32At(0);
  const QXCommonNS::QXScript script = selectionScript(recordScript, first, m_formatter);
  UnicodeString face;
  for (char16_t c : f.faceName) {
    if (!c) break;
    face.append(c);
  }
  const bool vertical = face.startsWith(u"@");
  if (vertical) face.remove(0, 1);
  QXCommonNS::QXPtr<QelRender::QLFont> font = QelRender_Meta::selectMetaFont(
      m_formatter, face, vertical, script, f.charSet, f.weight, f.italic != 0, first);

  const float size = toLengthY(f.height), fontWidth = toLengthX(f.width);
  float x, y;
  if (s.updateCurrentPosition) {
    toPoint(s.moveToPosition.x, s.moveToPosition.y, x, y);
    double step = 0;
    if (!unitAdvances.empty())
      for (int32_t a : unitAdvances) step += a;
    else
      step = std::trunc(double(n) * fontWidth);
    if (std::isfinite(step)) s.moveToPosition.x = float(s.moveToPosition.x + step);
  } else {
    toPoint(float(rd.i32(28)), float(rd.i32(32)), x, y);
  }
  if (!font || !drawable() || !QelRender_Meta::finiteText(x, y) || !std::isfinite(size)) return true;
  applyBrush(EmfObjectEntry::brush(0, s.textColor[0], s.textColor[1], s.textColor[2]), true);

  // A device with its y axis up gets the text upright.
  bool saved = false;
  if (s.deviceMatrix.d < 0) {
    m_device->saveDevice(false);
    saved = true;
    m_device->transform(1, 0, 0, -1, QelRender::QXLength(0.0f), QelRender::QXLength(y));
    y = 0;
  }
  int64_t escapement = f.escapement;
  if (double(s.windowExt.x) * s.windowExt.y < 0) escapement = -escapement;
  escapement = normaliseAngle(escapement);
  if (vertical) escapement = normaliseAngle(escapement - 2700);
  if (escapement != 0) {
    if (!saved) m_device->saveDevice(false);
    saved = true;
    QelRender_Meta::rotateForEscapement(m_device, int32_t(escapement), x, y);
    x = y = 0;
  }

  const float textWidth = font->getTextWidth1(QelRender::QXLength(size), text, 0, text.length()).getPoints();
  float width = textWidth;
  if (!advances.empty()) {
    width = 0;
    for (int32_t a : advances) {
      const float v = vertical ? toLengthY(a) : toLengthX(a);
      if (std::isfinite(v)) width += v;
    }
  }
  if (!std::isfinite(width)) width = 0;
  QelRender_Meta::alignText(*font, size, width,
                            {uint32_t(s.textAlign), vertical, s.windowExt.x, s.windowExt.y, s.mapMode, f.height}, x, y);

  const QXColor colour(s.textColor[0], s.textColor[1], s.textColor[2]);
  const bool mirrored = vertical ? s.windowExt.x < 0 : s.windowExt.y < 0;
  QelRender_Meta::drawTextLines(m_device, *font, size, x, y, width, vertical, f.strikeOut != 0, f.underline != 0,
                                mirrored, colour);
  const QXCommonNS::QXWritingMode mode(vertical ? QXCommonNS::QXWritingMode::TB_RL
                                                : QXCommonNS::QXWritingMode::LR_TB);
  if (advances.empty() || QelText::QLText::isIndependentScript(textScript(text, recordScript))) {
    float drawSize = size;
    // Recorded advances that differ from the font's width stretch the size to fill them.
    if (!advances.empty() && textWidth > 0 && std::fabs(width - textWidth) >= 0.0028346f)
      drawSize = size * width / textWidth;
    if (std::isfinite(drawSize))
      m_device->showText(font.get(), QelRender::QXLength(drawSize), QelRender::QXLength(x), QelRender::QXLength(y),
                         text, mode, 1);
  } else {
    const float direction = (vertical ? s.windowExt.y : s.windowExt.x) < 0 ? -1.0f : 1.0f;
    float& along = vertical ? y : x;
    for (size_t i = 0; i < chars.size(); ++i) {
      m_device->showText(font.get(), QelRender::QXLength(size), QelRender::QXLength(x), QelRender::QXLength(y),
                         chars[i], mode, 1);
      const float step = vertical ? toLengthY(advances[i]) : toLengthX(advances[i]);
      if (std::isfinite(step)) along += direction * step;
    }
  }
  if (saved) m_device->restoreDevice(false);
  return true;
}

}  // namespace QelRender_EMF
