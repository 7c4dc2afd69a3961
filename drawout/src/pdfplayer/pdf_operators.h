// The render operators of the PDF page player (private to drawout).
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drawout/pdf_renderer.h"

namespace QXPDFNS {
class QXPDFColor;
class QXPDFGraphicState;
}  // namespace QXPDFNS

namespace QelRender_PDF {

// The colour of the graphic state (its unset initial colour is black), and the colour an
// uncoloured pattern colour paints in.
QXColor pdfColourOf(const QXPtr<QXPDFNS::QXPDFColor>& c);
QXColor pdfUnderlyingColourOf(const QXPtr<QXPDFNS::QXPDFColor>& c);

// One side (stroke or fill) of a painting in the state's paint: its pattern or colour (for an
// uncoloured pattern the colour it paints in) and its constant alpha, unless that is the soft
// mask's. A pattern that cannot be found (or with no player to find it) paints nothing: alpha 0.
void pdfSidePaint(const QXPDFNS::QXPDFGraphicState& gs, bool stroke, PdfRenderer* player, int depth,
                  QXPtr<PdfPattern>& pattern, QXColor& colour, float& alpha);

// Save and restore carry nothing of their own: the loader's lists share one of each.
class PdfRenderSave : public PdfRenderOperator {
  QX_DECLARE_TYPE_INFO(PdfRenderSave, PdfRenderOperator, 0xBA03F214u)
public:
  static PdfRenderSave* shared();
  void render(RenderDevice* d, const Context&) override;
  std::string describe() const override { return "q"; }
};

class PdfRenderRestore : public PdfRenderOperator {
  QX_DECLARE_TYPE_INFO(PdfRenderRestore, PdfRenderOperator, 0xFB9C6788u)
public:
  static PdfRenderRestore* shared();
  void render(RenderDevice* d, const Context&) override;
  std::string describe() const override { return "Q"; }
};

class PdfRenderMatrix : public PdfRenderOperator {
  QX_DECLARE_TYPE_INFO(PdfRenderMatrix, PdfRenderOperator, 0x87C3CF0Au)
public:
  explicit PdfRenderMatrix(const QXTransMatrix& m) : m_matrix(m) {}
  void setMatrix(const QXTransMatrix& m) { m_matrix = m; }
  void render(RenderDevice* d, const Context&) override;
  std::string describe() const override;
  const QXTransMatrix& getMatrix() const { return m_matrix; }

private:
  QXTransMatrix m_matrix;
};

// Marked content: the start carries the optional-content state of its BDC.
class PdfRenderStartMarkedContent : public PdfRenderOperator {
  QX_DECLARE_TYPE_INFO(PdfRenderStartMarkedContent, PdfRenderOperator, 0x60AF517Cu)
public:
  PdfRenderStartMarkedContent(int number, const std::string& keyword, bool viewVisible, bool printVisible)
      : m_number(number), m_keyword(keyword), m_view(viewVisible), m_print(printVisible) {}
  std::string describe() const override;
  int getNumber() const { return m_number; }
  bool isVisible(bool printer) const { return printer ? m_print : m_view; }

private:
  int m_number;
  std::string m_keyword;
  bool m_view, m_print;
};

class PdfRenderEndMarkedContent : public PdfRenderOperator {
  QX_DECLARE_TYPE_INFO(PdfRenderEndMarkedContent, PdfRenderOperator, 0xED363463u)
public:
  explicit PdfRenderEndMarkedContent(int number) : m_number(number) {}
  std::string describe() const override { return "EMC " + std::to_string(m_number); }

private:
  int m_number;
};

// The construction keywords of a path's elements.
struct PdfPathElement {
  enum Kind : char { M = 'm', L = 'l', C = 'c', V = 'v', Y = 'y', H = 'h', RE = 'r' };
  // The coordinates an element of the kind carries (x, y pairs; re its two corners).
  static constexpr size_t coordinates(Kind k) {
    return k == C ? 6 : k == V || k == Y || k == RE ? 4 : k == H ? 0 : 2;
  }
};

// The elements of a path, kept as their keywords and one run of all their coordinates. A path
// of up to kInlineKinds elements and kInlineCoordinates coordinates keeps them in place (a page
// of many small paths holds no block for them); a longer one in two blocks of its own.
class PdfPath {
public:
  using Kind = PdfPathElement::Kind;
  static constexpr size_t kInlineKinds = 8, kInlineCoordinates = 10;

  PdfPath() = default;
  PdfPath(const PdfPath& o);
  PdfPath& operator=(const PdfPath& o);
  ~PdfPath();

