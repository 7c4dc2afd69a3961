// The font facades and what each font kind answers: widths, glyph names, CIDs and glyphs,
// and the Unicode text of shown strings.
#include <algorithm>
#include <cstring>

#include "font_impl.h"
#include "pdfcore/qxpdfcidunicode.h"

namespace QXPDFNS {

namespace {

// A position before the string counts as its start.
inline int startOf(int& position) {
  // The clamp is written back through the reference, so the caller's own position also becomes 0
  // and the next step counts from there.
  if (position < 0) position = 0;
  return position;
}

// Decides whether glyph names can be turned back into codes in getCharNameString, and whether
// getGlyphWidth may go straight to the metrics by name.
bool isStandardEncoding(QXPDFName name) {
  switch (static_cast<QXPDFNameEnum>(name)) {
    case QXPDFN_StandardEncoding:
    case QXPDFN_MacRomanEncoding:
    case QXPDFN_WinAnsiEncoding:
    case QXPDFN_PDFDocEncoding:
    case QXPDFN_MacExpertEncoding:
    case QXPDFN_SymbolEncoding:
    case QXPDFN_ZapfDingbatsEncoding: return true;
    default: return false;
  }
}

// A lone 0xFFFF marks a code without a mapping. An empty text is not that mark, so a code mapped
// to nothing still counts as mapped, with a count of 0.
bool isUnmapped(const UnicodeString& text) { return text.length() == 1 && text.charAt(0) == 0xFFFF; }

// Appends the text of one code with its count; a count holds at most 255 units, so a
// longer text is cut there and the counts still add up to the text's length.
void appendCode(QXPDFUnicodeString& result, const UnicodeString& text) {
  const int32_t n = std::min<int32_t>(text.length(), 255);
  result.text.append(text, 0, n);
  result.nchars.push_back(static_cast<uint8_t>(n));
}

void appendCode(QXPDFUnicodeString& result, UChar32 c) {
  // The count is measured in UTF-16 units, not assumed to be 1: U+1F600 adds a surrogate pair and
  // so a count of 2.
  const int32_t before = result.text.length();
  result.text.append(c);
  result.nchars.push_back(static_cast<uint8_t>(result.text.length() - before));
}

}  // namespace

// --- Facades -----------------------------------------------------------------------------

QXPDFFont::~QXPDFFont() { delete impl_; }

// The forwarders from here to getId use impl_ without a null check, so a constructor of the
// concrete font kind must have set it before the font is asked anything.
bool QXPDFFont::isSimpleFont() const { return impl_->isSimpleFont(); }
bool QXPDFFont::isCIDFont() const { return impl_->isCIDFont(); }
bool QXPDFFont::hasToUnicode() const { return impl_->hasToUnicode(); }
bool QXPDFFont::isVertical() const { return impl_->isVertical(); }
bool QXPDFFont::getWMode() const { return impl_->getWMode(); }
float QXPDFFont::getVerticalPosition() const { return impl_->getVerticalPosition(); }
float QXPDFFont::getVerticalDisplacement() const { return impl_->getVerticalDisplacement(); }
const QXPDFFontDescriptor* QXPDFFont::getFontDescriptor() const { return impl_->getFontDescriptor(); }
float QXPDFFont::getGlyphWidth(const std::string& codes, int& position) const {
  return impl_->getGlyphWidth(codes, position);
}
float QXPDFFont::getGlyphWidthV(const std::string& codes, int& position, float& vx, float& vy) const {
  return impl_->getGlyphWidthV(codes, position, vx, vy);
}
const QXPDFCharacterEncoding* QXPDFFont::getCharacterEncoding() const { return impl_->getCharacterEncoding(); }
QXName QXPDFFont::getEncoding() const { return impl_->getEncoding(); }
QXName QXPDFFont::getBaseFont() const { return impl_->getBaseFont(); }
QXPDFName QXPDFFont::getBase14Font() const { return impl_->getBase14Font(); }
bool QXPDFFont::getUnicodeString(const std::string& codes, QXPDFUnicodeString& result) const {
  return impl_->getUnicodeString(codes, result);
}
QXScript QXPDFFont::getCJKScript() const { return impl_->getCJKScript(); }
unsigned int QXPDFFont::getId() const { return impl_->id; }

// With derived set, impl_ is left for the derived constructor to fill; creating one here too would
// leak it when the derived class assigns its own.
QXPDFFontType0::QXPDFFontType0(bool derived) {
  if (!derived) impl_ = new QXPDFFontType0Impl();
}
// The downcast is unchecked. It holds because the constructor pairs this facade with a
// QXPDFFontType0Impl, and a derived class must install one of that type or derived from it.
uint16_t QXPDFFontType0::getCID(const std::string& codes, int& position) const {
  return static_cast<const QXPDFFontType0Impl*>(impl_)->getCID(codes, position);
}
uint16_t QXPDFFontType0::getGID(const std::string& codes, int& position) const {
  return static_cast<const QXPDFFontType0Impl*>(impl_)->getGID(codes, position);
}
// The pointer is borrowed: the implementation keeps the reference, so it must not be deleted and
// should not be kept beyond this font.
const QXPDFCIDFont* QXPDFFontType0::getDescendantFont() const {
  return static_cast<const QXPDFFontType0Impl*>(impl_)->descendant.get();
}

// There is no implementation for a plain simple font, so the flag is ignored and impl_ waits for a
// Type 1, TrueType or Type 3 constructor.
QXPDFSimpleFont::QXPDFSimpleFont(bool) {}
const char* QXPDFSimpleFont::getCharName(uint8_t code) const {
  return static_cast<const QXPDFSimpleFontImpl*>(impl_)->getCharName(code);
}

// Constructors chain upwards with true, so just the outermost one, called with false, allocates.
// The implementation classes follow the same inheritance, which keeps the casts to
// QXPDFSimpleFontImpl valid for the derived kinds.
QXPDFFontType1::QXPDFFontType1(bool derived) : QXPDFSimpleFont(true) {
  if (!derived) impl_ = new QXPDFFontType1Impl();
}
QXPDFFontMMType1::QXPDFFontMMType1(bool derived) : QXPDFFontType1(true) {
  if (!derived) impl_ = new QXPDFFontMMType1Impl();
}
QXPDFFontTrueType::QXPDFFontTrueType(bool derived) : QXPDFFontType1(true) {
  if (!derived) impl_ = new QXPDFFontTrueTypeImpl();
}

// Re-encodes a string by glyph name: each byte is named by this font, and the name is looked up in
// the target encoding. An empty target means the font's own base encoding. The result is all or
// nothing, so an empty string can mean either failure or empty input.
std::string QXPDFFontType1::getCharNameString(const std::string& codes, QXPDFName encoding) const {
  if (encoding.isEmpty()) encoding = QXPDFName(getEncoding());
  if (encoding.isEmpty() || !isStandardEncoding(encoding)) return std::string();
  std::string out;
  out.reserve(codes.size());
  for (unsigned char c : codes) {
    const char* name = getCharName(c);
    const unsigned char code = name && *name ? glyphNameToEncodingCode(name, encoding) : 0;
    // Code 0 counts as not found. Giving up here, rather than skipping the byte, keeps a non-empty
    // result at one output byte per input byte.
    if (code == 0) return std::string();
    out += static_cast<char>(code);
  }
  return out;
}

QXPDFFontType3::QXPDFFontType3(bool derived) : QXPDFSimpleFont(true) {
  if (!derived) impl_ = new QXPDFFontType3Impl();
}
// This getter and the two after it return references into the implementation, which are valid no
// longer than the font itself.
const QXPDFRect& QXPDFFontType3::getFontBBox() const { return static_cast<const QXPDFFontType3Impl*>(impl_)->fontBBox; }
const QXCommonNS::QXTransMatrix& QXPDFFontType3::getFontMatrix() const {
  return static_cast<const QXPDFFontType3Impl*>(impl_)->fontMatrix;
}
const QXPtr<QXPDFObjectImpl>& QXPDFFontType3::getResources() const {
  return static_cast<const QXPDFFontType3Impl*>(impl_)->resources;
}

QXPDFCIDFont::QXPDFCIDFont(bool) {}
void QXPDFCIDFont::getCIDSystemInfo(QXName& registry, QXName& ordering, int& supplement) const {
  const auto* impl = static_cast<const QXPDFCIDFontImpl*>(impl_);
  registry = impl->registry;
  ordering = impl->ordering;
  supplement = impl->supplement;
}
QXPDFCIDFontType0::QXPDFCIDFontType0(bool derived) : QXPDFCIDFont(true) {
  if (!derived) impl_ = new QXPDFCIDFontType0Impl();
}
QXPDFCIDFontType2::QXPDFCIDFontType2(bool derived) : QXPDFCIDFont(true) {
  if (!derived) impl_ = new QXPDFCIDFontType2Impl();
}

// The first program present wins, in the order FontFile, FontFile2, FontFile3; null means that
// none is set. getFontFileType tests in the same order, so change both together or the type will
// not describe the returned program.
const QXPDFEmbeddedFont* QXPDFFontDescriptor::getFontFile() const {
  if (fontFile_) return fontFile_.get();
  if (fontFile2_) return fontFile2_.get();
  return fontFile3_.get();
}

QXPDFName QXPDFFontDescriptor::getFontFileType() const {
  if (fontFile_) return QXPDFName(QXPDFN_FontFile);
  if (fontFile2_) return QXPDFName(QXPDFN_FontFile2);
  if (fontFile3_) return QXPDFName(QXPDFN_FontFile3);
  return QXPDFName();
}

// --- Simple fonts -----------------------------------------------------------------------

float QXPDFSimpleFontImpl::listedWidth(uint8_t code) const {
  // The subtraction is done in 64 bits so that an extreme firstChar cannot overflow. With
  // firstChar 32, code 65 reads widths[33]. The size is checked besides lastChar because the list
  // may be shorter than the declared range.
  const int64_t k = static_cast<int64_t>(code) - firstChar;
  if (code >= firstChar && code <= lastChar && k >= 0 && k < static_cast<int64_t>(widths.size())) return widths[k];
  return descriptor ? descriptor->getMissingWidth() : 0;
}

// A Differences name wins over the base encoding. Without either the name is empty;
// QXPDFFontType1Impl overrides this to fall back on a default encoding instead.
const char* QXPDFSimpleFontImpl::getCharName(uint8_t code) const {
  if (!encoding) return "";
  if (const char* name = encoding->getDifferenceName(code)) return name;
  const QXPDFName base = encoding->getBaseEncodingAtom();
  return base.isEmpty() ? "" : encodingGlyphName(code, base).toString();
}

// Tries ToUnicode, then the encoding, then the built-in glyph names. A code that none of them maps
// still adds 0xFFFF and its count, so text and counts stay in step. The return value is true once
// at least one code is mapped.
bool QXPDFSimpleFontImpl::getUnicodeString(const std::string& codes, QXPDFUnicodeString& result) const {
  result.clear();
  bool mapped = false;
  // Without ToUnicode a code is exactly one byte, so the encoding can answer directly and no
  // position needs tracking.
  if (!toUnicode && encoding) {
    for (unsigned char c : codes) {
      const UChar32 u = static_cast<UChar32>(encoding->toUnicode(c));
      appendCode(result, u);
      mapped |= u != 0xFFFF;
    }
    return mapped;
  }
  const int size = static_cast<int>(codes.size());
  for (int p = 0; p < size;) {
    if (toUnicode) {
      // The lookup works on a copy: if it finds nothing, the fallback must still read the byte at
      // p, wherever the lookup left q.
      int q = p;
      UnicodeString text = toUnicode->lookupUnicode(codes, q, true);
      if (!isUnmapped(text)) {
        appendCode(result, text);
        mapped = true;
        // A lookup that maps a text without moving q would repeat forever, so at least one byte is
        // consumed.
        p = q > p ? q : p + 1;
        continue;
      }
    }
    const unsigned char c = static_cast<unsigned char>(codes[p]);
    UChar32 u;
    if (encoding) {
      u = static_cast<UChar32>(encoding->toUnicode(c));
    } else {
      // The standard symbol fonts' codes are named by their own encodings, not Standard's.
      const char* name = encodingGlyphName(c, builtInEncoding()).toString();
      u = *name ? static_cast<UChar32>(QXPDFCharacterEncoding::charname2unicode(name)) : 0xFFFF;
    }
    appendCode(result, u);
    mapped |= u != 0xFFFF;
    ++p;
  }
  return mapped;
}

// Symbol and ZapfDingbats are recognised through the matched standard metrics, not through
// baseFont. With standard null the answer is StandardEncoding whatever the font is called.
QXPDFName QXPDFFontType1Impl::defaultEncoding() const {
  if (standard && standard->fontName == QXPDFN_Symbol) return QXPDFName(QXPDFN_SymbolEncoding);
  if (standard && standard->fontName == QXPDFN_ZapfDingbats) return QXPDFName(QXPDFN_ZapfDingbatsEncoding);
  return QXPDFName(QXPDFN_StandardEncoding);
}

// Order of precedence: a Differences name, the encoding's base, then defaultEncoding. An encoding
// with an empty base therefore keeps the default, which is how a font with a few Differences still
// names its other codes.
const char* QXPDFFontType1Impl::getCharName(uint8_t code) const {
  QXPDFName base = defaultEncoding();
  if (encoding) {
    if (const char* name = encoding->getDifferenceName(code)) return name;
    if (!encoding->getBaseEncoding().isEmpty()) base = encoding->getBaseEncodingAtom();
  }
  return encodingGlyphName(code, base).toString();
}

// Consumes one byte and returns its width. At the end of the string it returns 0 without moving,
// so a caller's loop must test the position rather than the width.
float QXPDFFontType1Impl::getGlyphWidth(const std::string& codes, int& position) const {
  if (startOf(position) >= static_cast<int>(codes.size())) return 0;
  // The position moves before any of the returns below, so whichever source answers, exactly one
  // byte is used up.
  const uint8_t c = static_cast<uint8_t>(codes[position++]);
  // Listed widths win over the built-in metrics of a standard font.
  if (!standard || listed) return listedWidth(c);
  const char* difference = encoding ? encoding->getDifferenceName(c) : nullptr;
  const QXPDFName base = encoding ? encoding->getBaseEncodingAtom() : QXPDFName();
  // With no Differences name and no known base encoding, the code itself indexes widths, even
  // though these did not come from /Widths. A code outside the range goes on to the lookup by
  // name.
  if (!difference && !isStandardEncoding(base)) {
    const int64_t k = static_cast<int64_t>(c) - firstChar;
    if (c >= firstChar && c <= lastChar && k >= 0 && k < static_cast<int64_t>(widths.size())) return widths[k];
  }
  QXPDFName byName = base;
  if (byName.isEmpty()) {
    const std::string font = fontNameText(baseFont);
    if (encoding) byName = QXPDFName(QXPDFN_StandardEncoding);
    else if (font == "Symbol") byName = QXPDFName(QXPDFN_SymbolEncoding);
    else if (font == "ZapfDingbats") byName = QXPDFName(QXPDFN_ZapfDingbatsEncoding);
    else byName = QXPDFName(QXPDFN_StandardEncoding);
  }
  const char* name = difference ? difference : encodingGlyphName(c, byName).toString();
  if (name && *name) {
    const int32_t w = standard->getWidth(name);
    // Zero is accepted as a width. A negative value means the metrics gave none, and the
    // descriptor's missing width answers instead, or 0 without a descriptor.
    if (w >= 0) return static_cast<float>(w);
  }
  return descriptor ? descriptor->getMissingWidth() : 0;
}

float QXPDFFontType3Impl::getGlyphWidth(const std::string& codes, int& position) const {
  if (startOf(position) >= static_cast<int>(codes.size())) return 0;
  const uint8_t c = static_cast<uint8_t>(codes[position++]);
  // Type 3 widths are in glyph space. The matrix's a scales them to text space, and 1000 brings
  // them to the thousandths other fonts use: with a = 0.01 a listed 50 becomes 500.
  return fontMatrix.a * listedWidth(c) * 1000.0f;
}

// --- CID fonts --------------------------------------------------------------------------

float QXPDFCIDFontImpl::getGlyphWidth(const std::string& codes, int& position) const {
  if (startOf(position) < static_cast<int>(codes.size())) ++position;
  return 0;
}

namespace {

// The entry of /W or /W2 that holds the CID (sorted by first CID; a list entry has last -1).
template <class Entry, class Value>
const Value* findCID(const std::vector<Entry>& entries, uint16_t cid, Value Entry::*single) {
  // Binary search over the half-open range lo to hi. The result points into the table, so it is
  // valid until the vector changes; null means no entry holds the CID.
  size_t lo = 0, hi = entries.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const Entry& e = entries[mid];
    if (cid < e.first) {
      hi = mid;
      continue;
    }
    if (e.last == -1) {
      // A list covers first to first + size - 1. With first 10 and three values, CID 12 takes
      // list[2], while CID 13 lies past the end and the search moves right. The index cannot be
      // negative, as smaller CIDs went left above.
      const int64_t k = static_cast<int64_t>(cid) - e.first;
      if (k < static_cast<int64_t>(e.list.size())) return &e.list[k];
    } else if (e.last >= cid) {
      // The member pointer picks the range's single value, width for /W or metrics for /W2, so one
      // search serves both tables.
      return &(e.*single);
    }
    // Moving right assumes that entries do not overlap. Given 1 to 100 followed by 50 to 60, CID
    // 80 is tested against the second, moves right and is not found.
    lo = mid + 1;
  }
  return nullptr;
}

}  // namespace

