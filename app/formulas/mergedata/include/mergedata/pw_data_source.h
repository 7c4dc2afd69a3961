// The merge data source: sheets of rows of text cells read from CSV and text
// files (spreadsheets through the converter), kept in the project's XML and in
// the older archive record, and walked cell by cell by the field objects.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/unistr.h>

class CUXArchive;
namespace QXCommonNS {
class QXXmlSerializer;
class QXElement;
}  // namespace QXCommonNS

// One row: its cell texts (rows of a sheet may differ in length).
using CPWDsRow = std::vector<icu::UnicodeString>;

class CPWDsSheet {
public:
  CPWDsSheet() = default;
  explicit CPWDsSheet(const icu::UnicodeString& name) : m_name(name) {}
  // Copies the name, both row numbers and every row.
  CPWDsSheet(const CPWDsSheet& other);
  CPWDsSheet& operator=(const CPWDsSheet&) = delete;

  int32_t GetRowCount() const { return static_cast<int32_t>(m_rows.size()); }
  // The row at a 0-based index; null outside the sheet.
  CPWDsRow* GetRow(int64_t index) const {
    return index >= 0 && index < static_cast<int64_t>(m_rows.size()) ? m_rows[index].get() : nullptr;
  }
  CPWDsRow* AddRow();

  icu::UnicodeString m_name;
  std::vector<std::unique_ptr<CPWDsRow>> m_rows;
  int32_t m_rowStart = 0;  // 1-based first row to use; 0 = from the first
  int32_t m_rowEnd = 0;    // 1-based last row to use; 0 = through the last
};

// What a load may take. A file above maxFileBytes is refused before it is
// read; a text whose cells would pass maxCells is refused while parsing. Peak
// memory of a load stays below file size + 8 bytes for the bytes read, plus
// about 100 bytes per cell and 40 per row, plus twice the text of the cells
// beyond 27 characters each: with the defaults below about 64 MiB + 1.6 GiB
// in the worst case of a file of separators only, far less for real data.
struct CPWDataSourceLimits {
  uint64_t maxFileBytes = 64ull << 20;
  uint64_t maxCells = 16'000'000;
};

class CPWDataSource {
public:
  // The spreadsheet converter: input path (narrow) to read, the name the user
  // gave it (for messages), kind (1 workbook, 0 text file) -> 0 and the path of
  // a temporary CSV file, or a failure code.
  using Converter =
      std::function<int(const std::string& input, const std::string& shown, int kind, std::string& output)>;
  // Shows a message with an OK button.
  using MessagePresenter = std::function<void(const icu::UnicodeString& text)>;

  CPWDataSource() = default;
  CPWDataSource(const CPWDataSource& other) { Copy(other); }
  CPWDataSource& operator=(const CPWDataSource& other) {
    if (this != &other) Copy(other);
    return *this;
  }
  virtual ~CPWDataSource() { RemoveAllSheets(); }

  // What LoadFile reads: regular files only (a FIFO or device is refused with
  // the data error, nothing waits), or also pipes and devices, read once to
  // their end (the data the user names on the command line: -f /dev/stdin).
  enum LoadFrom { kRegularFile, kRegularFileOrStream };
  // Replaces the sheets by those of a data file; false (source unchanged) when
  // the path is too long, the file cannot be read or converted, is of a kind
  // `from` does not take, or is refused by the limits. With reset, or a
  // current sheet past the new count, the current sheet becomes 1. The bytes
  // are read as TextEncoding says: a named code page is taken as it is,
  // without looking at the bytes.
  bool LoadFile(const icu::UnicodeString& path, bool reset, std::string_view codePage = {},
                LoadFrom from = kRegularFile);
  // Whether the sheets were read by LoadFile in this run from the file that
  // path names now (by its canonical name; a pipe read counts for none).
  // Sheets of a project, a text, a copy of none of these, or none at all were
  // read from no file.
  bool IsLoadedFrom(const icu::UnicodeString& path) const;
  // Replaces the sheets by one sheet "Sheet1" of a text read as TextEncoding
  // says. False only when the limits refuse the text.
  bool LoadText(std::string_view text, std::string_view codePage = {});
  void RemoveAllSheets();
  // Deep copies of another source's sheets, its current sheet number and the
  // file they were read from.
  void Copy(const CPWDataSource& source);

  // 1-based; a negative sheet number means the current sheet; 1 without
  // sheets; another number outside 1..count throws std::invalid_argument.
  int32_t GetRowStart(int32_t sheet) const;
  int32_t GetRowEnd(int32_t sheet) const;
  // The current sheet's row count; 1 without sheets.
  int32_t GetRowCount() const;

