// Print settings, header and footer settings and the optional preset file
// DefaultSettings.ini in the settings folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "foundation/cux_value.h"

namespace QXCommonNS {
class QXXmlSerializer;
class QXElement;
}  // namespace QXCommonNS

class CUXArchive;
class CPenwickDoc;

class CPWPrintSettings {
public:
  CPWPrintSettings() { SetDefaults(); }
  CPWPrintSettings(const CPWPrintSettings&) = default;
  CPWPrintSettings& operator=(const CPWPrintSettings&) = default;
  virtual ~CPWPrintSettings() = default;

  // Flags 2; both adjustments 0 inches.
  void SetDefaults();
  CUXSize GetAdjustSize() const { return m_adjustSize; }
  void SaveToXml(QXCommonNS::QXXmlSerializer* serializer) const;
  void LoadFromXml(QXCommonNS::QXElement* element, int32_t version);
  virtual void Serialize(CUXArchive& ar);

  int32_t m_printFlags = 2;
  CUXSize m_adjustSize;
};

// Finds DefaultSettings.ini once and reads its values.
class CPWDefaultSettings {
public:
  CPWDefaultSettings() = default;
  CPWDefaultSettings(const CPWDefaultSettings&) {}
  CPWDefaultSettings& operator=(const CPWDefaultSettings&) { return *this; }
  virtual ~CPWDefaultSettings() = default;

  bool HasIniFile();
  // At most 255 characters; empty when absent.
  icu::UnicodeString GetIniString(const char* section, const char* key);

  int32_t m_bIniPending = 1;
  std::string m_iniPath;
};

// Placeholders of the band texts, index 0 to 6.
icu::UnicodeString GetHeaderFooterPlaceholder(int index);
// Appends the parts of the text separated by "|".
void SplitByBar(const icu::UnicodeString& text, std::vector<icu::UnicodeString>& parts);

class CPWHeaderFooterSettings : public CPWDefaultSettings {
public:
  CPWHeaderFooterSettings() { LoadDefaults(); }
  CPWHeaderFooterSettings(const CPWHeaderFooterSettings& other) : CPWDefaultSettings() { *this = other; }
  // Copies the title and every band member; the ini state stays.
  CPWHeaderFooterSettings& operator=(const CPWHeaderFooterSettings& other);

  void LoadDefaults();
  void SaveToXml(QXCommonNS::QXXmlSerializer* serializer) const;
  void LoadFromXml(QXCommonNS::QXElement* element);
  // The band text with the placeholders of the document of the active window
  // (or of doc) replaced.
  icu::UnicodeString ExpandText(const icu::UnicodeString& text, CPenwickDoc* doc = nullptr) const;

  icu::UnicodeString m_title;
  icu::UnicodeString m_text[2];
  CUXValue m_posXL[2];
  CUXValue m_posXC[2];
  CUXValue m_posXR[2];
  CUXValue m_posY[2];
  icu::UnicodeString m_fontName[2];
  icu::UnicodeString m_fontSize[2];
  int32_t m_color[2] = {0, 0};
  int32_t m_output[2] = {1, 1};
};

// A number in the current unit of the application settings (millimetres,
// inches, or no unit).
CUXValue MakeCurrentUnitValue(double number);