const float* QXPDFCIDFontImpl::findWidth(uint16_t cid) const { return findCID(w, cid, &CIDWidthEntry::width); }

const QXPDFCIDFontImpl::VerticalMetrics* QXPDFCIDFontImpl::findVertical(uint16_t cid) const {
  return findCID(w2, cid, &CIDVerticalEntry::metrics);
}

// findWidth returns a pointer so that a listed width of 0 differs from no entry; only the latter
// takes the default dw.
float QXPDFCIDFontImpl::horizontalWidth(uint16_t cid) const {
  const float* width = findWidth(cid);
  return width ? *width : dw;
}

// Vertical displacements are normally negative, pointing down the page, and the sign is turned to
// give a positive advance: the default -1000 becomes 1000. A default displacement of 0 falls back
// to dw.
float QXPDFCIDFontImpl::verticalAdvance(uint16_t cid) const {
  if (const VerticalMetrics* m = findVertical(cid)) return -m->w1y;
  return dw2[1] != 0 ? -dw2[1] : dw;
}

// Same advance as verticalAdvance, plus the position vector. Without a /W2 entry the origin is
// centred over the glyph: a width of 1000 with the initial dw2 gives vx 500, vy 880 and an advance
// of 1000.
float QXPDFCIDFontImpl::verticalWidthV(uint16_t cid, float& vx, float& vy) const {
  if (const VerticalMetrics* m = findVertical(cid)) {
    vx = m->vx;
    vy = m->vy;
    return -m->w1y;
  }
  vx = horizontalWidth(cid) / 2;
  vy = dw2[0];
  return dw2[1] != 0 ? -dw2[1] : dw;
}

