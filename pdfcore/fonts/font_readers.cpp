// The font readers of the reading context: font dictionaries by /Subtype, descriptors and
// embedded font programs, CMap streams, and the document's font cache.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "font_impl.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdflexer.h"
#include "pdfcore/qxpdfpageimpl.h"
#include "pdfcore/qxpdfparser.h"

namespace QXPDFNS {

using QXCommonNS::QXMutex;

// --- The font cache ---------------------------------------------------------------------

uint32_t QXPDFFontCache::keyOf(const QXPDFObjectDictionary* dict) {
  // Key 0 means "do not cache": readFont tests the key before each lookup, enter and remove, so a
  // font with key 0 is read afresh each time.
  if (!dict) return 0;
  // An indirect dictionary is keyed by its object number alone, so each copy of it that carries
  // the same number meets the same cached font.
  if (const uint32_t number = dict->getObjectId().getObjectNum()) return number;
  // A direct dictionary has no object number, so it is known by its address and given a serial
  // number the first time it is seen.
  auto it = direct_.find(dict);
  if (it != direct_.end()) return it->second.second;
  if (nextSerial_ >= 0x80000000u) return 0;  // out of serial numbers: no caching
  // The top bit keeps serial keys apart from object numbers below 0x80000000: serial 5 becomes
  // 0x80000005, which object 5 can't collide with.
  const uint32_t key = 0x80000000u | nextSerial_++;
  // The entry holds the dictionary itself beside its key. The map is searched by address, so the
  // dictionary has to stay alive as long as its entry, or a new one at the same address would be
  // given the old font.
  direct_.emplace(dict, std::make_pair(QXPDFObjectPtr(const_cast<QXPDFObjectDictionary*>(dict)), key));
  return key;
}

// True means the key was entered, not that there is a font: out may come back null for a font that
// could not be read or a Type 0 font still being read. On a miss out is left as it was.
bool QXPDFFontCache::lookup(uint32_t key, QXPtr<QXPDFFont>& out) const {
  auto it = fonts_.find(key);
  if (it == fonts_.end()) return false;
  out = it->second;
  return true;
}

// Entering a key again replaces its value, which is how a finished Type 0 font takes the place of
// the null entered before its read.
void QXPDFFontCache::enter(uint32_t key, const QXPtr<QXPDFFont>& font) { fonts_[key] = font; }

void QXPDFFontCache::remove(uint32_t key) { fonts_.erase(key); }

// --- Helpers ----------------------------------------------------------------------------

namespace {

int32_t positionOf(const QXPDFObjectImpl* object) { return object ? static_cast<int32_t>(object->getPosition()) : 0; }

// A PDF null object counts as absent, the same as no value.
bool present(const QXPDFObjectPtr& value) { return value && !value->isNull(); }

// The type test comes before the cast, so a missing value or one of another type gives null and
// callers need a single check. asArray and asStream follow the same pattern.
QXPtr<QXPDFObjectDictionary> asDictionary(const QXPDFObjectPtr& value) {
  return value && value->isDictionary() ? QXPtr<QXPDFObjectDictionary>(static_cast<QXPDFObjectDictionary*>(value.get()))
                                        : nullptr;
}

QXPtr<QXPDFObjectArray> asArray(const QXPDFObjectPtr& value) {
  return value && value->isArray() ? QXPtr<QXPDFObjectArray>(static_cast<QXPDFObjectArray*>(value.get())) : nullptr;
}

QXPtr<QXPDFObjectStream> asStream(const QXPDFObjectPtr& value) {
  return value && value->isStream() ? QXPtr<QXPDFObjectStream>(static_cast<QXPDFObjectStream*>(value.get())) : nullptr;
}

UnicodeString numberText(float value) {
  char buf[32];
  // %g writes at most six significant digits and no trailing zeros, so 450 gives "450" and 450.5
  // gives "450.5"; the longest float text fits well within the buffer.
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(value));
  return UnicodeString(buf, -1, US_INV);
}

// The order matters: readFontDescriptor stores the index plus one, so the entries stand for 1 to 9
// and QXPDFN_Normal, at index 4, becomes 5.
const QXPDFNameEnum kStretches[9] = {QXPDFN_UltraCondensed, QXPDFN_ExtraCondensed, QXPDFN_Condensed,
                                     QXPDFN_SemiCondensed,  QXPDFN_Normal,         QXPDFN_SemiExpanded,
                                     QXPDFN_Expanded,       QXPDFN_ExtraExpanded,  QXPDFN_UltraExpanded};

}  // namespace

// Without a reporter the warning is dropped and 0 returned. The font readers here ignore the
// result and decide for themselves whether to go on or give the font up.
int32_t QXPDFPageImpl::warnFont(int32_t code, const QXPDFObjectImpl* where, QXPDFNameEnum key) {
  return reporter_ ? reporter_->reportError(code, positionOf(where), QXPDFName(key)) : 0;
}

int32_t QXPDFPageImpl::warnFontIndex(int32_t code, const QXPDFObjectImpl* where, int64_t index) {
  return reporter_ ? reporter_->reportError(code, positionOf(where), index, int64_t(0)) : 0;
}

// --- CMaps and encodings ----------------------------------------------------------------

QXPtr<QXPDFCMap> QXPDFPageImpl::readCMapStream(QXPDFObjectStream* stream, bool toUnicode) {
  if (!stream) return nullptr;
  QXPDFBuffer* data = stream->getDecodedStream(this);
  QXPtr<QXPDFObjectCMap> object;
  // An empty or undecodable stream leaves object null and so ends in the same error 234 as a
  // program that doesn't parse.
  if (data && data->size() > 0) {
    QXPDFLexer lexer(data->getBuffer(), data->size());
    QXPDFParser parser(this, &lexer);
    object = parser.parseCMapProgram(0, toUnicode);
  }
  QXPtr<QXPDFCMap> cmap = object ? QXPtr<QXPDFCMap>(object->cmap) : nullptr;
  if (!cmap) {
    reportError(234, positionOf(stream));
    return nullptr;
  }
  // A base CMap given only by name is looked up among the predefined ones; one the parser has
  // already attached is kept.
  if (!cmap->useCMap && !cmap->useCMapName.isEmpty()) cmap->useCMap = QXPDFCMap::getPredefined(cmap->useCMapName).get();
  return cmap;
}

