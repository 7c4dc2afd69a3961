// Font resources and font dictionaries: subtype, names, encodings and /Differences,
// ToUnicode maps, widths, descendant fonts, descriptors and font programs.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "content.h"
#include "fonts.h"

namespace {

// A stream value given by reference: its decoded data; 1002 when it is not a reference.
int fdReadStreamValue(PdfDocTD* doc, PdfBufferTD* out) {
  PdfRefTD ref = {0, 0};
  Pdf_ReadReference(doc->stream, ref);
  if (ref.objectNumber < 1) {
    Pdf_SkipValue(doc);
    return PDF_ERR_NOT_FOUND;
  }
  return Pdf_ReadStreamObject(doc, ref.objectNumber, ref.generation, out);
}

// A token that is not a number leaves `value` as it was and still returns 0, so the caller's
// default survives: /DW followed by a name keeps 1000. An error comes back when the token itself
// cannot be read.
int fdReadInt(PdfDocTD* doc, int32_t& value) {
  std::string t;
  if (int rc = Pdf_ReadToken(doc->stream, t)) return rc;
  if (Pdf_IsNumberToken(t)) value = Pdf_TokenInteger(t);
  return 0;
}

int fdReadFloat(PdfDocTD* doc, float& value) {
  std::string t;
  if (int rc = Pdf_ReadToken(doc->stream, t)) return rc;
  if (Pdf_IsNumberToken(t)) value = std::strtof(t.c_str(), nullptr);
  return 0;
}

// A value that may be indirect, read by `read` at its place.
int fdResolved(PdfDocTD* doc, const std::function<int()>& read) {
  return Pdf_ResolveAndCall(doc, [&](PdfDocTD*) { return read(); });
}

int fdReadName(PdfDocTD* doc, std::string& out) {
  return fdResolved(doc, [&] { return Pdf_ReadToken(doc->stream, out); });
}

// Zeroes the whole field and copies at most size - 1 bytes, so the result ends in a zero byte:
// "abcdef" into 4 bytes gives "abc". `size` must be at least 1, because size - 1 would wrap round
// on 0.
void fdCopy(char* dst, size_t size, const std::string& s) {
  std::memset(dst, 0, size);
  std::memcpy(dst, s.data(), std::min(s.size(), size - 1));
}

int fdReadCIDSystemInfo(PdfDocTD* doc, PdfFontEntryTD& e) {
  // The entry may not have met /DescendantFonts yet, so the holder is made on demand;
  // fdReadDescendantFont carries this `info` over when it installs its own.
  if (!e.cidFont) e.cidFont = std::make_unique<PdfCIDFontTD>();
  PdfCIDSystemInfoTD& info = e.cidFont->info;
  const PdfRefTD holder = doc->currentObject;
  const int rc = Pdf_ResolveAndCall(doc, [&](PdfDocTD* d) {
    return Pdf_ScanDictionary(d, [&](const std::string& key) -> int {
      if (key == "Registry") return Pdf_ReadStringValue(d, &holder, nullptr, info.registry, false, 1023);
      if (key == "Ordering") return Pdf_ReadStringValue(d, &holder, nullptr, info.ordering, false, 1023);
      if (key == "Supplement") return fdReadInt(d, info.supplement);
      return kPdfSkipValue;
    });
  });
  const std::string& o = info.ordering;
  // These are prefix tests, so "GB1" falls under "GB" and gives 3. An empty or unlisted ordering
  // gives 6. The choice is made even when the scan failed, from whatever ordering was read by
  // then.
  if (o.empty()) e.collection = 6;
  else if (o.compare(0, 6, "Japan1") == 0) e.collection = 1;
  else if (o.compare(0, 6, "Japan2") == 0) e.collection = 2;
  else if (o.compare(0, 2, "GB") == 0) e.collection = 3;
  else if (o.compare(0, 3, "CNS") == 0) e.collection = 5;
  else if (o.compare(0, 5, "Korea") == 0) e.collection = 4;
  else e.collection = 6;
  return rc;
}

// The numbers go through a zeroed local array, so slots the file does not fill end as 0 and not as
// an earlier box. The result of the array read is dropped: a bad box does not stop the font.
int fdReadFontBBox(PdfDocTD* doc, float box[4]) {
  float v[4] = {0, 0, 0, 0};
  Pdf_ReadNumberArray(doc, v, 4);
  std::copy(v, v + 4, box);
  return 0;
}

// The program of /FontFile, /FontFile2 or /FontFile3; the first that decodes is kept.
int fdReadFontFile(PdfDocTD* doc, PdfFontDescTD& desc, int kind) {
  PdfRefTD ref = {0, 0};
  Pdf_ReadReference(doc->stream, ref);
  if (ref.objectNumber < 1) {
    Pdf_SkipValue(doc);
    return PDF_ERR_NOT_FOUND;
  }
  // The stream dictionary's /Subtype and lengths.
  const int64_t back = Pdf_TellStream(doc->stream);
  const PdfRefTD saved = doc->currentObject;
  // The stream's dictionary is scanned by itself first, because the stream read further down hands
  // back just the data. Pdf_EndObjectRead, with the position saved in `back`, is paired with a
  // seek that succeeded. If the seek fails, the lengths and the subtype keep their defaults.
  if (Pdf_SeekObject(doc, ref.objectNumber, ref.generation) == 0) {
    Pdf_ScanDictionary(doc, [&](const std::string& key) -> int {
      std::string t;
      if (key == "Subtype") {
        if (int rc = Pdf_ReadToken(doc->stream, t)) return rc;
        if (t == "Type1C") desc.fontFile3Subtype = 1;
        else if (t == "CIDFontType0C") desc.fontFile3Subtype = 2;
        return 0;
      }
      int32_t* slot = key == "Length" ? &desc.length : key == "Length1" ? &desc.length1
                      : key == "Length2" ? &desc.length2 : key == "Length3" ? &desc.length3 : nullptr;
      if (!slot) return kPdfSkipValue;
      // Pdf_ReadLengthValue delivers its number in doc->streamLength, which belongs to whoever is
      // reading a stream. The old value is therefore kept and put back, and the new one goes to
      // the slot on success alone. A length that cannot be read does not end the scan.
      const int32_t keep = doc->streamLength;
      const int rc = Pdf_ResolveAndCall(doc, Pdf_ReadLengthValue);
      if (rc == 0) *slot = doc->streamLength;
      doc->streamLength = keep;
      return 0;
    });
    Pdf_EndObjectRead(doc, back);
  }
  doc->currentObject = saved;
  PdfBufferTD data{};
  const int rc = Pdf_ReadStreamObject(doc, ref.objectNumber, ref.generation, &data);
  if (rc == 0 && data.length > 0) {
    // The assignment hands the buffer to the descriptor, whose destructor frees it, so this path
    // must return without freeing `data`. A second program is freed below and reported as
    // PDF_ERR_NOT_FOUND, as is an empty one; with /FontFile and then /FontFile2 both readable,
    // programKind stays 1.
    if (!desc.program.data) {
      desc.program = data;
      desc.programKind = kind;
      return 0;
    }
  }
  Pdf_FreeBuffer(&data);
  return rc ? rc : PDF_ERR_NOT_FOUND;
}

int fdReadFontDescriptor(PdfDocTD* doc, PdfFontEntryTD& e) {
  e.descriptor = std::make_unique<PdfFontDescTD>();
  PdfFontDescTD& d = *e.descriptor;
  // Pdf_ReadFontDict starts this field at -1, so 0 marks a font that has a descriptor but no
  // /Flags.
  e.pub.flags = 0;
  bool programKey = false, programRead = false;
  const int rc = Pdf_ResolveAndCall(doc, [&](PdfDocTD* dc) {
    return Pdf_ScanDictionary(dc, [&](const std::string& key) -> int {
      if (key == "Ascent") return fdReadFloat(dc, e.pub.ascent);
      if (key == "Descent") return fdReadFloat(dc, e.pub.descent);
      if (key == "FontWeight") {
        int32_t v = 0;
        const int r = fdReadInt(dc, v);
        e.pub.weight = static_cast<int16_t>(v);
        return r;
      }
      if (key == "ItalicAngle") {
        float v = 0;
        const int r = fdResolved(dc, [&] { return fdReadFloat(dc, v); });
        // Converting NaN or a float outside the integer range is undefined, so non-finite values
        // become 0 and the rest are clamped before the cast. The cast drops the fraction: -12.5
        // gives -12, and -400 gives -360.
        e.italicAngle = std::isfinite(v) ? static_cast<int32_t>(std::clamp(v, -360.0f, 360.0f)) : 0;
        e.pub.italicAngle = e.italicAngle;
        return r;
      }
      if (key == "Flags") {
        const int r = fdResolved(dc, [&] { return fdReadInt(dc, d.flags); });
        e.pub.flags = d.flags;
        return r;
      }
      if (key == "AvgWidth") return fdReadInt(dc, d.avgWidth);
      if (key == "MaxWidth") return fdReadInt(dc, d.maxWidth);
      if (key == "MissingWidth") return fdReadInt(dc, d.missingWidth);
      if (key == "FontBBox") {
        fdReadFontBBox(dc, e.pub.fontBox);
        return 0;
      }
      if (key == "FontFile" || key == "FontFile2" || key == "FontFile3") {
        programKey = true;
        const int kind = key == "FontFile" ? 1 : key == "FontFile2" ? 2 : 3;
        // /FontFile3 does not count as embedded here. Pdf_ReadFontDict tests this field, so such a
        // font keeps its code table method where the other two kinds lose it.
        if (kind != 3) d.embedded = 1;
        if (fdReadFontFile(dc, d, kind) == 0) programRead = true;
        // A failed program does not end the scan; it is remembered through the two flags, so one
        // readable program among several keys is enough.
        return 0;
      }
      return kPdfSkipValue;
    });
  });
  // A program key whose stream could not be read: the font stays usable, its program
  // is marked missing.
  d.programMissing = programKey && !programRead;
  // This has to happen before the return, since Pdf_ReadFontDict looks at `embedded` directly
  // afterwards to decide whether the code table still applies.
  if (d.programMissing) d.embedded = 0;
  return rc;
}

// Takes an array, a dictionary, or a reference to either, by calling itself once a "[" is
// consumed. For [5 0 R] the outer call eats "[", the inner one sees "5", steps back and resolves 5
// 0 R. A reference that leads to an array comes back in through the call inside the lambda.
int fdReadDescendantFont(PdfDocTD* doc, PdfFontEntryTD& e) {
  std::istream* s = doc->stream;
  const int64_t at = Pdf_TellStream(s);
  std::string t;
  if (int rc = Pdf_ReadToken(s, t)) return rc;
  if (t == "[") {
    // Only the first descendant is read.
    const int rc = fdReadDescendantFont(doc, e);
    // Reads on to the closing bracket, so that the scan of the font dictionary resumes behind the
    // array and not at a second descendant. The guard bounds the loop on damaged input.
    for (int guard = 0; guard < 4096; ++guard) {
      if (Pdf_ReadToken(doc->stream, t) || t.empty() || t == "]" || t == "endobj") break;
    }
    return rc;
  }
  // The token read above was just a probe; the value has to be seen from its start to be resolved.
  if (Pdf_SeekStream(s, at, 0)) return PDF_ERR_NOT_FOUND;
  return Pdf_ResolveAndCall(doc, [&](PdfDocTD* d) {
    std::string tk;
    const int64_t p = Pdf_TellStream(d->stream);
    if (int rc = Pdf_ReadToken(d->stream, tk)) return rc;
    if (tk == "[") return fdReadDescendantFont(d, e);
    Pdf_SeekStream(d->stream, p, 0);
    auto cid = std::make_unique<PdfCIDFontTD>();
    // A /CIDSystemInfo met earlier in the Type 0 dictionary survives the new object; everything
    // else starts from its defaults.
    if (e.cidFont) cid->info = e.cidFont->info;
    e.cidFont = std::move(cid);
    PdfCIDFontTD& c = *e.cidFont;
    return Pdf_ScanDictionary(d, [&](const std::string& key) -> int {
      if (key == "Type") return Pdf_ReadToken(d->stream, c.type);
      if (key == "Subtype") return Pdf_ReadToken(d->stream, c.subtype);
      if (key == "BaseFont") {
        if (int rc = Pdf_ReadToken(d->stream, c.baseFont)) return rc;
        Pdf_UnescapeName(c.baseFont);
        // Cut after unescaping, so the 63 characters are counted in the decoded name.
        if (c.baseFont.size() > 63) c.baseFont.resize(63);
        return 0;
      }
      if (key == "WinCharSet") return fdReadInt(d, c.winCharSet);
      if (key == "CIDToGIDMap") {
        std::istream* st = d->stream;
        const int64_t q = Pdf_TellStream(st);
        PdfRefTD ref = {0, 0};
        Pdf_ReadReference(st, ref);
        if (ref.objectNumber < 1) {
          // A name such as /Identity is no reference: the stream goes back and the scanner passes
          // over the value, leaving cidToGid as it was.
          Pdf_SeekStream(st, q, 0);
          return kPdfSkipValue;
        }
        // Freed first so that a repeated key does not leak the earlier map. A read that fails is
        // freed as well, which leaves the font without a map instead of with half of one.
        Pdf_FreeBuffer(&e.cidToGid);
        if (Pdf_ReadStreamObject(d, ref.objectNumber, ref.generation, &e.cidToGid)) Pdf_FreeBuffer(&e.cidToGid);
        return 0;
      }
      if (key == "CIDSystemInfo") return fdReadCIDSystemInfo(d, e);
      // The descriptor goes into the same entry as the Type 0 font, so the program and flags of
      // the descendant become those of the whole font.
      if (key == "FontDescriptor") return fdReadFontDescriptor(d, e);
      if (key == "DW") return fdResolved(d, [&] { return fdReadInt(d, c.dw); });
      if (key == "DW2") {
        // 880 and -1000 are the PDF defaults for vertical metrics and stay in any slot the array
        // does not fill. Fractions are dropped by the casts.
        float v[2] = {880, -1000};
        Pdf_ReadNumberArray(d, v, 2);
        e.pub.dw2[0] = static_cast<int32_t>(v[0]);
        e.pub.dw2[1] = static_cast<int32_t>(v[1]);
        return 0;
      }
      // A range in /W carries one width, while a range in /W2 carries three numbers; the last
      // argument tells the shared reader how many to take.
      if (key == "W") return fdResolved(d, [&] { return Pdf_ReadWidthArray(d->stream, c.w, 1); });
      if (key == "W2") return fdResolved(d, [&] { return Pdf_ReadWidthArray(d->stream, c.w2, 3); });
      return kPdfSkipValue;
    });
  });
}

// Slot i of `widths` belongs to code firstChar + i: a range of 32 to 126 makes 95 slots. Slots the
// array does not reach stay 0, and tokens that are not numbers take no slot.
int fdReadWidths(PdfDocTD* doc, PdfFontEntryTD& e) {
  return fdResolved(doc, [&]() -> int {
    std::string t;
    if (int rc = Pdf_ReadToken(doc->stream, t)) return rc;
    if (t != "[") return 0;
    e.widths.clear();
    e.hasWidths = false;
    // A reversed range has no slots. The array is still read to its end, and the font is left
    // without widths.
    if (e.lastChar < e.firstChar) {
      for (int guard = 0; guard < (1 << 20); ++guard)
        if (Pdf_ReadToken(doc->stream, t) || t.empty() || t == "]" || t == "endobj") break;
      return 0;
    }
    // Worked out in 64 bits because the two ends come from the file and their difference may not
    // fit in 32. The limit on `n` is checked before anything is allocated.
    const int64_t n = static_cast<int64_t>(e.lastChar) - e.firstChar + 1;
    if (n > (1 << 20)) return PDF_ERR_MEMORY;
    e.widths.assign(static_cast<size_t>(n), 0);
    e.hasWidths = true;
    size_t i = 0;
    for (int guard = 0; guard < (1 << 21); ++guard) {
      if (int rc = Pdf_ReadToken(doc->stream, t)) return rc;
      if (t.empty() || t == "]" || t == "endobj") break;
      // A longer array: the rest is read over.
      if (i < e.widths.size() && Pdf_IsNumberToken(t)) e.widths[i++] = static_cast<uint16_t>(Pdf_TokenInteger(t));
    }
    return 0;
  });
}

// A number sets the current code and each name takes it and moves it on by one: [65 /A /B 97 /a]
// assigns 65, 66 and 97.
int fdReadDifferences(PdfDocTD* doc, PdfFontEntryTD& e) {
  return fdResolved(doc, [&]() -> int {
    std::string t;
    int32_t code = 0;
    for (int guard = 0; guard < (1 << 20); ++guard) {
      // The raw token keeps its leading slash, which is how names are told from other tokens
      // below.
      if (int rc = Pdf_ReadRawToken(doc->stream, t)) return rc;
      if (t.empty() || t == "]" || t == "obj" || t == "endobj") break;
      if (t == "[") continue;
      if (Pdf_IsNumberToken(t)) {
        code = Pdf_TokenInteger(t);
        continue;
      }
      if (t[0] != '/') continue;
      const std::string name = t.substr(1);
      // pub.codes is filled in reading order, not indexed by code, and holds 256 names. Later
      // names are not recorded there but still reach codeTable.
      if (e.differenceCount < 256) {
        PdfFontCodeTD& slot = e.pub.codes[e.differenceCount++];
        fdCopy(slot.glyphName, sizeof slot.glyphName, name);
        slot.code = code;
      }
      e.differencesSeen = true;
      // Codes outside 0 to 255 have no place in the table, yet the code still advances, so the
      // names that follow keep their numbering. A glyph name the engine does not know is entered
      // as '?'.
      if (code >= 0 && code < 256) {
        const int32_t c = Pdf_GlyphNameCode(name);
        e.codeTable[code] = c >= 0 ? static_cast<unsigned char>(c) : '?';
      }
      ++code;
    }
    return 0;
  });
}

int fdReadEncoding(PdfDocTD* doc, PdfFontEntryTD& e) {
  return fdResolved(doc, [&]() -> int {
    std::istream* s = doc->stream;
    const int64_t at = Pdf_TellStream(s);
    std::string t;
    if (int rc = Pdf_ReadToken(s, t)) return rc;
    if (t != "<<") {
      e.encodingName = t;
      return 0;
    }
    Pdf_SeekStream(s, at, 0);
    return Pdf_ScanDictionary(doc, [&](const std::string& key) -> int {
      if (key == "Type") return Pdf_ReadToken(doc->stream, e.encodingType);
      // Stored in the same field as a plain encoding name, so the caller treats /WinAnsiEncoding
      // and a dictionary with that /BaseEncoding alike, apart from encodingType.
      if (key == "BaseEncoding") return fdReadName(doc, e.encodingName);
      if (key == "Differences") return fdReadDifferences(doc, e);
      return kPdfSkipValue;
    });
  });
}

int fdReadToUnicode(PdfDocTD* doc, PdfFontEntryTD& e) {
  PdfBufferTD data{};
  const int rc = fdReadStreamValue(doc, &data);
  // A missing or unreadable map leaves the font without one.
  if (rc == 0 && data.length > 0) {
    // A repeated /ToUnicode replaces the earlier map instead of adding to it. The buffer can be
    // freed below because the mappings hold plain values.
    e.toUnicode.clear();
    Pdf_ParseToUnicode(e, data.data, data.length);
  }
  Pdf_FreeBuffer(&data);
  return 0;
}

// The numbers are the table indexes Pdf_BuiltinEncoding takes, so both must change together. Any
// other name, such as Identity-H or an empty one, gives -1.
int fdEncodingTable(const std::string& name) {
  if (name == "StandardEncoding") return 0;
  if (name == "WinAnsiEncoding") return 1;
  if (name == "PDFDocEncoding") return 2;
  if (name == "MacRomanEncoding") return 3;
  if (name == "MacExpertEncoding") return 4;
  return -1;
}

bool fdIsPredefinedCMap(const std::string& name, uint8_t& vertical) {
  return !name.empty() && Pdf_IsVerticalCMap(name.c_str(), vertical);
}

// The Type 3 glyph procedures named by /CharProcs: names and their streams.
int fdReadCharProcs(PdfDocTD* doc, PdfFontEntryTD& e) {
  return fdResolved(doc, [&]() -> int {
    return Pdf_ScanDictionary(doc, [&](const std::string& key) -> int {
      PdfRefTD ref = {0, 0};
      Pdf_ReadReference(doc->stream, ref);
      if (ref.objectNumber < 1) return kPdfSkipValue;
      // Past 65536 glyphs the remaining keys are read over without an error. Here the glyphs are
      // merely listed; Pdf_ReadFontDict has them read after its scan.
      if (e.glyphs.size() < 65536) {
        PdfType3GlyphTD g;
        g.name = key;
        g.objectNumber = ref.objectNumber;
        g.generation = ref.generation;
        e.glyphs.push_back(std::move(g));
      }
      return 0;
    });
  });
}

}  // namespace