// --- Type 0 fonts -----------------------------------------------------------------------

QXPDFFontType0Impl::~QXPDFFontType0Impl() {
  toUnicode = nullptr;
  descendant = nullptr;
  cmap = nullptr;
}

// Null when the font has no descendant, so callers must check before using it. The cast relies on
// the CID font constructors installing a QXPDFCIDFontImpl.
const QXPDFCIDFontImpl* QXPDFFontType0Impl::descendantImpl() const {
  return descendant ? static_cast<const QXPDFCIDFontImpl*>(descendant->getImpl()) : nullptr;
}

// A loaded CMap's wmode decides. Without one the name's ending does, so Identity-V is vertical;
// the length test keeps size() - 2 from wrapping on short names. getWMode has no such fallback and
// answers false without a CMap.
bool QXPDFFontType0Impl::isVertical() const {
  if (cmap) return cmap->wmode != 0;
  const std::string name = fontNameText(encodingName);
  return name.size() >= 2 && name.compare(name.size() - 2, 2, "-V") == 0;
}

float QXPDFFontType0Impl::getVerticalPosition() const {
  const QXPDFCIDFontImpl* d = descendantImpl();
  // 880 here and -1000 below repeat the initial dw2 of QXPDFCIDFontImpl, so a font without a
  // descendant answers like one whose descendant sets no defaults.
  return d ? d->getVerticalPosition() : 880;
}