bool QXPDFPageImpl::readEncoding(QXPDFCharacterEncoding& encoding, const QXPDFObjectImpl* value,
                                 const QXPDFObjectDictionary* charProcs) {
  // Simple fonts pass null for charProcs; Type 3 fonts pass their glyph dictionary.
  return encoding.read(*this, value, charProcs);
}

// --- Font dictionaries ------------------------------------------------------------------

namespace {

// The entries of a simple font that a stand-in keeps: its kind, name, codes, encoding and
// /ToUnicode; no widths or descriptor, so the standard font of its name (or Helvetica) is
// drawn with that font's widths.
QXPtr<QXPDFObjectDictionary> standInFor(QXPDFPageImpl* context, const QXPDFObjectDictionary* dict) {
  QXPtr<QXPDFObjectDictionary> out(new QXPDFObjectDictionary(static_cast<uint32_t>(dict->getPosition())));
  // Of the two entries that can make readSimpleFont refuse a font of a known kind, /Widths is left
  // out here and /BaseFont is replaced below when it is no name, so the second read can't fail for
  // the same reason.
  for (QXPDFNameEnum key : {QXPDFN_Type, QXPDFN_Subtype, QXPDFN_BaseFont, QXPDFN_FirstChar, QXPDFN_LastChar,
                            QXPDFN_Encoding, QXPDFN_ToUnicode}) {
    if (QXPDFObjectPtr v = dict->get(key)) out->put(QXPDFName::toQXName(key), v);
  }
  QXPDFObjectPtr name = context->getDictionaryValue(dict, QXPDFN_BaseFont);
  if (!name || !name->isName())
    out->put(QXPDFName::toQXName(QXPDFN_BaseFont), new QXPDFObjectName(QXPDFName(QXPDFN_Helvetica)));
  return out;
}

}  // namespace

// Reads a font through the cache: resolve, lock, look up, dispatch on /Subtype, then enter the
// result. A value that is no dictionary gives null with no warning and no cache entry.
QXPtr<QXPDFFont> QXPDFPageImpl::readFont(const QXPDFObjectPtr& object) {
  QXPtr<QXPDFObjectDictionary> dict = asDictionary(resolve(object));
  if (!dict) return nullptr;
  // The lock is held for the whole read, and both readType0Font and readStandInFont call readFont
  // while it is held, so it must let the same thread take it again. Without a document the
  // context's own lock is used and nothing is cached.
  QXMutex guard(document_ ? &document_->getDocumentLock() : &lock_);
  QXPDFFontCache* cache = document_ ? &document_->getFontCache() : nullptr;
  const uint32_t key = cache ? cache->keyOf(dict.get()) : 0;
  QXPtr<QXPDFFont> font;
  // A cached null is returned as it is, so a font that failed once is not read again and its
  // warnings are not repeated.
  if (key && cache->lookup(key, font)) return font;

  QXPDFObjectPtr type = getDictionaryValue(dict.get(), QXPDFN_Type);
  // A missing or wrong /Type is only reported; /Subtype alone decides how the dictionary is read.
  if (!type || type->getPDFName() != QXPDFN_Font) {
    if (reporter_) reporter_->reportError(1068, positionOf(dict.get()), QXPDFName(QXPDFN_Type), QXPDFName(QXPDFN_Font));
  }
  QXPDFObjectPtr subtype = getDictionaryValue(dict.get(), QXPDFN_Subtype);
  if (!subtype || !subtype->isName()) {
    // With no usable /Subtype the font stays null, and that null is cached below like any other
    // result.
    warnFont(1067, dict.get(), QXPDFN_Subtype);
  } else {
    const QXPDFName kind = subtype->getPDFName();
    switch (static_cast<QXPDFNameEnum>(kind)) {
      case QXPDFN_CIDFontType0:
      case QXPDFN_CIDFontType2: font = readCIDFont(dict.get(), kind); break;
      case QXPDFN_Type1:
      case QXPDFN_MMType1:
      case QXPDFN_TrueType:
        font = readSimpleFont(dict.get(), kind);
        // Refused for a bad entry (a width that is no number, no /BaseFont): the standard
        // font its name suggests stands in, as for a font without a descriptor.
        if (!font) font = readSimpleFont(standInFor(this, dict.get()).get(), kind);
        break;
      case QXPDFN_Type3: font = readType3Font(dict.get()); break;
      case QXPDFN_Type0:
        // Entered before its descendant is read, so a path back to it ends here.
        if (key) cache->enter(key, nullptr);
        // If the read throws, the null entered above must go. Left in place, it would make later
        // calls take the font for one that can't be read, though its read was merely cut short.
        try {
          font = readType0Font(dict.get());
        } catch (...) {
          if (key) cache->remove(key);
          throw;
        }
        break;
      default:
        if (reporter_) reporter_->reportError(1112, positionOf(dict.get()), subtype->getQXName());
        break;
    }
  }
  // The result is entered even when null. For a Type 0 font this overwrites the temporary null.
  // The font's id is set to the key first, so a font found in the cache already carries it; a font
  // without a key keeps the id it was built with.
  if (key) {
    if (font) font->getImpl()->id = key;
    cache->enter(key, font);
  }
  return font;
}

// Gives a plain Type 1 Helvetica made from a dictionary built in memory and read by readFont like
// any other font. With a document it is read once and kept; without one, each call builds it
// again.
QXPtr<QXPDFFont> QXPDFPageImpl::readStandInFont() {
  QXMutex guard(document_ ? &document_->getDocumentLock() : &lock_);
  QXPDFFontCache* cache = document_ ? &document_->getFontCache() : nullptr;
  bool* read = nullptr;
  // standIn gives the slot for the kept font and points read at its flag. The separate flag lets a
  // null result be remembered too, so a failed read is not tried again.
  QXPtr<QXPDFFont>* kept = cache ? &cache->standIn(read) : nullptr;
  if (kept && *read) return *kept;
  // The dictionary has neither /Widths nor /FontDescriptor, so readSimpleFont fills both from
  // built-in metrics.
  QXPtr<QXPDFObjectDictionary> helvetica(new QXPDFObjectDictionary(0));
  helvetica->put(QXPDFName::toQXName(QXPDFN_Type), new QXPDFObjectName(QXPDFName(QXPDFN_Font)));
  helvetica->put(QXPDFName::toQXName(QXPDFN_Subtype), new QXPDFObjectName(QXPDFName(QXPDFN_Type1)));
  helvetica->put(QXPDFName::toQXName(QXPDFN_BaseFont), new QXPDFObjectName(QXPDFName(QXPDFN_Helvetica)));
  QXPtr<QXPDFFont> font = readFont(helvetica.get());
  if (kept) {
    *kept = font;
    *read = true;
  }
  return font;
}

