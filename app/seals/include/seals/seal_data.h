// The description of a seal: type, outline, size, colour, opacity, picture
// and up to three text lines with their fonts and date formats, with its
// project XML form and its legacy archive record.
#pragma once
#include <cstdint>
#include <vector>

#include <unicode/unistr.h>

#include "foundation/cux_value.h"

namespace QXCommonNS {
class QXXmlSerializer;
class QXElement;
}  // namespace QXCommonNS

class CUXArchive;

class CSealData {
public:
  // Seal types.
  static constexpr int32_t kNoType = 0;
  static constexpr int32_t kDateSeal = 1;
  static constexpr int32_t kApprovalSeal = 2;
  static constexpr int32_t kImageSeal = 3;

  explicit CSealData(int32_t sealType = kDateSeal);
  CSealData(const CSealData& source);
  CSealData& operator=(const CSealData& source);
  virtual ~CSealData() = default;
  static CSealData* CreateObject() { return new CSealData(kDateSeal); }

  // Every field, the working word included; the lines refilled one by one.
  void Copy(const CSealData& source);
  // Discards everything and takes the defaults of the seal type.
  void SetDefaults(int32_t sealType);
  // Every field but the line dates and the working word; the lines of this
  // record against the other's of the same index (a missing one differs).
  bool IsEqual(const CSealData& other) const;

  // Line type 0 stores the text as the line's text; types 1 to 4 store
  // today's date in that type's format as the line's date text (empty when it
  // cannot be formatted). std::invalid_argument for an index outside the lines.
  void SetLineText(const icu::UnicodeString& text, size_t index, int32_t lineType);
  // Type 0: the line's text; 1 to 4: the line's date renewed to today; any
  // other type an empty text (the index unchecked then).
  icu::UnicodeString GetLineText(size_t index, int32_t lineType);
  // The date format of a line type 1 to 4; empty for any other.
  static icu::UnicodeString GetDateFormat(int32_t lineType);

  // Attributes into the element the serializer has open, then one "format"
  // child per line.
  virtual void SaveToXml(QXCommonNS::QXXmlSerializer* serializer) const;
  // Missing scalar attributes keep their values; the lines are read anew.
  virtual void LoadFromXml(QXCommonNS::QXElement* element);
  // The record in place, by the archive's direction.
  virtual void Serialize(CUXArchive& ar);

  size_t GetLineCount() const { return m_LineTypes.size(); }
  // Appends a line to the five arrays.
  void AddLine(uint16_t type, const icu::UnicodeString& text, const icu::UnicodeString& date,
               const icu::UnicodeString& fontName, const icu::UnicodeString& fontSize);
  void RemoveAllLines();

  int32_t m_nSealType = 0;
  int32_t m_nShapeKind = 0;
  CUXValue m_LineWidth;
  CUXSize m_Size;
  int32_t m_nTextPitch = 0;
  int32_t m_nOpacity = 0;
  int32_t m_crColor = 0;
  icu::UnicodeString m_strFileName;
  int32_t m_nTextAlign = 0;
  int32_t m_nTextDir = 0;
  bool m_bBold = false;
  bool m_bItalic = false;
  float m_fImageScale = 1.0f;
  std::vector<uint16_t> m_LineTypes;
  std::vector<icu::UnicodeString> m_LineTexts;
  std::vector<icu::UnicodeString> m_LineDates;
  std::vector<icu::UnicodeString> m_LineFontNames;
  std::vector<icu::UnicodeString> m_LineFontSizes;
  uint32_t m_nWork = 0;
};

// Whether the user's default locale is Japanese (seal defaults depend on it).
bool SealLocaleIsJapanese();
