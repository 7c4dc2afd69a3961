// Annotations of a page: the common entries, the markup layer and one class per subtype.
// Objects are read once per reading context and kept in its annotation cache, which keeps
// alive what the plain back pointers (pop-up parent, in-reply-to) point at. An annotation
// may outlive its page (its values, appearances and default appearance are its own); once
// the page's context is gone those back pointers are null. The document must outlive it.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "corelib/qxcolor.h"
#include "corelib/qxgeom.h"
#include "corelib/qxobject.h"
#include "pdfcore/qxpdfaction.h"
#include "pdfcore/qxpdfappearance.h"
#include "pdfcore/qxpdfdate.h"
#include "pdfcore/qxpdfname.h"
#include "pdfcore/qxpdfobjectimpl.h"
#include "pdfcore/qxpdfrichtext.h"
#include "pdfcore/qxpdftextstring.h"
#include "pdfcore/qxpdfvalues.h"

namespace QXCommonNS {
class QXValue;
}

namespace QXPDFNS {

class QXPDFPageImpl;
class QXPDFField;
class QXPDFForm;
class QXPDFGraphicState;
class QXPDFAnnotationPopup;
class QXPDFAnnotationWidget;

using QXPDFPointList = std::vector<QXCommonNS::QXPointT<float>>;

struct QXPDFAnnotBorder {
  float horizontalRadius = 0;
  float verticalRadius = 0;
  float width = 1;
  QXPDFDashPattern dash;
};

// One appearance of a list (N, R or D): the form its stream holds (read by the form
// XObject reader; an entry whose stream was not read keeps an empty form) and the state
// it is drawn for.
struct QXPDFAppearanceEntry {
  QXPDFAppearanceEntry();
  ~QXPDFAppearanceEntry();
  QXPtr<QXPDFForm> form;
  QXPtr<QXPDFObjectStream> stream;
  QXCommonNS::QXName state;
};

struct QXPDFAnnotationImpl {
  virtual bool readCommonEntries(QXPDFPageImpl* context, const QXPDFObjectDictionary* dict);
  virtual const QXPDFRect* getAppearanceBBox(QXPDFName list, int index) const;
  virtual const QXCommonNS::QXTransMatrix* getAppearanceMatrix(QXPDFName list, int index) const;
  virtual ~QXPDFAnnotationImpl();
  const std::vector<std::unique_ptr<QXPDFAppearanceEntry>>* list(QXPDFName name) const;
  const QXPDFAppearanceEntry* entry(QXPDFName name, int index) const;

  QXPDFRect rect;
  QXPDFTextString contents;
  QXPDFTextString name;
  QXPDFDate modDate;
  uint32_t flags = 0;
  QXPDFAnnotBorder border;
  QXPDFBorderStyle borderStyle;
  bool hasBorderStyle = false;
  QXCommonNS::QXColor color{-1};
  bool colorEmpty = false;  // /C was an array of no numbers: no colour at all
  std::vector<std::unique_ptr<QXPDFAppearanceEntry>> normal, rollover, down;
  QXCommonNS::QXName state;
};

class QXPDFAnnotation : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFAnnotation, QXRCObject, 0x7A000000u)
public:
  using AnnotBorder = QXPDFAnnotBorder;
  ~QXPDFAnnotation() override;
  QXPDFAnnotation(const QXPDFAnnotation&) = delete;
  QXPDFAnnotation& operator=(const QXPDFAnnotation&) = delete;

  virtual QXPDFName getAnnotationType() const { return QXPDFName(); }
  const QXPDFRect& getRect() const { return impl_->rect; }
  const QXPDFTextString& getContents() const { return impl_->contents; }
  const QXPDFTextString& getAnnotName() const { return impl_->name; }
  const QXPDFDate& getModDate() const { return impl_->modDate; }
  unsigned int getAnnotFlags() const { return impl_->flags; }
  const AnnotBorder& getBorder() const { return impl_->border; }
  // Null unless /BS or /BE was a dictionary.
  const QXPDFBorderStyle* getBorderStyle() const { return impl_->hasBorderStyle ? &impl_->borderStyle : nullptr; }
  QXCommonNS::QXColor getColorValue() const { return impl_->color; }
  // Whether /C was given as an empty array (no colour), as against no /C at all.
  bool isColorEmpty() const { return impl_->colorEmpty; }
  QXCommonNS::QXName getAppearanceState() const { return impl_->state; }
  // False only for the state Off.
  bool isAppearanceStateOn() const;
  int getAppearanceSize(QXPDFName list) const;
  QXCommonNS::QXName getAppearanceName(QXPDFName list, int index) const;
  // The entry's form and its stream (null when the index or the name is outside the
  // lists, or the entry's stream was not read).
  QXPtr<QXPDFForm> getAppearance(QXPDFName list, int index) const;
  QXPtr<QXPDFObjectStream> getAppearanceStream(QXPDFName list, int index) const;
  const QXPDFRect* getAppearanceBBox(QXPDFName list, int index) const { return impl_->getAppearanceBBox(list, index); }
  const QXCommonNS::QXTransMatrix* getAppearanceMatrix(QXPDFName list, int index) const {
    return impl_->getAppearanceMatrix(list, index);
  }
  QXPDFObjectIdPair getObjectId() const { return QXPDFObjectIdPair(objectNumber_, generation_); }
  QXPDFAnnotationImpl* impl() const { return impl_; }

