#include "fpbase/cache_file.h"
#include "afm_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <sstream>

#include "font_pool.h"
#include "fpbase/mapped_file.h"
#include "fpbase/reader.h"
#include "fpbase/writer.h"
#include "glyph_name_list.h"

namespace QXFontService_NS {

namespace {

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

UnicodeString text(const std::string& s) {
  return UnicodeString(s.data(), static_cast<int32_t>(s.size()), "ISO-8859-1");
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The font's size unit: |size| of the em for a negative size, of the box for
// a positive one.
float scaled(float value, int size, float boxHeight) {
  if (size < 0) return value / 1000.0f * static_cast<float>(-size);
  if (boxHeight == 0.0f) return 0.0f;
  return value / boxHeight * static_cast<float>(size);
}

// A sum of the file's text, to tell at the first use that the file read is the one
// whose answers were kept.
uint64_t textSumOf(std::string_view bytes) { return fpbase::CacheChecksum(bytes.data(), bytes.size()); }

void putText(fpbase::Writer& w, const UnicodeString& v) { w.sized16(v.getBuffer(), static_cast<size_t>(v.length())); }

bool getI32(fpbase::Reader& r, int& v) {
  int32_t x = 0;
  if (!r.i32le(x)) return false;
  v = x;
  return true;
}
bool getText(fpbase::Reader& r, UnicodeString& v) {
  std::u16string units;
  if (!r.sized16(units) || units.size() > INT32_MAX) return false;
  v.setTo(units.data(), static_cast<int32_t>(units.size()));
  return true;
}

// The whole text of the file when it has the length and sum given.
bool readText(std::istream& in, uint64_t length, uint64_t sum, std::string& bytes) {
  bytes.assign(static_cast<size_t>(length), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  char extra = 0;
  return static_cast<uint64_t>(in.gcount()) == length && in.read(&extra, 1).gcount() == 0 && textSumOf(bytes) == sum;
}

bool isSectionKeyword(std::string_view k) {
  return k == "C" || k == "CH" || k == "KPX" || k == "StartCharMetrics" || k == "EndCharMetrics" ||
         k == "StartKernData" || k == "StartKernPairs" || k == "EndKernPairs" || k == "EndKernData";
}

}  // namespace

FS_Type1AFM::~FS_Type1AFM() = default;

bool FS_Type1AFM::readFont(QXError& error, std::istream* stream) {
  if (!stream) {
    makeFontError(error, FS_ERR_FONT_READ, UnicodeString());
    return false;
  }
  std::string bytes;
  // The rest of the file read in one piece where the stream tells its length.
  const std::streampos at = stream->tellg();
  if (at >= 0) {
    size_t length = 0;
    if (stream->seekg(0, std::ios::end)) {
      const std::streampos end = stream->tellg();
      if (end > at && static_cast<uint64_t>(end - at) <= (64u << 20)) length = static_cast<size_t>(end - at);
    }
    stream->clear();
    stream->seekg(at);
    if (length > 0) {
      bytes.resize(length);
      stream->read(bytes.data(), static_cast<std::streamsize>(length));
      bytes.resize(static_cast<size_t>(stream->gcount()));
    }
  }
  char chunk[1 << 16];
  while (stream->read(chunk, sizeof chunk), stream->gcount() > 0) bytes.append(chunk, size_t(stream->gcount()));

  // Most of a file is character metrics and kerning pairs, and most fonts found are never used:
  // the names pass reads the rest and checks the sections' lines, which the first use reads.
  ReaderState names;
  names.pass = Pass::Names;
  if (!readLines(bytes, names, error)) return false;
  textLength = bytes.size();
  textSum = textSumOf(bytes);
  if (names.needsWhole) {
    // Whether a second kerning section is refused depends on the pairs of the first.
    charCount = 0;
    metricsStarted = false;
    kernPairCount = 0;
    ReaderState whole;
    if (!readLines(bytes, whole, error)) return false;
    finishMetrics();
    wholeRead = true;
  } else if (names.firstMetricLine != std::string::npos) {
    metricText = std::move(bytes);
    metricStart = names.firstMetricLine;
  }
  bboxExcess = std::max(0.0f, boxHeight() - 1000.0f);
  FS_InitGlyphLists();
  if (!readCompanion(error)) dropCompanion();
  return true;
}

bool FS_Type1AFM::readLines(std::string_view bytes, ReaderState& state, QXError& error) {
  int lineNumber = 0;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    const size_t lineStart = at;
    const std::string_view l = bytes.substr(at, end - at);
    at = end + 1;
    ++lineNumber;
    size_t b = 0;
    while (b < l.size() && isWhite(l[b])) ++b;
    if (b == l.size()) continue;
    size_t k = b;
    while (k < l.size() && !isWhite(l[k])) ++k;
    const std::string_view keyword = l.substr(b, k - b);
    auto fail = [&] {
      char detail[96];
      std::snprintf(detail, sizeof detail, "in line #%d : %.60s", lineNumber, std::string(keyword).c_str());
      makeFontError(error, FS_ERR_FONT_FILE, text(detail));
      return false;
    };
    if (state.pass == Pass::Names) {
      if (state.firstMetricLine == std::string::npos && isSectionKeyword(keyword)) state.firstMetricLine = lineStart;
      // Metric and pair lines, most of the file, are only counted here.
      if (keyword == "C" || keyword == "CH") {
        if (state.section != 1 || state.count >= charCount) return fail();
        ++state.count;
        continue;
      }
      if (keyword == "KPX") {
        ++state.count;
        state.pairsSeen = true;
        continue;
      }
    }
    size_t v = k;
    while (v < l.size() && isWhite(l[v])) ++v;
    size_t e = l.size();
    while (e > v && isWhite(l[e - 1])) --e;
    if (!handle(keyword, l.substr(v, e - v), state)) return fail();
    if (state.needsWhole) return true;
  }
  return true;
}

void FS_Type1AFM::finishMetrics() {
  const int n = std::min(charCount, static_cast<int>(charMetrics.size()));
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    sum += charMetrics[i].WX;
    maxWidth = std::max(maxWidth, static_cast<float>(charMetrics[i].WX));
  }
  averageWidth = n > 0 ? static_cast<float>(sum / n) : 0.0f;
}

void FS_Type1AFM::readMetrics() const {
  std::call_once(metricsRead, [this] { const_cast<FS_Type1AFM*>(this)->readMetricText(); });
}

bool FS_Type1AFM::keepAnswers(std::string& out) {
  // A companion is read at every start, and a file whose sections were read whole keeps its bytes.
  if (getCompanion() || wholeRead || textInFile) return false;
  const bool hasText = !metricText.empty();
  out.clear();
  fpbase::Writer w(out);
  w.bytes("AFM2");
  for (const UnicodeString* t : {&fontName, &fullName, &familyName, &copyright, &weightName}) putText(w, *t);
  w.i32le(weight);
  w.f32le(italicAngle);
  w.flag(fixedPitch);
  w.f32le(xHeight);
  w.sized(encodingScheme);
  for (float v : fontBBox) w.f32le(v);
  w.i32le(metricsSet);
  w.i32le(charCount);
  w.flag(metricsStarted);
  w.i32le(kernPairCount);
  w.flag(hasText);
  w.u64le(hasText ? metricStart : 0);
  w.u64le(textLength);
  w.u64le(textSum);
  return true;
}

bool FS_Type1AFM::readKeptAnswers(std::string_view in, bool checkFile) {
  if (getCompanion() || in.substr(0, 4) != "AFM2") return false;
  fpbase::Reader r(in.data() + 4, in.size() - 4);
  UnicodeString names[5];
  for (UnicodeString& t : names)
    if (!getText(r, t)) return false;
  int w = 0, set = 0, count = 0, pairCount = 0;
  float angle = 0, xh = 0, box[4] = {0, 0, 0, 0};
  bool fixed = false, started = false, hasText = false;
  std::string scheme;
  uint64_t start = 0, length = 0, sum = 0;
  if (!getI32(r, w) || !r.f32le(angle) || !r.flag(fixed) || !r.f32le(xh) || !r.sized(scheme))
    return false;
  for (float& v : box)
    if (!r.f32le(v)) return false;
  if (!getI32(r, set) || !getI32(r, count) || !r.flag(started) || !getI32(r, pairCount) || !r.flag(hasText) ||
      !r.u64le(start) || !r.u64le(length) || !r.u64le(sum) || !r.atEnd())
    return false;
  // What readFont could have found: counts in the bounds it takes, text no longer than it reads.
  if (count < 0 || count > 1000000 || pairCount < 0 || length > (64u << 20) || (hasText ? start >= length : start != 0))
    return false;
  // The answers are this file's only while its text is the one they were kept from: the
  // text read at the first use is held to its length and sum, and where the stamp may not
  // show another file put in this one's place, the sum is taken here, in place, first.
  if (checkFile) {
    std::string path;
    uri.getLocalPath().toUTF8String(path);
    const std::shared_ptr<const fpbase::MappedFile> file = uri.isFile() ? fpbase::MappedFile::open(path) : nullptr;
    if (!file || file->size() != length || textSumOf(std::string_view(file->data(), file->size())) != sum)
      return false;
  }
  fontName = names[0];
  fullName = names[1];
  familyName = names[2];
  copyright = names[3];
  weightName = names[4];
  weight = w;
  italicAngle = angle;
  fixedPitch = fixed;
  xHeight = xh;
  encodingScheme = std::move(scheme);
  std::copy(box, box + 4, fontBBox);
  metricsSet = set;
  charCount = count;
  metricsStarted = started;
  kernPairCount = pairCount;
  textInFile = hasText;
  metricStart = static_cast<size_t>(start);
  textLength = length;
  textSum = sum;
  bboxExcess = std::max(0.0f, boxHeight() - 1000.0f);
  return true;
}

void FS_Type1AFM::readMetricText() {
  if (textInFile) {
    // The answers were kept: the text is read now, and only if it is still the one they came from.
    std::unique_ptr<std::istream> in(openFileStream());
    std::string bytes;
    if (!in || !readText(*in, textLength, textSum, bytes)) return;
    metricText = std::move(bytes);
  }
  if (metricText.empty()) return;
  // The names pass checked these lines and counted the metrics and pairs.
  ReaderState state;
  state.pass = Pass::Metrics;
  QXError unused;
  readLines(std::string_view(metricText).substr(metricStart), state, unused);
  std::string().swap(metricText);
  finishMetrics();
}

bool FS_Type1AFM::handle(std::string_view keyword, std::string_view view, ReaderState& st) {
  // Keywords come in sections: 1 character metrics, 2 kerning data, 3 pairs. The lines of
  // the metrics and the pairs, most of a file, are told first (the names pass counts them
  // itself).
  if (keyword == "C" || keyword == "CH") {
    // A copy of the line ends in a NUL, so no number read runs on into the next line or past
    // the end of the file's text.
    const std::string line(view);
    const char* p = line.c_str();
    const char* const end = p + line.size();
    char* stop = nullptr;
    long code;
    if (keyword == "C") {
      code = std::strtol(p, &stop, 10);
    } else {
      if (*p == '<') ++p;
      code = std::strtol(p, &stop, 16);
      if (*stop == '>') ++stop;
    }
    return readMetricLine(static_cast<int>(static_cast<int16_t>(code)), std::string_view(stop, size_t(end - stop)), st);
  }
  if (keyword == "KPX") {
    ++st.count;
    // Kept as text: most fonts scanned are never kerned, and the pairs are most of the file.
    kernText += view;
    kernText += '\n';
    return true;
  }
  // The metrics pass keeps the counts and the rest the names pass read.
  const bool counts = st.pass != Pass::Metrics;
  if (!counts && !isSectionKeyword(keyword)) return true;
  const std::string value(view);
  if (keyword == "FontName") {
    fontName = text(value);
  } else if (keyword == "FullName") {
    fullName = text(value);
  } else if (keyword == "FamilyName") {
    familyName = text(value);
  } else if (keyword == "Weight") {
    weightName = text(value);
    weight = FS_GetWeightFromName(weightName);
  } else if (keyword == "ItalicAngle") {
    italicAngle = static_cast<float>(std::atof(value.c_str()));
  } else if (keyword == "IsFixedPitch") {
    fixedPitch = lower(value).find("true") != std::string::npos;
  } else if (keyword == "XHeight") {
    xHeight = static_cast<float>(std::atof(value.c_str()) / 1000.0);
  } else if (keyword == "EncodingScheme") {
    encodingScheme = value;
  } else if (keyword == "FontBBox") {
    std::istringstream in(value);
    std::vector<float> numbers;
    for (std::string w; in >> w;) numbers.push_back(static_cast<float>(std::atof(w.c_str())));
    if (numbers.size() != 4) return false;
    std::copy(numbers.begin(), numbers.end(), fontBBox);
  } else if (keyword == "MetricsSet") {
    metricsSet = std::atoi(value.c_str());
  } else if (keyword == "Copyright") {
    copyright = text(value);
  } else if (keyword == "StartCharMetrics") {
    const int declared = std::atoi(value.c_str());
    st.count = 0;
    // Each metric is at least a few bytes of text, so the count is bounded
    // by what a line-oriented file can hold before it is allocated.
    if (counts && (st.section != 0 || declared <= 0 || declared > 1000000 || metricsStarted)) return false;
    if (counts) {
      charCount = declared;
      metricsStarted = true;
    }
    if (st.pass != Pass::Names) charMetrics.reserve(std::min(declared, 4096));
    st.section = 1;
  } else if (keyword == "EndCharMetrics") {
    if (st.section != 1) return false;
    if (counts) charCount = st.count;
    st.section = 0;
  } else if (keyword == "StartKernData") {
    if (st.section != 0) return false;
    st.section = 2;
  } else if (keyword == "StartKernPairs") {
    const int declared = std::atoi(value.c_str());
    if (counts) kernPairCount = declared;
    st.count = 0;
    if (st.section != 2 || declared < 0) return false;
    // A second section is taken only when the first gave no pair, which only the names of the
    // pairs read so far tell.
    if (st.pass == Pass::Names) {
      if (st.pairsSeen) st.needsWhole = true;
    } else {
      parseKernText();
      if (!kernPairs.empty()) return false;
    }
    st.section = 3;
  } else if (keyword == "EndKernPairs") {
    if (st.section != 3) return false;
    if (counts) kernPairCount = st.count;
    st.section = 2;
  } else if (keyword == "EndKernData") {
    if (st.section != 2) return false;
    st.section = 0;
  }
  // CapHeight, Ascender, Descender, StdHW, StdVW and the underline keys are
  // accepted; everything else is passed over.
  return true;
}

bool FS_Type1AFM::readMetricLine(int code, std::string_view rest, ReaderState& st) {
  if (st.section != 1 || st.count >= charCount) return false;
  if (static_cast<int>(charMetrics.size()) <= st.count) charMetrics.resize(st.count + 1);
  FS_Type1CharMetric& m = charMetrics[st.count++];
  m.code = code;
  size_t i = 0;
  while (true) {
    size_t semi = rest.find(';', i);
    if (semi == std::string::npos) break;
    i = semi + 1;
    while (i < rest.size() && isWhite(rest[i])) ++i;
    if (i >= rest.size()) break;
    size_t k = i;
    while (k < rest.size() && !isWhite(rest[k])) ++k;
    // rest ends in the line copy's NUL, so the numbers read stop within the line.
    const std::string_view key = rest.substr(i, k - i);
    const char* after = rest.data() + k;
    if (!key.empty() && std::string_view("WX").substr(0, key.size()) == key) {
      m.WX = static_cast<int>(std::strtoul(after, nullptr, 10));
    } else if (!key.empty() && std::string_view("WY").substr(0, key.size()) == key) {
      m.WY = static_cast<int>(std::strtoul(after, nullptr, 10));
    } else if (key == "N") {
      size_t n = k;
      while (n < rest.size() && isWhite(rest[n])) ++n;
      if (n >= rest.size()) break;
      size_t ne = n;
      while (ne < rest.size() && !isWhite(rest[ne]) && rest[ne] != ';') ++ne;
      m.setName(std::string(rest.substr(n, ne - n)).c_str());
    } else if (key == "B") {
      char* p = const_cast<char*>(after);
      m.llx = static_cast<int>(std::strtol(p, &p, 10));
      m.lly = static_cast<int>(std::strtol(p, &p, 10));
      m.urx = static_cast<int>(std::strtol(p, &p, 10));
      m.ury = static_cast<int>(std::strtol(p, &p, 10));
    }
  }
  return true;
}

bool FS_Type1AFM::loadFont(QXError& error, int face, std::istream* stream) {
  return loadOnce([&] {
    readMetrics();
    FS_InitGlyphLists();
    const int n = std::min(charCount, static_cast<int>(charMetrics.size()));
    for (int i = 0; i < n; ++i) {
      const FS_Type1CharMetric& m = charMetrics[i];
      // A metric without a name (no N item, or never filled) is reachable by code only.
      if (m.name) nameMap.emplace(m.name, &m);
      if (m.code != -1) codeMap.emplace(m.code, &m);
    }
    return loadStage(error, face, stream);
  });
}

const FS_Type1CharMetric* FS_Type1AFM::findMetricByName(const std::string& name) const {
  auto it = nameMap.find(name);
  return it == nameMap.end() ? nullptr : it->second;
}

const FS_Type1CharMetric* FS_Type1AFM::findMetricByCode(int code) const {
  auto it = codeMap.find(code);
  return it == codeMap.end() ? nullptr : it->second;
}

void FS_Type1AFM::registerFontFile(FS_FontPool& pool, const QXUri& uri) {
  registerFileInPool(pool, uri);
}

void FS_Type1AFM::registerFontNames(FS_FontPool& pool) {
  const UnicodeString names[3] = {fontName, fullName, familyName};
  registerNamesInPool(pool, names, 3);
}

UnicodeString FS_Type1AFM::getFamilyName(LanguageID, int) { return familyName; }
UnicodeString FS_Type1AFM::getFullFontName(LanguageID, int) { return fullName; }

UnicodeString FS_Type1AFM::getPostScriptName(LanguageID lang, int face) {
  UnicodeString fromCompanion = FS_Type1::getPostScriptName(lang, face);
  return fromCompanion.isEmpty() ? fontName : fromCompanion;
}

int FS_Type1AFM::getWeight(int) { return weight; }
bool FS_Type1AFM::isItalic(int) { return italicAngle != 0.0f; }
UnicodeString FS_Type1AFM::getCopyright(LanguageID, int) { return copyright; }
UnicodeString FS_Type1AFM::getWeightName() { return weightName; }
FS_CodePageRange FS_Type1AFM::getCodePageRangeBitFields(int) { return FS_CodePageRange(); }
float FS_Type1AFM::getXHeight(int) { return xHeight; }
bool FS_Type1AFM::isFixedWidthFont(int) { return fixedPitch; }
bool FS_Type1AFM::hasVerticalGlyph(int) { return metricsSet > 0; }

FS_EncodingScheme FS_Type1AFM::getEncodingScheme(int) {
  return FS_EncodingSchemeFromName(encodingScheme);
}

bool FS_Type1AFM::getNewTextMetricEx(FS_NewTextMetricEx& out, int face) {
  const float llx = fontBBox[0], lly = fontBBox[1], urx = fontBBox[2], ury = fontBBox[3];
  if (ury - lly > 1000.0f) {
    out.ascent = ury * 0.032f;
    out.descent = -lly * 0.032f;
  } else {
    out.descent = -lly * 0.032f;
    out.ascent = 32.0f - out.descent;
  }
  out.pitchAndFamily = 1;
  out.italicAngle = italicAngle;
  out.bbox[0] = llx;
  out.bbox[1] = lly;
  out.bbox[2] = urx;
  out.bbox[3] = ury;
  out.symbolic = isSymbolicFont(face);
  if (!out.symbolic) out.unicodeSubsetBits[0] |= 0x3u;
  return true;
}

bool FS_Type1AFM::getOutlineTextMetrics(FS_NewTextMetricEx& out, int size, int face) {
  readMetrics();
  float h = boxHeight();
  if (size < 0) h -= bboxExcess;
  if (size == 0 || h == 0.0f) {
    // Font units.
    h = 1.0f;
    size = 1;
  }
  const float e = h / static_cast<float>(std::abs(size));
  out.ascent = fontBBox[3] / e;
  out.descent = -fontBBox[1] / e;
  out.italicAngle = italicAngle;
  out.aveCharWidth = averageWidth / e;
  out.maxCharWidth = maxWidth / e;
  out.internalLeadingA = bboxExcess / e * 0.5f;
  out.internalLeadingD = bboxExcess / e * 0.5f;
  std::copy(fontBBox, fontBBox + 4, out.bbox);
  out.symbolic = isSymbolicFont(face);
  if (!out.symbolic) out.unicodeSubsetBits[0] |= 0x3u;
  out.fontEntry = getFontEntry();
  return true;
}

float FS_Type1AFM::getTextWidth(const UnicodeString& str, int size, bool, int* firstMissing,
                                int) {
  if (firstMissing) *firstMissing = -1;
  float sum = 0.0f;
  const FS_Type1CharMetric* spaceMetric = nullptr;
  {
    auto it = glyphListNames.find(32);
    if (it != glyphListNames.end()) spaceMetric = findMetricByName(it->second);
  }
  for (int32_t i = 0; i < str.length(); i = str.moveIndex32(i, 1)) {
    const UChar32 c = str.char32At(i);
    const FS_Type1CharMetric* m = nullptr;
    if (skipGlyphNameMapping) {
      m = findMetricByCode(c);
      if (!m) {
        if (firstMissing && *firstMissing < 0) *firstMissing = i;
        m = findMetricByCode(32);
      }
    } else {
      std::string name = glyphNameOf(c);
      m = name.empty() ? nullptr : findMetricByName(name);
      if (!m) {
        if (firstMissing && *firstMissing < 0) *firstMissing = i;
        m = spaceMetric;
      }
    }
    if (m) sum += static_cast<float>(m->WX);
  }
  return scaled(sum, size, boxHeight());
}

void FS_Type1AFM::parseKernText() const {
  if (kernText.empty()) return;
  FS_InitGlyphLists();
  // One "first second amount" a line; a pair of a name without a character is left out.
  const char* p = kernText.c_str();
  const char* const end = p + kernText.size();
  while (p < end) {
    const char* e = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!e) e = end;
    auto word = [&](const char*& q) {
      while (q < e && isWhite(*q)) ++q;
      const char* b = q;
      while (q < e && !isWhite(*q)) ++q;
      return std::string(b, q);
    };
    const char* q = p;
    const std::string first = word(q), second = word(q);
    const int amount = std::atoi(std::string(q, e).c_str());
    const uint16_t u1 = FS_GlyphList::nameToUnicode(first);
    const uint16_t u2 = FS_GlyphList::nameToUnicode(second);
    if (u1 && u2) kernPairs.emplace(std::make_pair(u1, u2), amount);
    p = e + 1;
  }
  std::string().swap(kernText);
}

const std::map<std::pair<uint16_t, uint16_t>, int>& FS_Type1AFM::pairs() const {
  readMetrics();
  std::call_once(kernParsed, [this] { parseKernText(); });
  return kernPairs;
}

bool FS_Type1AFM::hasPairKerningInfo(bool vertical, int face) {
  return !pairs().empty() || FS_Type1::hasPairKerningInfo(vertical, face);
}

float FS_Type1AFM::getPairKerningValue(uint16_t left, uint16_t right, int size, bool vertical,
                                       int face) {
  const auto& all = pairs();
  if (all.empty()) return FS_Type1::getPairKerningValue(left, right, size, vertical, face);
  auto it = all.find(std::make_pair(left, right));
  if (it == all.end()) return 0.0f;
  return scaled(static_cast<float>(it->second), size, boxHeight());
}

uint16_t FS_Type1AFM::getType1CharCode(int code, int) {
  return assignType1Code(
      code, [this](const std::string& name) { return findMetricByName(name); },
      [this](int c) { return findMetricByCode(c) != nullptr; }, false);
}

}  // namespace QXFontService_NS
