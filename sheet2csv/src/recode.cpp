// Text sources: the character set detected, the text converted to 16-bit units,
// normalised into the CSV shape the merge-data loader reads (a sheet name line
// first, sheets apart, no trailing empty fields) and written as Windows-31J.
#include "recode.h"

#include <charconv/commconv.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace sheet2csv {
namespace {

using namespace charconv;

// A file that goes when it is closed, in the given folder.
std::FILE* makeWorkFile(const std::string& folder) {
  std::string name = folder + "~recodeXXXXXX";
  int fd = ::mkstemp(name.data());
  if (fd < 0) return nullptr;
  ::unlink(name.c_str());
  std::FILE* f = ::fdopen(fd, "w+b");
  if (!f) ::close(fd);
  return f;
}

struct FileCloser {
  std::FILE*& f;
  ~FileCloser() {
    if (f) std::fclose(f);
    f = nullptr;
  }
};

struct Side {
  const char* codeSet;
  int32_t option;
  int32_t startFlag;
};

// Converts in to out in chunks of at most 256 bytes; an incomplete sequence at
// a chunk's end goes with the next chunk.
bool convertChunks(std::FILE* in, std::FILE* out, Side source, Side target, uint32_t* substituted) {
  constexpr size_t kInput = 256, kOutput = 4 * kInput + 4;
  uint8_t area[kInput + kOutput];
  size_t carried = 0;
  uint32_t state = 0;
  bool first = true;
  for (;;) {
    size_t n = std::fread(area + carried, 1, kInput - carried, in);
    if (n == 0) return !std::ferror(in);
    CommconvRecord r;
    r.input = area;
    r.inputCount = static_cast<uint32_t>(carried + n);
    r.output = area + kInput;
    r.outputCapacity = 4 * r.inputCount + 4;
    r.target.option = target.option;
    r.target.startFlag = first ? target.startFlag : 0;
    if (std::strcmp(target.codeSet, "WINDOWS31J") == 0) std::strcpy(r.target.locale, "Japanese");
    r.source.option = source.option;
    r.source.startFlag = first ? source.startFlag : 0;
    if (Commconv_SetTarget(&r, &r.target, target.codeSet) != 0) return false;
    r.state = state;
    int32_t code = Commconv_SetSource(&r, &r.source, source.codeSet);
    if (code == 0) code = Commconv_Convert(&r);
    Commconv_Release(&r);
    if (code != 0 && code != 12) return false;
    state = r.state;
    if (substituted) *substituted += r.substituted;
    if (r.produced && std::fwrite(r.output, 1, r.produced, out) != r.produced) return false;
    carried = r.inputCount - r.consumed;
    std::memmove(area, area + r.consumed, carried);
    first = false;
  }
}

constexpr char16_t kLf = 0x0A, kCr = 0x0D, kFf = 0x0C, kQuote = u'"', kComma = u',', kTab = 0x09;

// 16-bit little-endian units of a work file, with a position to come back to.
class UnitReader {
public:
  explicit UnitReader(std::FILE* f) : m_f(f) {}
  bool get(char16_t& u) {
    int lo = std::getc(m_f);
    if (lo == EOF) return false;
    int hi = std::getc(m_f);
    if (hi == EOF) return false;
    u = static_cast<char16_t>(lo | (hi << 8));
    return true;
  }
  long tell() { return std::ftell(m_f); }
  void seek(long at) { std::fseek(m_f, at, SEEK_SET); }
  bool failed() { return std::ferror(m_f) != 0; }

private:
  std::FILE* m_f;
};

class UnitWriter {
public:
  explicit UnitWriter(std::FILE* f) : m_f(f) {}
  void put(char16_t u) {
    m_buffer.push_back(static_cast<char>(u & 0xFF));
    m_buffer.push_back(static_cast<char>(u >> 8));
    if (m_buffer.size() >= 2048) flush();
  }
  void put(const char* ascii) {
    while (*ascii) put(static_cast<char16_t>(*ascii++));
  }
  bool flush() {
    if (!m_buffer.empty() && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_f) != m_buffer.size()) m_ok = false;
    m_buffer.clear();
    return m_ok;
  }
  bool ok() const { return m_ok; }

private:
  std::FILE* m_f;
  std::string m_buffer;
  bool m_ok = true;
};

enum class Line { Name, Data, End, Empty };

// What the line from the reader's position is: a sheet name (it ends before
// any separator) or data. The loader parts cells at tabs as at commas, so a
// tab makes a data line too: a tab-separated file keeps its first row.
// A first field in quotes is passed over whole.
Line classify(UnitReader& in) {
  const long at = in.tell();
  Line kind = Line::End;
  char16_t u;
  if (!in.get(u)) {
    in.seek(at);
    return Line::Empty;
  }
  if (u == kQuote) {
    for (;;) {
      if (!in.get(u)) {
        in.seek(at);
        return Line::End;
      }
      if (u != kQuote) continue;
      if (!in.get(u)) {
        in.seek(at);
        return Line::End;
      }
      if (u != kQuote) break;  // a doubled quote stays inside
    }
  }
  for (;;) {
    if (u == kLf || u == kFf) {
      kind = Line::Name;
      break;
    }
    if (u == kComma || u == kTab) {
      kind = Line::Data;
      break;
    }
    if (u == kCr) {
      char16_t next;
      if (!in.get(next)) break;
      if (next == kLf) {
        kind = Line::Name;
        break;
      }
      u = next;
      continue;
    }
    if (!in.get(u)) break;
  }
  in.seek(at);
  return kind;
}