protected:
  friend class QXPDFPageImpl;
  QXPDFAnnotation();
  // Reads the common entries and enters the annotation in the context's cache.
  virtual bool readAnnotationDictionary(QXPDFPageImpl* context, const QXPDFObjectDictionary* dict);
  uint32_t objectNumber_ = 0;
  uint32_t generation_ = 0;
  QXPDFAnnotationImpl* impl_ = nullptr;
};

struct QXPDFAnnotationMarkupImpl : QXPDFAnnotationImpl {
  QXPDFTextString title;
  QXPDFTextString subject;
  QXPtr<QXPDFAnnotationPopup> popup;
  float opacity = 1;
  QXPDFDate creationDate;
  QXPDFRichText richText;
  QXPDFTextString richTextString;
  QXPDFName relationship;
  QXPDFName intent;
  QXPDFAnnotation* inReplyTo = nullptr;  // kept alive by the annotation cache; null once it goes
};

class QXPDFAnnotationMarkup : public QXPDFAnnotation {
  QX_DECLARE_TYPE_INFO(QXPDFAnnotationMarkup, QXPDFAnnotation, 0x7A000001u)
public:
  const QXPDFTextString& getTitle() const { return m()->title; }
  const QXPDFTextString& getSubject() const { return m()->subject; }
  QXPDFAnnotationPopup* getPopup() const;
  float getOpacity() const { return m()->opacity; }
  const QXPDFDate& getCreationDate() const { return m()->creationDate; }
  const QXCommonNS::QXDocument& getRichText() const { return m()->richText.getDocument(); }
  const QXPDFTextString& getRichTextString() const { return m()->richTextString; }
  QXPDFName getRelationship() const { return m()->relationship; }
  QXPDFName getIntent() const { return m()->intent; }
  QXPDFAnnotation* getInReplyTo() const { return m()->inReplyTo; }

protected:
  explicit QXPDFAnnotationMarkup(bool subclassMakesImpl = false) {
    if (!subclassMakesImpl) impl_ = new QXPDFAnnotationMarkupImpl;
  }
  bool readAnnotationDictionary(QXPDFPageImpl* context, const QXPDFObjectDictionary* dict) override;
  QXPDFAnnotationMarkupImpl* m() const { return static_cast<QXPDFAnnotationMarkupImpl*>(impl_); }
};

