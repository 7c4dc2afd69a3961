// The document's fonts: numbers for PDF fonts, their embedded programs read through the
// font service, outline glyphs by code, Type 3 glyphs and the device fonts chosen.
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

#include "glyphsvc/font_info.h"
#include "glyphsvc/program_font.h"
#include "pdf_text.h"
#include "pdfcore/qxpdfbuffer.h"
#include "pdfcore/qxpdffont.h"

namespace QelRender_PDF {

using namespace QXPDFNS;
using QXFontService_NS::FS_FontInfo;
using QXFontService_NS::FS_GlyphDrawInfo;
using QXFontService_NS::FS_ProgramFont;

// One registered font with what has been read or chosen for it; its position in m_fonts is the
// font number. Glyphs by code and glyphs by service index sit in separate maps because the same
// number can mean different outlines. A null glyph in either map means the outline was asked for
// and could not be had.
struct PdfGlyphHolder::Entry {
  QXPtr<QXPDFFont> font;
  // Set before the first attempt, so a font with no program, or one that fails to load, is not
  // tried again.
  bool programRead = false;
  std::unique_ptr<FS_ProgramFont> program;
  std::map<uint32_t, std::unique_ptr<GLYPHINFO>> glyphs;
  std::map<uint32_t, std::unique_ptr<GLYPHINFO>> serviceGlyphs;
  QXPtr<QLFont> renderFont;
  QXScript renderScript;
};

PdfGlyphHolder* QxPdfLib::getGlyphHolder() {
  std::lock_guard<std::mutex> guard(m_glyphHolderLock);
  if (!m_glyphHolder) m_glyphHolder = new PdfGlyphHolder;
  return static_cast<PdfGlyphHolder*>(m_glyphHolder.get());
}

PdfGlyphHolder::PdfGlyphHolder() = default;
PdfGlyphHolder::~PdfGlyphHolder() = default;

// Numbers run from 0 without gaps, and the same font object gets the same number each time. Null
// gives -1, which entry() later turns into no entry. The entry keeps the font alive, so its
// address stays usable as the key.
int PdfGlyphHolder::registFont(QXPDFFont* font) {
  if (!font) return -1;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  auto it = m_ids.find(font);
  if (it != m_ids.end()) return it->second;
  auto e = std::make_unique<Entry>();
  e->font = font;
  const int id = int(m_fonts.size());
  m_fonts.push_back(std::move(e));
  m_ids[font] = id;
  return id;
}

// Takes no lock itself, so the caller must hold m_lock. Numbers outside the list, -1 included,
// give null.
PdfGlyphHolder::Entry* PdfGlyphHolder::entry(int id) const {
  return id >= 0 && size_t(id) < m_fonts.size() ? m_fonts[size_t(id)].get() : nullptr;
}

QXPDFFont* PdfGlyphHolder::getFont(int id) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  Entry* e = entry(id);
  return e ? e->font.get() : nullptr;
}

// Loads the embedded program on first use. Null means an unknown number, no descriptor or font
// file, an empty buffer or a failed load. The entry owns the result. The lock is recursive, which
// lets getGlyph call this while holding it.
const FS_ProgramFont* PdfGlyphHolder::getFreeTypeFace(int id) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  Entry* e = entry(id);
  if (!e) return nullptr;
  if (!e->programRead) {
    e->programRead = true;
    const QXPDFFontDescriptor* fd = e->font->getFontDescriptor();
    const QXPDFEmbeddedFont* file = fd ? fd->getFontFile() : nullptr;
    const QXPDFBuffer* bytes = file ? file->getFontBuffer() : nullptr;
    if (bytes && bytes->size() > 0) {
      // Read where the font file keeps it, which stays alive with the program.
      auto keep = std::make_shared<const QXPtr<const QXPDFBuffer>>(bytes);
      auto program = std::make_unique<FS_ProgramFont>();
      if (program->load(keep, bytes->getBuffer(), size_t(bytes->size()))) e->program = std::move(program);
    }
  }
  return e->program.get();
}

