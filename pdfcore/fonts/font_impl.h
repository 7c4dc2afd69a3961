// What the font facades forward to: one implementation class per font kind, filled by
// the reading context's font readers.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdfcore/qxpdfbase14.h"
#include "pdfcore/qxpdfcmap.h"
#include "pdfcore/qxpdfencoding.h"
#include "pdfcore/qxpdffont.h"
#include "pdfcore/qxpdfobjectimpl.h"

namespace QXPDFNS {

// A name's text as UTF-8.
inline std::string fontNameText(const QXName& name) {
  std::string out;
  name.toString().toUTF8String(out);
  return out;
}

class QXPDFFontImpl {
public:
  virtual ~QXPDFFontImpl() = default;

  virtual bool isSimpleFont() const { return false; }
  virtual bool isCIDFont() const { return false; }
  virtual bool hasToUnicode() const { return false; }
  virtual bool isVertical() const = 0;
  virtual bool getWMode() const { return false; }
  virtual float getVerticalPosition() const { return 0; }
  virtual float getVerticalDisplacement() const { return 0; }
  virtual const QXPDFFontDescriptor* getFontDescriptor() const = 0;
  virtual float getGlyphWidth(const std::string& codes, int& position) const = 0;
  virtual float getGlyphWidthV(const std::string& codes, int& position, float& vx, float& vy) const = 0;
  virtual const QXPDFCharacterEncoding* getCharacterEncoding() const { return nullptr; }
  virtual QXName getEncoding() const { return QXName(); }
  virtual QXName getBaseFont() const = 0;
  virtual QXPDFName getBase14Font() const { return QXPDFName(); }
  virtual bool getUnicodeString(const std::string& codes, QXPDFUnicodeString& result) const = 0;
  virtual QXScript getCJKScript() const { return QXScript(USCRIPT_UNKNOWN); }

  uint32_t id = 0;
};

class QXPDFSimpleFontImpl : public QXPDFFontImpl {
public:
  bool isSimpleFont() const override { return true; }
  bool hasToUnicode() const override { return toUnicode != nullptr; }
  bool isVertical() const override { return false; }
  const QXPDFFontDescriptor* getFontDescriptor() const override { return descriptor.get(); }
  float getGlyphWidthV(const std::string& codes, int& position, float&, float&) const override {
    return getGlyphWidth(codes, position);
  }
  const QXPDFCharacterEncoding* getCharacterEncoding() const override { return encoding.get(); }
  QXName getEncoding() const override { return encoding ? encoding->getBaseEncoding() : QXName(); }
  bool getUnicodeString(const std::string& codes, QXPDFUnicodeString& result) const override;
  virtual const char* getCharName(uint8_t code) const;
  // Whose glyph names give the text of a code when the font has no encoding.
  virtual QXPDFName builtInEncoding() const { return QXPDFName(QXPDFN_StandardEncoding); }

  // The width listed for the code, else the descriptor's missing width (0 without one).
  float listedWidth(uint8_t code) const;

  std::unique_ptr<QXPDFCharacterEncoding> encoding;
  int32_t firstChar = 0;
  int32_t lastChar = 0;
  std::vector<float> widths;
  QXPtr<QXPDFFontDescriptor> descriptor;
  QXPtr<QXPDFCMap> toUnicode;
};

class QXPDFFontType1Impl : public QXPDFSimpleFontImpl {
public:
  float getGlyphWidth(const std::string& codes, int& position) const override;
  QXName getBaseFont() const override { return baseFont; }
  QXPDFName getBase14Font() const override {
    return standard ? QXPDFName(standard->fontName) : QXPDFName();
  }
  const char* getCharName(uint8_t code) const override;
  // The base encoding that stands for an empty one: Symbol's, ZapfDingbats' or Standard.
  QXPDFName defaultEncoding() const;
  QXPDFName builtInEncoding() const override { return defaultEncoding(); }

  QXName baseFont;
  const QXPDFBase14Metrics* standard = nullptr;
  bool listed = false;  // the widths came from /Widths
};

class QXPDFFontMMType1Impl : public QXPDFFontType1Impl {};
class QXPDFFontTrueTypeImpl : public QXPDFFontType1Impl {};

class QXPDFFontType3Impl : public QXPDFSimpleFontImpl {
public:
  float getGlyphWidth(const std::string& codes, int& position) const override;
  QXName getBaseFont() const override { return QXName(); }

