// Helpers of the reader's tests: a small BIFF record writer, scratch files, outside
// tools, and a dump of what the reader delivers.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <miscfuncs/dos.h>
#include <miscfuncs/pathutil.h>
#include <sheet2csv/workbook.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>
#include "fptest/run_command.h"

namespace s2ctest {

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct ToolResult {
  int exitCode = -1;
  std::string out;
};

inline ToolResult RunTool(const std::string& command) {
  fptest::CommandOutput ran = fptest::RunCommand(command);
  ToolResult r;
  r.out = std::move(ran.text);
  r.exitCode = ran.status;
  return r;
}

// A private scratch folder, removed with the object.
class Scratch {
 public:
  Scratch() {
    const char* tmp = getenv("TMPDIR");
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/s2c test XXXXXX";
    char* d = mkdtemp(t.data());
    dir_ = d ? d : "";
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// BIFF records, little-endian.
struct Bytes {
  std::string b;
  Bytes& u8(unsigned v) {
    b += static_cast<char>(v & 0xFF);
    return *this;
  }
  Bytes& u16(unsigned v) { return u8(v).u8(v >> 8); }
  Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& f64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return u32(static_cast<uint32_t>(bits)).u32(static_cast<uint32_t>(bits >> 32));
  }
  Bytes& raw(const std::string& s) {
    b += s;
    return *this;
  }
  // A BIFF8 string: count u16, option byte, characters (8-bit).
  Bytes& str8(const std::string& s) { return u16(static_cast<unsigned>(s.size())).u8(0).raw(s); }
  // Same with UTF-16 characters.
  Bytes& str16(const std::u16string& s) {
    u16(static_cast<unsigned>(s.size())).u8(1);
    for (char16_t c : s) u16(c);
    return *this;
  }
  size_t size() const { return b.size(); }
};

inline std::string Record(uint16_t type, const std::string& data) {
  Bytes h;
  h.u16(type).u16(static_cast<unsigned>(data.size()));
  return h.b + data;
}
inline std::string Record(uint16_t type, const Bytes& data) { return Record(type, data.b); }

// The BOF of a BIFF8 globals (0x0005) or worksheet (0x0010) substream.
inline std::string Bof8(uint16_t kind = 0x0005) {
  return Record(0x0809, Bytes().u16(0x0600).u16(kind).u16(0).u16(0).u32(0).u32(0));
}
inline std::string Bof5(uint16_t kind = 0x0005) { return Record(0x0809, Bytes().u16(0x0500).u16(kind).u16(0).u16(0)); }
inline std::string Eof() { return Record(0x000A, std::string()); }

// A bare BIFF8 workbook: the given globals records, then one sheet per body. The
// BOUNDSHEET offsets are filled in.
// Records of afterSheets follow the BOUNDSHEETs (references and names, as in real files).
inline std::string Workbook8(const std::string& globals, const std::vector<std::string>& sheets,
                             bool biff5 = false, const std::string& afterSheets = "") {
  std::vector<std::string> bound(sheets.size());
  auto build = [&](std::vector<uint32_t> offsets) {
    std::string g = biff5 ? Bof5() : Bof8();
    g += globals;
    for (size_t i = 0; i < sheets.size(); ++i) {
      std::string name = "Sheet" + std::to_string(i + 1);
      Bytes b;
      b.u32(offsets.empty() ? 0 : offsets[i]).u16(0).u8(static_cast<unsigned>(name.size()));
      if (!biff5) b.u8(0);
      b.raw(name);
      g += Record(0x0085, b);
    }
    g += afterSheets + Eof();
    return g;
  };
  std::string g = build({});
  std::vector<uint32_t> offsets;
  uint32_t at = static_cast<uint32_t>(g.size());
  std::string body;
  for (const std::string& s : sheets) {
    offsets.push_back(at + static_cast<uint32_t>(body.size()));
    body += (biff5 ? Bof5(0x0010) : Bof8(0x0010)) + s + Eof();
  }
  return build(offsets) + body;
}

// Shift_JIS to UTF-8 through ICU, for reading the reader's texts in tests.
inline std::string Utf8(const std::string& sjis) {
  UErrorCode e = U_ZERO_ERROR;
  UConverter* c = ucnv_open("cp932", &e);
  std::vector<UChar> u(sjis.size() * 2 + 2);
  int32_t n = ucnv_toUChars(c, u.data(), static_cast<int32_t>(u.size()), sjis.data(),
                            static_cast<int32_t>(sjis.size()), &e);
  ucnv_close(c);
  std::string out;
  for (int32_t i = 0; i < n; ++i) {
    uint32_t cp = u[i];
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// UTF-8 to Shift_JIS through ICU, for format codes and texts given in tests.
inline std::string Sjis(const std::string& utf8) {
  UErrorCode e = U_ZERO_ERROR;
  UConverter* c = ucnv_open("cp932", &e);
  std::vector<UChar> u(utf8.size() + 1);
  int32_t n = 0;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = b;
    int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
    if (len == 2) cp = (b & 0x1F) << 6 | (utf8[i + 1] & 0x3F);
    if (len == 3) cp = (b & 0x0F) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F);
    u[static_cast<size_t>(n++)] = static_cast<UChar>(cp);
    i += static_cast<size_t>(len);
  }
  std::string out(static_cast<size_t>(n) * 2 + 2, '\0');
  int32_t m = ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()), u.data(), n, &e);
  ucnv_close(c);
  out.resize(static_cast<size_t>(m));
  return out;
}

