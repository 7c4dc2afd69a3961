// New font records: the face is opened and its facts and metrics set the record up.
#include "font_table.h"

// Gathers everything pdfw_setupFont needs from the opened face, then copies the result into r.
// Each step returns on its first error, and r.face may already be changed by then, so a caller
// should drop r after a failure.
int32_t C_Pdf::setupFontRecord(FontRecord& r, const FontKey& key) {
  ServiceFont* f = nullptr;
  FaceIdentity identity;
  if (int32_t e = openFontInfo(key.face, key.weight, key.italic, &f, &identity)) return e;
  r.face = identity;
  FontSetupInput in;
  in.language = key.language;
  in.variant = key.variant;
  in.baseFont = key.baseFont;
  in.weight = key.weight;
  in.italic = key.italic;
  in.versionIndex = version;
  if (int32_t e = getFontFacts(*f, &in.facts)) return e;
  if (int32_t e = getOutlineMetrics(*f, -1000, &in.metrics)) return e;
  // The second measurement, with the sign of the size reversed, supplies only the descriptor's
  // secondBox. Every other metric comes from size -1000.
  if (int32_t e = getOutlineMetrics(*f, 1000, &in.metricsUp)) return e;
  in.defaultCharWidth = f->info.getDefaultCharWidth(-1000);
  // Asked under the same condition in which pdfw_setupType0Font refuses to go on without it. A
  // simple font never reads these values.
  if (key.language != kLangNone && in.facts.fileType == kFontFileOpenTypeCid) {
    if (int32_t e = getCIDSystemInfo(*f, key.face, &in.fontCidSystemInfo)) return e;
    in.hasCidSystemInfo = true;
  }
  FontSetup s;
  if (int32_t e = pdfw_setupFont(*this, in, &s)) return e;
  r.cidOrdering = s.cidOrdering;
  r.type = s.type;
  r.subtype = s.subtype;
  r.baseFont = s.baseFont;
  r.encoding = s.encoding;
  r.descriptor = s.descriptor;
  r.descendant = s.descendant;
  r.cmap = s.cmap;
  r.defaultWidth = s.defaultWidth;
  r.language = s.language;
  // Style and weight from the key replace those that openFontInfo put into the identity, so this
  // must follow the assignment of r.face above.
  r.face.style = s.faceStyle;
  r.face.weight = s.faceWeight;
  return 0;
}

int32_t C_Pdf::createFontRecord(FontRecord& r, const FontKey& key) {
  if (int32_t e = setupFontRecord(r, key)) return e;
  r.usage = key.usage;
  return 0;
}

namespace {

ColorValue colorFromTD(const PL_ColorTD& c, int32_t places) {
  ColorValue v;
  v.places = places;
  v.model = c.model;
  for (int i = 0; i < 4; ++i) v.c[i] = c.c[i];
  return v;
}

// The dash array and phase are not filled from the input; pdfw_setDecorationDefaults can supply
// them later from the line type.
DecorationLine lineFromTD(const PL_DecorationTD& d, int32_t places) {
  DecorationLine l;
  l.places = places;
  l.type = d.type;
  l.width = d.width;
  l.color = colorFromTD(d.color, places);
  return l;
}

// Components are compared to the given number of places, and only as many as the model uses, so
// leftover values in unused slots do not matter.
bool sameColor(const ColorValue& a, const ColorValue& b, int32_t places) {
  if (a.model != b.model) return false;
  int n = 0;
  switch (a.model) {
    case 0: return true;      // no colour equals no colour
    case -99: n = 1; break;   // gray
    case -100: n = 3; break;  // RGB
    case -98: n = 4; break;   // CMYK
    default: return false;    // other spaces never count as equal
  }
  for (int i = 0; i < n; ++i)
    if (!pdfw_nearlyEqual(a.c[i], b.c[i], places)) return false;
  return true;
}

bool sameLine(const DecorationLine& a, const DecorationLine& b, int32_t places) {
  if (a.type != b.type || !pdfw_nearlyEqual(a.width, b.width, places) ||
      !sameColor(a.color, b.color, places) || a.dash.size() != b.dash.size() ||
      !pdfw_nearlyEqual(a.phase, b.phase, places))
    return false;
  // Dash lengths must match exactly, unlike width and phase, which are compared to the given
  // places. The sizes were found equal above, so the index is valid for both.
  for (size_t i = 0; i < a.dash.size(); ++i)
    if (a.dash[i] != b.dash[i]) return false;
  return true;
}

}  // namespace

