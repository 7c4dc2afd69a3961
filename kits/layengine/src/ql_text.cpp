#include "layengine/ql_text.h"

#include <hb.h>
#include <unicode/uscript.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "corelib/qxuri.h"
#include "glyphsvc/font_info.h"
#include "layengine/ql_font.h"

namespace QelText {

bool QLText::isIndependentScript(const QXCommonNS::QXScript& script) {
  switch (script.getUScriptCode()) {
    case USCRIPT_INVALID_CODE:
    case USCRIPT_COMMON:
    case USCRIPT_INHERITED:
    case USCRIPT_UNKNOWN: return false;
    default: return !script.isCJK();
  }
}

bool QLText::isGlyphOrientationPossible(const QXCommonNS::QXScript& script) {
  // The scripts the common library sets as whole runs.
  switch (script.getUScriptCode()) {
    case USCRIPT_ARABIC: case USCRIPT_BENGALI: case USCRIPT_DEVANAGARI: case USCRIPT_ETHIOPIC:
    case USCRIPT_GEORGIAN: case USCRIPT_GUJARATI: case USCRIPT_GURMUKHI: case USCRIPT_HEBREW:
    case USCRIPT_KANNADA: case USCRIPT_KHMER: case USCRIPT_LAO: case USCRIPT_MALAYALAM:
    case USCRIPT_MONGOLIAN: case USCRIPT_MYANMAR: case USCRIPT_OGHAM: case USCRIPT_ORIYA:
    case USCRIPT_RUNIC: case USCRIPT_SINHALA: case USCRIPT_SYRIAC: case USCRIPT_TAMIL:
    case USCRIPT_TELUGU: case USCRIPT_THAANA: case USCRIPT_THAI: case USCRIPT_TIBETAN:
    case USCRIPT_MATHEMATICAL_NOTATION:
      return false;
    default:
      return true;
  }
}

namespace {

// HarfBuzz faces by font file and face index, opened once for the process.
class FaceCache {
public:
  ~FaceCache() {
    for (auto& [key, face] : m_faces) hb_face_destroy(face);
  }
  hb_face_t* get(const std::string& path, int index) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_faces.find({path, index});
    if (it != m_faces.end()) return it->second;
    hb_face_t* face = nullptr;
    if (hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str())) {
      face = hb_face_create(blob, unsigned(index));
      hb_blob_destroy(blob);
      if (hb_face_get_glyph_count(face) == 0) {
        hb_face_destroy(face);
        face = nullptr;
      }
    }
    m_faces.emplace(std::make_pair(path, index), face);
    return face;
  }

private:
  std::mutex m_lock;
  std::map<std::pair<std::string, int>, hb_face_t*> m_faces;
};

hb_face_t* faceOf(const QelFont::QLFont& font) {
  static FaceCache cache;
  const QXFontService_NS::FS_FontInfo* info = font.getFontInfo();
  if (!info) return nullptr;
  std::string path;
  info->getFontFileName().getLocalPath().toUTF8String(path);
  if (path.empty()) return nullptr;
  return cache.get(path, info->getFaceIndex());
}

int16_t clamp16(hb_position_t v) { return int16_t(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v); }

}  // namespace

