// The settings of a formatting run, as the renderers read them.
#pragma once
#include <cstdint>
#include <set>

#include <unicode/unistr.h>

#include "corelib/qxlang.h"
#include "corelib/qxname.h"
#include "corelib/qxvalue.h"
#include "layengine/ql_font.h"
#include "layengine/ql_graphic_loader.h"
#include "layengine/pdf_settings.h"

namespace QelEngine {

using QXCommonNS::QXLength;
using QXCommonNS::QXName;

class TEXTSettings {
public:
  // The bool asks for the value of the inner document (not kept apart here).
  const icu::UnicodeString& getEncoding(bool) const { return m_encoding; }
  const icu::UnicodeString& getEolMarker(bool) const { return m_eol; }
  void setEncoding(const icu::UnicodeString& encoding) { m_encoding = encoding; }
  void setEolMarker(const icu::UnicodeString& eol) { m_eol = eol; }

private:
  icu::UnicodeString m_encoding{u"UTF-8"};
  icu::UnicodeString m_eol{u"crlf"};
};

class QLSettings {
public:
  QLSettings();
  ~QLSettings();
  QLSettings(const QLSettings&) = delete;
  QLSettings& operator=(const QLSettings&) = delete;

  QelGraphic::QLGraphicLoader* getGraphicLoader() { return &m_loader; }
  QelFont::QLFontManager* getFontManager() { return &m_fonts; }
  TEXTSettings* getTEXTSettings() { return &m_text; }
  PDFSettings* getPDFSettings() { return &m_pdf; }

  const icu::UnicodeString& getDefaultFontFamily() const { return m_fonts.getDefaultFamily(); }
  void setDefaultFontFamily(const icu::UnicodeString& family) { m_fonts.setDefaultFamily(family); }
  QXLength getDefaultFontSize() const { return m_defaultFontSize; }
  void setDefaultFontSize(QXLength size) { m_defaultFontSize = size; }
  const QXCommonNS::QXLang& getDefaultCJK() const { return m_defaultCJK; }
  void setDefaultCJK(const QXCommonNS::QXLang& lang) { m_defaultCJK = lang; }

  // Scripts whose text areas the device lays out itself (shaping, joining, spreading by
  // spaces) from the text, instead of placing the formatter's advances; none by default.
  bool isWindowsFontAPI(const QXCommonNS::QXScript& script) const;
  void setWindowsFontAPI(const QXCommonNS::QXScript& script, bool on);
  // Forbids the device's own layout and pair kerning in text areas, whatever the scripts say.
  bool isOwnTextLayoutDisabled() const { return m_ownLayoutDisabled; }
  // CGM graphics reach PDF as their EMF conversion replayed by the EMF player, rather than
  // as a PDF graphic converted from it.
  bool isCGM2EMFRenderer() const { return m_cgmToEmf; }
  void setCGM2EMFRenderer(bool on) { m_cgmToEmf = on; }
  void setOwnTextLayoutDisabled(bool on) { m_ownLayoutDisabled = on; }

  // Percent; the synthetic bold stroke of a face lighter than asked.
  float getBoldRatio() const { return m_boldRatio; }
  void setBoldRatio(float ratio) { m_boldRatio = ratio; }
  // Degrees; the slant of a synthetic oblique.
  float getObliqueSkew() const { return m_obliqueSkew; }
  void setObliqueSkew(float degrees) { m_obliqueSkew = degrees; }

  bool hasWaterMarkText() const { return !m_waterMark.isEmpty(); }
  const icu::UnicodeString& getWaterMarkText(bool) const { return m_waterMark; }
  void setWaterMarkText(const icu::UnicodeString& text) { m_waterMark = text; }
  const icu::UnicodeString& getWaterMarkFontFamily(bool) const { return m_waterMarkFamily; }
  void setWaterMarkFontFamily(const icu::UnicodeString& family) { m_waterMarkFamily = family; }
  int32_t getWaterMarkFontWeight(bool) const { return m_waterMarkWeight; }
  void setWaterMarkFontWeight(int32_t weight) { m_waterMarkWeight = weight; }
  QXName getWaterMarkFontStyle(bool) const { return m_waterMarkStyle; }
  void setWaterMarkFontStyle(const QXName& style) { m_waterMarkStyle = style; }
  float getWaterMarkOpacity(bool) const { return m_waterMarkOpacity; }
  void setWaterMarkOpacity(float opacity) { m_waterMarkOpacity = opacity; }

  // 0, 1 or 2: how far decoration lines run past their text.
  int32_t getTextDecorationMode() const { return m_decorationMode; }
  void setTextDecorationMode(int32_t mode) { m_decorationMode = mode; }
  QXName getVerticalUnderlineSide() const { return m_underlineSide; }
  void setVerticalUnderlineSide(const QXName& side) { m_underlineSide = side; }
  QXLength getUnitPx() const { return m_unitPx; }
  void setUnitPx(QXLength px) { m_unitPx = px; }
  // The factor of the font size that makes one normal line.
  float getNormalLineHeight() const { return m_normalLineHeight; }
  void setNormalLineHeight(float factor) { m_normalLineHeight = factor; }

  // Printing: PostScript sent straight to printers that take it; how the
  // printer turns landscape pages (0, 90, 270, or -1: ask the driver); a job
  // of its own for each duplex mode; option bits (4: no per-page bin or duplex).
  bool getPscriptPassThrough() const { return m_psPassThrough; }
  void setPscriptPassThrough(bool on) { m_psPassThrough = on; }
  int32_t getPrnOrientation() const { return m_prnOrientation; }
  void setPrnOrientation(int32_t angle) { m_prnOrientation = angle; }
  bool getSeparatePrinterDuplexJob() const { return m_separateDuplexJob; }
  void setSeparatePrinterDuplexJob(bool on) { m_separateDuplexJob = on; }
  uint32_t getPrinterOption() const { return m_printerOption; }
  void setPrinterOption(uint32_t bits) { m_printerOption = bits; }

private:
  bool m_cgmToEmf = false;
  QelGraphic::QLGraphicLoader m_loader;
  QelFont::QLFontManager m_fonts;
  TEXTSettings m_text;
  PDFSettings m_pdf;
  QXLength m_defaultFontSize{10.5f};
  QXCommonNS::QXLang m_defaultCJK;
  std::set<int32_t> m_windowsFontAPIScripts;
  bool m_ownLayoutDisabled = false;
  float m_boldRatio = 0;
  float m_obliqueSkew = 0;
  icu::UnicodeString m_waterMark;
  icu::UnicodeString m_waterMarkFamily;
  int32_t m_waterMarkWeight = 400;
  QXName m_waterMarkStyle;
  float m_waterMarkOpacity = 0;
  int32_t m_decorationMode = 0;
  QXName m_underlineSide;
  QXLength m_unitPx{0.75f};
  float m_normalLineHeight = 1.2f;
  bool m_psPassThrough = false;
  int32_t m_prnOrientation = -1;
  bool m_separateDuplexJob = false;
  uint32_t m_printerOption = 0;
};

}  // namespace QelEngine