QXPtr<QXPDFFont> QXPDFPageImpl::readType0Font(const QXPDFObjectDictionary* dict) {
  QXPtr<QXPDFFontType0> font(new QXPDFFontType0(false));
  auto* impl = static_cast<QXPDFFontType0Impl*>(font->getImpl());
  QXPDFObjectPtr baseFont = getDictionaryValue(dict, QXPDFN_BaseFont);
  if (!baseFont || !baseFont->isName()) {
    warnFont(1067, dict, QXPDFN_BaseFont);
    return nullptr;
  }
  impl->baseFont = baseFont->getQXName();

  QXPDFObjectPtr encoding = getDictionaryValue(dict, QXPDFN_Encoding);
  if (encoding && encoding->isName()) {
    impl->encodingName = encoding->getQXName();
    impl->cmap = QXPDFCMap::getPredefined(QXPDFName(impl->encodingName));
  } else if (QXPtr<QXPDFObjectStream> stream = asStream(encoding)) {
    // A CMap stream that can't be read leaves cmap null but doesn't refuse the font; the
    // encoding's name then still comes from the stream's /CMapName.
    impl->cmap = readCMapStream(stream.get(), false);
    QXPDFObjectPtr name = getDictionaryValue(stream->getDictionary().get(), QXPDFN_CMapName);
    if (name && name->isName()) impl->encodingName = name->getQXName();
  } else {
    warnFont(1067, dict, QXPDFN_Encoding);
    return nullptr;
  }

  QXPtr<QXPDFObjectArray> descendants = asArray(getDictionaryValue(dict, QXPDFN_DescendantFonts));
  if (!descendants) {
    warnFont(1067, dict, QXPDFN_DescendantFonts);
    return nullptr;
  }
  if (descendants->size() == 0) {
    warnFontIndex(1090, dict, 1);
    return nullptr;
  }
  // Extra descendants are reported and ignored; only the element at index 0 is read.
  if (descendants->size() > 1) warnFontIndex(1091, dict, 1);
  QXPDFObjectPtr first = getArrayElement(descendants.get(), 0);
  if (!present(first)) {
    warnFontIndex(1088, descendants.get(), 0);
    return nullptr;
  }
  // Only a CID font dictionary is read as the descendant (never another Type 0 font).
  QXPtr<QXPDFObjectDictionary> descendantDict = asDictionary(first);
  if (!descendantDict) return nullptr;
  // The kind is checked before readFont is called, because readFont would accept any font. A Type
  // 0 font that names itself as its descendant is turned away here.
  QXPDFObjectPtr descendantType = getDictionaryValue(descendantDict.get(), QXPDFN_Subtype);
  if (!descendantType || (descendantType->getPDFName() != QXPDFN_CIDFontType0 &&
                          descendantType->getPDFName() != QXPDFN_CIDFontType2))
    return nullptr;
  QXPtr<QXPDFFont> descendant = readFont(first);
  // The cast below needs a CID font. readFont may answer from the cache, by key, so the type of
  // what came back is tested and not taken from the dictionary's /Subtype.
  if (!descendant || !descendant->isA(QXPDFCIDFont::getStaticTypeID())) return nullptr;
  impl->descendant = QXPtr<QXPDFCIDFont>(static_cast<QXPDFCIDFont*>(descendant.get()));

  if (QXPtr<QXPDFObjectStream> stream = asStream(getDictionaryValue(dict, QXPDFN_ToUnicode)))
    impl->toUnicode = readCMapStream(stream.get(), true);
  // Comes last, when the CMap, the descendant and /ToUnicode are all in place.
  impl->prepare();
  return QXPtr<QXPDFFont>(font.get());
}