float QXPDFFontType0Impl::getVerticalDisplacement() const {
  const QXPDFCIDFontImpl* d = descendantImpl();
  return d ? d->getVerticalDisplacement() : -1000;
}

const QXPDFFontDescriptor* QXPDFFontType0Impl::getFontDescriptor() const {
  const QXPDFCIDFontImpl* d = descendantImpl();
  return d ? d->getFontDescriptor() : nullptr;
}

// Moves the position by at least one byte whenever one is left, which the loops in
// getUnicodeString depend on. At the end it returns 0 and does not move, so 0 alone does not tell
// the end from CID 0.
uint16_t QXPDFFontType0Impl::getCID(const std::string& codes, int& position) const {
  const int size = static_cast<int>(codes.size());
  if (startOf(position) >= size) return 0;
  // Without a CMap codes are two bytes, high byte first: 01 02 is CID 258. A single byte left at
  // the end is its own CID.
  if (!cmap) {
    const uint8_t high = static_cast<uint8_t>(codes[position]);
    if (position + 1 >= size) {
      position += 1;
      return high;
    }
    const uint8_t low = static_cast<uint8_t>(codes[position + 1]);
    position += 2;
    return static_cast<uint16_t>(high << 8 | low);
  }
  const int before = position;
  const uint16_t cid = cmap->lookupCIDChain(codes, position);
  // Enforces progress if the lookup did not advance.
  if (position <= before) position = before + 1;
  return cid;
}

