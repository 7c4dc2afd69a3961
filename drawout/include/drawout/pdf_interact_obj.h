// The annotations of a page an embedded PDF graphic places: each one kept with its kind, its
// normal appearance as render operators and what places that appearance on the page.
#pragma once
#include <vector>

#include "drawout/pdf_renderer.h"

namespace QXPDFNS {
class QXPDFAnnotation;
class QXPDFPage;
}  // namespace QXPDFNS

namespace QelRender_PDF {

// The annotation kinds by /Subtype; 15 is Popup's place in the drawing order only (a /Popup
// annotation is OTHER).
enum InteractObjectType {
  INTERACT_TEXT = 0,
  INTERACT_LINK = 1,
  INTERACT_FREETEXT = 2,
  INTERACT_LINE = 3,
  INTERACT_SQUARE = 4,
  INTERACT_CIRCLE = 5,
  INTERACT_POLYGON = 6,
  INTERACT_POLYLINE = 7,
  INTERACT_HIGHLIGHT = 8,
  INTERACT_UNDERLINE = 9,
  INTERACT_SQUIGGLY = 10,
  INTERACT_STRIKEOUT = 11,
  INTERACT_STAMP = 12,
  INTERACT_CARET = 13,
  INTERACT_INK = 14,
  INTERACT_POPUP = 15,
  INTERACT_FILEATTACHMENT = 16,
  INTERACT_SOUND = 17,
  INTERACT_MOVIE = 18,
  INTERACT_WIDGET = 19,
  INTERACT_SCREEN = 20,
  INTERACT_PRINTERMARK = 21,
  INTERACT_TRAPNET = 22,
  INTERACT_WATERMARK = 23,
  INTERACT_3D = 24,
  INTERACT_PROJECTION = 25,
  INTERACT_RICHMEDIA = 26,
  INTERACT_OTHER = 9999,
};

// The kind of a /Subtype name (OTHER for any name not listed, Popup among them).
InteractObjectType interactObjectTypeOf(const char* subtype);

class DRAWOUT_API PdfInteractObj : public QXRCObject {
public:
  static constexpr unsigned int kTypeID = 0x7E343F3Cu;

  // Reads the normal appearance's box and matrix and the annotation's rectangle.
  PdfInteractObj(QXPtr<QXPDFNS::QXPDFAnnotation> annotation, InteractObjectType type,
                 QXPtr<QXPDFNS::QXPDFPage> page);
  ~PdfInteractObj() override;
  static unsigned int getStaticTypeID() { return kTypeID; }
  unsigned int getTypeID() const override { return kTypeID; }
  bool isA(unsigned int id) const override {
    return id == kTypeID || id == QelRender::GraphicRenderer::kObjectBaseID ||
           id == QelRender::GraphicRenderer::kRCObjectID || QXRCObject::isA(id);
  }
  UnicodeString getTypeName() const override { return UnicodeString(u"PdfInteractObj"); }

  QXPtr<QXPDFNS::QXPDFAnnotation> getSrcObject() const;
  PdfOperatorList* getApOperators() { return &m_apOperators; }
  const PdfOperatorList* getApOperators() const { return &m_apOperators; }
  // Which entry of the normal appearances is shown: the plain stream, or the state /AS names
  // (the only state when /AS is missing, else Off); -1 when none is.
  int getApIndex() const { return m_apIndex; }
  // Places an appearance made here (a field's, where the document asks viewers to make them)
  // of the given box: fitted onto the rectangle without a matrix.
  void setMadeAppearance(const PdfBox& box);
  // What is drawn over the appearance in page space: a link's border.
  PdfOperatorList* getBorderOperators() { return &m_borderOperators; }
  const PdfOperatorList* getBorderOperators() const { return &m_borderOperators; }
  InteractObjectType getType() const { return m_type; }
  // The annotation's /Rect, normalised; zero without a normal appearance.
  QelRender::QXRectT getApRect() const { return m_rect.toRect(); }
  const PdfBox& getApBox() const { return m_apBox; }
  // The matrix that fits the appearance's box, through its matrix, onto the rectangle.
  QXTransMatrix getInitialMatrix() const;
  // Lets the page go. The annotation must not outlive it: what the object library read of some
  // annotations (a field's default appearance) refers to the page's reading context.
  void detachPage();
  QXPDFNS::QXPDFPage* getPage() const { return m_page.get(); }

private:
  QXPtr<QXPDFNS::QXPDFAnnotation> m_source;
  PdfOperatorList m_apOperators;
  PdfOperatorList m_borderOperators;
  int m_apIndex = -1;
  PdfBox m_apBox;
  PdfBox m_rect;
  QXTransMatrix m_apMatrix;
  InteractObjectType m_type;
  QXPtr<QXPDFNS::QXPDFPage> m_page;
};

using PdfInteractObjList = std::vector<QXPtr<PdfInteractObj>>;
// One slot a page of a document: the list of each page's player (not owned), or null.
using PdfInteractObjPages = std::vector<PdfInteractObjList*>;

}  // namespace QelRender_PDF