// Reads the three simple kinds, which share one implementation type. Only a /BaseFont that is no
// name or a bad width refuses the font, and readFont then tries again with standInFor; other gaps
// are warned about and filled from built-in metrics where there are some.
QXPtr<QXPDFFont> QXPDFPageImpl::readSimpleFont(const QXPDFObjectDictionary* dict, QXPDFName subtype) {
  QXPtr<QXPDFFontType1> font;
  switch (static_cast<QXPDFNameEnum>(subtype)) {
    case QXPDFN_Type1: font = new QXPDFFontType1(false); break;
    case QXPDFN_MMType1: font = new QXPDFFontMMType1(false); break;
    case QXPDFN_TrueType: font = new QXPDFFontTrueType(false); break;
    default: return nullptr;
  }
  auto* impl = static_cast<QXPDFFontType1Impl*>(font->getImpl());
  QXPDFObjectPtr baseFont = getDictionaryValue(dict, QXPDFN_BaseFont);
  if (!baseFont || !baseFont->isName()) {
    warnFont(1067, dict, QXPDFN_BaseFont);
    return nullptr;
  }
  impl->baseFont = baseFont->getQXName();
  QXPtr<QXPDFObjectDictionary> descriptorDict = asDictionary(getDictionaryValue(dict, QXPDFN_FontDescriptor));
  // A null result means the font is not treated as one of the standard ones. That decides below
  // whether missing /FirstChar, /LastChar, /Widths and /FontDescriptor are worth a warning or are
  // simply supplied by the metrics.
  impl->standard = QXPDFBase14Metrics::select(fontNameText(impl->baseFont), descriptorDict != nullptr);
  const QXPDFBase14Metrics* standard = impl->standard;

  QXPDFObjectPtr firstChar = getDictionaryValue(dict, QXPDFN_FirstChar);
  const bool hasFirst = firstChar && firstChar->isInteger();
  if (hasFirst) impl->firstChar = firstChar->getInteger();
  else if (!standard) warnFont(1067, dict, QXPDFN_FirstChar);
  QXPDFObjectPtr lastChar = getDictionaryValue(dict, QXPDFN_LastChar);
  if (lastChar && lastChar->isInteger()) impl->lastChar = lastChar->getInteger();
  else if (!standard) warnFont(1067, dict, QXPDFN_LastChar);

  if (QXPtr<QXPDFObjectArray> widths = asArray(getDictionaryValue(dict, QXPDFN_Widths))) {
    impl->widths.reserve(widths->size());
    for (int i = 0; i < widths->size(); ++i) {
      QXPDFObjectPtr w = getArrayElement(widths.get(), i);
      // One bad width refuses the whole font, because skipping it would shift the widths after it
      // onto the wrong codes.
      if (!w || !w->isNumber()) {
        warnFontIndex(1088, widths.get(), i);
        return nullptr;
      }
      impl->widths.push_back(w->getNumber());
    }
    impl->listed = true;
    const int64_t count = static_cast<int64_t>(impl->widths.size());
    // Worked out in 64 bits so that extreme codes can't overflow. With /FirstChar 32 and /LastChar
    // 126, 95 widths are expected; if 90 are listed, warning 1090 is given and lastChar becomes 32
    // + 90 - 1 = 121. An empty list gives lastChar 31, a range with no codes. Without /FirstChar
    // the count isn't compared.
    const int64_t expected = static_cast<int64_t>(impl->lastChar) - impl->firstChar + 1;
    if (hasFirst && count != expected) {
      warnFontIndex(count > expected ? 1091 : 1090, widths.get(), expected);
      impl->lastChar = static_cast<int32_t>(std::clamp<int64_t>(impl->firstChar + count - 1, INT32_MIN, INT32_MAX));
    }
  } else if (standard) {
    // Codes read from the dictionary are overwritten too, so that firstChar and lastChar match the
    // built-in widths. The range includes both ends, hence the + 1 in the copy.
    impl->firstChar = standard->firstChar;
    impl->lastChar = standard->lastChar;
    impl->widths.assign(standard->widths, standard->widths + (standard->lastChar - standard->firstChar + 1));
  } else {
    warnFont(1067, dict, QXPDFN_Widths);
  }

  if (descriptorDict) {
    QXPtr<QXPDFFontDescriptor> descriptor(new QXPDFFontDescriptor());
    // A multiple master font is read as Type 1 here, so that readFontDescriptor also collects its
    // /CharSet.
    const QXPDFName as = subtype == QXPDFN_MMType1 ? QXPDFName(QXPDFN_Type1) : subtype;
    if (readFontDescriptor(*descriptor, descriptorDict.get(), as)) impl->descriptor = descriptor;
  } else {
    // Noted before standard is reassigned; afterwards a substituted font could no longer be told
    // from a real standard one.
    const bool substituted = !standard;
    if (substituted) {
      // Another font without a descriptor has no program to draw: the standard font its name
      // suggests stands in for it, with that font's widths where it lists none.
      warnFont(1067, dict, QXPDFN_FontDescriptor);
      impl->standard = standard = QXPDFBase14Metrics::substitute(fontNameText(impl->baseFont), 0);
      // Widths listed in the file win over those of the substitute, even though its shapes are the
      // ones drawn. listed is set only when a /Widths array was read through.
      if (!impl->listed) {
        impl->firstChar = standard->firstChar;
        impl->lastChar = standard->lastChar;
        impl->widths.assign(standard->widths, standard->widths + (standard->lastChar - standard->firstChar + 1));
      }
    }
    // From here the standard font's metrics are written into a descriptor, so a font without one
    // of its own still ends up with the same fields filled as one read from the file.
    QXPtr<QXPDFFontDescriptor> descriptor(new QXPDFFontDescriptor());
    // A substitute is asked for by its family (the font's own name is no family the system has).
    if (substituted) descriptor->fontFamily_ = QXPDFName::toQXName(standard->familyName);
    descriptor->fontWeight_ = standard->weight;
    descriptor->flags_ = standard->flags;
    descriptor->italicAngle_ = standard->italicAngle;
    descriptor->fontBBox_ = QXPDFRect(standard->fontBBox[0], standard->fontBBox[1], standard->fontBBox[2],
                                      standard->fontBBox[3]);
    descriptor->capHeight_ = standard->capHeight;
    descriptor->xHeight_ = standard->xHeight;
    descriptor->ascent_ = standard->ascender;
    descriptor->descent_ = standard->descender;
    impl->descriptor = descriptor;
  }

  QXPDFObjectPtr encoding = getDictionaryValue(dict, QXPDFN_Encoding);
  // An encoding of another type is ignored without a warning, whereas readType3Font refuses the
  // font for it.
  if (encoding && (encoding->isName() || encoding->isDictionary())) {
    auto read = std::make_unique<QXPDFCharacterEncoding>();
    if (readEncoding(*read, encoding.get(), nullptr)) {
      // Set only after the read, so a base encoding named in the file is kept and the font's
      // default fills the gap.
      if (read->getBaseEncoding().isEmpty()) read->setBaseEncoding(QXPDFName(impl->defaultEncoding()).toQXName());
      impl->encoding = std::move(read);
    }
  }
  if (QXPtr<QXPDFObjectStream> stream = asStream(getDictionaryValue(dict, QXPDFN_ToUnicode)))
    impl->toUnicode = readCMapStream(stream.get(), true);
  return QXPtr<QXPDFFont>(font.get());
}