struct QXPDFAnnotationTextImpl : QXPDFAnnotationMarkupImpl {
  bool open = false;
  QXCommonNS::QXName icon{UnicodeString(u"Note")};
  QXPDFTextString state;
  QXPDFTextString stateModel;
};
struct QXPDFAnnotationFreeTextImpl : QXPDFAnnotationMarkupImpl {
  QXPDFDefaultAppearance appearance;
  QXPDFPointList callout;
  QXPDFRect diff;
  QXPDFLineEnding lineEnding;
  int32_t rotate = 0;
};
struct QXPDFAnnotationLineImpl : QXPDFAnnotationMarkupImpl {
  QXCommonNS::QXPointT<float> start, end;
  QXPDFLineEnding lineEnding;
  QXCommonNS::QXColor interior{-1};
  float leaderLine = 0, leaderLineExt = 0, leaderLineOffset = 0;
  bool caption = false;
  QXPDFName captionPosition;
  QXCommonNS::QXSizeT<float> captionOffset;
};
struct QXPDFAnnotationSquareImpl : QXPDFAnnotationMarkupImpl {
  QXCommonNS::QXColor interior{-1};
  QXPDFRect diff;
};
struct QXPDFAnnotationCircleImpl : QXPDFAnnotationSquareImpl {};
struct QXPDFAnnotationPolygonImpl : QXPDFAnnotationMarkupImpl {
  QXPDFPointList vertices;
  QXPDFLineEnding lineEnding;
  QXCommonNS::QXColor interior{-1};
};
struct QXPDFAnnotationPolyLineImpl : QXPDFAnnotationPolygonImpl {};
struct QXPDFAnnotationTextMarkupImpl : QXPDFAnnotationMarkupImpl {
  QXPDFPointList quadPoints;
};
struct QXPDFAnnotationHighlightImpl : QXPDFAnnotationTextMarkupImpl {};
struct QXPDFAnnotationUnderlineImpl : QXPDFAnnotationTextMarkupImpl {};
struct QXPDFAnnotationSquigglyImpl : QXPDFAnnotationTextMarkupImpl {};
struct QXPDFAnnotationStrikeOutImpl : QXPDFAnnotationTextMarkupImpl {};
struct QXPDFAnnotationStampImpl : QXPDFAnnotationMarkupImpl {
  QXCommonNS::QXName icon;
};
struct QXPDFAnnotationCaretImpl : QXPDFAnnotationMarkupImpl {
  QXPDFRect diff;
  QXPDFName symbol = QXPDFN_None;
  int32_t rotate = 0;
};
struct QXPDFAnnotationInkImpl : QXPDFAnnotationMarkupImpl {
  std::vector<QXPDFPointList> inkList;
};
struct QXPDFAnnotationFileAttachmentImpl : QXPDFAnnotationMarkupImpl {
  QXPDFFileSpec file;
  QXCommonNS::QXName icon{UnicodeString(u"PushPin")};
};
struct QXPDFAnnotationSoundImpl : QXPDFAnnotationMarkupImpl {
  QXPtr<QXPDFSound> sound;
  QXCommonNS::QXName icon{UnicodeString(u"Speaker")};
};
struct QXPDFAnnotationProjectionImpl : QXPDFAnnotationMarkupImpl {};
struct QXPDFAnnotationLinkImpl : QXPDFAnnotationImpl {
  QXPtr<QXPDFAction> action;
  QXPDFName highlight;
  QXPDFAction* uriAction = nullptr;  // kept alive by the action cache
  QXPDFPointList quadPoints;
};
struct QXPDFAnnotationPopupImpl : QXPDFAnnotationImpl {
  QXPDFAnnotation* parent = nullptr;  // kept alive by the annotation cache; null once it goes
  bool open = false;
};
struct QXPDFAnnotationMovieImpl : QXPDFAnnotationImpl {
  QXPDFTextString title;
  QXPtr<QXPDFMovie> movie;
  QXPtr<QXPDFMovieActivationParameter> activation;
};
struct QXPDFAnnotationWidgetImpl : QXPDFAnnotationImpl {
  ~QXPDFAnnotationWidgetImpl() override;
  QXPDFDefaultAppearance appearance;
  QXPtr<QXPDFAppearanceCharacteristics> characteristics;
  QXPtr<QXPDFAction> action;
  QXPtr<QXPDFTriggerEvents> additionalActions;
  QXPDFName highlight = QXPDFN_I;
  QXPtr<QXPDFField> field;
};
struct QXPDFAnnotationScreenImpl : QXPDFAnnotationImpl {
  QXPtr<QXPDFAppearanceCharacteristics> characteristics;
  QXPDFAction* action = nullptr;  // kept alive by the action cache
  QXPtr<QXPDFTriggerEvents> additionalActions;
  QXPDFTextString title;
};
struct QXPDFFixedPrint {
  QXCommonNS::QXTransMatrix matrix;
  float horizontal = 0;
  float vertical = 0;
};
struct QXPDFAnnotationWatermarkImpl : QXPDFAnnotationImpl {
  QXPDFFixedPrint fixedPrint;
};
struct QXPDFAnnotationPrinterMarkImpl : QXPDFAnnotationImpl {};
struct QXPDFAnnotationTrapNetImpl : QXPDFAnnotationImpl {};
struct QXPDFAnnotation3DImpl : QXPDFAnnotationImpl {};
struct QXPDFAnnotationRichMediaImpl : QXPDFAnnotationImpl {};