namespace {

// The digest works on the contours and the fill rule, so both must be set before it is called.
std::unique_ptr<GLYPHINFO> toGlyph(const FS_GlyphDrawInfo& info) {
  auto g = std::make_unique<GLYPHINFO>();
  g->fillRule = info.evenOddFill ? 1 : 0;
  g->contours = info.contours;
  QelRender::digestGlyphOutline(g->contours, g->fillRule != 0, g->id, g->check);
  return g;
}

// The glyph index of a code of a simple font in its embedded program: by the glyph name of
// the font's encoding, through the program's maps, and for symbolic TrueType fonts through
// the symbol area of the Microsoft map.
uint16_t simpleGlyphIndex(const QXPDFFont* font, const FS_ProgramFont& program, uint8_t code) {
  const char* name = font->isA(QXPDFSimpleFont::getStaticTypeID())
                         ? static_cast<const QXPDFSimpleFont*>(font)->getCharName(code)
                         : "";
  const QXPDFFontDescriptor* fd = font->getFontDescriptor();
  // In the PDF descriptor flags, 4 is symbolic and 32 nonsymbolic. A font that sets both counts as
  // not symbolic: flags 4 gives true, 36 gives false.
  const bool symbolic = fd && (fd->getFlags() & 4) && !(fd->getFlags() & 32);
  // Programs that are not sfnt are asked by glyph name first, then by code through the platform 7
  // maps, 0 to 3 in order. The first nonzero index wins, since 0 is .notdef.
  if (!program.isSfnt()) {
    if (uint16_t g = program.getGlyphByName(name)) return g;
    // The program's built-in encoding.
    for (int encoding = 0; encoding < 4; ++encoding)
      if (program.hasCharMap(7, encoding))
        if (uint16_t g = program.getGlyphByCode(code, 7, encoding)) return g;
    return 0;
  }
  // Goes from code to character to glyph. Symbolic fonts and codes without a glyph name skip this,
  // and U+FFFF counts as no character.
  if (program.hasCharMap(3, 1) && !symbolic && name && *name) {
    UnicodeString u;
    QXPDFUnicodeString text;
    if (font->getUnicodeString(std::string(1, char(code)), text)) u = text.getUnicodeString();
    if (u.length() > 0 && u.char32At(0) != 0xFFFF)
      if (uint16_t g = program.getGlyphByCode(uint32_t(u.char32At(0)), 3, 1)) return g;
  }
  if (uint16_t g = program.getGlyphByName(name)) return g;
  if (program.hasCharMap(3, 0)) {
    // Symbol maps may hold the plain codes or shift them into the private use area: code 0x41 is
    // tried as 0x41, 0xF041, 0xF141 and 0xF241.
    for (uint32_t base : {0u, 0xF000u, 0xF100u, 0xF200u})
      if (uint16_t g = program.getGlyphByCode(base + code, 3, 0)) return g;
  }
  if (program.hasCharMap(1, 0))
    if (uint16_t g = program.getGlyphByCode(code, 1, 0)) return g;
  if (program.hasCharMap(3, 1) && !program.hasCharMap(3, 0)) {
    // Symbolic fonts with only a Unicode map: codes as characters.
    if (uint16_t g = program.getGlyphByCode(code, 3, 1)) return g;
    if (uint16_t g = program.getGlyphByCode(0xF000u + code, 3, 1)) return g;
  }
  return 0;
}

}  // namespace

// The outline of a character code, from the embedded program only; without one the result is null.
// Outlines are cached per code behind their own pointers, so a returned glyph does not move when
// others are added.
const GLYPHINFO* PdfGlyphHolder::getGlyph(int id, uint32_t code) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  Entry* e = entry(id);
  const FS_ProgramFont* program = getFreeTypeFace(id);
  if (!e || !program) return nullptr;
  auto it = e->glyphs.find(code);
  if (it != e->glyphs.end()) return it->second.get();
  // The slot exists before the outline is read, so a failure leaves a null that the lookup above
  // finds next time.
  std::unique_ptr<GLYPHINFO>& slot = e->glyphs[code];
  uint32_t glyph = code;
  // For a Type 0 font the code is used as the glyph index directly. In other fonts a code above
  // 0xFF takes glyph 0; cutting it to a byte would turn 0x141 into 0x41 and show a wrong letter.
  if (!e->font->isA(QXPDFFontType0::getStaticTypeID())) {
    glyph = code <= 0xFF ? simpleGlyphIndex(e->font.get(), *program, uint8_t(code)) : 0;
    // A code without a glyph in the program shows its .notdef, as viewers do.
  }
  FS_GlyphDrawInfo info;
  // The range test comes before the cast, which would otherwise wrap 0x10041 to glyph 0x41. Larger
  // values keep a null outline.
  if (glyph <= 0xFFFF && program->getGlyphDrawInfo(uint16_t(glyph), info)) slot = toGlyph(info);
  return slot.get();
}

// Takes the outline from the face passed in, not from the embedded program. The cache key is the
// glyph index alone, so the first face asked decides the outline kept for that font number.
const GLYPHINFO* PdfGlyphHolder::getGlyph(int id, uint16_t glyph, const FS_FontInfo& face) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  Entry* e = entry(id);
  if (!e) return nullptr;
  auto it = e->serviceGlyphs.find(glyph);
  if (it != e->serviceGlyphs.end()) return it->second.get();
  std::unique_ptr<GLYPHINFO>& slot = e->serviceGlyphs[glyph];
  FS_GlyphDrawInfo info;
  if (face.getGlyphDrawInfo(glyph, info, false)) slot = toGlyph(info);
  return slot.get();
}