bool QLText::glyphSubstitution(QelFont::QLStringWithGlyphInfo& out) const {
  out = QelFont::QLStringWithGlyphInfo();
  if (!m_font || m_text.isEmpty()) return false;
  hb_face_t* face = faceOf(*m_font);
  if (!face) return false;
  hb_font_t* font = hb_font_create(face);
  // Design units: one em is units-per-em.
  const int upem = m_font->getUnitsPerEm();
  hb_font_set_scale(font, upem, upem);
  hb_buffer_t* buffer = hb_buffer_create();
  const int32_t n = m_text.length();
  hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(m_text.getBuffer()), n, 0, n);
  std::string tag;
  m_script.toString().toUTF8String(tag);
  const hb_script_t script = tag.empty() ? HB_SCRIPT_INVALID : hb_script_from_string(tag.c_str(), -1);
  if (script != HB_SCRIPT_INVALID) hb_buffer_set_script(buffer, script);
  const bool vertical = (m_flags & VERTICAL) != 0;
  if (vertical) hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
  else if (m_flags & RIGHT_TO_LEFT) hb_buffer_set_direction(buffer, HB_DIRECTION_RTL);
  hb_buffer_guess_segment_properties(buffer);
  // Top to bottom HarfBuzz applies 'vert' itself; 'vrt2' is asked for, as faces with only the
  // older feature have their vertical forms there.
  hb_feature_t features[1];
  const unsigned featureCount = vertical && hb_feature_from_string("vrt2", -1, &features[0]) ? 1 : 0;
  hb_shape(font, buffer, features, featureCount);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
  // The entries in drawing order (right-to-left runs come reversed), and the text in the same
  // visual order: a right-to-left cluster's characters reversed too, as readers expect.
  const bool backwards = HB_DIRECTION_IS_BACKWARD(hb_buffer_get_direction(buffer));
  for (unsigned i = 0; i < count; ++i) {
    QelFont::QLGlyphInfo g;
    const uint32_t cluster = info[i].cluster;
    const bool starts = i == 0 || info[i - 1].cluster != cluster;
    if (starts) {
      // The cluster's units run to the next cluster in text order.
      uint32_t end = uint32_t(n);
      for (unsigned k = 0; k < count; ++k)
        if (info[k].cluster > cluster && info[k].cluster < end) end = info[k].cluster;
      g.textUnits = uint16_t(end - cluster);
      icu::UnicodeString part(m_text, int32_t(cluster), int32_t(end - cluster));
      if (backwards) part.reverse();
      out.text.append(part);
    } else {
      g.textUnits = 0;
    }
    g.glyphId = uint16_t(info[i].codepoint);
    g.nominalAdvance = clamp16(hb_font_get_glyph_h_advance(font, info[i].codepoint));
    if (vertical) {
      // HarfBuzz places the glyph's horizontal origin from the pen; across, the entry measures
      // from the column's centre line instead, where the glyph's own centre lies.
      hb_position_t ox = 0, oy = 0;
      hb_font_get_glyph_v_origin(font, info[i].codepoint, &ox, &oy);
      g.advance = clamp16(-pos[i].y_advance);
      g.xOffset = clamp16(pos[i].x_offset + ox);
      g.yOffset = clamp16(-pos[i].y_offset);
    } else {
      // The renderers move the pen by the x offset and then by the advance; HarfBuzz's offset
      // moves the glyph alone, so it is taken back from the advance.
      g.advance = clamp16(pos[i].x_advance - pos[i].x_offset);
      g.xOffset = clamp16(pos[i].x_offset);
      // Down the page is positive here.
      g.yOffset = clamp16(-pos[i].y_offset);
    }
    out.glyphs.push_back(g);
  }
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  return !out.glyphs.empty();
}

bool QLText::makeGlyphIDInfo(QelFont::QLStringWithGlyphInfo& glyphs, const QelFont::QLFont*) const {
  if (glyphs.glyphs.empty()) return false;
  for (const QelFont::QLGlyphInfo& g : glyphs.glyphs)
    if (g.glyphId == 0xFFFF) return false;
  return true;
}

namespace {

bool isShared(UScriptCode s) { return s == USCRIPT_COMMON || s == USCRIPT_INHERITED || s == USCRIPT_UNKNOWN; }

}  // namespace

bool QLTextSplitter::splitText() {
  m_start = m_limit;
  const int32_t n = m_text.length();
  if (m_start >= n) return false;
  UScriptCode script = USCRIPT_COMMON;
  int32_t i = m_start;
  for (; i < n; i = m_text.moveIndex32(i, 1)) {
    const UScriptCode s = QXCommonNS::QXScript::getScript(m_text.char32At(i)).getUScriptCode();
    if (isShared(s) || s == USCRIPT_INVALID_CODE) continue;
    if (script == USCRIPT_COMMON) {
      script = s;
    } else if (s != script) {
      break;
    }
  }
  m_limit = i;
  m_script = QXCommonNS::QXScript(script);
  return true;
}

}  // namespace QelText