// The CIDFont subtypes share the kinds of their simple counterparts. An unknown subtype gives kind
// 0, but its name is still copied to the public record.
void Pdf_SetFontKind(PdfFontEntryTD& entry, const std::string& subtype) {
  if (subtype == "Type0") entry.kind = 1;
  else if (subtype == "Type1" || subtype == "MMType1" || subtype == "CIDFontType0") entry.kind = 2;
  else if (subtype == "Type3") entry.kind = 3;
  else if (subtype == "TrueType" || subtype == "CIDFontType2") entry.kind = 4;
  else entry.kind = 0;
  fdCopy(entry.pub.subtype, sizeof entry.pub.subtype, subtype);
}

// Reads both forms of run: [10 [500 600] 20 30 700] with one value per range gives first 10, last
// 0 with 500 and 600, then 20 to 30 with 700. Runs are appended to `runs`, and those read before
// an error stay there.
int Pdf_ReadWidthArray(std::istream* s, std::vector<PdfWidthRunTD>& runs, int valuesPerRange) {
  std::string t;
  for (int guard = 0; guard < 16; ++guard) {
    if (int rc = Pdf_ReadToken(s, t)) return rc;
    if (t == "[") break;
    if (t.empty() || t == "endobj") return 0;
  }
  // From here on `t` holds the next unread token whenever the loop condition is tested, which is
  // why each round ends by reading one more.
  if (int rc = Pdf_ReadToken(s, t)) return rc;
  for (int guard = 0; guard < (1 << 22) && !t.empty() && t != "]" && t != "endobj"; ++guard) {
    PdfWidthRunTD run;
    run.first = Pdf_TokenInteger(t);
    if (int rc = Pdf_ReadToken(s, t)) return rc;
    if (t == "[") {
      for (int g2 = 0; g2 < (1 << 20); ++g2) {
        if (int rc = Pdf_ReadToken(s, t)) return rc;
        if (t.empty() || t == "]" || t == "endobj") break;
        run.values.push_back(Pdf_TokenInteger(t));
      }
    } else {
      run.last = Pdf_TokenInteger(t);
      // A range must take exactly its own values: one too few, and the next value would be taken
      // for the first code of a new run.
      for (int k = 0; k < valuesPerRange; ++k) {
        if (int rc = Pdf_ReadToken(s, t)) return rc;
        run.values.push_back(Pdf_TokenInteger(t));
      }
    }
    runs.push_back(std::move(run));
    if (int rc = Pdf_ReadToken(s, t)) return rc;
  }
  return 0;
}

