// What a widget or screen annotation's /MK dictionary says of its appearance: rotation,
// colours, captions, icons and how an icon fits its box. Read once; entries of another
// kind leave the initial values.
#pragma once
#include <memory>

#include "corelib/qxcolor.h"
#include "corelib/qxgeom.h"
#include "pdfcore/qxpdfbuffer.h"
#include "pdfcore/qxpdfdefs.h"
#include "pdfcore/qxpdfname.h"
#include "pdfcore/qxpdftextstring.h"

namespace QXPDFNS {

class QXPDFPageImpl;
class QXPDFAppearanceCharacteristics;

// The /IF dictionary.
class QXPDFIconFit {
public:
  ~QXPDFIconFit() = default;
  QXPDFIconFit& operator=(const QXPDFIconFit& other) {
    *record_ = *other.record_;
    return *this;
  }
  QXPDFIconFit(const QXPDFIconFit& other) : record_(new Record(*other.record_)) {}

  QXPDFName getScaledInside() const { return record_->scaledInside; }
  QXPDFName getScalingType() const { return record_->scalingType; }
  const QXCommonNS::QXPointT<float>& getLeftOverSpace() const { return record_->leftOver; }
  bool getFullyFit() const { return record_->fullyFit; }

private:
  friend class QXPDFPageImpl;
  friend class QXPDFAppearanceCharacteristics;
  struct Record {
    QXPDFName scaledInside;  // /SW
    QXPDFName scalingType;   // /S
    QXCommonNS::QXPointT<float> leftOver{0.0f, 0.0f};  // /A
    bool fullyFit = false;   // /FB
  };
  QXPDFIconFit() : record_(new Record) {}
  std::unique_ptr<Record> record_;
};

class QXPDFAppearanceCharacteristics : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFAppearanceCharacteristics, QXRCObject, 0x3A7C55E2u)
public:
  // The /TP integer as read: 0 caption only, 1 icon only, 2 caption below the icon, 3 above,
  // 4 to its right, 5 to its left, 6 overlaid; other values are kept.
  class TextPosition {
  public:
    TextPosition(int32_t value = 0) : value_(value) {}
    operator int32_t() const { return value_; }

  private:
    int32_t value_;
  };

  ~QXPDFAppearanceCharacteristics() override = default;

  int getDegree() const { return record_->rotation; }
  QXCommonNS::QXColor getBorderColor() const { return record_->borderColor; }
  QXCommonNS::QXColor getBackgroundColor() const { return record_->backgroundColor; }
  const QXPDFTextString& getCaption() const { return record_->caption; }
  const QXPDFTextString& getRolloverCaption() const { return record_->rolloverCaption; }
  const QXPDFTextString& getAlternateCaption() const { return record_->alternateCaption; }
  TextPosition getTextPosition() const { return record_->textPosition; }
  // The decoded data of the icon streams; null when the entry was no stream.
  QXPDFBuffer* getIcon() const { return record_->icon.get(); }
  QXPDFBuffer* getRolloverIcon() const { return record_->rolloverIcon.get(); }
  QXPDFBuffer* getAlternateIcon() const { return record_->alternateIcon.get(); }
  const QXPDFIconFit& getIconFit() const { return record_->iconFit; }

protected:
  QXPDFAppearanceCharacteristics() : record_(new Record) {}

private:
  friend class QXPDFPageImpl;
  struct Record {
    int32_t rotation = 0;                                  // /R
    QXCommonNS::QXColor borderColor{0xFF000000u};          // /BC
    QXCommonNS::QXColor backgroundColor{0xFF000000u};      // /BG
    QXPDFTextString caption, rolloverCaption, alternateCaption;  // /CA /RC /AC
    TextPosition textPosition;                             // /TP
    QXPtr<QXPDFBuffer> icon, rolloverIcon, alternateIcon;  // /I /RI /IX
    QXPDFIconFit iconFit;                                  // /IF
  };
  std::unique_ptr<Record> record_;
};

}  // namespace QXPDFNS