inline std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string h;
  for (unsigned char c : s) {
    h += d[c >> 4];
    h += d[c & 15];
  }
  return h;
}

// Every item of every sheet, as the reader hands it out.
struct SheetDump {
  sheet2csv::SheetInfo info;
  std::vector<sheet2csv::CellItem> items;
  std::vector<sheet2csv::CellValue> values;
  int16_t begin = 0, end = 0, last = 0;
};

struct BookDump {
  int16_t open = 0;
  int16_t close = 0;
  sheet2csv::BookInfo book;
  std::vector<SheetDump> sheets;
  std::vector<sheet2csv::SheetEntry> sheetTable;
  std::vector<sheet2csv::FormatEntry> formats;
  std::vector<sheet2csv::XfEntry> xfs;
  std::vector<sheet2csv::FontEntry> fonts;
  bool date1904 = false;
};

inline BookDump ReadAll(const std::string& path) {
  using namespace sheet2csv;
  BookDump d;
  BookModel* m = wb_open(path.c_str(), &d.book);
  d.open = wb_error();
  if (m) {
    for (;;) {
      SheetDump s;
      s.begin = wb_begin_sheet(m, &d.book, &s.info);
      if (s.begin != 0 && s.begin != kEndOfCells) break;
      CellItem item;
      for (;;) {
        s.last = wb_next_item(m, &item);
        if (s.last != 0) break;
        s.items.push_back(item);
        s.values.push_back(*item.value);
      }
      s.end = wb_end_sheet(m, &d.book, &s.info);
      d.sheets.push_back(std::move(s));
      if (d.sheets.back().last != kEndOfCells || d.sheets.back().end != 0) break;
    }
    d.sheetTable = wb_sheets(m);
    d.formats = wb_formats(m);
    d.xfs = wb_xfs(m);
    d.fonts = wb_fonts(m);
    d.date1904 = wb_date1904(m);
  }
  d.close = wb_close(m);
  return d;
}

// A compound file holding the given streams at its root.
inline bool MakeCompound(const std::string& path, const std::vector<std::pair<std::string, std::string>>& streams) {
  char drive[8] = "";
  if (iodisp_stg_create(path.c_str(), nullptr, drive) != 0) return false;
  bool ok = true;
  for (const auto& [name, bytes] : streams) {
    int h = dos_create((std::string(drive) + "\\" + name).c_str(), 0);
    ok = ok && h >= 0 && dos_write(h, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
    if (h >= 0) dos_close(h);
  }
  iodisp_end(drive);
  return ok;
}

// A committed workbook as this test process's own copy. Binding a workbook locks
// it exclusively, so tests that run side by side must not share one file.
inline std::string PrivateDataCopy(const std::string& name) {
  static const Scratch copies;
  std::string flat = name;
  std::replace(flat.begin(), flat.end(), '/', '_');
  const std::string copy = copies.path(flat);
  std::error_code ec;
  if (!std::filesystem::exists(copy, ec))
    std::filesystem::copy_file(std::string(FORMPEN_TEST_DATA) + "/" + name, copy, ec);
  return copy;
}

// The rows of a CSV text: quoted fields with doubled quotes, rows ended by LF or CR LF.
inline std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
    } else {
      field += c;
    }
  }
  if (!field.empty() || !rows.back().empty()) rows.back().push_back(field);
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// A file's bytes.
inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in the converter's temporary folder, dot files aside.
inline std::set<std::string> TempFolderFiles() {
  char folder[600];
  GetTemporaryPath(folder);
  std::set<std::string> names;
  if (DIR* d = opendir(folder)) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

}  // namespace s2ctest