// Only a CIDFontType2 descendant with a map translates the CID; in the other cases the CID itself
// is returned as the glyph.
uint16_t QXPDFFontType0Impl::getGID(const std::string& codes, int& position) const {
  const uint16_t cid = getCID(codes, position);
  if (!descendant || descendant->getFontType() != QXPDFN_CIDFontType2) return cid;
  const auto* d = static_cast<const QXPDFCIDFontType2Impl*>(descendant->getImpl());
  if (!d->cidToGIDMap) return cid;
  // The map holds two bytes per CID, high byte first, so CID 5 reads bytes 10 and 11 and needs a
  // map of at least 12 bytes. A CID beyond the map gives 0xFFFF.
  const int64_t at = 2 * static_cast<int64_t>(cid);
  if (at + 2 > d->cidToGIDMap->size()) return 0xFFFF;
  const unsigned char* map = d->cidToGIDMap->getBuffer();
  return static_cast<uint16_t>(map[at] << 8 | map[at + 1]);
}

float QXPDFFontType0Impl::getGlyphWidth(const std::string& codes, int& position) const {
  // The code is read before the descendant is checked, so the position advances even when the
  // width is 0 for want of a descendant.
  const uint16_t cid = getCID(codes, position);
  const QXPDFCIDFontImpl* d = descendantImpl();
  if (!d) return 0;
  return isVertical() ? d->verticalAdvance(cid) : d->horizontalWidth(cid);
}

