// Text of the PDF page player (private to drawout): the text operator built from a
// text-showing operator, and the document's registry of fonts, outline glyphs, Type 3
// glyphs and the device fonts chosen for them.
#pragma once
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corelib/qxlang.h"
#include "drawout/pdf_renderer.h"
#include "glyphsvc/glyph_outline.h"
#include "pdf_pattern.h"

namespace QXPDFNS {
class QXPDFOperator;
class QXPDFFont;
}  // namespace QXPDFNS

namespace QXFontService_NS {
class FS_ProgramFont;
class FS_FontInfo;
}  // namespace QXFontService_NS

namespace QelRender_PDF {

using QelRender::QLFont;
using QXCommonNS::QXScript;
using QXCommonNS::QXWritingMode;

// An outline glyph in font units: its contours and fill rule (0 non-zero winding, 1 even-odd),
// with the digests that name it to a device keeping glyph drawings (digestGlyphOutline).
struct GLYPHINFO {
  uint8_t fillRule = 0;
  std::vector<QXFontService_NS::FS_GlyphContour> contours;
  uint64_t id = 0, check = 0;
};

// A Type 3 glyph: its procedure as operators, shared by the players of a document.
class PdfType3Char : public QXRCObject {
  QX_DECLARE_TYPE_INFO(PdfType3Char, QXRCObject, 0x1D21E724u)
public:
  PdfOperatorList operators;
  // Begun with d0 and setting colours of its own: drawn in them, not in the text's.
  bool ownColours = false;
  // While its procedure loads; a glyph met again then (directly or through another
  // glyph) is left out, so no glyph draws itself.
  bool loading = false;
};

// The fonts of one document: a number per PDF font, its embedded program and outlines,
// Type 3 glyphs, and the device font chosen for it.
class PdfGlyphHolder : public QXRCObject {
  QX_DECLARE_TYPE_INFO(PdfGlyphHolder, QXRCObject, 0x6A7F20C3u)
public:
  PdfGlyphHolder();
  ~PdfGlyphHolder() override;

  // The same number for the same font of the document; -1 for none.
  int registFont(QXPDFNS::QXPDFFont* font);
  QXPDFNS::QXPDFFont* getFont(int id) const;
  // The embedded program when it can be read; null otherwise (read once).
  const QXFontService_NS::FS_ProgramFont* getFreeTypeFace(int id);
  // The outline of a code (simple fonts) or glyph id (Type 0 fonts); null when there is none.
  const GLYPHINFO* getGlyph(int id, uint32_t code);
  // The outline of a glyph id of a font-service font.
  const GLYPHINFO* getGlyph(int id, uint16_t glyph, const QXFontService_NS::FS_FontInfo& face);
  int getUnitPerEm(int id);
  int getAscender(int id);
  int getDescender(int id);
  std::array<float, 4> getBBox(int id);

  QXPtr<PdfType3Char> getType3Glyph(int id, int code) const;
  // Stores the glyph unless one is there; answers the one stored.
  QXPtr<PdfType3Char> setType3Glyph(int id, int code, PdfType3Char* glyph);
  void clearType3Glyph();

  QLFont* getRenderFont(int id) const;
  QXScript getRenderScript(int id) const;
  void setRenderFont(int id, const QXScript& script, QLFont* font);

private:
  struct Entry;
  Entry* entry(int id) const;

  mutable std::recursive_mutex m_lock;
  std::vector<std::unique_ptr<Entry>> m_fonts;
  std::map<const QXPDFNS::QXPDFFont*, int> m_ids;
  std::map<std::pair<int, int>, QXPtr<PdfType3Char>> m_type3;
};

// Tj, TJ, ' and ": the shown string, measured, with how it is drawn.
class PdfRenderText : public PdfDataOperator {
  QX_DECLARE_TYPE_INFO(PdfRenderText, PdfDataOperator, 0xDD047F4Au)
public:
  struct ColouredSelection {
    int start = 0, count = 0;
    QXColor first, second;
  };
  struct Point {
    float x = 0, y = 0;
  };

  // Built from the operator in the state of the content; depth bounds Type 3 glyphs
  // that show text themselves.
  PdfRenderText(const QXPDFNS::QXPDFOperator* op, QXPDFNS::QXPDFContent* content, QxPdfLib* lib,
                PdfRenderer* player, int depth = 0);
  ~PdfRenderText() override;

  UnicodeString text;
  UnicodeString symbolText;
  int fontId = -1;
  QXName baseFont;
  QXPtr<QLFont> renderFont;
  QXPtr<QLFont> initialRenderFont;
  float fontSize = 0;
  QXWritingMode writingMode;
  QXWritingMode renderWritingMode;
  float verticalPosition = 0;
  QXColor fillColour, strokeColour;
  QXPtr<PdfPattern> fillPattern, strokePattern;
  float fillAlpha = 1, strokeAlpha = 1;
  int lineCap = 0, lineJoin = 0;
  float miterLimit = 0, lineWidth = 0;
  int renderMode = 0;
  QXTransMatrix textMatrix;
  QXTransMatrix loadMatrix;
  // The matrices to the run's space and its baseline there, as the file wrote them.
  std::shared_ptr<const QelRender::TextBaselineSteps> baselineSteps;
  double baselineY = 0;
  std::vector<float> advances, spacings;
  std::vector<Point> verticalOrigins;
  std::vector<float> charAdvances, charSpacings;
  int unitsPerEm = 1000, ascender = 0, descender = 0;
  std::array<float, 4> glyphBox{0, 0, 0, 0};
  std::vector<const GLYPHINFO*> glyphs;
  std::vector<QXPtr<PdfType3Char>> type3Glyphs;
  QXTransMatrix fontMatrix{0.001f, 0, 0, 0.001f, 0, 0};
  bool allCharsAvailable = false;
  bool ignoredForText = false;
  std::vector<ColouredSelection> colouredSelections;
  int rangeStart = -1, rangeCount = 0;

