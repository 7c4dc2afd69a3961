// The project formats of earlier versions, read only: the tagged archive
// ("WBKPRJ03", "WBKPRJ04", CPenwickDoc::Serialize) and the binary projects of
// the earlier generations ("WBKPRJ01", "WBKPRJ02"), whose object records are
// turned into current page objects.
#pragma once
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "document/penwick_doc.h"
#include "textpane/eb_attr.h"

// Installs both readers as the open step's readers of the older formats.
void InstallFormerProjectReaders();

// The legacy archive's scrambled text (tags 31 and 32): a 32-bit count n,
// then n 16-bit units, each offset by kLegacyScrambleFactor * n.
constexpr uint32_t kLegacyScrambleFactor = 7;
// False when the block is shorter than its count says.
bool UnscrambleLegacyText(const std::string& block, icu::UnicodeString& text);

// A short read or a damaged field of a former file.
struct CPWIOFFileException {};

// The former file: reads with every length checked against the bytes left.
class CPWIOFCFile {
public:
  bool Open(const icu::UnicodeString& path);
  void Close() { m_in.close(); }
  bool IsOpen() const { return m_in.is_open(); }
  uint64_t GetLength() const { return m_length; }
  uint64_t GetPosition() const { return m_position; }
  uint64_t BytesLeft() const { return m_position < m_length ? m_length - m_position : 0; }
  // Positions beyond the end are allowed; the next read then fails.
  void Seek(uint64_t position);
  void Read(void* buffer, size_t n);
  int32_t ReadInt();
  float ReadFloat();
  uint8_t ReadByte();
  // A count of items of at least itemSize bytes each, refused (thrown) when
  // negative or when that many items cannot fit in the bytes left.
  uint32_t ReadCount(uint64_t itemSize);

private:
  std::ifstream m_in;
  uint64_t m_length = 0;
  uint64_t m_position = 0;
};

// The text-format record of second-generation texts, fields and columns.
struct CPWIOFTextFormat {
  int32_t horizontalAlign = 0;
  int32_t verticalAlign = 0;
  bool vertical = false;
  int32_t charsPerLine = 1;
  int32_t linesPerBlock = -1;
  bool numberFormat = false;
  int32_t numberCode = 4;
  bool affix = false;
  int32_t affixPosition = 1;
  icu::UnicodeString affixText = icu::UnicodeString(u"\\");
  bool dateFormat = false;
  int32_t dateId = 3;
  int32_t horizontalMargin = 1;
  int32_t verticalMargin = 1;
  // The 52 bytes of the record.
  void Parse(const uint8_t* bytes);
};

// The second-generation drawing attributes; with its text, one run.
struct CPWIOFGdi {
  int32_t lineColor = 0;
  int32_t lineWidthClass = 1;
  int32_t lineStyle = 0;
  int32_t lineCount = 1;
  bool noFill = true;
  int32_t fillColor = 0xFFFFFF;
  int32_t textColor = 0;
  int32_t fontHeight = 10;
  int32_t fontWeight = 400;
  bool italic = false;
  bool strikeOut = false;
  bool underline = false;
  icu::UnicodeString faceName;
  icu::UnicodeString text;
  QxEditbox::EbAttr ToEbAttr() const;
};

// The conversion's rules, open to tests.
namespace former {
// trunc(trunc(v / scale) * 1440 / dpi); 0 for a length that is no number.
int32_t ToTwips(float v, float scale, int32_t dpi);
// A first-generation font height in points: trunc(height * 0.7).
int32_t V1FontPoints(int32_t height);
// The display format of a text (nullopt: none); may change the run texts.
std::optional<icu::UnicodeString> MakeDisplayFormat(const CPWIOFTextFormat& tf,
                                                    std::vector<icu::UnicodeString>& runs);
std::optional<icu::UnicodeString> MakeNumberFormat(const CPWIOFTextFormat& tf, std::vector<icu::UnicodeString>& runs);
std::optional<icu::UnicodeString> MakeDateFormat(const CPWIOFTextFormat& tf, std::vector<icu::UnicodeString>& runs);
// The date a digit text of a date format id stands for; false when the text
// has the wrong length or is no valid date.
bool ReadFormerDate(int32_t id, const icu::UnicodeString& digits, int32_t& year, int32_t& month, int32_t& day);
// Horizontal and vertical alignment as the text object takes them.
void MapAlignment(const CPWIOFTextFormat& tf, int32_t& horizontal, int32_t& vertical);
}  // namespace former

class CPWImportOfFormer {
public:
  CPWImportOfFormer() = default;
  virtual ~CPWImportOfFormer();
  CPWImportOfFormer(const CPWImportOfFormer&) = delete;
  CPWImportOfFormer& operator=(const CPWImportOfFormer&) = delete;

  // Whether the file starts with int32 8 and "WBKPRJ01" or "WBKPRJ02".
  static bool IsFormerFile(CPWIOFCFile& file);
  static bool IsFormerFile(const icu::UnicodeString& path);
  // Reads the prologue and copies the embedded PDF into the existing file at
  // pdfPath; false (the PDF file removed) on any failure.
  bool Open(const icu::UnicodeString& path, const icu::UnicodeString& pdfPath);
  // Reads every page block into the document; false when not open. Damaged
  // data throws CPWIOFFileException.
  bool ImportPages(CPenwickDoc& doc);
  const icu::UnicodeString& GetPassword() const { return m_password; }

private:
  int32_t m_state = 0;
  icu::UnicodeString m_password;
  icu::UnicodeString m_path;
  CPWIOFCFile m_file;
};