// vx and vy are written only for a vertical font with a descendant. Otherwise they keep the
// caller's values, so set them beforehand.
float QXPDFFontType0Impl::getGlyphWidthV(const std::string& codes, int& position, float& vx, float& vy) const {
  const uint16_t cid = getCID(codes, position);
  const QXPDFCIDFontImpl* d = descendantImpl();
  if (!d) return 0;
  return isVertical() ? d->verticalWidthV(cid, vx, vy) : d->horizontalWidth(cid);
}

// Needs descendant and encodingName to be set already. getUnicodeString and getCJKScript read the
// fields filled here and do not compute them, so a later change to either input calls for another
// run.
void QXPDFFontType0Impl::prepare() {
  const QXPDFCIDFontImpl* d = descendantImpl();
  collection = d ? QXPDFCIDUnicode::getCollection(QXPDFName(d->registry), QXPDFName(d->ordering)) : QXPDFName();
  // Reset first, because the early returns below would otherwise keep the answer of a previous
  // run.
  unicodeCodes = NotUnicode;
  const QXPDFName predefined(encodingName);
  if (predefined.isEmpty()) return;
  const std::string name = predefined.toString();
  // Only names starting with Uni announce Unicode codes: UniJIS-UTF16-H gives UTF16, and UCS2
  // names are read the same way. A Uni name with none of these marks stays NotUnicode and goes
  // through the CID lookup.
  if (name.compare(0, 3, "Uni") != 0) return;
  if (name.find("UTF32") != std::string::npos) unicodeCodes = UTF32;
  else if (name.find("UTF8") != std::string::npos) unicodeCodes = UTF8;
  else if (name.find("UCS2") != std::string::npos || name.find("UTF16") != std::string::npos) unicodeCodes = UTF16;
}