enum class Outcome { Done, Failed };

Outcome normalise(UnitReader& in, UnitWriter& out) {
  int sheet = 1;
  switch (classify(in)) {
    case Line::Data: out.put("Sheet1\r\n"); break;
    case Line::Name: break;
    default: return Outcome::Done;
  }
  bool pending = false;
  char16_t u = 0;
  for (;;) {
    if (!pending && !in.get(u)) return Outcome::Done;
    pending = false;
    if (u == kQuote) {
      out.put(u);
      for (;;) {
        char16_t v;
        if (!in.get(v)) return Outcome::Done;
        out.put(v);
        if (v != kQuote) continue;
        char16_t w;
        if (!in.get(w)) return Outcome::Done;
        if (w == kQuote) {
          out.put(w);
          continue;
        }
        if (w == kComma || w == kTab || w == kLf || w == kFf) {
          u = w;
          pending = true;
          break;
        }
        if (w == kCr) {
          char16_t x;
          if (!in.get(x)) return Outcome::Done;
          if (x != kLf) return Outcome::Failed;
          out.put(kCr);
          out.put(kLf);
          break;
        }
        return Outcome::Failed;
      }
      continue;
    }
    if (u == kComma) {
      size_t run = 1;
      char16_t x = 0;
      bool more;
      while ((more = in.get(x)) && x == kComma) ++run;
      if (!more) return Outcome::Done;  // trailing empty fields at the end
      bool drop = x == kLf || x == kFf;
      if (x == kCr) {
        const long at = in.tell();
        char16_t y;
        drop = in.get(y) && y == kLf;
        in.seek(at);
      }
      if (!drop)
        for (size_t k = 0; k < run; ++k) out.put(kComma);
      u = x;
      pending = true;
      continue;
    }
    if (u == kFf) {
      // A sheet ends: its last line is closed, the form feed parts it from
      // the next sheet as in the workbook CSV, and a sheet that starts with
      // data is given a name line.
      ++sheet;
      out.put("\r\n\f\r\n");
      Line next = classify(in);
      if (next == Line::Data) {
        out.put("Sheet");
        out.put(std::to_string(sheet).c_str());
        out.put("\r\n");
      } else if (next != Line::Name) {
        return Outcome::Done;
      }
      continue;
    }
    out.put(u);
  }
}

}  // namespace

int recode_text(const std::string& workFolder, const std::string& sourcePath, const std::string& csvPath,
                uint32_t* substituted) {
  if (substituted) *substituted = 0;
  const uint32_t word = Commconv_Detect(sourcePath.c_str());
  if (word & detect::kUnknown) return 1;
  static const struct {
    uint32_t bit;
    const char* name;
  } kCandidates[] = {{detect::kWindows31J, "WINDOWS31J"}, {detect::kEucJpFix, "EUC-JP-FIX"},
                     {detect::kEucJp, "EUC-JP"},           {detect::kIso2022Jp, "ISO-2022-JP"},
                     {detect::kShiftJis, "Shift_JIS"},     {detect::kBig5, "Big5"},
                     {detect::kGbk, "GBK"},                {detect::kKsc5601, "KS_C_5601-1987"},
                     {detect::kLatin1, "ISO_8859-1"},      {detect::kUcs4, "ISO-10646-UCS-4"},
                     {detect::kUcs2, "ISO-10646-UCS-2"},   {detect::kUtf8, "UTF-8"},
                     {detect::kUtf16, "UTF-16"}};
  const char* codeSet = nullptr;
  for (const auto& c : kCandidates)
    if (word & c.bit) {
      codeSet = c.name;
      break;
    }
  if (!codeSet) return 1;
  const Side source{codeSet, (word & detect::kBigEndian) == detect::kBigEndian ? 1 : 0,
                    (word & detect::kByteOrderMark) ? 1 : 0};

  std::FILE* in = std::fopen(sourcePath.c_str(), "rb");
  FileCloser closeIn{in};
  std::FILE* csv = std::fopen(csvPath.c_str(), "wb");
  FileCloser closeCsv{csv};
  std::FILE* units = makeWorkFile(workFolder);
  FileCloser closeUnits{units};
  if (!in || !csv || !units) return 1;
  if (!convertChunks(in, units, source, Side{"ISO-10646-UCS-2", 0, 1}, nullptr)) return 1;
  std::fclose(in);
  in = nullptr;

  std::FILE* shaped = makeWorkFile(workFolder);
  FileCloser closeShaped{shaped};
  if (!shaped || std::fflush(units) != 0) return 1;
  std::rewind(units);
  char mark[2];
  const size_t marked = std::fread(mark, 1, 2, units);
  if (marked == 0 && !std::ferror(units)) {
    // No text at all: an empty CSV.
    const bool closed = std::fclose(csv) == 0;
    csv = nullptr;
    return closed ? 0 : 1;
  }
  if (marked != 2 || std::fwrite(mark, 1, 2, shaped) != 2) return 1;
  UnitReader reader(units);
  UnitWriter writer(shaped);
  if (normalise(reader, writer) != Outcome::Done || !writer.flush() || reader.failed()) return 1;
  std::fclose(units);
  units = nullptr;

  if (std::fflush(shaped) != 0) return 1;
  std::rewind(shaped);
  if (!convertChunks(shaped, csv, Side{"ISO-10646-UCS-2", 0, 1}, Side{"WINDOWS31J", 1, 0}, substituted)) return 1;
  const bool closed = std::fclose(csv) == 0;
  csv = nullptr;
  return closed ? 0 : 1;
}

}  // namespace sheet2csv