  QXPDFRect fontBBox;
  QXCommonNS::QXTransMatrix fontMatrix;
  QXPDFObjectPtr resources;
};

class QXPDFCIDFontImpl : public QXPDFFontImpl {
public:
  struct CIDWidthEntry {
    int32_t first = 0;
    int32_t last = 0;  // -1: the list form
    float width = 0;
    std::vector<float> list;
  };
  struct VerticalMetrics {
    float w1y = 0, vx = 0, vy = 0;
  };
  struct CIDVerticalEntry {
    int32_t first = 0;
    int32_t last = 0;  // -1: the list form
    VerticalMetrics metrics;
    std::vector<VerticalMetrics> list;
  };

  bool isCIDFont() const override { return true; }
  bool isVertical() const override { return false; }
  float getVerticalPosition() const override { return dw2[0]; }
  float getVerticalDisplacement() const override { return dw2[1]; }
  const QXPDFFontDescriptor* getFontDescriptor() const override { return descriptor.get(); }
  // A CID font on its own has no widths; one byte is consumed so that loops end.
  float getGlyphWidth(const std::string& codes, int& position) const override;
  float getGlyphWidthV(const std::string& codes, int& position, float&, float&) const override {
    return getGlyphWidth(codes, position);
  }
  QXName getBaseFont() const override { return baseFont; }
  bool getUnicodeString(const std::string&, QXPDFUnicodeString&) const override { return false; }

  // The widths a Type 0 font answers through its descendant.
  float horizontalWidth(uint16_t cid) const;
  float verticalAdvance(uint16_t cid) const;
  float verticalWidthV(uint16_t cid, float& vx, float& vy) const;
  const float* findWidth(uint16_t cid) const;
  const VerticalMetrics* findVertical(uint16_t cid) const;

  QXName baseFont;
  QXName registry;
  QXName ordering;
  int32_t supplement = 0;
  QXPtr<QXPDFFontDescriptorCID> descriptor;
  float dw = 1000;
  std::vector<CIDWidthEntry> w;
  float dw2[2] = {880, -1000};
  std::vector<CIDVerticalEntry> w2;
};

class QXPDFCIDFontType0Impl : public QXPDFCIDFontImpl {};

class QXPDFCIDFontType2Impl : public QXPDFCIDFontImpl {
public:
  QXPtr<QXPDFBuffer> cidToGIDMap;  // null: Identity
};

class QXPDFFontType0Impl : public QXPDFFontImpl {
public:
  ~QXPDFFontType0Impl() override;

  bool hasToUnicode() const override { return toUnicode != nullptr; }
  bool isVertical() const override;
  bool getWMode() const override { return cmap && cmap->wmode != 0; }
  float getVerticalPosition() const override;
  float getVerticalDisplacement() const override;
  const QXPDFFontDescriptor* getFontDescriptor() const override;
  float getGlyphWidth(const std::string& codes, int& position) const override;
  float getGlyphWidthV(const std::string& codes, int& position, float& vx, float& vy) const override;
  QXName getEncoding() const override { return encodingName; }
  QXName getBaseFont() const override { return baseFont; }
  bool getUnicodeString(const std::string& codes, QXPDFUnicodeString& result) const override;
  QXScript getCJKScript() const override;

  uint16_t getCID(const std::string& codes, int& position) const;
  uint16_t getGID(const std::string& codes, int& position) const;
  // Codes of the predefined Unicode CMaps read as UTF-16, UTF-32 or UTF-8; false for
  // any other encoding.
  bool decodeUnicodeCodes(const std::string& codes, QXPDFUnicodeString& result) const;
  // The descendant's collection (CNS1, GB1, Japan1, Japan2, Korea1 of Adobe), or empty.
  QXPDFName getDescendantCollection() const;
  UnicodeString cidToUnicode(uint16_t cid) const;
  const QXPDFCIDFontImpl* descendantImpl() const;
  // Works out what the answers above need once, when reading has finished.
  void prepare();

  QXName baseFont;
  QXName encodingName;
  QXPtr<QXPDFCMap> cmap;
  QXPtr<QXPDFCIDFont> descendant;
  QXPtr<QXPDFCMap> toUnicode;
  // Codes of the predefined Unicode CMaps, and the descendant's collection.
  enum UnicodeCodes : uint8_t { NotUnicode, UTF16, UTF32, UTF8 };
  UnicodeCodes unicodeCodes = NotUnicode;
  QXPDFName collection;
};

}  // namespace QXPDFNS