QXPDFName QXPDFFontType0Impl::getDescendantCollection() const { return collection; }

UnicodeString QXPDFFontType0Impl::cidToUnicode(uint16_t cid) const {
  return QXPDFCIDUnicode::cidToUnicode(cid, getDescendantCollection());
}

// Derived from the collection that prepare stored, so the script is unknown before prepare has run
// or when the collection is none of these.
QXScript QXPDFFontType0Impl::getCJKScript() const {
  switch (static_cast<QXPDFNameEnum>(getDescendantCollection())) {
    case QXPDFN_CNS1: return QXScript(USCRIPT_TRADITIONAL_HAN);
    case QXPDFN_GB1: return QXScript(USCRIPT_SIMPLIFIED_HAN);
    case QXPDFN_Japan1:
    case QXPDFN_Japan2: return QXScript(USCRIPT_JAPANESE);
    case QXPDFN_Korea1: return QXScript(USCRIPT_KOREAN);
    default: return QXScript(USCRIPT_UNKNOWN);
  }
}

bool QXPDFFontType0Impl::decodeUnicodeCodes(const std::string& codes, QXPDFUnicodeString& result) const {
  if (unicodeCodes == NotUnicode) return false;
  const bool utf32 = unicodeCodes == UTF32, utf8 = unicodeCodes == UTF8;
  const size_t size = codes.size();
  // The cast through unsigned char keeps bytes from 0x80 up from being sign-extended, which would
  // set the high bits of the shifted values.
  auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(codes[i])); };
  if (utf32) {
    // Reads whole groups of four, so one to three bytes left at the end add nothing. 00 01 F6 00
    // becomes U+1F600 with a count of 2.
    for (size_t i = 0; i + 4 <= size; i += 4) {
      const uint32_t c = byte(i) << 24 | byte(i + 1) << 16 | byte(i + 2) << 8 | byte(i + 3);
      // Values that are no code point at all stand as unmapped.
      appendCode(result, c <= 0x10FFFF ? static_cast<UChar32>(c) : 0xFFFF);
    }
  } else if (utf8) {
    for (size_t i = 0; i < size;) {
      const uint32_t lead = byte(i++);
      if (lead < 0x80) {
        appendCode(result, static_cast<UChar32>(lead));
        continue;
      }
      // Stays 0xFFFF unless a complete sequence matching its lead byte is read, so a malformed one
      // is reported as unmapped.
      uint32_t c = 0xFFFF;
      auto next = [&](uint32_t& value) {
        if (i >= size || (byte(i) & 0xC0) != 0x80) {
          if (i < size) ++i;
          return false;
        }
        value = value << 6 | (byte(i++) & 0x3F);
        return true;
      };
      // Gathers the continuation bits alone; the lead's bits are added once the length is known.
      // For E2 82 AC value goes from 0x02 to 0xAC, and 2 << 12 | 0xAC gives U+20AC.
      uint32_t value = 0;
      if (next(value)) {
        if ((lead & 0xE0) == 0xC0) {
          c = (lead & 0x1F) << 6 | value;
        } else if (next(value)) {
          if ((lead & 0xF0) == 0xE0) {
            c = (lead & 0x0F) << 12 | value;
          } else if (next(value)) {
            if ((lead & 0xF8) == 0xF0) c = (lead & 0x07) << 18 | value;
          }
        }
      }
      // Four-byte forms can exceed the Unicode range: F7 BF BF BF yields 0x1FFFFF and is stored as
      // 0xFFFF.
      appendCode(result, c <= 0x10FFFF ? static_cast<UChar32>(c) : 0xFFFF);
    }
  } else {
    // Each two-byte unit is a code of its own with count 1. D8 3D DE 00 thus gives two counts,
    // whose units together form U+1F600. An odd last byte is left out.
    for (size_t i = 0; i + 2 <= size; i += 2) {
      const UChar unit = static_cast<UChar>(byte(i) << 8 | byte(i + 1));
      result.text.append(unit);
      result.nchars.push_back(1);
    }
  }
  // True means that the encoding is a Unicode one, not that a character was found; an empty string
  // also returns true.
  return true;
}