FontRequest pdfw_fontRequestFromTD(const PL_FontTD& in, int32_t places) {
  FontRequest r;
  r.places = places;
  // Stops at the first zero or after 255 units, so a name without a terminator is cut rather than
  // read further.
  int32_t n = 0;
  while (n < 255 && in.face[n] != 0) ++n;
  r.face = UnicodeString(in.face, n);
  r.style = in.style;
  r.weight = in.weight;
  r.size = in.size;
  r.color = colorFromTD(in.color, places);
  r.strike = lineFromTD(in.strike, places);
  r.underline = lineFromTD(in.underline, places);
  r.overline = lineFromTD(in.overline, places);
  return r;
}

// The precision is taken from a alone. A request whose colour is in a space sameColor does not
// know is unequal even to itself.
bool pdfw_sameFontRequest(const FontRequest& a, const FontRequest& b) {
  const int32_t p = a.places;
  if (a.style != b.style || a.weight != b.weight || !pdfw_nearlyEqual(a.size, b.size, p) ||
      a.face != b.face || !sameColor(a.color, b.color, p))
    return false;
  // The styles are already known to be equal, so testing a's bit is enough. A line whose bit is
  // off is ignored, whatever values it holds.
  if ((a.style & PL_FONT_STRIKEOUT) && !sameLine(a.strike, b.strike, p)) return false;
  if ((a.style & PL_FONT_UNDERLINE) && !sameLine(a.underline, b.underline, p)) return false;
  if ((a.style & PL_FONT_OVERLINE) && !sameLine(a.overline, b.overline, p)) return false;
  return true;
}

// A line that already has a dash is left alone, width included. Otherwise the width is overwritten
// from the size: at size 12 a thin line gets 0.6 and a thick one 1.2.
void pdfw_setDecorationDefaults(DecorationLine& line, float size) {
  if (!line.dash.empty()) return;
  line.phase = 0;
  switch (line.type) {
    case 3: case 4: line.dash = {1.5f, 1.5f}; break;
    case 5: case 6: line.dash = {3.75f, 1.5f}; break;
    case 7: case 8: line.dash = {3.75f, 1.5f, 1.5f, 1.5f}; break;
    default: break;
  }
  const bool thick = line.type == 4 || line.type == 6 || line.type == 8 || line.type == 10;
  line.width = (thick ? 0.1f : 0.05f) * size;
}

// On failure variant is left untouched and detail tells which check failed; on success detail is
// not written.
int32_t pdfw_fontLanguageVariant(int32_t language, int32_t encodingCode, int32_t versionIndex,
                                 int32_t* variant, int32_t* detail) {
  // Index 5 is PDF 1.5: below it Unicode text uses the UCS-2 CMaps, from it on the UTF-16 ones.
  const int32_t unicodeVariant = versionIndex < 5 ? kVariantUcs2 : kVariantUtf16;
  if (language != kLangJapanese) {
    // The comma expression stores the detail and then returns the code after it, here 3312.
    if (language < 1 || language > 4) return *detail = 3, 3312;
    if (encodingCode >= 5 && encodingCode <= 8) *variant = unicodeVariant;
    else if (encodingCode == 0) *variant = kVariantCodePage;
    else return *detail = 1, 3311;
    return 0;
  }
  // Japanese is more lenient than the languages above: code 1 or 9 selects the code page variant
  // here but gives 3311 there.
  if (encodingCode < 0) return *detail = 2, 3311;
  *variant = (encodingCode >= 2 && encodingCode <= 8) ? unicodeVariant : kVariantCodePage;
  return 0;
}

void pdfw_scriptShift(int32_t style, float size, float* rise, float* textSize) {
  *textSize = size;
  *rise = 0;
  // Superscript wins when both bits are set. At size 10 it gives a rise of 7.4 and a text size of
  // 6.56.
  if (style & PL_FONT_SUPERSCRIPT) {
    *rise = 0.74f * size;
    *textSize = 0.656f * size;
  } else if (style & PL_FONT_SUBSCRIPT) {
    *rise = 0.056f * size;
    *textSize = 0.656f * size;
  }
}