  size_t size() const { return m_kindCount; }
  bool empty() const { return m_kindCount == 0; }
  Kind kind(size_t i) const { return Kind(kinds()[i]); }
  Kind backKind() const { return kind(m_kindCount - 1); }
  // The coordinates of element i (counted from the start).
  const float* points(size_t i) const;
  // All coordinates, in order.
  const float* coordinates() const { return m_ptCount > kInlineCoordinates ? m_pts.heap : m_pts.inline_; }
  size_t coordinateCount() const { return m_ptCount; }

  // pts holds coordinates(k) values.
  void push(Kind k, std::initializer_list<float> pts) { push(k, pts.begin()); }
  void push(Kind k, const float* pts);
  void popBack();
  // The path becomes the one element.
  void assign(Kind k, std::initializer_list<float> pts);
  void append(const PdfPath& o);
  // Widens r to every point (x, y pair) of the path, in order; the first point found starts r
  // when first is set, which is then cleared. The same whether a path is taken whole or in
  // pieces appended one after the other.
  void extendBounds(PdfBox& r, bool& first) const;

  // f(kind, coordinates) for each element in order.
  template <class F>
  void forEach(F&& f) const {
    const float* p = coordinates();
    const char* k = kinds();
    for (uint32_t i = 0; i < m_kindCount; ++i) {
      f(Kind(k[i]), p);
      p += PdfPathElement::coordinates(Kind(k[i]));
    }
  }

private:
  const char* kinds() const { return m_kindCount > kInlineKinds ? m_kinds.heap : m_kinds.inline_; }
  // Appends the keywords and the coordinates (the two counts and blocks grown as needed).
  void add(const char* kinds, uint32_t kindCount, const float* pts, uint32_t ptCount);
  void clear();

  // Beyond the inline room each block holds the next power of two of its count.
  uint32_t m_kindCount = 0, m_ptCount = 0;
  union {
    char inline_[kInlineKinds];
    char* heap;
  } m_kinds;
  union {
    float inline_[kInlineCoordinates];
    float* heap;
  } m_pts;
};

class PdfRenderPath : public PdfDataOperator {
  QX_DECLARE_TYPE_INFO(PdfRenderPath, PdfDataOperator, 0x1A87CFCAu)
public:
  // The painting or clipping keyword ("f", "f*", "S", "s", "B", "B*", "b", "b*", "W", "W*").
  std::string name;
  PdfPath elements;

  bool empty() const { return elements.empty(); }
  bool named(std::string_view keyword) const { return std::string_view(name) == keyword; }
  PdfBox getBoundingBox() const;
  bool isSingleRect() const { return elements.size() == 1 && elements.kind(0) == PdfPathElement::RE; }
  // Issues the elements; true when the path ended closed.
  bool output(RenderDevice* d) const;
  std::string describePath() const;
};

class PdfRenderClip : public PdfRenderPath {
  QX_DECLARE_TYPE_INFO(PdfRenderClip, PdfRenderPath, 0x42F1037Bu)
public:
  PdfBox box;
  void renderClip(RenderDevice* d, const Context&) override;
  std::string describe() const override { return name + describePath(); }
};

class PdfPattern;

// A soft mask of the graphic state: its group played on the device's mask canvas.
class PdfSoftMask : public QXRCObject {
  QX_DECLARE_TYPE_INFO(PdfSoftMask, QXRCObject, 0x895DF4CFu)
public:
  std::string subtype;  // Alpha or Luminosity
  QXColor backdrop;
  std::string groupCS;
  bool isolated = false, knockout = false;
  PdfBox box;
  QXTransMatrix matrix;
  QXPtr<QXRCObject> transfer;  // the object library's function; null for none
  PdfOperatorList group;

  // Plays the group on the mask canvas the device gave.
  void play(RenderDevice* mask) const;
  // Draws through a group of the device with the mask (and blend mode); false when the device
  // gives no group or declines it, and the caller draws directly. A form's own group tells the
  // device its /I and /K.
  struct GroupKind {
    bool isolated = false, knockout = false;
  };
  static bool drawGrouped(RenderDevice* d, const PdfBox& box, const std::string& blend, float alpha,
                          const std::string& cs, const PdfSoftMask* mask, const std::function<void(RenderDevice*)>& draw,
                          const GroupKind* kind = nullptr);
};

// What a painting paints with. Paintings made in the same state share one, so that a page of
// many paths in a few colours keeps a few.
struct PdfPaintStyle {
  int lineCap = 0, lineJoin = 0;
  float miterLimit = 10, lineWidth = 1;
  std::vector<float> dash;
  float dashPhase = 0;
  QXColor fillColour, strokeColour;
  float fillAlpha = 1, strokeAlpha = 1;
  std::string blendMode = "Normal";
  std::string transparencyCS;
  bool hasSoftMask = false;
  QXPtr<PdfSoftMask> softMask;
  QXPtr<PdfPattern> fillPattern, strokePattern;