// Unicode codes are decoded directly and bypass ToUnicode. For other encodings ToUnicode is asked
// first for each code, and the CID's text in the descendant's collection is the fallback.
bool QXPDFFontType0Impl::getUnicodeString(const std::string& codes, QXPDFUnicodeString& result) const {
  result.clear();
  if (decodeUnicodeCodes(codes, result)) return true;
  // With neither source no code could be mapped, so the result stays empty instead of being filled
  // with 0xFFFF.
  if (!toUnicode && collection.isEmpty()) return false;
  bool mapped = false;
  const int size = static_cast<int>(codes.size());
  for (int p = 0; p < size;) {
    if (toUnicode) {
      int q = p;
      UnicodeString text = toUnicode->lookupUnicode(codes, q, false);
      if (!isUnmapped(text)) {
        appendCode(result, text);
        mapped = true;
        p = q > p ? q : p + 1;
        continue;
      }
    }
    // getCID moves p past the code itself, so this path needs no step of its own.
    const uint16_t cid = getCID(codes, p);
    // Reached with an empty collection when ToUnicode exists but lacks this code; the code is
    // still consumed and recorded as unmapped.
    const UnicodeString text = collection.isEmpty() ? UnicodeString(static_cast<UChar>(0xFFFF))
                                                    : QXPDFCIDUnicode::cidToUnicode(cid, collection);
    appendCode(result, text);
    mapped |= !isUnmapped(text);
  }
  return mapped;
}

}  // namespace QXPDFNS