namespace {

bool isType1Subtype(const FontRecord& r) { return pdfw_hasSubtype(r, "Type1"); }

bool fitsFileType(const FontRecord& r, int32_t fileType) {
  if (isType1Subtype(r))
    return fileType == kFontFileAfm || fileType == kFontFilePfm || fileType == kFontFileOpenType;
  if (pdfw_hasSubtype(r, "TrueType") || pdfw_hasSubtype(r, "Type0"))
    return fileType == kFontFileTrueType || fileType == kFontFileCollection ||
           fileType == kFontFileOpenTypeCid || fileType == kFontFileDfont;
  return false;
}

// Bit 0 of faceFlags selects the vertical slot. The value kept there is a position in the target's
// fontList, not an index into the font table.
int32_t& slotOf(FontSelection& sel) {
  return (sel.faceFlags & 1) ? sel.verticalPosition : sel.horizontalPosition;
}

}  // namespace

// Copies what a variant shares with the record found. The vertical flag, resource index and used
// mark are not copied; addFontResource sets them for the new record.
void pdfw_copyFontVariant(FontRecord& out, const FontRecord& found, int32_t code) {
  out.cidOrdering = found.cidOrdering;
  out.type = found.type;
  out.baseFont = found.baseFont;
  out.subtype = found.subtype;
  out.firstChar = out.lastChar = 0;
  if (code == 9 || code == 10) {
    out.encoding = "WinAnsiEncoding";
  } else {
    out.encoding = found.encoding;
    out.baseEncoding = found.baseEncoding;
  }
  out.descendant = found.descendant;
  out.descriptor = found.descriptor;
  out.embeddingMode = found.embeddingMode;
  out.defaultWidth = found.defaultWidth;
  out.face = found.face;
  out.language = found.language;
  out.cmap = found.cmap;
  out.pageOrWinAnsi = found.pageOrWinAnsi;
  out.usage = found.usage;
}

// Searches the target's own list first, then all resources of the context. Code 0 means no match,
// 1 an exact match in the list, 2 an exact match just added to it. Higher codes are near matches,
// odd from the list and even from the context: 3 and 4 differ in pageOrWinAnsi, 5 and 6 in usage,
// 7 and 8 are Type 1 with another usage, 9 and 10 are other fonts with another pageOrWinAnsi.
int32_t C_Pdf::findFontResource(FontSelection& sel, const FontKey& key, int32_t* code,
                                int32_t* resourceIndex) {
  *code = 0;
  *resourceIndex = -1;
  ServiceFont* f = nullptr;
  if (int32_t e = openFontInfo(key.face, key.weight, key.italic, &f)) return e;
  int32_t fileType = 0;
  getFontFileType(*f, &fileType);
  if (!currentTarget) return 0;
  ResourceRecord& res = currentTarget->resources;
  FontContext& fc = fonts();
  // Type 1 records skip the CMap test because their encoding is a simple encoding name or empty.
  const auto matches = [&](const FontRecord& r) {
    return r.baseFont == sel.baseFont && fitsFileType(r, fileType) &&
           (isType1Subtype(r) || pdfw_isCMapOfKey(r.encoding.c_str(), key.language, key.variant));
  };
  for (size_t p = 0; p < res.fontList.size(); ++p) {
    const int32_t ri = res.fontList[p];
    // The list entry indexes the table directly, while the second loop goes through tableIndex.
    // Both work because addFontResource appends to table and resources together, which keeps their
    // indexes equal.
    const FontRecord& r = fc.table[static_cast<size_t>(ri)];
    if (!matches(r)) continue;
    if (r.language != key.language) return fail(3312, 16, 1);
    int32_t c = 1;
    if (isType1Subtype(r)) {
      if (r.usage != key.usage) c = 7;
      else if (r.pageOrWinAnsi != key.pageOrWinAnsi) c = 3;
    } else {
      if (r.pageOrWinAnsi != key.pageOrWinAnsi) c = 9;
      else if (r.usage != key.usage) c = 5;
    }
    *code = c;
    *resourceIndex = ri;
    if (c == 1) {
      slotOf(sel) = static_cast<int32_t>(p);
      return 0;
    }
  }
  // A near match does not end the search, since a later resource may still match exactly.
  for (size_t i = 0; i < fc.resources.size(); ++i) {
    const int32_t ri = static_cast<int32_t>(i);
    const FontRecord& r = fc.table[static_cast<size_t>(fc.resources[i].tableIndex)];
    if (!matches(r)) continue;
    if (r.language != key.language) return fail(3312, 16, 2);
    if (isType1Subtype(r)) {
      if (r.usage != key.usage) {
        *code = 8, *resourceIndex = ri;
        continue;
      }
      if (r.pageOrWinAnsi != key.pageOrWinAnsi) {
        // Code 4 is recorded only if nothing was found before, whereas 6, 8 and 10 replace an
        // earlier near match.
        if (*code == 0) *code = 4, *resourceIndex = ri;
        continue;
      }
      if (r.embeddingMode == 5 && sel.nameFlag) continue;
    } else {
      if (r.pageOrWinAnsi != key.pageOrWinAnsi) {
        *code = 10, *resourceIndex = ri;
        continue;
      }
      if (r.usage != key.usage) {
        *code = 6, *resourceIndex = ri;
        continue;
      }
    }
    // The resource exists already, so the target only gains a reference to it and no new record is
    // made.
    res.fontList.push_back(ri);
    if (sel.nameFlag) fc.namesInUse.insert(r.baseFont);
    res.fontListNames.emplace_back(r.baseFont, sel.nameFlag);
    slotOf(sel) = static_cast<int32_t>(res.fontList.size() - 1);
    *code = 2;
    *resourceIndex = ri;
    return 0;
  }
  return 0;
}

