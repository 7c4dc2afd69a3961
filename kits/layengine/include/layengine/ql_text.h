// Text services of the formatter kit that the renderers consult: which scripts
// are set as whole runs, shaping a run into glyphs through HarfBuzz, and script runs.
#pragma once
#include <cstdint>

#include <unicode/unistr.h>

#include "corelib/qxlang.h"
#include "corelib/qxvalue.h"
#include "layengine/ql_glyph_string.h"

namespace QelFont {
class QLFont;
}

namespace QelText {

class QLText {
public:
  // Flags of setText: the run is right to left; the run is set top to bottom.
  static constexpr int32_t RIGHT_TO_LEFT = 4;
  static constexpr int32_t VERTICAL = 8;

  // Scripts set as whole runs (shaped, kerned, joined) rather than character
  // by character: every script but the CJK ones and the shared classes
  // (common, inherited, unknown), which take their neighbours' setting.
  static bool isIndependentScript(const QXCommonNS::QXScript& script);
  // Glyphs can be turned one by one unless the script is set as whole runs (joined or
  // reordered: Arabic, Hebrew, the Indic and South-East Asian scripts ...).
  static bool isGlyphOrientationPossible(const QXCommonNS::QXScript& script);

  void setText(const icu::UnicodeString& text, int32_t flags) { m_text = text, m_flags = flags; }
  void setFont(QelFont::QLFont* font) { m_font = font; }
  void setSize(QXCommonNS::QXLength size) { m_size = size; }
  void setScript(const QXCommonNS::QXScript& script) { m_script = script; }

  // Shapes the run with the font's face (its ligatures, contextual forms and
  // kerning) into glyph entries in design units; false when the font has no
  // face file HarfBuzz can read, or the run is empty. A glyph's x offset moves
  // the pen before it, and its advance is what is left to the next glyph (a mark
  // placed left of its base has the offset back in its advance). A vertical run takes the
  // face's vertical forms ('vert', 'vrt2'); its entries give the horizontal
  // advance as the nominal one, the vertical advance as the positioned one, and
  // offsets that place the glyph's baseline: x (to the right) of its centre from
  // the column's centre line, y down from the pen, which is at the top of the
  // glyph's room.
  bool glyphSubstitution(QelFont::QLStringWithGlyphInfo& out) const;
  // Nothing is left to do after shaping here; kept for the callers' sequence.
  bool finishText(QelFont::QLStringWithGlyphInfo& glyphs) const { return glyphs.hasGlyphIDInfo(); }
  // The glyph identifiers are the face's own: true when every entry has one.
  bool makeGlyphIDInfo(QelFont::QLStringWithGlyphInfo& glyphs, const QelFont::QLFont* font) const;

private:
  icu::UnicodeString m_text;
  int32_t m_flags = 0;
  QelFont::QLFont* m_font = nullptr;
  QXCommonNS::QXLength m_size{0.0f};
  QXCommonNS::QXScript m_script;
};

// Splits a text into runs of one script. Characters of the shared classes (common, inherited,
// unknown) join the run before them, or the first run with a script of its own when they start
// the text; a text of shared characters only is one run of the common script.
class QLTextSplitter {
public:
  explicit QLTextSplitter(const QXCommonNS::QXLang& lang = QXCommonNS::QXLang()) : m_lang(lang) {}
  void setString(const icu::UnicodeString& text) {
    m_text = text;
    m_start = m_limit = 0;
    m_script = QXCommonNS::QXScript();
  }
  // Moves to the next run; false after the last.
  bool splitText();
  QXCommonNS::QXScript getScript() const { return m_script; }
  int32_t getStart() const { return m_start; }
  int32_t getLimit() const { return m_limit; }
  const QXCommonNS::QXLang& getLang() const { return m_lang; }

private:
  QXCommonNS::QXLang m_lang;
  icu::UnicodeString m_text;
  int32_t m_start = 0, m_limit = 0;
  QXCommonNS::QXScript m_script;
};

}  // namespace QelText
