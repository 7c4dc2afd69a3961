// The fonts of a read document: one counted object per font dictionary, built by the
// reading context's font reader and not changed afterwards. Shown strings go in as their
// bytes with a position that each code-consuming call moves past the code it answers for.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "corelib/qxgeom.h"
#include "corelib/qxlang.h"
#include "corelib/qxname.h"
#include "glyphsvc/font_types.h"
#include "pdfcore/qxpdfbuffer.h"
#include "pdfcore/qxpdfdefs.h"
#include "pdfcore/qxpdfname.h"
#include "pdfcore/qxpdfvalues.h"

namespace QXPDFNS {

using QXCommonNS::QXName;
using QXCommonNS::QXScript;

class QXPDFPageImpl;
class QXPDFCharacterEncoding;
class QXPDFObjectImpl;
class QXPDFFontImpl;
class QXPDFCIDFont;

// The Unicode text of a shown string and, per character code, how many UTF-16 units
// that code added to it.
class QXPDFUnicodeString {
public:
  QXPDFUnicodeString() = default;
  QXPDFUnicodeString(const QXPDFUnicodeString&) = default;
  QXPDFUnicodeString& operator=(const QXPDFUnicodeString&) = default;
  ~QXPDFUnicodeString() = default;

  void clear() {
    text.remove();
    nchars.clear();
  }
  const UnicodeString& getUnicodeString() const { return text; }
  const std::vector<uint8_t>& getNChars() const { return nchars; }

  UnicodeString text;
  std::vector<uint8_t> nchars;
};

class QXPDFEmbeddedFont : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFEmbeddedFont, QXRCObject, 0x6B1E0A57u)
public:
  ~QXPDFEmbeddedFont() override = default;
  // The font program decoded through the stream's filters.
  const QXPDFBuffer* getFontBuffer() const { return data_.get(); }
  QXPDFName getSubtype() const { return subtype_; }
  int32_t getLength1() const { return length1_; }
  int32_t getLength2() const { return length2_; }
  int32_t getLength3() const { return length3_; }
  const QXPDFBuffer* getMetadata() const { return metadata_.get(); }

protected:
  QXPDFEmbeddedFont() = default;

private:
  friend class QXPDFPageImpl;
  QXPDFName subtype_;
  int32_t length1_ = 0, length2_ = 0, length3_ = 0;
  QXPtr<QXPDFBuffer> data_;
  QXPtr<QXPDFBuffer> metadata_;
};

class QXPDFFontDescriptor : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFFontDescriptor, QXRCObject, 0x2F7C6E11u)
public:
  QXPDFFontDescriptor() = default;
  ~QXPDFFontDescriptor() override = default;

  QXName getFontName() const { return fontName_; }
  QXName getFontFamily() const { return fontFamily_; }
  int getFontStretch() const { return fontStretch_; }
  int getFontWeight() const { return fontWeight_; }
  unsigned int getFlags() const { return flags_; }
  QXPDFRect getFontBBox() const { return fontBBox_; }
  float getItalicAngle() const { return italicAngle_; }
  float getAscent() const { return ascent_; }
  float getDescent() const { return descent_; }
  float getInternalLeadingD() const { return internalLeading_; }
  float getCapHeight() const { return capHeight_; }
  float getStemV() const { return stemV_; }
  float getAvgWidth() const { return avgWidth_; }
  float getMissingWidth() const { return missingWidth_; }
  // The first of /FontFile, /FontFile2, /FontFile3 present, and its key; null and the
  // empty name when none is.
  const QXPDFEmbeddedFont* getFontFile() const;
  QXPDFName getFontFileType() const;
  // The glyph names of /CharSet (Type 1 fonts).
  const std::set<QXName>& getCharSet() const { return charSet_; }