// Reads a Type 3 font, whose glyphs are given in its own dictionary. No built-in metrics can fill
// gaps, so the box, matrix, codes, widths, /CharProcs and /Encoding are all required, and the
// first one missing or malformed gives null.
QXPtr<QXPDFFont> QXPDFPageImpl::readType3Font(const QXPDFObjectDictionary* dict) {
  QXPtr<QXPDFFontType3> font(new QXPDFFontType3(false));
  auto* impl = static_cast<QXPDFFontType3Impl*>(font->getImpl());
  QXPtr<QXPDFObjectArray> box = asArray(getDictionaryValue(dict, QXPDFN_FontBBox));
  if (!box || !box->getRect(impl->fontBBox)) {
    warnFont(1067, dict, QXPDFN_FontBBox);
    return nullptr;
  }
  QXPtr<QXPDFObjectArray> matrix = asArray(getDictionaryValue(dict, QXPDFN_FontMatrix));
  if (!matrix || !matrix->getMatrix(impl->fontMatrix)) {
    warnFont(1067, dict, QXPDFN_FontMatrix);
    return nullptr;
  }
  QXPDFObjectPtr firstChar = getDictionaryValue(dict, QXPDFN_FirstChar);
  if (!firstChar || !firstChar->isInteger()) {
    warnFont(1067, dict, QXPDFN_FirstChar);
    return nullptr;
  }
  impl->firstChar = firstChar->getInteger();
  QXPDFObjectPtr lastChar = getDictionaryValue(dict, QXPDFN_LastChar);
  if (!lastChar || !lastChar->isInteger()) {
    warnFont(1067, dict, QXPDFN_LastChar);
    return nullptr;
  }
  impl->lastChar = lastChar->getInteger();
  QXPtr<QXPDFObjectArray> widths = asArray(getDictionaryValue(dict, QXPDFN_Widths));
  if (!widths) {
    warnFont(1067, dict, QXPDFN_Widths);
    return nullptr;
  }
  impl->widths.reserve(widths->size());
  for (int i = 0; i < widths->size(); ++i) {
    QXPDFObjectPtr w = getArrayElement(widths.get(), i);
    if (!w || !w->isNumber()) {
      warnFontIndex(1088, widths.get(), i);
      return nullptr;
    }
    impl->widths.push_back(w->getNumber());
  }
  QXPtr<QXPDFObjectDictionary> charProcs = asDictionary(getDictionaryValue(dict, QXPDFN_CharProcs));
  if (!charProcs) {
    warnFont(1067, dict, QXPDFN_CharProcs);
    return nullptr;
  }
  QXPDFObjectPtr encoding = getDictionaryValue(dict, QXPDFN_Encoding);
  if (!encoding || !(encoding->isName() || encoding->isDictionary())) {
    warnFont(1067, dict, QXPDFN_Encoding);
    return nullptr;
  }
  auto read = std::make_unique<QXPDFCharacterEncoding>();
  // Only the presence and type of /Encoding are required; if its content can't be read, the font
  // is kept with no encoding set.
  if (readEncoding(*read, encoding.get(), charProcs.get())) impl->encoding = std::move(read);
  if (QXPtr<QXPDFObjectDictionary> d = asDictionary(getDictionaryValue(dict, QXPDFN_FontDescriptor))) {
    QXPtr<QXPDFFontDescriptor> descriptor(new QXPDFFontDescriptor());
    // Passing Type3 relaxes the descriptor's rules: its box, ascent and descent may then be
    // missing.
    if (readFontDescriptor(*descriptor, d.get(), QXPDFName(QXPDFN_Type3))) impl->descriptor = descriptor;
  }
  QXPDFObjectPtr resources = getDictionaryValue(dict, QXPDFN_Resources);
  // Stored only when it isn't null, so an unset field means the font has no resources of its own.
  if (present(resources)) impl->resources = resources;
  if (QXPtr<QXPDFObjectStream> stream = asStream(getDictionaryValue(dict, QXPDFN_ToUnicode)))
    impl->toUnicode = readCMapStream(stream.get(), true);
  return QXPtr<QXPDFFont>(font.get());
}

// --- CID fonts --------------------------------------------------------------------------

QXPtr<QXPDFFont> QXPDFPageImpl::readCIDFont(const QXPDFObjectDictionary* dict, QXPDFName subtype) {
  // Reads a CID font, normally as the descendant of a Type 0 font. /BaseFont, /CIDSystemInfo and
  // /FontDescriptor must be there; gaps inside /CIDSystemInfo and in the metrics are only warned
  // about or left at their defaults.
  QXPtr<QXPDFCIDFont> font;
  if (subtype == QXPDFN_CIDFontType0) font = new QXPDFCIDFontType0(false);
  else if (subtype == QXPDFN_CIDFontType2) font = new QXPDFCIDFontType2(false);
  else return nullptr;
  auto* impl = static_cast<QXPDFCIDFontImpl*>(font->getImpl());

  QXPDFObjectPtr baseFont = getDictionaryValue(dict, QXPDFN_BaseFont);
  if (!baseFont || !baseFont->isName()) {
    warnFont(1067, dict, QXPDFN_BaseFont);
    return nullptr;
  }
  impl->baseFont = baseFont->getQXName();

  QXPtr<QXPDFObjectDictionary> info = asDictionary(getDictionaryValue(dict, QXPDFN_CIDSystemInfo));
  if (!info) {
    warnFont(1067, dict, QXPDFN_CIDSystemInfo);
    return nullptr;
  }
  QXPDFObjectPtr registry = getDictionaryValue(info.get(), QXPDFN_Registry);
  if (registry && registry->isString()) impl->registry = QXName(registry->getQXString());
  else warnFont(1067, info.get(), QXPDFN_Registry);
  QXPDFObjectPtr ordering = getDictionaryValue(info.get(), QXPDFN_Ordering);
  if (ordering && ordering->isString()) impl->ordering = QXName(ordering->getQXString());
  else warnFont(1067, info.get(), QXPDFN_Ordering);
  QXPDFObjectPtr supplement = getDictionaryValue(info.get(), QXPDFN_Supplement);
  if (supplement && supplement->isInteger()) impl->supplement = supplement->getInteger();
  else warnFont(1067, info.get(), QXPDFN_Supplement);

  QXPtr<QXPDFObjectDictionary> descriptorDict = asDictionary(getDictionaryValue(dict, QXPDFN_FontDescriptor));
  if (!descriptorDict) {
    warnFont(1067, dict, QXPDFN_FontDescriptor);
    return nullptr;
  }
  QXPtr<QXPDFFontDescriptorCID> descriptor(new QXPDFFontDescriptorCID());
  // The descriptor dictionary must exist, but one that can't be read only leaves the font without
  // a descriptor.
  if (readFontDescriptorCID(*descriptor, descriptorDict.get(), subtype)) impl->descriptor = descriptor;

  QXPDFObjectPtr dw = getDictionaryValue(dict, QXPDFN_DW);
  if (dw && dw->isNumber()) impl->dw = dw->getNumber();
  if (QXPtr<QXPDFObjectArray> w = asArray(getDictionaryValue(dict, QXPDFN_W))) readCIDWidths(*impl, w.get());
  if (QXPtr<QXPDFObjectArray> dw2 = asArray(getDictionaryValue(dict, QXPDFN_DW2))) {
    // A wrong length is reported, yet what is there is used: a one-element array sets dw2[0] and
    // leaves dw2[1] at its default.
    if (dw2->size() != 2) warnFontIndex(1092, dw2.get(), 2);
    QXPDFObjectPtr y = getArrayElement(dw2.get(), 0);
    if (y && y->isNumber()) impl->dw2[0] = y->getNumber();
    else warnFontIndex(1088, dw2.get(), 0);
    if (dw2->size() > 1) {
      QXPDFObjectPtr d = getArrayElement(dw2.get(), 1);
      if (d && d->isNumber()) impl->dw2[1] = d->getNumber();
      else warnFontIndex(1088, dw2.get(), 1);
    }
  }
  if (QXPtr<QXPDFObjectArray> w2 = asArray(getDictionaryValue(dict, QXPDFN_W2))) readCIDVerticalWidths(*impl, w2.get());

  // Only a CIDFontType2 font has the implementation type that holds this map, so the cast below is
  // valid only inside this branch.
  if (subtype == QXPDFN_CIDFontType2) {
    QXPDFObjectPtr map = getDictionaryValue(dict, QXPDFN_CIDToGIDMap);
    if (map && map->isName()) {
      // No map is stored for a name: Identity needs none, and another name is reported and then
      // treated the same way.
      if (map->getPDFName() != QXPDFN_Identity && reporter_)
        reporter_->reportError(1068, positionOf(dict), QXPDFName(QXPDFN_CIDToGIDMap), map->getQXName());
    } else if (QXPtr<QXPDFObjectStream> stream = asStream(map)) {
      if (QXPDFBuffer* data = stream->getDecodedStream(this))
        static_cast<QXPDFCIDFontType2Impl*>(impl)->cidToGIDMap = data;
    }
  }
  return QXPtr<QXPDFFont>(font.get());
}