int32_t C_Pdf::addFontResource(FontSelection& sel, const FontKey& key) {
  int32_t code = 0, found = -1;
  if (int32_t e = findFontResource(sel, key, &code, &found)) return e;
  // Codes 1 and 2 have already set the slot in sel. Without a target there is no list to add to.
  if (code == 1 || code == 2 || !currentTarget) return 0;
  FontContext& fc = fonts();
  FontRecord r;
  if (code == 0) {
    // The record is still local, so a failure here leaves the table and the resource list
    // unchanged.
    if (int32_t e = createFontRecord(r, key)) return e;
    r.pageOrWinAnsi = key.pageOrWinAnsi;
  } else {
    const FontRecord& old = fc.table[static_cast<size_t>(fc.resources[found].tableIndex)];
    pdfw_copyFontVariant(r, old, code);
    // Codes from 7 up report only the first difference found, and the other field may differ as
    // well, so both are taken from the key. Code 3 changes only pageOrWinAnsi and code 5 only
    // usage.
    if (code == 3 || code == 4 || code >= 7) r.pageOrWinAnsi = key.pageOrWinAnsi;
    if (code == 5 || code == 6 || code >= 7) r.usage = key.usage;
    if (code >= 7 && r.embeddingMode == 1 && key.usage == kUsageGlyphIds)
      r.embeddingMode = key.pageOrWinAnsi == old.pageOrWinAnsi ? 2 : 0;
  }
  r.vertical = (sel.faceFlags & 1) != 0;
  // Taken before the push, so it is the position the record will have.
  const int32_t index = static_cast<int32_t>(fc.table.size());
  r.resourceIndex = index;
  FontResourceEntry entry;
  entry.objectNumber = newObjectNumber();
  entry.tableIndex = index;
  fc.table.push_back(std::move(r));
  fc.resources.push_back(entry);
  ResourceRecord& res = currentTarget->resources;
  res.fontList.push_back(index);
  slotOf(sel) = static_cast<int32_t>(res.fontList.size() - 1);
  FontRecord& added = fc.table.back();
  // A failed insert means the name is taken. The flag is then cleared in sel too, so the caller
  // sees the change, and the entries written below record the cleared value.
  if (sel.nameFlag && !(stateFlags & 0x200000u)) {
    // A name serves one resource only.
    if (!fc.namesInUse.insert(added.baseFont).second) sel.nameFlag = false;
  }
  // Grown to match resources first, so that the new index is valid in the next line.
  fc.resourceNames.resize(fc.resources.size());
  fc.resourceNames[static_cast<size_t>(index)] = {added.baseFont, sel.nameFlag};
  res.fontListNames.emplace_back(added.baseFont, sel.nameFlag);
  if (sel.nameFlag) {
    if (added.embeddingMode == 1) fc.namedEmbedded[added.baseFont] = index;
    fc.resourceNames[static_cast<size_t>(index)].second = true;
    added.used = true;
  }
  return 0;
}