  bool operator==(const PdfPaintStyle& o) const;
};

class PdfRenderPainting : public PdfRenderPath {
  QX_DECLARE_TYPE_INFO(PdfRenderPainting, PdfRenderPath, 0x0631C0ABu)
public:
  PdfBox box;

  const PdfPaintStyle& style() const { return *m_style; }
  // The style to change (one shared with other paintings is copied first).
  PdfPaintStyle& editStyle();
  // Takes the equal one of the styles used last (the latest first, at most kRecentStyles), else
  // puts its own first among them.
  static constexpr size_t kRecentStyles = 8;
  void shareStyle(std::vector<std::shared_ptr<PdfPaintStyle>>& recent);

  bool fills() const { return !named("S") && !named("s"); }
  bool strokes() const { return !named("f") && !named("f*"); }
  bool hasBlending() const override { return std::string_view(m_style->blendMode) != "Normal" || m_style->hasSoftMask; }
  bool hasBlendMode() const override { return std::string_view(m_style->blendMode) != "Normal"; }
  void render(RenderDevice* d, const Context& c) override;
  std::string describe() const override;

private:
  void draw(RenderDevice* d, const Context& c, float alpha) const;

  std::shared_ptr<PdfPaintStyle> m_style = std::make_shared<PdfPaintStyle>();
};

// A form XObject: a bracket around its content (drawn in place), or a group of its own.
class PdfRenderStartForm : public PdfRenderOperator {
  QX_DECLARE_TYPE_INFO(PdfRenderStartForm, PdfRenderOperator, 0xB74B6D61u)
public:
  int number = 0;
  PdfBox bbox;
  QXTransMatrix matrix;
  float alpha = 1;
  std::string blendMode = "Normal";
  std::string transparencyCS;
  bool viewVisible = true, printVisible = true;
  bool group = true;
  // The form's transparency group /I and /K; modeInside: something in it blends by a mode
  // other than Normal, which an isolated group keeps from the page: it is not drawn in place
  // even under Normal at full alpha.
  bool isolated = false, knockout = false, modeInside = false;
  // The form has a transparency group (/Group /S /Transparency): the device is told its kind.
  // A form without one is opened as a plain form, whose objects each take the opacity, the
  // blend mode and the mask in the output PDF.
  bool transparencyGroup = false;
  // Kept as a group for its /K alone (under Normal, at full alpha, without a mask): a group only
  // on a device that keeps knockout groups, drawn in place on the others.
  bool knockoutOnly = false;
  QXPtr<PdfSoftMask> softMask;
  PdfOperatorList children;

  void prepare(PdfRenderer* player, QxPdfLib* lib) override;
  bool hasBlending() const override;
  bool hasBlendMode() const override { return blendMode != "Normal" || modeInside; }
  bool isolatedBlending() const { return isolated && modeInside; }
  void render(RenderDevice* d, const Context& c) override;
  std::string describe() const override;
};

class PdfRenderEndForm : public PdfRenderRestore {
  QX_DECLARE_TYPE_INFO(PdfRenderEndForm, PdfRenderRestore, 0x3130B644u)
public:
  explicit PdfRenderEndForm(int n) : number(n) {}
  int number;
  void render(RenderDevice* d, const Context&) override;
  std::string describe() const override { return "EndForm " + std::to_string(number); }
};

// P's path bounds kept across merges into P (PdfPath::extendBounds), so that a run of merges
// reads each path once rather than the grown path again at every merge.
struct PdfPathBounds {
  PdfBox running;
  bool first = true;
  PdfBox box() const { return running.normalised(); }
};

// Merges N into P where painting both as one gives the same; true when merged. Bounds, where
// given, are P's (extended to N's path on a merge).
bool mergePainting(PdfRenderPainting& p, const PdfRenderPainting& n, PdfPathBounds* bounds = nullptr);
// Rows of abutting tiles of one image from the run starting at the index, and repeated draws.
void optimizeRepeatImage(PdfOperatorList& ops, size_t index, bool pageList);
// Image matrices folded into the matrix before them; consecutive paintings merged.
void optimizeImageMatrix(PdfOperatorList& ops);

// The number a shared counter gives each form.
int nextFormNumber();

}  // namespace QelRender_PDF