namespace {

// The walk /W and /W2 share: a first CID, then a list or a last CID with its values; the
// entries in array order, sorted by first CID when they came out of order. readRange gives
// how many elements the range took, 0 to stop.
template <class Entry, class Warn, class ReadList, class ReadRange>
void walkCIDMetrics(QXPDFReadContext& context, const QXPDFObjectArray* array, std::vector<Entry>& out, Warn warn,
                    ReadList readList, ReadRange readRange) {
  // For example, in [1 [500 600] 10 20 700] the walk makes an entry of first CID 1 with two listed
  // values, moves on two elements, then makes one for CIDs 10 to 20 and moves on three, which ends
  // the array.
  const int size = array->size();
  bool sorted = true;
  // The loop header has no step, so each branch must either advance i or leave the loop: a list
  // takes two elements, a range as many as readRange says.
  for (int i = 0; i < size;) {
    QXPDFObjectPtr first = context.getArrayElement(array, i);
    // After a bad element there is no telling where the next entry begins, so the walk stops and
    // keeps the entries read so far.
    if (!first || !first->isNumber()) {
      warn(1088, array, i);
      break;
    }
    if (i + 1 >= size) {
      warn(1090, array, i + 1);
      break;
    }
    Entry entry;
    entry.first = first->getInteger();
    QXPDFObjectPtr second = context.getArrayElement(array, i + 1);
    if (QXPtr<QXPDFObjectArray> list = asArray(second)) {
      // Marks the list form, where the number of CIDs comes from the list's length and not from a
      // last CID.
      entry.last = -1;
      readList(list.get(), entry);
      // The list counts as one element whatever it holds, so the walk stays in step even when
      // readList stopped early; the values it did read are kept.
      i += 2;
    } else if (second && second->isNumber()) {
      entry.last = second->getInteger();
      const int step = readRange(i, entry);
      // Leaves before the push, so a range with missing or bad values is not entered.
      if (step == 0) break;
      i += step;
    } else {
      warn(1088, array, i + 1);
      break;
    }
    // Comparing with the previous entry is enough, because a list is in order exactly when each
    // neighbouring pair is. Equal first CIDs count as in order.
    if (!out.empty() && entry.first < out.back().first) sorted = false;
    out.push_back(std::move(entry));
  }
  // Arrays already in order skip the sort. It only rearranges entries; overlapping or repeated
  // ranges are not merged.
  if (!sorted) std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
}

// The number at array[index] into out; false, with warning 1088, when it is none.
template <class Warn>
bool metricAt(QXPDFReadContext& context, const QXPDFObjectArray* array, int index, float& out, Warn& warn) {
  // On failure out keeps its old value, so callers must test the result before using it.
  QXPDFObjectPtr v = context.getArrayElement(array, index);
  if (!v || !v->isNumber()) {
    warn(1088, array, index);
    return false;
  }
  out = v->getNumber();
  return true;
}

}  // namespace

// Reads /W by giving walkCIDMetrics the two steps that depend on its layout: a list holds one
// width per CID, and a range has a single width after its last CID.
void QXPDFPageImpl::readCIDWidths(QXPDFCIDFontImpl& impl, const QXPDFObjectArray* w) {
  auto warn = [this](int32_t code, const QXPDFObjectImpl* where, int64_t index) { warnFontIndex(code, where, index); };
  auto number = [&](const QXPDFObjectArray* array, int index, float& out) {
    return metricAt(*this, array, index, out, warn);
  };
  walkCIDMetrics(
      *this, w, impl.w, warn,
      [&](const QXPDFObjectArray* list, QXPDFCIDFontImpl::CIDWidthEntry& entry) {
        entry.list.reserve(list->size());
        float width = 0;
        // Stops at the first element that is no number and keeps the widths before it, so those
        // still belong to the right CIDs.
        for (int k = 0; k < list->size() && number(list, k, width); ++k) entry.list.push_back(width);
      },
      [&](int i, QXPDFCIDFontImpl::CIDWidthEntry& entry) {
        // A range is first, last, width, so the third element must exist before it is read; the
        // returned 3 moves the walk past all of them.
        if (i + 2 >= w->size()) {
          warn(1090, w, i + 2);
          return 0;
        }
        return number(w, i + 2, entry.width) ? 3 : 0;
      });
}

// Reads /W2 by the same walk as /W, but with three numbers for each CID or range: w1y, then vx,
// then vy.
void QXPDFPageImpl::readCIDVerticalWidths(QXPDFCIDFontImpl& impl, const QXPDFObjectArray* w2) {
  auto warn = [this](int32_t code, const QXPDFObjectImpl* where, int64_t index) { warnFontIndex(code, where, index); };
  auto number = [&](const QXPDFObjectArray* array, int index, float& out) {
    return metricAt(*this, array, index, out, warn);
  };
  walkCIDMetrics(
      *this, w2, impl.w2, warn,
      [&](const QXPDFObjectArray* list, QXPDFCIDFontImpl::CIDVerticalEntry& entry) {
        for (int j = 0; j < list->size(); j += 3) {
          // A leftover group of one or two numbers is reported and dropped. With seven elements,
          // two groups are stored, and at j = 6 the missing index 8 is reported.
          if (j + 2 >= list->size()) {
            warn(1090, list, j + 2);
            break;
          }
          QXPDFCIDFontImpl::VerticalMetrics m;
          // The group is added only when all three numbers are good, so the list never holds
          // half-filled metrics; the test stops at the first bad one and gives one warning.
          if (!number(list, j, m.w1y) || !number(list, j + 1, m.vx) || !number(list, j + 2, m.vy)) break;
          entry.list.push_back(m);
        }
      },
      [&](int i, QXPDFCIDFontImpl::CIDVerticalEntry& entry) {
        // A range takes five elements here: first, last and three metrics, so the last index
        // needed is i + 4.
        if (i + 4 >= w2->size()) {
          warn(1090, w2, i + 4);
          return 0;
        }
        QXPDFCIDFontImpl::VerticalMetrics& m = entry.metrics;
        return number(w2, i + 2, m.w1y) && number(w2, i + 3, m.vx) && number(w2, i + 4, m.vy) ? 5 : 0;
      });
}