  // The device font the document settled on, whether it shows every character, and the
  // placement of vertical device text.
  void prepare(PdfRenderer* player, QxPdfLib* lib) override;
  // The same for the page's own list: the device-font part waits for settleTextFonts.
  void prepareLater(PdfRenderer* player, QxPdfLib* lib);

  // The device font and what depends on it (the text of codes without Unicode, per-character
  // metrics, whether the device font shows every character) are chosen when the player's
  // page first needs them: a page drawn from embedded programs alone opens no installed
  // font. Until then these members are not final. chooseDeviceFont chooses it (once), and
  // prepareDeviceFont runs the part of prepare that waited.
  bool deviceFontWaits() const { return m_waiting != nullptr; }
  bool prepareWaits() const { return m_prepareWaits; }
  void chooseDeviceFont();
  void prepareDeviceFont(QxPdfLib* lib);
  // The player's place for it among the page's texts waiting, in the order they were loaded.
  size_t waitingSlot() const { return m_waitingSlot; }
  // Drawn without a device font: outlines of the embedded program or Type 3 glyphs.
  bool drawsWithoutDeviceFont() const;
  // The run's line on the page: the x of its unit step when it advances down the page, else
  // the y (in the space of the page's content).
  float getLineCoordinate(const QXWritingMode& mode) const;
  // How far two runs' lines may lie apart and still be one line.
  float getLineTolerance() const;
  // The rectangle of code units [start, start + count) in text space.
  PdfBox getCharRect(int start, int count) const;
  // The rectangle of each character in turn, as getCharRect gives it, in one walk.
  void getCharRects(std::vector<PdfBox>& out) const;
  // The first character's advance is one em.
  bool isFullWidthFirst() const;
  // Draws in another writing mode with a device font chosen for it (a proportional Japanese
  // face by its fixed-pitch sibling); box-drawing runs keep theirs.
  void switchWritingMode(const QXWritingMode& mode, QelFont::QLFontManager* fonts);

  // Whether anything can be drawn: a device font, outlines or Type 3 glyphs.
  bool isDrawable() const;
  void render(RenderDevice* d, const Context& c) override;
  void renderClip(RenderDevice* d, const Context& c) override;
  void finish(RenderDevice* d, const PdfRenderOperator* next) override;
  std::string describe() const override;

  // Draws the operator in a render mode (7: the glyphs only join the device's path).
  void drawText(RenderDevice* d, const Context& c, int mode) const;
  static void renderType3Glyph(RenderDevice* d, const PdfType3Char* glyph, const QXColor& colour, float alpha);

  // The comma-separated families to select a device font from, with the weight and style
  // the font asks for (exposed for tests).
  struct FamilyRequest {
    UnicodeString families;
    int weight = 400;
    UnicodeString style = u"normal";
    bool known = false;
  };
  static FamilyRequest makeFamilyList(const QXPDFNS::QXPDFFont* font, const QXName& baseFont,
                                      const UnicodeString& defaultFamily);

private:
  struct TextPaint;
  // What choosing the device font needs from the state of the content it was loaded in.
  struct Waiting {
    QXPtr<PdfGlyphHolder> holder;
    QelFont::QLFontManager* fonts = nullptr;
    QXScript script;
    bool unicodeOk = false;
    std::vector<uint8_t> nchars;
  };
  std::unique_ptr<Waiting> m_waiting;
  size_t m_waitingSlot = 0;
  bool m_prepareWaits = false;
  // snapped: the run's baseline sits where the device asked, and so may its glyphs.
  void drawOutlines(RenderDevice* d, TextPaint& paint, const QXTransMatrix& space, bool snapped) const;
  void drawDeviceText(RenderDevice* d, TextPaint& paint, const QXTransMatrix& space) const;
  // The width of count entries from `from`: advances and the spacing between them.
  float runWidth(const std::vector<float>& a, const std::vector<float>& p, size_t from, size_t count) const;
  bool painted(int index) const;
};

// A text operator a viewer can select from, with the matrix from its text space to the
// player's graphic space and its place in the list.
struct PdfTextEntry {
  PdfRenderText* text;
  QXTransMatrix matrix;
  size_t index;
};
// The selectable text operators of a list in order: not marked as hidden or repeated, not
// inside a form hidden on screen.
std::vector<PdfTextEntry> selectableTexts(const PdfOperatorList& ops, const QXTransMatrix& initial);

// The vertical ("@") font of a device font's family, for columns of upright characters: the
// font itself when it is vertical, null when its face has no vertical forms. Made once per
// family, weight and style for the process.
QLFont* verticalDeviceFont(QLFont* font);

// Appends the text operator of a text-showing operator when it draws anything.
void loadText(PdfOperatorList& ops, const QXPDFNS::QXPDFOperator* op, QXPDFNS::QXPDFContent* content, QxPdfLib* lib,
              PdfRenderer* player, int depth);

}  // namespace QelRender_PDF