// One facade per subtype: Class, base, id, /Subtype (0 for the abstract ones).
#define QXPDF_ANNOTATION_CLASS(Class, Base, Id, Type)                            \
  class Class : public Base {                                                    \
    QX_DECLARE_TYPE_INFO(Class, Base, Id)                                        \
  public:                                                                        \
    QXPDFName getAnnotationType() const override { return QXPDFName(Type); }     \
    Class##Impl* data() const { return static_cast<Class##Impl*>(impl_); }       \
    QXPDF_ANNOTATION_GETTERS_##Class                                             \
  protected:                                                                     \
    friend class QXPDFPageImpl;                                                  \
    explicit Class(bool subclassMakesImpl = false) : Base(true) {                \
      if (!subclassMakesImpl) impl_ = new Class##Impl;                           \
    }                                                                            \
  };

// Non-markup subtypes derive from this, which makes no implementation of its own.
class QXPDFAnnotationDirect : public QXPDFAnnotation {
protected:
  explicit QXPDFAnnotationDirect(bool) {}
};

#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationText                                 \
  bool isOpen() const { return data()->open; }                                       \
  QXCommonNS::QXName getName() const { return data()->icon; }                        \
  const QXPDFTextString& getState() const { return data()->state; }                  \
  const QXPDFTextString& getStateModel() const { return data()->stateModel; }
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationFreeText                             \
  const QXPDFDefaultAppearance& getDefaultAppearanceRecord() const { return data()->appearance; } \
  QXPDFGraphicState getDefaultAppearance() const;                                    \
  int getQuadding() const { return data()->appearance.quadding; }                    \
  QXCommonNS::QXValue getDefaultStyle(QXPDFName key) const;                          \
  const QXPDFPointList* getCallout() const { return &data()->callout; }              \
  const QXPDFRect& getDiff() const { return data()->diff; }                          \
  QXPDFLineEnding getLineEnding() const { return data()->lineEnding; }               \
  int getRotate() const { return data()->rotate; }
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationLine                                 \
  QXCommonNS::QXPointT<float> getStartPoint() const { return data()->start; }        \
  QXCommonNS::QXPointT<float> getEndPoint() const { return data()->end; }            \
  QXPDFLineEnding getLineEnding() const { return data()->lineEnding; }               \
  QXCommonNS::QXColor getInteriorColor() const { return data()->interior; }          \
  float getLeaderLine() const { return data()->leaderLine; }                         \
  float getLeaderLineExt() const { return data()->leaderLineExt; }                   \
  float getLeaderLineOffset() const { return data()->leaderLineOffset; }             \
  bool getCaption() const { return data()->caption; }                                \
  QXPDFName getCaptionPosition() const { return data()->captionPosition; }           \
  QXCommonNS::QXSizeT<float> getCaptionOffset() const { return data()->captionOffset; }
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationSquare                               \
  QXCommonNS::QXColor getInteriorColor() const { return data()->interior; }          \
  const QXPDFRect& getDiff() const { return data()->diff; }
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationCircle
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationPolygon                              \
  const QXPDFPointList* getVertices() const { return &data()->vertices; }            \
  QXPDFLineEnding getLineEnding() const { return data()->lineEnding; }               \
  QXCommonNS::QXColor getInteriorColor() const { return data()->interior; }
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationPolyLine
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationTextMarkup \
  const QXPDFPointList* getQuadPoints() const { return &data()->quadPoints; }
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationHighlight
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationUnderline
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationSquiggly
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationStrikeOut
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationStamp \
  QXCommonNS::QXName getName() const { return data()->icon; }
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationCaret                                \
  const QXPDFRect& getDiff() const { return data()->diff; }                          \
  QXPDFName getSymbol() const { return data()->symbol; }                             \
  int getRotate() const { return data()->rotate; }
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationInk \
  const std::vector<QXPDFPointList>* getInkList() const { return &data()->inkList; }
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationFileAttachment                       \
  const QXPDFFileSpec& getFileSpec() const { return data()->file; }                  \
  QXCommonNS::QXName getName() const { return data()->icon; }
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationSound                                \
  QXPDFSound* getSound() const { return data()->sound.get(); }                       \
  QXCommonNS::QXName getName() const { return data()->icon; }
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationProjection
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationLink                                 \
  QXPDFAction* getAction() const { return data()->action.get(); }                    \
  QXPDFAction* getUriAction() const { return data()->uriAction; }                    \
  QXPDFName getHighlight() const { return data()->highlight; }                       \
  const QXPDFPointList* getQuadPoints() const { return &data()->quadPoints; }
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationPopup                                \
  QXPDFAnnotation* getParent() const { return data()->parent; }                      \
  bool isOpen() const { return data()->open; }
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationMovie                                \
  const QXPDFTextString& getTitle() const { return data()->title; }                  \
  QXPDFMovie* getMovie() const { return data()->movie.get(); }                       \
  const QXPDFMovieActivationParameter* getActivationParameter() const { return data()->activation.get(); }
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationWidget                               \
  const QXPDFDefaultAppearance& getDefaultAppearanceRecord() const { return data()->appearance; } \
  QXPDFGraphicState getDefaultAppearance() const;                                    \
  QXPDFName getHighlight() const { return data()->highlight; }                       \
  QXPDFAction* getAction() const { return data()->action.get(); }                    \
  QXPDFField* getField() const;                                                      \
  QXPDFAppearanceCharacteristics* getAppearanceCharacteristics() const { return data()->characteristics.get(); }
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationScreen
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationWatermark \
  using FixedPrint = QXPDFFixedPrint;                     \
  const QXPDFFixedPrint& getFixedPrint() const { return data()->fixedPrint; }
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationPrinterMark
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationTrapNet
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotation3D
#define QXPDF_ANNOTATION_GETTERS_QXPDFAnnotationRichMedia