// Without a program, 1000 units per em stand in, the usual scale of PDF glyph widths, while the
// ascender, descender and box below fall back to zero.
int PdfGlyphHolder::getUnitPerEm(int id) {
  const FS_ProgramFont* p = getFreeTypeFace(id);
  return p ? p->getUnitsPerEm() : 1000;
}
int PdfGlyphHolder::getAscender(int id) {
  const FS_ProgramFont* p = getFreeTypeFace(id);
  return p ? p->getAscender() : 0;
}
int PdfGlyphHolder::getDescender(int id) {
  const FS_ProgramFont* p = getFreeTypeFace(id);
  return p ? p->getDescender() : 0;
}
std::array<float, 4> PdfGlyphHolder::getBBox(int id) {
  std::array<float, 4> r{0, 0, 0, 0};
  if (const FS_ProgramFont* p = getFreeTypeFace(id)) {
    int32_t b[4];
    p->getBBox(b);
    for (int i = 0; i < 4; ++i) r[size_t(i)] = float(b[i]);
  }
  return r;
}

QXPtr<PdfType3Char> PdfGlyphHolder::getType3Glyph(int id, int code) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  auto it = m_type3.find({id, code});
  return it == m_type3.end() ? QXPtr<PdfType3Char>() : it->second;
}

// The first glyph stored for a font and code wins. Callers should go on with the returned glyph,
// which may be another than the one passed when two builds of the same character meet.
QXPtr<PdfType3Char> PdfGlyphHolder::setType3Glyph(int id, int code, PdfType3Char* glyph) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  QXPtr<PdfType3Char>& slot = m_type3[{id, code}];
  if (!slot) slot = glyph;
  return slot;
}

// Drops only the holder's own references; a glyph already handed out as a QXPtr lives on with its
// user.
void PdfGlyphHolder::clearType3Glyph() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_type3.clear();
}

QLFont* PdfGlyphHolder::getRenderFont(int id) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  Entry* e = entry(id);
  return e ? e->renderFont.get() : nullptr;
}

QXScript PdfGlyphHolder::getRenderScript(int id) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  Entry* e = entry(id);
  return e ? e->renderScript : QXScript();
}

// Stores font and script under one lock, replacing earlier ones. An unknown number is ignored.
void PdfGlyphHolder::setRenderFont(int id, const QXScript& script, QLFont* font) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (Entry* e = entry(id)) {
    e->renderFont = font;
    e->renderScript = script;
  }
}

// Gives the vertical twin of a device font: null when there is no face or no vertical glyphs, the
// font itself when it is vertical already, otherwise one shared object per face name, weight and
// style.
QLFont* verticalDeviceFont(QLFont* font) {
  if (!font || !font->getFontInfo()) return nullptr;
  if ((font->getFlags() & QLFont::FLAG_VERTICAL) || font->getFaceName().startsWith(u"@")) return font;
  static std::mutex lock;
  // Never destroyed: fonts handed out stay valid to the end of the process.
  static auto* made = new std::map<std::tuple<std::u16string, int32_t, int32_t>, QXPtr<QLFont>>;
  const UnicodeString& name = font->getFaceName();
  const auto key = std::make_tuple(std::u16string(name.getBuffer(), size_t(name.length())), font->getWeight(),
                                   font->getStyle());
  // Held through the creation as well, so two threads asking for the same key cannot each make a
  // font.
  std::lock_guard<std::mutex> guard(lock);
  auto it = made->find(key);
  if (it == made->end()) {
    QXPtr<QLFont> vertical;
    if (font->getFontInfo()->hasVerticalGlyph()) {
      auto face = std::make_unique<FS_FontInfo>();
      // An unset weight becomes 400 for the face lookup only; the new font keeps the original
      // value.
      const int weight = font->getWeight() > 0 ? font->getWeight() : 400;
      if (face->createFont(name, weight, font->getStyle() != QLFont::STYLE_NORMAL)) {
        // The leading @ marks a vertical face, as in Windows font names, and makes a second call
        // with this font return it unchanged.
        vertical = new QLFont(UnicodeString(u"@") + name, font->getWeight(), font->getStyle());
        vertical->setFace(std::move(face));
        vertical->setFlags(font->getFlags() | QLFont::FLAG_VERTICAL);
        vertical->setStretch(font->getStretch());
      }
    }
    // A null result is stored too, so a font without a vertical form is not looked up again.
    it = made->emplace(key, vertical).first;
  }
  return it->second.get();
}

}  // namespace QelRender_PDF