private:
  friend class QXPDFPageImpl;
  QXName fontName_;
  QXName fontFamily_;
  int32_t fontStretch_ = 5;
  int32_t fontWeight_ = 400;
  uint32_t flags_ = 0;
  QXPDFRect fontBBox_;
  float italicAngle_ = 0, ascent_ = 0, descent_ = 0, leading_ = 0;
  float internalLeading_ = 0;
  float capHeight_ = 0, xHeight_ = 0, stemV_ = 0, stemH_ = 0, avgWidth_ = 0, maxWidth_ = 0, missingWidth_ = 0;
  QXPtr<QXPDFEmbeddedFont> fontFile_, fontFile2_, fontFile3_;
  std::set<QXName> charSet_;
};

class QXPDFFontDescriptorCID : public QXPDFFontDescriptor {
  QX_DECLARE_TYPE_INFO(QXPDFFontDescriptorCID, QXPDFFontDescriptor, 0x5A09C3D4u)
public:
  QXPDFFontDescriptorCID() = default;
  ~QXPDFFontDescriptorCID() override = default;

  unsigned char getFamilyClass() const { return familyClass_; }
  unsigned char getFamilySubclass() const { return familySubclass_; }
  const QXFontService_NS::PANOSE& getPanose() const { return panose_; }
  const QXCommonNS::QXLang& getLang() const { return lang_; }
  const std::map<QXName, QXPtr<QXPDFFontDescriptor>>& getFD() const { return fd_; }
  const QXPDFBuffer* getCIDSet() const { return cidSet_.get(); }

private:
  friend class QXPDFPageImpl;
  uint8_t familyClass_ = 0, familySubclass_ = 0;
  QXFontService_NS::PANOSE panose_;
  QXCommonNS::QXLang lang_;
  std::map<QXName, QXPtr<QXPDFFontDescriptor>> fd_;
  QXPtr<QXPDFBuffer> cidSet_;
};

class QXPDFFont : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFFont, QXRCObject, 0x7D3E5A01u)
public:
  ~QXPDFFont() override;
  QXPDFFont(const QXPDFFont&) = delete;
  QXPDFFont& operator=(const QXPDFFont&) = delete;

  // /Type0, /Type1, /MMType1, /TrueType, /Type3, /CIDFontType0 or /CIDFontType2.
  virtual QXPDFName getFontType() const = 0;

  bool isSimpleFont() const;
  bool isCIDFont() const;
  bool hasToUnicode() const;
  bool isVertical() const;
  bool getWMode() const;
  // In 1/1000 of text space: the vertical origin's y (880 by default) and the vertical
  // displacement (-1000) of CID-keyed fonts; 0 for simple fonts.
  float getVerticalPosition() const;
  float getVerticalDisplacement() const;
  // No reference is added; null when the font has none.
  const QXPDFFontDescriptor* getFontDescriptor() const;
  // The width (1/1000 of text space) of the code at the position, which moves past it.
  float getGlyphWidth(const std::string& codes, int& position) const;
  // The same; vertical CID-keyed fonts also set the position vector (vx, vy) of the glyph,
  // all others leave them as they are.
  float getGlyphWidthV(const std::string& codes, int& position, float& vx, float& vy) const;
  const QXPDFCharacterEncoding* getCharacterEncoding() const;
  QXName getEncoding() const;
  QXName getBaseFont() const;
  QXPDFName getBase14Font() const;
  // The text of the whole string; false when no code maps to anything but U+FFFF.
  bool getUnicodeString(const std::string& codes, QXPDFUnicodeString& result) const;
  QXScript getCJKScript() const;
  // The font's key in the document's font cache (0 when it is not cached).
  unsigned int getId() const;

  QXPDFFontImpl* getImpl() const { return impl_; }

protected:
  QXPDFFont() = default;
  QXPDFFontImpl* impl_ = nullptr;
};

class QXPDFFontType0 : public QXPDFFont {
  QX_DECLARE_TYPE_INFO(QXPDFFontType0, QXPDFFont, 0x7D3E5A02u)
public:
  QXPDFName getFontType() const override { return QXPDFName(QXPDFN_Type0); }
  // The CID and the glyph of the code at the position, which moves past it.
  uint16_t getCID(const std::string& codes, int& position) const;
  uint16_t getGID(const std::string& codes, int& position) const;
  const QXPDFCIDFont* getDescendantFont() const;

protected:
  friend class QXPDFPageImpl;
  explicit QXPDFFontType0(bool derived = false);
};

