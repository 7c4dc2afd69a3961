#include "mergedata/pw_data_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/utf8.h>

#include "foundation/utf8_text.h"
#include "charconv/commconv.h"
#include "corelib/qxerror.h"
#include "corelib/qxstring.h"
#include "corelib/qxtempfile.h"
#include "corelib/qxxml.h"
#include "foundation/pw_xml_util.h"
#include "foundation/cux_archive.h"
#include "foundation/resource_strings.h"
#include "fpbase/atomic_file.h"
#include "uicommon/qxm_resource.h"
#include "uicommon/qxm_trace.h"

using fpcore::Utf8;

using namespace QXCommonNS;
using namespace QXMFCCommon;

namespace {

constexpr char kSheet1Line[] = "Sheet1\r\n";
// As long as a path the system takes (project and output paths are not bounded shorter).
constexpr int32_t kMaxPathLength = 4096;

struct ByteClasses {
  bool lead[256] = {};
  bool trail[256] = {};
};

struct Settings {
  std::mutex lock;
  std::string codePage = "cp932";
  ByteClasses classes;
  bool classesReady = false;
  CPWDataSourceLimits limits;
  CPWDataSource::Converter converter;
  CPWDataSource::MessagePresenter presenter;
};

Settings& settings() {
  static Settings s;
  return s;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Lead and trail bytes of the code page: the Japanese code page by its own
// ranges, others by the lead bytes the converter reports.
bool isUtf8Name(const std::string& cp) { return cp == "utf-8" || cp == "utf8"; }

ByteClasses classify(const std::string& codePage) {
  ByteClasses b;
  const std::string cp = lower(codePage);
  if (isUtf8Name(cp)) return b;
  if (cp == "cp932" || cp == "ms932" || cp == "windows-31j" || cp == "shift_jis" || cp == "sjis" ||
      cp == "ibm-943") {
    for (int c = 0x81; c <= 0x9F; ++c) b.lead[c] = true;
    for (int c = 0xE0; c <= 0xFC; ++c) b.lead[c] = true;
    for (int c = 0x40; c <= 0xFC; ++c) b.trail[c] = c != 0x7F;
    return b;
  }
  UErrorCode status = U_ZERO_ERROR;
  UConverter* conv = ucnv_open(codePage.c_str(), &status);
  if (U_SUCCESS(status) && conv) {
    if (ucnv_getMaxCharSize(conv) > 1) {
      UBool starters[256] = {};
      UErrorCode st = U_ZERO_ERROR;
      ucnv_getStarters(conv, starters, &st);
      if (U_SUCCESS(st))
        for (int c = 0x80; c < 256; ++c) b.lead[c] = starters[c] != 0;
      for (int c = 0x40; c < 256; ++c) b.trail[c] = c != 0x7F;
    }
    ucnv_close(conv);
  }
  return b;
}

ByteClasses classesFor(const std::string& codePage) {
  Settings& s = settings();
  std::lock_guard<std::mutex> guard(s.lock);
  if (codePage != s.codePage) return classify(codePage);
  if (!s.classesReady) {
    s.classes = classify(s.codePage);
    s.classesReady = true;
  }
  return s.classes;
}

void present(const icu::UnicodeString& text) {
  CPWDataSource::MessagePresenter p;
  {
    Settings& s = settings();
    std::lock_guard<std::mutex> guard(s.lock);
    p = s.presenter;
  }
  if (p) {
    p(text);
  } else {
    std::string u;
    text.toUTF8String(u);
    std::cerr << u << std::endl;
  }
}

// The file name's extension from its last ".", lower case; empty without one.
std::string extensionOf(const icu::UnicodeString& path) {
  int32_t slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  int32_t dot = path.lastIndexOf(u'.');
  if (dot < 0 || dot < slash) return std::string();
  return lower(Utf8(icu::UnicodeString(path, dot)));
}

// The name that leads to a descriptor of ours whatever is renamed meanwhile.
std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

int noConverter(const std::string&, const std::string& input, int kind, std::string&) {
  qxm_DebugTrace(kTraceDebugger, "data source: the spreadsheet converter is not built yet (kind %d): %s", kind,
                 input.c_str());
  return -1;
}

// Copies what a stream gives until its end into a new temporary file with the
// given extension; refused when it gives more than the limit. Only the very
// stream the walk reached is read: one put at its name since (another user's
// link swapped in) is refused.
bool spoolStream(const std::string& path, const fpbase::OutputTarget& reached, const icu::UnicodeString& ext,
                 uint64_t limit, QXTempFile& spool, bool& refused) {
  refused = false;
  // A FIFO waits here for its writer, as a pipe named on the command line is meant to.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_dev != reached.device || st.st_ino != reached.inode) return false;
  try {
    spool.setFileName(nullptr, u"fpdata", ext);
  } catch (const QXError&) {
    return false;
  }
  std::ofstream out(Utf8(spool.getFileName()), std::ios::binary | std::ios::trunc);
  std::vector<char> buffer(1 << 16);
  uint64_t total = 0;
  while (out) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    if (total > limit) {
      refused = true;
      return false;
    }
    out.write(buffer.data(), n);
  }
  out.close();
  return !out.fail();
}

// Reads a whole regular file; false when it cannot be read, is no regular file
// (notRegular: opening a FIFO or device waits for nothing) or is larger than
// the limit (refused). A path the user named (walked) is opened through the
// walk of the writes, no name looked up twice.
bool readFile(const std::string& path, bool walked, uint64_t limit, std::string& out, bool& refused,
              bool& notRegular) {
  refused = false;
  notRegular = false;
  const int fd =
      walked ? fpbase::OpenForReading(path) : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    notRegular = walked && (errno == ENODEV || errno == EISDIR);
    return false;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    notRegular = true;
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
  if (static_cast<uint64_t>(st.st_size) > limit) {
    refused = true;
    return false;
  }
  out.assign(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(fd, &out[got], out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;  // shorter than it was: what is there
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return true;
}

// The canonical name of a path; empty when it cannot be told.
std::string canonicalName(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return std::string();
  std::string name(real);
  std::free(real);
  return name;
}

bool validUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const int64_t n = static_cast<int64_t>(bytes.size());
  for (int64_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

// Whether the bytes convert without an illegal or unmapped sequence.
bool validIn(const std::string& codePage, std::string_view bytes) {
  UErrorCode st = U_ZERO_ERROR;
  UConverter* conv = ucnv_open(codePage.c_str(), &st);
  if (U_FAILURE(st) || !conv) {
    if (conv) ucnv_close(conv);
    return false;
  }
  ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &st);
  UChar buf[4096];
  const char* src = bytes.data();
  const char* end = src + bytes.size();
  bool ok = U_SUCCESS(st);
  while (ok) {
    UChar* target = buf;
    st = U_ZERO_ERROR;
    ucnv_toUnicode(conv, &target, buf + 4096, &src, end, nullptr, true, &st);
    if (st == U_BUFFER_OVERFLOW_ERROR) continue;
    ok = U_SUCCESS(st);
    break;
  }
  ucnv_close(conv);
  return ok;
}

bool startsWith(std::string_view bytes, std::string_view mark) { return bytes.substr(0, mark.size()) == mark; }

// Decodes cell bytes with one converter for a whole parse; bytes below 0x80
// are taken as they are when the code page maps them to themselves.
// Bytes the code page cannot read show as U+FFFD; some code pages would give
// the invisible U+001A.
void U_CALLCONV replaceVisibly(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                               UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  static const UChar kReplacement = 0xFFFD;
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
}

class CellDecoder {
public:
  explicit CellDecoder(const std::string& codePage) : m_codePage(codePage) {
    UErrorCode st = U_ZERO_ERROR;
    m_conv = ucnv_open(codePage.c_str(), &st);
    if (U_SUCCESS(st)) ucnv_setToUCallBack(m_conv, replaceVisibly, nullptr, nullptr, nullptr, &st);
    if (U_FAILURE(st)) {
      if (m_conv) ucnv_close(m_conv);
      m_conv = nullptr;
      return;
    }
    char ascii[0x80];
    for (int c = 0; c < 0x80; ++c) ascii[c] = static_cast<char>(c);
    icu::UnicodeString t = decode(ascii + 1, 0x7F);
    m_asciiSame = t.length() == 0x7F;
    for (int c = 1; m_asciiSame && c < 0x80; ++c) m_asciiSame = t.charAt(c - 1) == c;
  }
  ~CellDecoder() {
    if (m_conv) ucnv_close(m_conv);
  }
  CellDecoder(const CellDecoder&) = delete;
  CellDecoder& operator=(const CellDecoder&) = delete;

  // A zero byte would end the text where it is shown: it becomes U+FFFD.
  icu::UnicodeString operator()(const std::string& raw) {
    icu::UnicodeString text = convert(raw);
    if (raw.find('\0') != std::string::npos) text.findAndReplace(icu::UnicodeString(u'\0'), icu::UnicodeString(u'\uFFFD'));
    return text;
  }

private:
  icu::UnicodeString convert(const std::string& raw) {
    if (m_asciiSame) {
      bool ascii = true;
      for (char c : raw)
        if (static_cast<unsigned char>(c) >= 0x80) {
          ascii = false;
          break;
        }
      if (ascii) return icu::UnicodeString::fromUTF8(icu::StringPiece(raw.data(), static_cast<int32_t>(raw.size())));
    }
    if (!m_conv) return QXCStr::fromBytes(raw.data(), raw.size(), m_codePage.c_str());
    return decode(raw.data(), raw.size());
  }

  icu::UnicodeString decode(const char* data, size_t size) {
    ucnv_reset(m_conv);
    icu::UnicodeString out;
    const int32_t cap = static_cast<int32_t>(size) + 1;
    UChar* buf = out.getBuffer(cap);
    UErrorCode st = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(m_conv, buf, cap, data, static_cast<int32_t>(size), &st);
    out.releaseBuffer(U_SUCCESS(st) || st == U_STRING_NOT_TERMINATED_WARNING ? n : 0);
    if (st == U_BUFFER_OVERFLOW_ERROR) return QXCStr::fromBytes(data, size, m_codePage.c_str());
    return out;
  }

  std::string m_codePage;
  UConverter* m_conv = nullptr;
  bool m_asciiSame = false;
};

}  // namespace

// --- sheets ---------------------------------------------------------------

CPWDsSheet::CPWDsSheet(const CPWDsSheet& other)
    : m_name(other.m_name), m_rowStart(other.m_rowStart), m_rowEnd(other.m_rowEnd) {
  m_rows.reserve(other.m_rows.size());
  for (const auto& r : other.m_rows) m_rows.push_back(std::make_unique<CPWDsRow>(*r));
}

CPWDsRow* CPWDsSheet::AddRow() {
  // A row takes room for as many cells as the row before: the rows of a sheet are mostly alike,
  // and a row grown a cell at a time would hold room for up to twice its cells.
  const size_t cells = m_rows.empty() ? 0 : m_rows.back()->size();
  m_rows.push_back(std::make_unique<CPWDsRow>());
  m_rows.back()->reserve(cells);
  return m_rows.back().get();
}

// --- settings -------------------------------------------------------------

void CPWDataSource::SetCodePage(const std::string& codePage) {
  Settings& s = settings();
  std::lock_guard<std::mutex> guard(s.lock);
  s.codePage = codePage.empty() ? std::string("cp932") : codePage;
  s.classesReady = false;
}

std::string CPWDataSource::GetCodePage() {
  Settings& s = settings();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.codePage;
}

void CPWDataSource::SetLimits(const CPWDataSourceLimits& limits) {
  Settings& s = settings();
  std::lock_guard<std::mutex> guard(s.lock);
  s.limits = limits;
}

CPWDataSourceLimits CPWDataSource::GetLimits() {
  Settings& s = settings();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.limits;
}

void CPWDataSource::SetConverter(Converter converter) {
  Settings& s = settings();
  std::lock_guard<std::mutex> guard(s.lock);
  s.converter = std::move(converter);
}

void CPWDataSource::SetMessagePresenter(MessagePresenter presenter) {
  Settings& s = settings();
  std::lock_guard<std::mutex> guard(s.lock);
  s.presenter = std::move(presenter);
}

void CPWDataSource::PresentMessage(const icu::UnicodeString& text) { present(text); }

// --- building -------------------------------------------------------------

void CPWDataSource::RemoveAllSheets() {
  m_sheets.clear();
  m_loadedFile.clear();
}

void CPWDataSource::Copy(const CPWDataSource& source) {
  if (&source == this) return;
  std::vector<std::unique_ptr<CPWDsSheet>> sheets;
  sheets.reserve(source.m_sheets.size());
  for (const auto& s : source.m_sheets) sheets.push_back(std::make_unique<CPWDsSheet>(*s));
  m_sheets = std::move(sheets);
  m_curSheet = source.m_curSheet;
  m_loadedFile = source.m_loadedFile;
}

CPWDsSheet* CPWDataSource::GetSheet(int32_t index) const {
  if (index < 0 || index >= GetSheetCount()) throw std::invalid_argument("data source: no such sheet");
  return m_sheets[index].get();
}

CPWDsSheet* CPWDataSource::AddSheet(const icu::UnicodeString& name) {
  m_sheets.push_back(std::make_unique<CPWDsSheet>(name));
  return m_sheets.back().get();
}

CPWDsRow* CPWDataSource::AddRow() {
  if (m_sheets.empty()) throw std::invalid_argument("data source: a row without a sheet");
  return m_sheets.back()->AddRow();
}

void CPWDataSource::AddCell(const icu::UnicodeString& text) {
  if (m_sheets.empty() || m_sheets.back()->m_rows.empty())
    throw std::invalid_argument("data source: a cell without a row");
  m_sheets.back()->m_rows.back()->push_back(text);
}

// --- row numbers ----------------------------------------------------------

const CPWDsSheet* CPWDataSource::sheetForNumber(int32_t sheet) const {
  if (sheet < 0) sheet = m_curSheet;
  if (sheet < 1 || sheet > GetSheetCount()) throw std::invalid_argument("data source: sheet number out of range");
  return m_sheets[sheet - 1].get();
}

int32_t CPWDataSource::GetRowStart(int32_t sheet) const {
  if (m_sheets.empty()) return 1;
  const CPWDsSheet* s = sheetForNumber(sheet);
  return s->m_rowStart == 0 ? 1 : s->m_rowStart;
}

int32_t CPWDataSource::GetRowEnd(int32_t sheet) const {
  if (m_sheets.empty()) return 1;
  const CPWDsSheet* s = sheetForNumber(sheet);
  return s->m_rowEnd == 0 ? s->GetRowCount() : s->m_rowEnd;
}

int32_t CPWDataSource::GetRowCount() const {
  if (m_sheets.empty()) return 1;
  return sheetForNumber(-1)->GetRowCount();
}

// --- parsing --------------------------------------------------------------

bool CPWDataSource::ParseText(std::string_view bytes, std::string_view named) {
  const std::string codePage = named.empty() ? GetCodePage() : std::string(named);
  const ByteClasses bc = classesFor(codePage);
  const uint64_t maxCells = GetLimits().maxCells;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  auto isLineEnd = [](unsigned char c) { return c == 0x0D || c == 0x0A; };
  auto isPair = [&](size_t k) { return bc.lead[p[k]] && k + 1 < n && bc.trail[p[k + 1]]; };

  size_t fieldStart = 0;
  bool quotedField = false;  // the field opened with a double quote
  std::vector<size_t> escapes;
  bool title = true;
  uint64_t cells = 0;
  std::string raw;
  CellDecoder decodeCell(codePage);

  auto fieldText = [&](size_t end) {
    size_t stop = end;
    if (quotedField && stop > fieldStart && p[stop - 1] == '"') --stop;
    raw.clear();
    size_t e = 0;
    for (size_t k = fieldStart; k < stop; ++k) {
      while (e < escapes.size() && escapes[e] < k) ++e;
      if (e < escapes.size() && escapes[e] == k) continue;
      raw.push_back(static_cast<char>(p[k]));
    }
    escapes.clear();
    quotedField = false;
    return decodeCell(raw);
  };
  auto addCell = [&](const icu::UnicodeString& text) {
    if (++cells > maxCells) return false;
    AddCell(text);
    return true;
  };
  // An empty last field is no cell, unless it was written as "" (a line of
  // only that is a record of one empty value).
  auto endLine = [&](const icu::UnicodeString& text, bool quoted) {
    if (title) {
      AddSheet(text);
      title = false;
      return true;
    }
    return (text.isEmpty() && !quoted) || addCell(text);
  };
  // Blank lines at the end of a sheet hold no record.
  auto dropTrailingBlankRows = [&] {
    if (m_sheets.empty()) return;
    auto& rows = m_sheets.back()->m_rows;
    while (!rows.empty() && rows.back()->empty()) rows.pop_back();
  };

  size_t i = 0;
  bool stopped = false;
  while (i < n) {
    const unsigned char c = p[i];
    if (isLineEnd(c)) {
      const bool quoted = quotedField;
      if (!endLine(fieldText(i), quoted)) return false;
      // CR LF, CR and LF each end one line, so that every line of the file
      // is a row of its own whatever its line ends.
      size_t j = i + 1;
      if (c == 0x0D && j < n && p[j] == 0x0A) ++j;
      if (j >= n) {
        stopped = true;
        break;
      }
      if (p[j] != 0x0C) AddRow();
      fieldStart = i = j;
    } else if (c == 0x0C) {
      dropTrailingBlankRows();
      title = true;
      size_t j = i + 1;
      if (j + 1 < n && isLineEnd(p[j]) && isLineEnd(p[j + 1]))
        j += 2;
      else if (j < n && isLineEnd(p[j]))
        j += 1;
      fieldStart = i = j;
      escapes.clear();
      quotedField = false;
    } else if (isPair(i)) {
      i += 2;
    } else if (c == 0x09 || c == ',') {
      if (!addCell(fieldText(i))) return false;
      fieldStart = ++i;
    } else if (c == '"') {
      if (i + 1 >= n) {
        ++i;
        continue;
      }
      const bool opens = i == fieldStart;
      size_t k = i + 1;
      bool closed = false;
      while (k < n) {
        if (isPair(k)) {
          k += 2;
        } else if (p[k] == '"') {
          if (k + 1 < n && p[k + 1] == '"') {
            escapes.push_back(k);
            k += 2;
          } else {
            closed = true;
            break;
          }
        } else {
          ++k;
        }
      }
      if (opens) {
        ++fieldStart;
        quotedField = true;
      }
      i = closed ? k + 1 : n;
    } else {
      ++i;
    }
  }
  // Data without a final line end keeps its last field and row.
  if (!stopped && fieldStart < n) {
    const bool quoted = quotedField;
    if (!endLine(fieldText(n), quoted)) return false;
  }
  dropTrailingBlankRows();
  return true;
}

CPWDataSource::TextEncoding CPWDataSource::DecideEncoding(std::string_view bytes, std::string_view named) {
  TextEncoding e;
  if (!named.empty()) {
    e.codePage = std::string(named);
    e.valid = validIn(e.codePage, bytes);
    e.bytes = std::string(bytes);
    return e;
  }
  const bool le = startsWith(bytes, "\xFF\xFE"), be = startsWith(bytes, "\xFE\xFF");
  const uint32_t unmarked = le || be ? 0 : charconv::DetectUnmarkedUtf16(bytes, true);
  if (le || be || unmarked) {
    const std::string_view body = unmarked ? bytes : bytes.substr(2);
    const char* from = le || unmarked == charconv::detect::kUtf16 ? "UTF-16LE" : "UTF-16BE";
    e.codePage = "UTF-8";
    e.readAs = from;
    e.valid = validIn(from, body);
    icu::UnicodeString text(body.data(), static_cast<int32_t>(std::min<size_t>(body.size(), INT32_MAX)), from);
    text.toUTF8String(e.bytes);
    return e;
  }
  if (startsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
  else if (!validUtf8(bytes)) {
    e.codePage = GetCodePage();
    e.valid = validIn(e.codePage, bytes);
    e.bytes = std::string(bytes);
    return e;
  }
  e.codePage = "UTF-8";
  e.valid = validUtf8(bytes);
  e.bytes = std::string(bytes);
  return e;
}

bool CPWDataSource::LoadText(std::string_view text, std::string_view codePage) {
  TextEncoding e = DecideEncoding(text, codePage);
  e.bytes.insert(0, kSheet1Line);
  CPWDataSource parsed;
  try {
    if (!parsed.ParseText(e.bytes, e.codePage)) {
      qxm_DebugTrace(kTraceDebugger, "data source: the text has more cells than the limit");
      return false;
    }
  } catch (const std::invalid_argument&) {
    return false;
  }
  m_sheets = std::move(parsed.m_sheets);
  m_curSheet = 1;
  m_loadedFile.clear();
  return true;
}

bool CPWDataSource::LoadFile(const icu::UnicodeString& path, bool reset, std::string_view codePage, LoadFrom from) {
  if (path.length() >= kMaxPathLength) {
    present(icu::UnicodeString::fromUTF8(
                "ファイルパスが長すぎます。短いファイル名に変更するか、またはより短いパス名の場所に移動してください。\n") +
            path);
    return false;
  }
  // Not read through another user's link where others may write: it could
  // lead to any file of the user's.
  const fpbase::OutputTarget reached = fpbase::ResolveOutputTarget(Utf8(path));
  if (reached.kind == fpbase::OutputTarget::kForeignLink) {
    present(icu::UnicodeString::fromUTF8("データファイルを読み込めません（") + FormpenLoadString(21942) +
            icu::UnicodeString::fromUTF8(reached.path) + icu::UnicodeString::fromUTF8("）。\n") + path);
    return false;
  }
  const std::string ext = extensionOf(path);
  const bool direct = ext == ".csv" || ext == ".txt";
  const CPWDataSourceLimits limits = GetLimits();
  bool refused = false;
  const icu::UnicodeString notRegularText =
      icu::UnicodeString::fromUTF8("データファイルを読み込めません（通常のファイルではありません）。\n") + path;
  // A pipe or device (-f /dev/stdin, a process substitution) is read once into
  // a file of our own: the converter reads its input twice and the direct
  // reader measures it first, so a pipe lost its data or was refused. Only the
  // command line's own data may be one: a FIFO named anywhere else would keep
  // the reader waiting for a writer.
  QXTempFile spool;
  std::string narrow = Utf8(path);
  bool stream = false;
  if (reached.kind == fpbase::OutputTarget::kSpecial || reached.kind == fpbase::OutputTarget::kDirectory) {
    if (from == kRegularFile) {
      present(notRegularText);
      return false;
    }
    stream = reached.kind == fpbase::OutputTarget::kSpecial;
  }
  if (stream) {
    if (!spoolStream(narrow, reached, icu::UnicodeString::fromUTF8(ext), limits.maxFileBytes, spool, refused)) {
      if (refused)
        present(icu::UnicodeString::fromUTF8("データファイルが大きすぎるため読み込めません。\n") + path);
      return false;
    }
    narrow = Utf8(spool.getFileName());
  }
  std::string file = narrow;
  if (!direct) {
    Converter conv;
    {
      Settings& s = settings();
      std::lock_guard<std::mutex> guard(s.lock);
      conv = s.converter;
    }
    if (!conv) conv = noConverter;
    // The converter reads the file the walk opened, through its descriptor: a name
    // looked up again could meanwhile be another user's link to any file of the user's.
    int source = -1;
    if (!stream) {
      source = fpbase::OpenForReading(narrow);
      if (source < 0) {
        if (errno == ENODEV || errno == EISDIR) present(notRegularText);
        return false;
      }
    }
    const auto closeSource = [&source] {
      if (source >= 0) ::close(source);
      source = -1;
    };
    std::string input = narrow;
    struct stat opened {};
    struct stat named {};
    if (source >= 0 && ::fstat(source, &opened) == 0 && ::stat(procPath(source).c_str(), &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
      input = procPath(source);
    std::string output;
    const int code = conv(input, Utf8(path), ext == ".xls" ? 1 : 0, output);
    closeSource();
    if (code != 0) return false;
    file = output;
  }
  auto removeTemp = [&] {
    if (!direct) std::remove(file.c_str());
  };

  std::string bytes;
  bool notRegular = false;
  if (!readFile(file, direct && !stream, limits.maxFileBytes, bytes, refused, notRegular)) {
    if (refused)
      present(icu::UnicodeString::fromUTF8("データファイルが大きすぎるため読み込めません。\n") + path);
    else if (notRegular && !stream)
      present(notRegularText);
    removeTemp();
    return false;
  }
  removeTemp();
  // The converter's CSV is always CP932: never sniffed.
  TextEncoding e = DecideEncoding(bytes, direct ? codePage : std::string_view("cp932"));
  if (direct) e.bytes.insert(0, kSheet1Line);
  CPWDataSource parsed;
  bool ok = false;
  try {
    ok = parsed.ParseText(e.bytes, e.codePage);
    if (!ok) present(icu::UnicodeString::fromUTF8("データファイルが大きすぎるため読み込めません。\n") + path);
  } catch (const std::invalid_argument&) {
    qxm_DebugTrace(kTraceDebugger, "data source: a cell stands before any row: %s", narrow.c_str());
  }
  if (!ok) return false;
  // The message names what the bytes were read as; UTF-16 went on as UTF-8.
  const std::string source = e.readAs.empty() ? e.codePage : e.readAs;
  if (!e.valid)
    present(icu::UnicodeString::fromUTF8("データファイルに ") + icu::UnicodeString::fromUTF8(source) +
            icu::UnicodeString::fromUTF8(" として読めないバイトがあります。読めない文字は \uFFFD で示します。\n") + path);
  m_sheets = std::move(parsed.m_sheets);
  if (reset || m_curSheet > GetSheetCount()) m_curSheet = 1;
  m_loadedFile = stream ? std::string() : canonicalName(Utf8(path));
  return true;
}

bool CPWDataSource::IsLoadedFrom(const icu::UnicodeString& path) const {
  if (m_loadedFile.empty() || path.isEmpty()) return false;
  return canonicalName(Utf8(path)) == m_loadedFile;
}

// --- persistence ----------------------------------------------------------

void CPWDataSource::SaveToXml(QXXmlSerializer* s, const icu::UnicodeString& elementPrefix) const {
  pwxml::WriteInt(s, "current-sheet-number", m_curSheet);
  const QXName prefix(elementPrefix);
  const QXName sheetName("sheet"), rowName("row"), colName("col");
  for (const auto& sheet : m_sheets) {
    s->startTag(QXName(), prefix, sheetName);
    pwxml::Write(s, "title", sheet->m_name);
    pwxml::WriteInt(s, "row-start-number", sheet->m_rowStart);
    pwxml::WriteInt(s, "row-end-number", sheet->m_rowEnd);
    for (const auto& row : sheet->m_rows) {
      s->startTag(QXName(), prefix, rowName);
      for (const auto& cell : *row) {
        s->startTag(QXName(), prefix, colName);
        s->text(cell);
        s->endTag(QXName(), colName);
      }
      s->endTag(QXName(), rowName);
    }
    s->endTag(QXName(), sheetName);
  }
}

void CPWDataSource::LoadFromXml(QXElement* element) {
  if (!element) return;
  // The sheets are the project's own now, whatever file they once came from.
  m_loadedFile.clear();
  auto intAttr = [](QXElement* e, const char* name) {
    QXValue v = pwxml::Attr(e, name);
    return pwxml::IsAbsent(v) ? 0 : pwxml::ToInt(v);
  };
  m_curSheet = intAttr(element, "current-sheet-number");
  const QXName sheetName("sheet"), rowName("row"), colName("col");
  for (QXNode* n = element->getFirstChild(); n; n = n->getNextSibling()) {
    if (!n->isElementNode() || n->getLocalName() != sheetName) continue;
    auto* se = static_cast<QXElement*>(n);
    CPWDsSheet* sheet = AddSheet(pwxml::Text(se, "title"));
    sheet->m_rowStart = intAttr(se, "row-start-number");
    sheet->m_rowEnd = intAttr(se, "row-end-number");
    for (QXNode* r = se->getFirstChild(); r; r = r->getNextSibling()) {
      if (!r->isElementNode() || r->getLocalName() != rowName) continue;
      CPWDsRow* row = sheet->AddRow();
      for (QXNode* c = r->getFirstChild(); c; c = c->getNextSibling()) {
        if (!c->isElementNode() || c->getLocalName() != colName) continue;
        row->push_back(qxm_GetElementText(static_cast<QXElement*>(c)));
      }
    }
  }
}

void CPWDataSource::Serialize(CUXArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteShort(1);
    ar.WriteInt(GetSheetCount());
    for (const auto& sheet : m_sheets) {
      ar.WriteString(sheet->m_name);
      ar.WriteInt(sheet->GetRowCount());
      for (const auto& row : sheet->m_rows) {
        ar.WriteInt(static_cast<int32_t>(row->size()));
        for (const auto& cell : *row) ar.WriteString(cell);
      }
    }
    ar.WriteShort(2);
    ar.WriteInt(m_curSheet);
    ar.WriteShort(3);
    for (const auto& sheet : m_sheets) {
      ar.WriteInt(sheet->m_rowStart);
      ar.WriteInt(sheet->m_rowEnd);
    }
    ar.WriteShort(static_cast<int16_t>(CUXArchive::kEndMarker));
    return;
  }
  m_loadedFile.clear();
  // Counts are not trusted for allocation: every item is read before it is
  // stored, so a count larger than the data ends at the archive's end.
  size_t firstNew = m_sheets.size();
  int32_t recordSheets = 0;
  for (;;) {
    uint16_t tag = 0;
    ar.ReadShort(tag);
    if (tag == CUXArchive::kEndMarker) break;
    if (tag == 1) {
      firstNew = m_sheets.size();
      int32_t count = 0;
      ar.ReadInt(count);
      recordSheets = std::max(count, 0);
      for (int32_t i = 0; i < count; ++i) {
        icu::UnicodeString name;
        ar.ReadString(name);
        CPWDsSheet* sheet = AddSheet(name);
        int32_t rows = 0;
        ar.ReadInt(rows);
        for (int32_t r = 0; r < rows; ++r) {
          int32_t cells = 0;
          ar.ReadInt(cells);
          CPWDsRow* row = sheet->AddRow();
          for (int32_t c = 0; c < cells; ++c) {
            icu::UnicodeString text;
            ar.ReadString(text);
            row->push_back(text);
          }
        }
      }
    } else if (tag == 2) {
      ar.ReadInt(m_curSheet);
    } else if (tag == 3) {
      for (int32_t i = 0; i < recordSheets; ++i) {
        int32_t start = 0, end = 0;
        ar.ReadInt(start);
        ar.ReadInt(end);
        if (firstNew + i < m_sheets.size()) {
          m_sheets[firstNew + i]->m_rowStart = start;
          m_sheets[firstNew + i]->m_rowEnd = end;
        }
      }
    } else {
      ar.SkipValue();
    }
  }
}

// --- iterator -------------------------------------------------------------

CPWDataSourceIterator CPWDataSourceIterator::ForCurrentSheet(CPWDataSource* source) {
  if (!source || source->GetSheetCount() == 0) return CPWDataSourceIterator(source, 0, 0, 0);
  const int32_t sheet = source->GetCurrentSheet();
  try {
    const int64_t start = source->GetRowStart(-1);
    const int64_t end = source->GetRowEnd(-1);
    auto clamp = [](int64_t v) {
      return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
    };
    return CPWDataSourceIterator(source, sheet - 1, clamp(start - 1), clamp(end - 1));
  } catch (const std::invalid_argument&) {
    // A current sheet outside the sheets walks nothing.
    return CPWDataSourceIterator(source, source->GetSheetCount(), 0, -1);
  }
}

const CPWDsSheet* CPWDataSourceIterator::sheet() const {
  if (!m_pSource || m_sheetIndex < 0 || m_sheetIndex >= m_pSource->GetSheetCount()) return nullptr;
  return m_pSource->m_sheets[m_sheetIndex].get();
}

void CPWDataSourceIterator::BeginRecord() {
  if (m_cellIndex == 0) return;
  if (m_rowIndex < std::numeric_limits<int32_t>::max()) ++m_rowIndex;
  m_cellIndex = 0;
}

bool CPWDataSourceIterator::GetNextValue(icu::UnicodeString& text, bool emptyRow) {
  return nextValue(&text, emptyRow);
}

bool CPWDataSourceIterator::SkipValue(bool emptyRow) { return nextValue(nullptr, emptyRow); }

bool CPWDataSourceIterator::nextValue(icu::UnicodeString* text, bool emptyRow) {
  const CPWDsSheet* s = sheet();
  if (!s) return false;
  if (m_rowIndex < 0) {
    m_rowIndex = 0;
    m_cellIndex = 0;
  }
  if (m_cellIndex < 0) m_cellIndex = 0;
  const int32_t last = std::min(m_lastRowIndex, s->GetRowCount() - 1);
  while (m_rowIndex <= last) {
    const CPWDsRow& row = *s->m_rows[m_rowIndex];
    if (static_cast<size_t>(m_cellIndex) < row.size()) {
      if (text) *text = row[m_cellIndex];
      ++m_cellIndex;
      return true;
    }
    // A cell the record's row lacks is empty; the next row is another record.
    if (m_cellIndex > 0 || (row.empty() && emptyRow)) {
      if (text) text->remove();
      if (m_cellIndex < std::numeric_limits<int32_t>::max()) ++m_cellIndex;
      return true;
    }
    ++m_rowIndex;
  }
  // Rows named beyond the sheet are passed at once.
  if (m_lastRowIndex < std::numeric_limits<int32_t>::max()) m_rowIndex = std::max(m_rowIndex, m_lastRowIndex + 1);
  m_cellIndex = 0;
  return false;
}

void CPWDataSourceIterator::TakeRows(int32_t count, std::vector<CPWDsRow*>& rows) {
  auto advance = [this](int64_t by) {
    m_rowIndex = static_cast<int32_t>(std::min<int64_t>(int64_t{m_rowIndex} + by, std::numeric_limits<int32_t>::max()));
  };
  if (m_cellIndex != 0) advance(1);
  m_cellIndex = 0;
  if (count <= 0) return;
  if (const CPWDsSheet* s = sheet()) {
    for (int64_t k = 0; k < count; ++k) {
      const int64_t index = int64_t{m_rowIndex} + k;
      if (index > m_lastRowIndex || index >= s->GetRowCount()) break;
      if (CPWDsRow* row = s->GetRow(index)) rows.push_back(row);
    }
  }
  advance(count);
}

bool CPWDataSourceIterator::IsEnd() const {
  const CPWDsSheet* s = sheet();
  if (!s) return true;
  // A row read in part is a record read: the next record starts a row later.
  const int64_t rowEnd = s->m_rowEnd == 0 ? s->GetRowCount() : s->m_rowEnd;
  const int64_t limit = std::min<int64_t>(rowEnd, s->GetRowCount());
  const int64_t next = int64_t{m_rowIndex} + (m_cellIndex != 0 ? 1 : 0);
  if (next >= limit) return true;
  if (next < limit - 1) return false;
  const CPWDsRow* row = s->GetRow(next);
  return !row || row->empty();
}