// --- Descriptors and embedded fonts -----------------------------------------------------

bool QXPDFPageImpl::readFontDescriptor(QXPDFFontDescriptor& out, const QXPDFObjectDictionary* dict,
                                       QXPDFName subtype) {
  // Fills out and returns false when a required entry is missing or malformed: /Flags and
  // /ItalicAngle for each kind, and /FontBBox, /Ascent and /Descent except in Type 3. On false,
  // out may be partly filled, so callers pass a new descriptor and keep it only on true.
  const bool type3 = subtype == QXPDFN_Type3;
  const int32_t pos = positionOf(dict);
  // Strict checking only adds reports on /Type and /FontName; neither makes the read fail.
  const bool strict = isStrictChecking();
  QXPDFObjectPtr type = getDictionaryValue(dict, QXPDFN_Type);
  if (strict && (!type || type->getPDFName() != QXPDFN_FontDescriptor) && reporter_)
    reporter_->reportError(1068, pos, QXPDFName(QXPDFN_Type), QXPDFName(QXPDFN_FontDescriptor));
  QXPDFObjectPtr fontName = getDictionaryValue(dict, QXPDFN_FontName);
  if (fontName && fontName->isName()) out.fontName_ = fontName->getQXName();
  else if (strict) warnFont(1067, dict, QXPDFN_FontName);
  QXPDFObjectPtr family = getDictionaryValue(dict, QXPDFN_FontFamily);
  if (family && family->isString()) out.fontFamily_ = QXName(family->getQXString());
  QXPDFObjectPtr stretch = getDictionaryValue(dict, QXPDFN_FontStretch);
  if (stretch && stretch->isName()) {
    const QXPDFName name = stretch->getPDFName();
    const QXPDFNameEnum* found = std::find(std::begin(kStretches), std::end(kStretches), name);
    if (found != std::end(kStretches)) out.fontStretch_ = static_cast<int32_t>(found - kStretches) + 1;
    else if (reporter_) reporter_->reportError(1068, pos, QXPDFName(QXPDFN_FontStretch), stretch->getQXName());
  }
  QXPDFObjectPtr weight = getDictionaryValue(dict, QXPDFN_FontWeight);
  if (weight && weight->isNumber()) {
    const float value = weight->getNumber();
    const int32_t whole = weight->getInteger();
    // Only whole hundreds from 100 to 900 are stored. A weight of 450 is reported and the default
    // kept; if a value of 400.5 has the integer 400, then 400 is stored and the value still
    // reported because the two differ.
    const bool hundreds = whole >= 100 && whole <= 900 && whole % 100 == 0;
    if (hundreds) out.fontWeight_ = whole;
    if ((!hundreds || static_cast<float>(whole) != value) && reporter_)
      reporter_->reportError(1068, pos, QXPDFName(QXPDFN_FontWeight), numberText(value));
  }
  QXPDFObjectPtr flags = getDictionaryValue(dict, QXPDFN_Flags);
  if (!flags || !flags->isInteger()) {
    warnFont(1067, dict, QXPDFN_Flags);
    return false;
  }
  // The cast keeps the bit pattern, so flags written as a negative integer still give the intended
  // bits: -1 becomes 0xFFFFFFFF.
  out.flags_ = static_cast<uint32_t>(flags->getInteger());
  QXPtr<QXPDFObjectArray> box = asArray(getDictionaryValue(dict, QXPDFN_FontBBox));
  // A box that is present must be valid for each kind, Type 3 included; a missing one is accepted
  // for Type 3 only.
  if (box ? !box->getRect(out.fontBBox_) : !type3) {
    warnFont(1067, dict, QXPDFN_FontBBox);
    return false;
  }
  QXPDFObjectPtr angle = getDictionaryValue(dict, QXPDFN_ItalicAngle);
  if (!angle || !angle->isNumber()) {
    warnFont(1067, dict, QXPDFN_ItalicAngle);
    return false;
  }
  out.italicAngle_ = angle->getNumber();
  QXPDFObjectPtr ascent = getDictionaryValue(dict, QXPDFN_Ascent);
  if (ascent && ascent->isNumber()) {
    out.ascent_ = ascent->getNumber();
  } else if (!type3) {
    warnFont(1067, dict, QXPDFN_Ascent);
    return false;
  }
  QXPDFObjectPtr descent = getDictionaryValue(dict, QXPDFN_Descent);
  if (descent && descent->isNumber()) {
    out.descent_ = descent->getNumber();
  } else if (!type3) {
    warnFont(1067, dict, QXPDFN_Descent);
    return false;
  }
  // Tells whether the entry was a number, and leaves the field at its default when it wasn't. The
  // caller decides if that deserves a warning; none of these entries makes the descriptor fail.
  auto optional = [&](QXPDFNameEnum key, float& field) {
    QXPDFObjectPtr v = getDictionaryValue(dict, key);
    if (!v || !v->isNumber()) return false;
    field = v->getNumber();
    return true;
  };
  optional(QXPDFN_Leading, out.leading_);
  if (!optional(QXPDFN_CapHeight, out.capHeight_) && !type3) warnFont(1067, dict, QXPDFN_CapHeight);
  optional(QXPDFN_XHeight, out.xHeight_);
  if (!optional(QXPDFN_StemV, out.stemV_) && !type3) warnFont(1067, dict, QXPDFN_StemV);
  optional(QXPDFN_StemH, out.stemH_);
  optional(QXPDFN_AvgWidth, out.avgWidth_);
  optional(QXPDFN_MaxWidth, out.maxWidth_);
  optional(QXPDFN_MissingWidth, out.missingWidth_);
  // The three font file entries are read independently, and one that can't be read leaves its
  // field null without failing the descriptor. The flag passed is true only for /FontFile3, whose
  // stream must state its /Subtype.
  if (QXPtr<QXPDFObjectStream> s = asStream(getDictionaryValue(dict, QXPDFN_FontFile)))
    out.fontFile_ = readEmbeddedFont(s.get(), false);
  if (QXPtr<QXPDFObjectStream> s = asStream(getDictionaryValue(dict, QXPDFN_FontFile2)))
    out.fontFile2_ = readEmbeddedFont(s.get(), false);
  if (QXPtr<QXPDFObjectStream> s = asStream(getDictionaryValue(dict, QXPDFN_FontFile3)))
    out.fontFile3_ = readEmbeddedFont(s.get(), true);
  // /CharSet is a string of names written one after another, such as /A/B, so it is run through
  // the PDF parser. Objects other than names are skipped, and the set drops repeats.
  if (subtype == QXPDFN_Type1) {
    QXPDFObjectPtr charSet = getDictionaryValue(dict, QXPDFN_CharSet);
    if (charSet && charSet->isString()) {
      const std::string text = charSet->getString();
      QXPDFLexer lexer(text);
      QXPDFParser parser(nullptr, &lexer);
      // Every object read moves the lexer on, so the string's length bounds the loop.
      for (size_t n = 0; n <= text.size(); ++n) {
        QXPDFObjectPtr o = parser.parseObject();
        if (!o) break;
        if (o->isName()) out.charSet_.insert(o->getQXName());
      }
    }
  }
  return true;
}