// The entry stays local until the end and joins the list as the last step, so an early return
// frees it with all it holds and leaves `index` at -1.
int Pdf_ReadFontDict(PdfDocTD* doc, const std::string& resourceName, int32_t owner, int32_t& index) {
  index = -1;
  PdfFontListTD& list = Pdf_Fonts(doc);
  auto entry = std::make_unique<PdfFontEntryTD>();
  PdfFontEntryTD& e = *entry;
  // For a direct dictionary this is the object that contains it; Pdf_ReadFontResources later finds
  // such a font by this number together with the resource name.
  e.objectNumber = doc->currentObject.objectNumber;
  e.generation = doc->currentObject.generation;
  e.owner = owner;
  e.pub.flags = -1;
  e.resourceName = resourceName;
  const int32_t keepLength = doc->streamLength;
  const PdfRefTD fontObject = doc->currentObject;
  bool tableMerged = false;
  int64_t resourcesAt = -1;
  int rc = Pdf_ScanDictionary(doc, [&](const std::string& key) -> int {
    std::string t;
    if (key == "Resources") {
      // Just the place is noted, because the glyphs that need the resources are read after the
      // scan, whichever key comes first.
      resourcesAt = Pdf_TellStream(doc->stream);
      return kPdfSkipValue;
    }
    if (key == "Subtype") {
      if (int r = fdReadName(doc, t)) return r;
      Pdf_SetFontKind(e, t);
      return 0;
    }
    if (key == "Name") return fdReadName(doc, t);
    if (key == "BaseFont") {
      if (int r = fdReadName(doc, e.baseFont)) return r;
      Pdf_UnescapeName(e.baseFont);
      return 0;
    }
    if (key == "FirstChar") return fdResolved(doc, [&] { return fdReadInt(doc, e.firstChar); });
    if (key == "LastChar") return fdResolved(doc, [&] { return fdReadInt(doc, e.lastChar); });
    if (key == "CIDSystemInfo") return fdReadCIDSystemInfo(doc, e);
    if (key == "Encoding") {
      if (int r = fdReadEncoding(doc, e)) return r;
      const int which = fdEncodingTable(e.encodingName);
      // A plain WinAnsiEncoding name does not enter here: its table is merged further down without
      // touching textMethod. StandardEncoding, table 0, matches neither branch and is left to the
      // fallback after the scan.
      if (which >= 2 || (which == 1 && !e.encodingType.empty() && e.encodingType != "Encoding")) {
        e.textMethod = 3;
        e.vertical = 0;
        Pdf_MergeCodeTable(e.codeTable, Pdf_BuiltinEncoding(which));
        tableMerged = true;
      } else if (which < 0) {
        uint8_t v = 0;
        if (fdIsPredefinedCMap(e.encodingName, v)) {
          e.vertical = v;
          // A ToUnicode map that was read earlier keeps its priority over the CMap.
          if (e.toUnicode.empty()) e.textMethod = 4;
        }
      }
      if (e.encodingName == "WinAnsiEncoding") {
        Pdf_MergeCodeTable(e.codeTable, Pdf_BuiltinEncoding(1));
        tableMerged = true;
      }
      return 0;
    }
    if (key == "ToUnicode") {
      // A map that is missing or unreadable leaves the font's other ways of reading.
      fdReadToUnicode(doc, e);
      if (!e.toUnicode.empty()) e.textMethod = 1;
      return 0;
    }
    if (key == "CharProcs") return fdReadCharProcs(doc, e);
    if (key == "FontMatrix") {
      float m[6] = {1, 0, 0, 1, 0, 0};
      Pdf_ReadNumberArray(doc, m, 6);
      std::copy(m, m + 6, e.fontMatrix);
      std::copy(m, m + 6, e.pub.fontMatrix);
      e.hasFontMatrix = true;
      return 0;
    }
    if (key == "FontBBox") return fdReadFontBBox(doc, e.pub.fontBox);
    if (key == "Widths") return fdReadWidths(doc, e);
    if (key == "FontDescriptor") {
      const int r = fdReadFontDescriptor(doc, e);
      // Reading nested objects may move currentObject, and the keys still to come belong to the
      // font's own object.
      doc->currentObject = fontObject;
      // With an embedded program the default code table is no longer assumed. The checks after the
      // scan can set method 3 again, once the encoding is known whatever the order of the keys.
      if (e.descriptor && e.descriptor->embedded && e.textMethod == 3) e.textMethod = 0;
      return r;
    }
    if (key == "DescendantFonts") {
      const int r = fdReadDescendantFont(doc, e);
      doc->currentObject = fontObject;
      return r;
    }
    return kPdfSkipValue;
  });
  // Put back before the error check, so that it holds on failure too.
  doc->streamLength = keepLength;
  if (rc) return rc;

  // A Type 0 font's CMap from the CMap resources; an unknown CMap drops the font.
  if (e.kind == 1 && !e.encodingName.empty()) {
    // Each listed version has a bit of its own, from 2 for 1.4 to 16 for 1.7; any other version
    // string stays at 1.
    int32_t level = 1;
    if (doc->version == "1.4") level = 2;
    else if (doc->version == "1.5") level = 4;
    else if (doc->version == "1.6") level = 8;
    else if (doc->version == "1.7") level = 16;
    e.cmap = std::make_unique<PrCmapDescriptorTD>();
    // Zeroed so that the registry test below sees an empty string if the lookup leaves that field
    // alone.
    std::memset(e.cmap.get(), 0, sizeof(PrCmapDescriptorTD));
    if (int r = pr_FindCmap(e.encodingName.c_str(), level, e.cmap.get(), 1)) return r == 1 ? PDF_ERR_NOT_FOUND : r;
    // The CMap found here overrides the direction noted during the scan.
    e.vertical = e.cmap->writingMode == 1 ? 1 : 0;
    if (!e.cmap->registry[0]) std::strcpy(e.cmap->registry, "Adobe");
  }
  if (e.cidFont) {
    if (e.cidFont->info.ordering == "Japan1") e.twoByteFlags |= 1;
    else if (e.cidFont->info.ordering == "GB1") e.twoByteFlags |= 2;
  }
  // Waits until the scan is over, since /Encoding may stand anywhere in the dictionary.
  if (!tableMerged) Pdf_MergeCodeTable(e.codeTable, Pdf_BuiltinEncoding(0));
  if ((e.encodingType == "Encoding" && e.toUnicode.empty()) || (e.encodingName == "WinAnsiEncoding" && e.textMethod == 0))
    e.textMethod = 3;
  // Whether the codes can be read as text.
  e.pub.textState = 1;
  uint8_t vert = 0;
  const bool predefined = fdIsPredefinedCMap(e.encodingName, vert);
  bool standard = false;
  // The name is searched for a standard one inside it, so a subset name like "ABCDEF+Helvetica"
  // counts as Helvetica. This relies on the standard fonts being the first entries of the list.
  if (e.toUnicode.empty())
    for (int32_t i = 0; i < kPdfStandardFontCount && !standard; ++i)
      standard = !e.baseFont.empty() && e.baseFont.find(list.fonts[static_cast<size_t>(i)]->baseFont) != std::string::npos;
  if (e.encodingName == "WinAnsiEncoding" || e.encodingName == "MacRomanEncoding" || e.encodingName == "PDFDocEncoding")
    standard = true;
  const bool simpleKind = e.kind == 2 || e.kind == 3 || e.kind == 4 || (e.kind == 1 && e.cidFont && e.cidFont->subtype == "CIDFontType2");
  // A TrueType font with neither map nor encoding and a name that matches no standard font gets 2.
  // With WinAnsiEncoding it stays at 1, unless /Differences named glyphs.
  if (simpleKind && e.toUnicode.empty() && !predefined && (e.differencesSeen || !standard)) e.pub.textState = 2;
  // With Identity-H the codes are bare glyph numbers, readable just through a known collection:
  // Adobe with Japan1 stays at 1, while Adobe with an unlisted ordering gets 2.
  if (e.toUnicode.empty() && e.encodingName == "Identity-H" && !standard && e.cidFont &&
      (e.cidFont->info.ordering == "Identity" ||
       (e.cidFont->info.registry == "Adobe" && e.collection != 1 && e.collection != 3 && e.collection != 4 && e.collection != 5)))
    e.pub.textState = 2;
  // Replaces the lead byte bits set above, so it must come after them.
  if (owner > 65535) e.twoByteFlags = 255;
  fdCopy(e.pub.fontName, sizeof e.pub.fontName, e.baseFont);
  fdCopy(e.pub.encodingName, sizeof e.pub.encodingName, e.encodingName);
  if (e.descriptor) {
    e.pub.programKind = e.descriptor->programKind;
    // The public record shares the descriptor's bytes and does not own them; they last as long as
    // the descriptor does.
    e.pub.program = e.descriptor->program;
    e.pub.fontFile3Subtype = e.descriptor->fontFile3Subtype;
    // programKind starts at 1 in a descriptor, so without this a missing program would be
    // announced as a /FontFile.
    if (e.descriptor->programMissing) e.pub.programKind = 0;
  }
  e.pub.cidToGidMap = e.cidToGid;
  if (e.kind == 3 && !e.glyphs.empty()) {
    const PdfRefTD keep = doc->currentObject;
    // The noted resources position lies in the font's own object, so that object is made current
    // while the glyphs are read.
    doc->currentObject = fontObject;
    Pdf_ReadType3Glyphs(doc, e, resourcesAt);
    doc->currentObject = keep;
  }
  // Taken right at the push, so it is correct even if the list grew while this font was being
  // read.
  index = static_cast<int32_t>(list.fonts.size());
  list.fonts.push_back(std::move(entry));
  return 0;
}