class QXPDFSimpleFont : public QXPDFFont {
  QX_DECLARE_TYPE_INFO(QXPDFSimpleFont, QXPDFFont, 0x7D3E5A03u)
public:
  // The glyph name of the code; "" when it has none.
  virtual const char* getCharName(uint8_t code) const;

protected:
  explicit QXPDFSimpleFont(bool derived = true);
};

class QXPDFFontType1 : public QXPDFSimpleFont {
  QX_DECLARE_TYPE_INFO(QXPDFFontType1, QXPDFSimpleFont, 0x7D3E5A04u)
public:
  QXPDFName getFontType() const override { return QXPDFName(QXPDFN_Type1); }
  // The codes re-encoded through their glyph names into one of the seven standard
  // encodings (the empty name: the font's own); "" when any glyph has no code there.
  std::string getCharNameString(const std::string& codes, QXPDFName encoding) const;

protected:
  friend class QXPDFPageImpl;
  explicit QXPDFFontType1(bool derived = false);
};

class QXPDFFontMMType1 : public QXPDFFontType1 {
  QX_DECLARE_TYPE_INFO(QXPDFFontMMType1, QXPDFFontType1, 0x7D3E5A05u)
public:
  QXPDFName getFontType() const override { return QXPDFName(QXPDFN_MMType1); }

protected:
  friend class QXPDFPageImpl;
  explicit QXPDFFontMMType1(bool derived = false);
};

class QXPDFFontTrueType : public QXPDFFontType1 {
  QX_DECLARE_TYPE_INFO(QXPDFFontTrueType, QXPDFFontType1, 0x7D3E5A06u)
public:
  QXPDFName getFontType() const override { return QXPDFName(QXPDFN_TrueType); }

protected:
  friend class QXPDFPageImpl;
  explicit QXPDFFontTrueType(bool derived = false);
};

class QXPDFFontType3 : public QXPDFSimpleFont {
  QX_DECLARE_TYPE_INFO(QXPDFFontType3, QXPDFSimpleFont, 0x7D3E5A07u)
public:
  QXPDFName getFontType() const override { return QXPDFName(QXPDFN_Type3); }
  const QXPDFRect& getFontBBox() const;
  const QXCommonNS::QXTransMatrix& getFontMatrix() const;
  // /Resources as found (any kind of object), or null.
  const QXPtr<QXPDFObjectImpl>& getResources() const;

protected:
  friend class QXPDFPageImpl;
  explicit QXPDFFontType3(bool derived = false);
};

class QXPDFCIDFont : public QXPDFFont {
  QX_DECLARE_TYPE_INFO(QXPDFCIDFont, QXPDFFont, 0x7D3E5A08u)
public:
  virtual void getCIDSystemInfo(QXName& registry, QXName& ordering, int& supplement) const;

protected:
  explicit QXPDFCIDFont(bool derived = true);
};

class QXPDFCIDFontType0 : public QXPDFCIDFont {
  QX_DECLARE_TYPE_INFO(QXPDFCIDFontType0, QXPDFCIDFont, 0x7D3E5A09u)
public:
  QXPDFName getFontType() const override { return QXPDFName(QXPDFN_CIDFontType0); }

protected:
  friend class QXPDFPageImpl;
  explicit QXPDFCIDFontType0(bool derived = false);
};

class QXPDFCIDFontType2 : public QXPDFCIDFont {
  QX_DECLARE_TYPE_INFO(QXPDFCIDFontType2, QXPDFCIDFont, 0x7D3E5A0Au)
public:
  QXPDFName getFontType() const override { return QXPDFName(QXPDFN_CIDFontType2); }

protected:
  friend class QXPDFPageImpl;
  explicit QXPDFCIDFontType2(bool derived = false);
};

}  // namespace QXPDFNS