bool QXPDFPageImpl::readFontDescriptorCID(QXPDFFontDescriptorCID& out, const QXPDFObjectDictionary* dict,
                                          QXPDFName subtype) {
  // The common entries come first, and if they are refused the CID ones are not looked at.
  if (!readFontDescriptor(out, dict, subtype)) return false;
  if (QXPtr<QXPDFObjectDictionary> style = asDictionary(getDictionaryValue(dict, QXPDFN_Style))) {
    QXPDFObjectPtr panose = getDictionaryValue(style.get(), QXPDFN_Panose);
    if (panose && panose->isString()) {
      const std::string bytes = panose->getString();
      // The string must be exactly 12 bytes: two for the family class and subclass, then ten
      // copied byte by byte over panose_, which therefore has to be ten contiguous bytes. Another
      // length is warned about and leaves all three fields alone.
      if (bytes.size() == 12) {
        out.familyClass_ = static_cast<uint8_t>(bytes[0]);
        out.familySubclass_ = static_cast<uint8_t>(bytes[1]);
        uint8_t* record = reinterpret_cast<uint8_t*>(&out.panose_);
        for (int i = 0; i < 10; ++i) record[i] = static_cast<uint8_t>(bytes[2 + i]);
      } else {
        warnFont(1067, style.get(), QXPDFN_Panose);
      }
    }
  }
  QXPDFObjectPtr lang = getDictionaryValue(dict, QXPDFN_Lang);
  if (lang && lang->isName()) out.lang_ = QXCommonNS::QXLang(lang->getQXName().toString());
  // Each entry of /FD is a descriptor for a group of glyphs, stored under its key. They are read
  // with readFontDescriptor and not with this method, so an /FD nested inside one is not followed
  // and the depth stays at one. Entries that are no dictionary or can't be read are left out.
  if (QXPtr<QXPDFObjectDictionary> fd = asDictionary(getDictionaryValue(dict, QXPDFN_FD))) {
    for (int i = 0; i < fd->size(); ++i) {
      QXName key;
      QXPtr<QXPDFObjectDictionary> entry = asDictionary(getDictionaryEntryAt(fd.get(), i, key));
      if (!entry) continue;
      QXPtr<QXPDFFontDescriptor> d(new QXPDFFontDescriptor());
      if (readFontDescriptor(*d, entry.get(), subtype)) out.fd_[key] = d;
    }
  }
  if (QXPtr<QXPDFObjectStream> set = asStream(getDictionaryValue(dict, QXPDFN_CIDSet)))
    if (QXPDFBuffer* data = set->getDecodedStream(this)) out.cidSet_ = data;
  return true;
}

QXPtr<QXPDFEmbeddedFont> QXPDFPageImpl::readEmbeddedFont(QXPDFObjectStream* stream, bool fontFile3) {
  // Collects an embedded font program with its kind, lengths, metadata and decoded bytes. The
  // bytes are not parsed here.
  if (!stream) return nullptr;
  QXPtr<QXPDFEmbeddedFont> font(new QXPDFEmbeddedFont());
  const QXPDFObjectDictionary* dict = stream->getDictionary().get();
  QXPDFObjectPtr subtype = getDictionaryValue(dict, QXPDFN_Subtype);
  if (subtype && subtype->isName()) {
    font->subtype_ = subtype->getPDFName();
  } else if (fontFile3) {
    warnFont(1067, dict, QXPDFN_Subtype);
    return nullptr;
  }
  // A length that is missing or no integer leaves its field at the default and isn't reported.
  auto length = [&](QXPDFNameEnum key, int32_t& field) {
    QXPDFObjectPtr v = getDictionaryValue(dict, key);
    if (v && v->isInteger()) field = v->getInteger();
  };
  length(QXPDFN_Length1, font->length1_);
  length(QXPDFN_Length2, font->length2_);
  length(QXPDFN_Length3, font->length3_);
  if (QXPtr<QXPDFObjectStream> metadata = asStream(getDictionaryValue(dict, QXPDFN_Metadata))) {
    const QXPDFObjectDictionary* m = metadata->getDictionary().get();
    QXPDFObjectPtr type = getDictionaryValue(m, QXPDFN_Type);
    // Wrong /Type or /Subtype entries on the metadata are only reported; its bytes are kept all
    // the same.
    if ((!type || type->getPDFName() != QXPDFN_Metadata) && reporter_)
      reporter_->reportError(1068, positionOf(m), QXPDFName(QXPDFN_Type), QXPDFName(QXPDFN_Metadata));
    QXPDFObjectPtr sub = getDictionaryValue(m, QXPDFN_Subtype);
    if (!sub || sub->getPDFName() != QXPDFN_XML) warnFont(1067, m, QXPDFN_Subtype);
    if (QXPDFBuffer* data = metadata->getDecodedStream(this)) font->metadata_ = data;
  }
  // If decoding gives nothing, the font is still returned with data_ unset, so a non-null result
  // doesn't prove there is a program to draw.
  if (QXPDFBuffer* data = stream->getDecodedStream(this)) font->data_ = data;
  return font;
}

}  // namespace QXPDFNS