int Pdf_ReadFontResources(PdfDocTD* doc, std::map<std::string, int32_t>& names, int32_t owner) {
  return Pdf_ResolveAndCall(doc, [&](PdfDocTD* d) {
    // Taken after resolving, so it names the object that really contains the dictionary; direct
    // fonts are identified by it.
    const PdfRefTD holder = d->currentObject;
    return Pdf_ScanDictionary(d, [&](const std::string& key) -> int {
      std::istream* s = d->stream;
      const int64_t at = Pdf_TellStream(s);
      PdfRefTD ref = {0, 0};
      Pdf_ReadReference(s, ref);
      int32_t index = 0;
      if (ref.objectNumber > 0) {
        index = Pdf_FindFontByObject(d, ref.objectNumber, ref.generation);
        // Index 0 is a standard font and no font read from the file can have it, so 0 serves as
        // "none" here and below.
        if (index > 0) {
          names.emplace(key, index);
          return 0;
        }
        // A font still being read is not in the list yet. Without this check, a Type 3 glyph that
        // uses its own font would start reading it again without end; the name is left unmapped
        // instead.
        const auto& reading = Pdf_Fonts(d).reading;
        if (std::any_of(reading.begin(), reading.end(), [&](const PdfRefTD& r) { return Pdf_RefEquals(r, ref); }))
          return 0;
      } else {
        // A direct dictionary: one entry per holder and name.
        PdfFontListTD& list = Pdf_Fonts(d);
        for (size_t i = kPdfStandardFontCount; i < list.fonts.size(); ++i) {
          const PdfFontEntryTD& f = *list.fonts[i];
          if (f.objectNumber == holder.objectNumber && f.generation == holder.generation && f.resourceName == key) {
            names.emplace(key, static_cast<int32_t>(i));
            return kPdfSkipValue;
          }
        }
      }
      // The attempt to read a reference may have consumed part of the value, which is now read
      // again from its start.
      Pdf_SeekStream(s, at, 0);
      if (ref.objectNumber > 0) Pdf_Fonts(d).reading.push_back(ref);
      const int rc = Pdf_ResolveAndCall(d, [&](PdfDocTD* d2) { return Pdf_ReadFontDict(d2, key, owner, index); });
      // Nothing returns between the push and this pop, so nested reads remove their own entries
      // first and the last one is again this font's.
      if (ref.objectNumber > 0) Pdf_Fonts(d).reading.pop_back();
      if (rc == 0 && index > 0) {
        names.emplace(key, index);
        return 0;
      }
      // A font that cannot be read is left out; the next one is read.
      Pdf_SeekStream(s, at, 0);
      return kPdfSkipValue;
    });
  });
}