  // The sheets as elements of the prefix (the writer's, "pw" in a project).
  void SaveToXml(QXCommonNS::QXXmlSerializer* s, const icu::UnicodeString& prefix) const;
  // Appends the sheets of a "data-source" element.
  void LoadFromXml(QXCommonNS::QXElement* element);
  // The older archive record, loading (appends) or storing by the archive.
  void Serialize(CUXArchive& ar);

  int32_t GetSheetCount() const { return static_cast<int32_t>(m_sheets.size()); }
  // 0-based; throws std::invalid_argument outside the sheets.
  CPWDsSheet* GetSheet(int32_t index) const;
  int32_t GetCurrentSheet() const { return m_curSheet; }
  void SetCurrentSheet(int32_t number) { m_curSheet = number; }

  // Building: a sheet goes last; a row or cell goes to the last sheet and its
  // last row (std::invalid_argument when there is none).
  CPWDsSheet* AddSheet(const icu::UnicodeString& name);
  CPWDsRow* AddRow();
  void AddCell(const icu::UnicodeString& text);

  // Parses the intermediate CSV text (sheets after a title line each,
  // separated by form feeds) into this source's sheets, appending. The bytes
  // are in codePage (empty: the process's code page); a zero byte in a cell
  // becomes U+FFFD. False when the limits refuse it; std::invalid_argument for
  // a cell without a row.
  bool ParseText(std::string_view bytes, std::string_view codePage = {});

  // How the bytes of a data file or text are read when no code page is named:
  // a byte-order mark decides (UTF-8, UTF-16LE, UTF-16BE) and is no part of
  // the data; without one, UTF-16 is told by the zero bytes of its units (as
  // the converter tells it), bytes that are valid UTF-8 (the locale's code
  // page here) are UTF-8, anything else is in the code page of SetCodePage.
  // UTF-16 comes back as UTF-8, `readAs` naming its byte order. The result is
  // the code page of `bytes`; `valid` is false when the bytes are not valid in
  // it (their cells get U+FFFD).
  struct TextEncoding {
    std::string codePage;
    std::string bytes;
    bool valid = true;
    std::string readAs;
  };
  static TextEncoding DecideEncoding(std::string_view bytes, std::string_view codePage = {});

  // Process settings: the code page of data files that are not UTF-8
  // ("cp932" by default), the load limits, the converter and the message box.
  static void SetCodePage(const std::string& codePage);
  static std::string GetCodePage();
  static void SetLimits(const CPWDataSourceLimits& limits);
  static CPWDataSourceLimits GetLimits();
  static void SetConverter(Converter converter);
  static void SetMessagePresenter(MessagePresenter presenter);
  // Shows a text through the installed presenter (stderr without one).
  static void PresentMessage(const icu::UnicodeString& text);

  std::vector<std::unique_ptr<CPWDsSheet>> m_sheets;
  int32_t m_curSheet = 1;

private:
  const CPWDsSheet* sheetForNumber(int32_t sheet) const;
  std::string m_loadedFile;  // canonical name of the file LoadFile read the sheets from
};

// Walks the cells of a sheet's chosen rows, in order. Indexes are 0-based;
// rows outside the sheet are never read.
class CPWDataSourceIterator {
public:
  CPWDataSourceIterator() = default;
  CPWDataSourceIterator(CPWDataSource* source, int32_t sheetIndex, int32_t rowIndex, int32_t lastRowIndex,
                        int32_t cellIndex = 0)
      : m_sheetIndex(sheetIndex), m_rowIndex(rowIndex), m_lastRowIndex(lastRowIndex), m_cellIndex(cellIndex),
        m_pSource(source) {}
  // The current sheet's chosen rows: from row start - 1 through row end - 1
  // (all 0 without sheets).
  static CPWDataSourceIterator ForCurrentSheet(CPWDataSource* source);
  virtual ~CPWDataSourceIterator() = default;

  // Starts a record: a row read in part is left for the next one, so that
  // every record begins a row of its own.
  void BeginRecord();
  // The next cell of the record's row. A record starting on an empty row skips
  // it, or with emptyRow takes it as a record of empty values; cells that the
  // row lacks are empty; a record never reads on into the next row.
  bool GetNextValue(icu::UnicodeString& text, bool emptyRow);
  // Moves as GetNextValue does, without the text.
  bool SkipValue(bool emptyRow);
  // Appends up to count rows (the sheet's own rows, not copies).
  void TakeRows(int32_t count, std::vector<CPWDsRow*>& rows);
  bool IsEnd() const;

  int32_t m_sheetIndex = 0;
  int32_t m_rowIndex = 0;
  int32_t m_lastRowIndex = 0;
  int32_t m_cellIndex = 0;
  CPWDataSource* m_pSource = nullptr;

private:
  const CPWDsSheet* sheet() const;
  bool nextValue(icu::UnicodeString* text, bool emptyRow);
};