QXPDF_ANNOTATION_CLASS(QXPDFAnnotationText, QXPDFAnnotationMarkup, 0x7A000010u, QXPDFN_Text)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationFreeText, QXPDFAnnotationMarkup, 0x7A000011u, QXPDFN_FreeText)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationLine, QXPDFAnnotationMarkup, 0x7A000012u, QXPDFN_Line)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationSquare, QXPDFAnnotationMarkup, 0x7A000013u, QXPDFN_Square)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationCircle, QXPDFAnnotationSquare, 0x7A000014u, QXPDFN_Circle)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationPolygon, QXPDFAnnotationMarkup, 0x7A000015u, QXPDFN_Polygon)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationPolyLine, QXPDFAnnotationPolygon, 0x7A000016u, QXPDFN_PolyLine)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationTextMarkup, QXPDFAnnotationMarkup, 0x7A000017u, QXPDFN_empty)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationHighlight, QXPDFAnnotationTextMarkup, 0x7A000018u, QXPDFN_Highlight)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationUnderline, QXPDFAnnotationTextMarkup, 0x7A000019u, QXPDFN_Underline)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationSquiggly, QXPDFAnnotationTextMarkup, 0x7A00001Au, QXPDFN_Squiggly)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationStrikeOut, QXPDFAnnotationTextMarkup, 0x7A00001Bu, QXPDFN_StrikeOut)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationStamp, QXPDFAnnotationMarkup, 0x7A00001Cu, QXPDFN_Stamp)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationCaret, QXPDFAnnotationMarkup, 0x7A00001Du, QXPDFN_Caret)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationInk, QXPDFAnnotationMarkup, 0x7A00001Eu, QXPDFN_Ink)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationFileAttachment, QXPDFAnnotationMarkup, 0x7A00001Fu, QXPDFN_FileAttachment)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationSound, QXPDFAnnotationMarkup, 0x7A000020u, QXPDFN_Sound)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationProjection, QXPDFAnnotationMarkup, 0x7A000021u, QXPDFN_Projection)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationLink, QXPDFAnnotationDirect, 0x7A000030u, QXPDFN_Link)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationPopup, QXPDFAnnotationDirect, 0x7A000031u, QXPDFN_Popup)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationMovie, QXPDFAnnotationDirect, 0x7A000032u, QXPDFN_Movie)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationWidget, QXPDFAnnotationDirect, 0x7A000033u, QXPDFN_Widget)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationScreen, QXPDFAnnotationDirect, 0x7A000034u, QXPDFN_Screen)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationPrinterMark, QXPDFAnnotationDirect, 0x7A000035u, QXPDFN_PrinterMark)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationTrapNet, QXPDFAnnotationDirect, 0x7A000036u, QXPDFN_TrapNet)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationWatermark, QXPDFAnnotationDirect, 0x7A000037u, QXPDFN_Watermark)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotation3D, QXPDFAnnotationDirect, 0x7A000038u, QXPDFN_3D)
QXPDF_ANNOTATION_CLASS(QXPDFAnnotationRichMedia, QXPDFAnnotationDirect, 0x7A000039u, QXPDFN_RichMedia)

inline QXPDFAnnotationPopup* QXPDFAnnotationMarkup::getPopup() const { return m()->popup.get(); }

}  // namespace QXPDFNS
