// The fonts written at document close: the pass over the font table, whole or subset programs,
// the font dictionaries with their descendants, descriptors and ToUnicode streams, and the
// /Font entries of resource dictionaries.
#include "font_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "font_embedding.h"
#include "font_table.h"

namespace {

enum : int { kFontKind = 1600, kDescendantKind = 1601, kDescriptorKind = 1602 };
// Kind of the ToUnicode streams (never packed into object streams).
constexpr int kCMapStreamKind = 7;

// Bit 8 of the OS/2 fsType field, which OpenType defines as "no subsetting". Both whole-or-subset
// decisions test it before they count characters, so it overrides the threshold.
constexpr uint16_t kFsTypeNoSubsetting = 0x0100;

// Both modes take the embedding branches of writeFontDictionary, but mode 8 ends up with no
// program: for it the two embed functions set the plain base font name and return before fetching
// anything.
bool isEmbeddedMode(int32_t mode) { return mode == 5 || mode == 8; }

// Records whose codes mean the same glyphs: one program can serve them all.
bool sameCodeKind(const FontRecord& a, const FontRecord& b) {
  // The subtype is compared as it stands at the call. prepareTrueTypeFont turns "TrueType" into
  // "Type0" while a font is written, so two records have to be compared before either of them goes
  // out.
  return a.subtype == b.subtype && a.pageOrWinAnsi == b.pageOrWinAnsi &&
         a.embeddingMode == b.embeddingMode;
}

// Every code the text used: those with widths and those shown.
std::vector<uint16_t> usedCodes(const FontRecord& r) {
  // The set removes duplicates and sorts: widths for 3 and 65 with shown codes 0 and 65 give 0, 3,
  // 65. cidToGidMapOf relies on the ascending order when it takes the last code as the highest.
  std::set<uint16_t> all;
  for (const auto& [code, e] : r.codes) all.insert(code);
  for (const auto& [code, u] : r.codeToUnicode) all.insert(code);
  return std::vector<uint16_t>(all.begin(), all.end());
}

// The glyphs of codes: CIDs of a numbered record through its numbering.
std::vector<uint16_t> glyphsOfCodes(const FontRecord& r, const std::vector<uint16_t>& codes) {
  // Without a numbering the codes are passed on as the glyph ids themselves.
  if (r.numberingState != FontRecord::Numbering::kNumbered) return codes;
  const std::vector<uint16_t>& glyphOf = r.numbering->glyphOfCid;
  std::set<uint16_t> glyphs;
  // A CID past the end of the numbering is dropped, and two CIDs of one glyph yield it once. The
  // result is in glyph order, no longer in step with the codes passed in.
  for (uint16_t c : codes)
    if (c < glyphOf.size()) glyphs.insert(glyphOf[c]);
  return std::vector<uint16_t>(glyphs.begin(), glyphs.end());
}

// The CIDToGIDMap of a numbered record: a big-endian glyph id for each CID up to the highest
// the record used.
std::string cidToGidMapOf(const FontRecord& r, const std::vector<uint16_t>& codes) {
  // An empty result makes writeDescendantFont leave out /CIDToGIDMap, for which PDF assumes the
  // identity mapping.
  if (r.numberingState != FontRecord::Numbering::kNumbered || codes.empty()) return {};
  const std::vector<uint16_t>& glyphOf = r.numbering->glyphOfCid;
  // With 5 as the highest code the map covers CIDs 0 to 5, that is 12 bytes, including CIDs in
  // between that were not used. The cap keeps the loop inside the numbering when a code lies
  // beyond it.
  const size_t n = std::min<size_t>(static_cast<size_t>(codes.back()) + 1, glyphOf.size());
  std::string map(2 * n, '\0');
  for (size_t c = 0; c < n; ++c) {
    // High byte first: glyph 0x0123 at CID 2 puts 01 in byte 4 and 23 in byte 5.
    map[2 * c] = static_cast<char>(glyphOf[c] >> 8);
    map[2 * c + 1] = static_cast<char>(glyphOf[c] & 0xFF);
  }
  return map;
}

// Keeps the low byte of a code, so it suits fonts with one-byte codes; 0x0141 would become 0x41.
// The Type 1 calls take their codes in this form.
std::string codeBytes(const std::vector<uint16_t>& codes) {
  std::string s;
  s.reserve(codes.size());
  for (uint16_t c : codes) s.push_back(static_cast<char>(c & 0xFF));
  return s;
}

// insert leaves an existing key alone, so on a conflict the entry already in the target wins.
// mergeFontMaps depends on this for which side prevails.
template <class Map>
void addMissing(Map& to, const Map& from) {
  for (const auto& kv : from) to.insert(kv);
}

}  // namespace

// --- The close pass ---

int32_t C_Pdf::writeFontsAtClose() {
  if (!fontContext) return 0;
  FontContext& fc = fonts();
  std::vector<FontRecord>& table = fc.table;
  // Fonts used in both directions complete each other's widths.
  for (size_t i = 0; i < table.size(); ++i) {
    FontRecord& a = table[i];
    // More shown codes than width entries means that some widths are missing: 10 shown codes with
    // 7 entries goes on to look for a partner, 7 with 7 does not. The partner must have the same
    // face name apart from the "@", the other direction and the same usage. Just this record is
    // filled in; the partner gets its own turn as i advances.
    if (a.codeToUnicode.size() <= a.codes.size()) continue;
    for (size_t j = 0; j < table.size(); ++j) {
      const FontRecord& b = table[j];
      if (j == i || b.vertical == a.vertical ||
          pdfw_withoutAt(b.baseFont) != pdfw_withoutAt(a.baseFont) || !sameCodeKind(a, b) ||
          b.usage != a.usage)
        continue;
      addMissing(a.codes, b.codes);
      addMissing(a.unicodes, b.unicodes);
    }
  }
  // Resource entries are grouped by the exact base font name, so "@Face" and "Face" form separate
  // groups. The ordered map makes the output order follow the names and not the order in which
  // fonts were added.
  std::map<std::string, std::vector<int32_t>> groups;
  for (size_t k = 0; k < fc.resources.size(); ++k) {
    const size_t t = static_cast<size_t>(fc.resources[k].tableIndex);
    // The used mark is set by writeFontResources, so the resource dictionaries have to be written
    // before this pass; a record without the mark is left out. A negative table index turns into a
    // huge size_t and fails the same test.
    if (t < table.size() && table[t].used)
      groups[table[t].baseFont].push_back(static_cast<int32_t>(k));
  }
  std::map<std::string, int32_t> singles;
  std::map<int32_t, int32_t> twins;  // fonts of one name in both directions with merged maps
  for (const auto& [name, entries] : groups) {
    // A name with several entries is written here at once and never enters singles, so it cannot
    // become half of a twin pair.
    if (entries.size() >= 2) {
      if (int32_t e = writeFontGroup(entries)) return e;
      continue;
    }
    // The partner's name has the leading "@" removed or added: "@Face" looks for "Face" and the
    // reverse. Whichever of the two comes second finds the first, because each is entered in
    // singles after its own lookup.
    const std::string twin = (!name.empty() && name[0] == '@') ? name.substr(1) : "@" + name;
    if (auto it = singles.find(twin); it != singles.end()) {
      FontRecord& earlier = table[static_cast<size_t>(fc.resources[it->second].tableIndex)];
      FontRecord& later = table[static_cast<size_t>(fc.resources[entries[0]].tableIndex)];
      if (mergeFontMaps(earlier, later)) {
        // Linked both ways, so the loop below finds the partner from whichever font it reaches
        // first.
        twins[it->second] = entries[0];
        twins[entries[0]] = it->second;
      }
    }
    singles.emplace(name, entries[0]);
  }
  // Keeps the references flowing one way, from the font written first to its twin. When the twin's
  // own turn comes, its partner is already in the set and nothing is copied back.
  std::set<int32_t> written;
  for (const auto& [name, entry] : singles) {
    if (int32_t e = writeSingleFont(entry)) return e;
    written.insert(entry);
    auto t = twins.find(entry);
    if (t == twins.end() || written.count(t->second)) continue;
    // The twin holds the same codes now: it refers to this font's descriptors and program.
    const FontRecord& done = table[static_cast<size_t>(fc.resources[entry].tableIndex)];
    FontRecord& next = table[static_cast<size_t>(fc.resources[t->second].tableIndex)];
    // A nonzero reference makes the descriptor code emit that reference instead of a new
    // descriptor object with its streams. The copy has to follow writeSingleFont, which is where
    // the numbers are assigned.
    next.output.simple.ref = done.output.simple.ref;
    next.output.descendant.ref = done.output.descendant.ref;
  }
  return 0;
}

// Leaves both records with the same union of codes, or returns false with both untouched. With
// codes 1, 2 in a and 2, 3 in b, both end with 1, 2, 3, and b's entry for 2 is the one kept.
bool C_Pdf::mergeFontMaps(FontRecord& a, FontRecord& b) {
  if (a.embeddingMode == 8 || b.embeddingMode == 8 || !sameCodeKind(a, b)) return false;
  // The four maps must be of equal size within a record. A record with, say, more shown codes than
  // widths is not merged and is written with its own data.
  const auto even = [](const FontRecord& r) {
    const size_t n = r.codeToUnicode.size();
    return r.glyphStrings.size() == n && r.codes.size() == n && r.unicodes.size() == n;
  };
  if (!even(a) || !even(b)) return false;
  addMissing(b.codeToUnicode, a.codeToUnicode);
  addMissing(b.glyphStrings, a.glyphStrings);
  addMissing(b.codes, a.codes);
  addMissing(b.unicodes, a.unicodes);
  // b holds the union by now, so plain copies make the two equal; a's own entries for shared codes
  // are replaced here.
  a.codeToUnicode = b.codeToUnicode;
  a.glyphStrings = b.glyphStrings;
  a.codes = b.codes;
  a.unicodes = b.unicodes;
  return true;
}

// Decides for a font that is alone under its name. True means the whole program and an untagged
// name, false a subset and a tagged one.
bool C_Pdf::shouldEmbedWholeFont(const FontRecord& r) {
  ServiceFont* f = nullptr;
  if (openRecordFont(r, &f) != 0) {
    // The error is cleared because this is just a question with a usable answer; a subset is
    // assumed, and the embed step opens the font again and returns the failure from there.
    errorCode = 0;  // the program fetch reports it
    return false;
  }
  // A font that forbids subsetting goes out whole.
  if (f->info.getFontEmbeddingLicence() & kFsTypeNoSubsetting) return true;
  const uint32_t n = f->info.getEmbedableCharCount();
  const uint64_t used = r.codeToUnicode.size();
  // Integer division rounds down: with a threshold of 50, 199 of 400 characters gives 49 and a
  // subset, 200 gives 50 and the whole font. A font reporting no embeddable characters counts as 0
  // percent, which avoids dividing by zero.
  const uint64_t percent = n == 0 ? 0 : used * 100 / n;
  return percent >= embed.subsetThreshold;
}

// One decision for all entries of a base font name. The licence bits and the character count are
// read from the first entry's font, which stands for the group.
bool C_Pdf::embedWholeGroup(const std::vector<int32_t>& entries) {
  FontContext& fc = fonts();
  const FontRecord& first = fc.table[static_cast<size_t>(fc.resources[entries[0]].tableIndex)];
  ServiceFont* f = nullptr;
  if (openRecordFont(first, &f) != 0) {
    errorCode = 0;
    return false;
  }
  if (f->info.getFontEmbeddingLicence() & kFsTypeNoSubsetting) return true;
  uint64_t used = 0;
  for (int32_t k : entries) {
    const FontRecord& r = fc.table[static_cast<size_t>(fc.resources[k].tableIndex)];
    // The counts are added without looking for overlap, so a code shown through two records counts
    // twice and the percentage can pass 100. Records that are not embedded add nothing.
    if (isEmbeddedMode(r.embeddingMode)) used += r.codeToUnicode.size();
  }
  const uint32_t n = f->info.getEmbedableCharCount();
  const uint64_t percent = n == 0 ? 0 : used * 100 / n;
  // Strictly above the threshold, unlike the single font: a group at exactly 50 percent with a
  // threshold of 50 is still subset.
  return percent > embed.subsetThreshold;
}

// The first entry leads the group. When subsetting, the later mode 5 records are merged into it
// where possible and then point at its descriptors; those that could not be merged are written
// with their own.
int32_t C_Pdf::writeFontGroup(const std::vector<int32_t>& entries) {
  FontContext& fc = fonts();
  const auto record = [&](int32_t k) -> FontRecord& {
    return fc.table[static_cast<size_t>(fc.resources[k].tableIndex)];
  };
  FontRecord& first = record(entries[0]);
  const bool whole = embedWholeGroup(entries);
  // All merges finish before the first write, because the first font's subset must hold the codes
  // of every record merged with it. Element 0 stays false, so the leader writes its own program.
  std::vector<bool> merged(entries.size(), false);
  if (!whole && first.embeddingMode == 5)
    for (size_t i = 1; i < entries.size(); ++i)
      if (record(entries[i]).embeddingMode == 5) merged[i] = mergeFontMaps(first, record(entries[i]));
  for (size_t i = 0; i < entries.size(); ++i) {
    FontRecord& r = record(entries[i]);
    r.embedWhole = whole;
    if (merged[i]) {
      // One program for the fonts that share it: the first font's descriptors.
      r.programOwner = &first;
      // The first entry was written in an earlier round of this loop, so its references are set by
      // now. Copying them before that would pass on zeros, and this font would write descriptors
      // of its own.
      r.output.simple.ref = first.output.simple.ref;
      r.output.descendant.ref = first.output.descendant.ref;
    }
    if (int32_t e = writeFontObject(entries[i])) return e;
  }
  return 0;
}

int32_t C_Pdf::writeSingleFont(int32_t entry) {
  FontContext& fc = fonts();
  FontRecord& r = fc.table[static_cast<size_t>(fc.resources[entry].tableIndex)];
  // Must be settled before the font object is written, since the names, the program call and the
  // Type 1 glyph name list all depend on it.
  if (isEmbeddedMode(r.embeddingMode)) r.embedWhole = shouldEmbedWholeFont(r);
  return writeFontObject(entry);
}

// Writes under the object number the resource entry already holds. Resource dictionaries refer to
// that number, so a new one here would leave their references without an object.
int32_t C_Pdf::writeFontObject(int32_t entry) {
  FontContext& fc = fonts();
  const FontResourceEntry& res = fc.resources[static_cast<size_t>(entry)];
  FontRecord& r = fc.table[static_cast<size_t>(res.tableIndex)];
  ObjectScope obj(*this, kFontKind, res.objectNumber);
  if (int32_t e = writeFontDictionary(entry, r)) return e;
  return obj.end();
}

// --- Programs, widths and CID metrics ---

namespace {

// What makes a subset its own: the face, the writing direction, the kind of
// font and the glyphs the program keeps.
std::string subsetKey(const FontRecord& r, const std::string& base) {
  // The zero bytes keep the fields apart and each glyph takes two bytes, so different field values
  // cannot run together into one key. Horizontal "Face" of subtype TrueType with glyph 0x0123
  // gives Face, 0, HTrueType, 0, 01, 23.
  std::string key = base;
  key += '\0';
  key += r.vertical ? 'V' : 'H';
  key += r.subtype;
  key += '\0';
  for (uint16_t g : glyphsOfCodes(r, usedCodes(r))) {
    key += static_cast<char>(g >> 8);
    key += static_cast<char>(g & 0xFF);
  }
  return key;
}

// The tag of a record's subset, made once: the program, the descendant and the
// descriptor of one subset carry the same tag, and a font sharing another's
// program carries that one's.
const std::string& subsetTagOf(C_Pdf& pdf, FontRecord& r) {
  if (r.programOwner && !r.programOwner->subsetTag.empty()) return r.programOwner->subsetTag;
  // Keeping the tag in the record matters because the key changes during writing:
  // prepareTrueTypeFont sets the subtype to "Type0" between two uses of the tag. Computed again,
  // the key would differ and the descendant and the font would carry different tags.
  if (r.subsetTag.empty()) r.subsetTag = pdf.subsetTagFor(subsetKey(r, pdfw_withoutAt(r.baseFont)));
  return r.subsetTag;
}

// Gives "ABCDEF+Face" for a subset and "Face" for a whole program; the plus sign is part of the
// tag. The name must not be tagged yet, because a second pass over the stored result would add a
// second tag.
std::string taggedName(C_Pdf& pdf, FontRecord& r) {
  const std::string base = pdfw_withoutAt(r.baseFont);
  return r.embedWhole ? base : subsetTagOf(pdf, r) + base;
}

}  // namespace

// Turns a map keyed by glyph id into one keyed by character code, since /Widths of a simple font
// is indexed by code. Glyph 36 with code 65 moves from key 36 to key 65.
int32_t C_Pdf::mapType1GlyphCodes(const FontRecord& r, CodeEntryMap* out) {
  ServiceFont* f = nullptr;
  if (int32_t e = openRecordFont(r, &f)) return e;
  out->clear();
  for (const auto& [glyph, e] : r.codes) {
    const uint16_t code = f->info.getType1GlyphIDCode(glyph) & 0xFF;
    CodeEntry entry = e;
    entry.code = code;
    out->emplace(code, entry);  // the first glyph of a code stays
  }
  return 0;
}

// Six capital letters from the document's own letters and the subset's key: the
// same subset gets the same tag, another subset of the document another one, and
// the output stays the same for the same identifier source.
std::string C_Pdf::subsetTagFor(const std::string& key) {
  if (auto it = subsetTagsByKey.find(key); it != subsetTagsByKey.end()) return it->second;
  // The salt starts at 0 and rises when the tag is already taken by another key, which changes the
  // hash and gives a new candidate. Equal keys never get here twice, because the first result is
  // cached.
  for (uint32_t salt = 0;; ++salt) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    auto mix = [&h](unsigned char c) {
      h ^= c;
      h *= 1099511628211ull;
    };
    // Reads six characters of the document's own tag, so that tag must have at least six. The same
    // subset in a document with other letters normally gets another tag.
    for (int i = 0; i < 6; ++i) mix(static_cast<unsigned char>(subsetTag[i]));
    for (unsigned char c : key) mix(c);
    for (int i = 0; i < 4; ++i) mix(static_cast<unsigned char>(salt >> (8 * i)));
    std::string tag(7, '+');
    for (int i = 0; i < 6; ++i) {
      // Base 26 digits, lowest first: a hash of 27 would give B, B and then four A, so the tag
      // reads "BBAAAA+". The seventh character stays the plus sign from the constructor.
      tag[static_cast<size_t>(i)] = static_cast<char>('A' + h % 26);
      h /= 26;
    }
    // emplace succeeds just when no other key holds the tag, so checking and reserving are one
    // step.
    if (subsetKeysByTag.emplace(tag, key).second) {
      subsetTagsByKey.emplace(key, tag);
      return tag;
    }
  }
}

// Sets the final base font name and fills the program parts that the descriptor later writes. A
// file type that is neither Type 1 nor OpenType leaves the parts empty and still returns success.
int32_t C_Pdf::embedSimpleFontProgram(FontRecord& r) {
  if (r.embeddingMode == 8) {
    r.baseFont = pdfw_withoutAt(r.baseFont);
    return 0;
  }
  r.baseFont = taggedName(*this, r);
  // PDF expects the descriptor's /FontName to match /BaseFont, tag included.
  r.descriptor.fontName = r.baseFont;
  ServiceFont* f = nullptr;
  if (int32_t e = openRecordFont(r, &f)) return e;
  int32_t type = 0;
  if (int32_t e = getFontFileType(*f, &type)) return e;
  const std::vector<uint16_t> codes = usedCodes(r);
  const std::string bytes = codeBytes(codes);
  DescriptorParts& parts = r.output.simple;
  // A Type 1 program goes to FontFile, which needs the lengths of its three sections. An OpenType
  // program goes to FontFile3, later labelled "Type1C". The character set names are collected for
  // subsets alone.
  if (type == kFontFileAfm || type == kFontFilePfm) {
    std::string program;
    int32_t lengths[3] = {0, 0, 0};
    int32_t e = r.embedWhole ? getType1FontStream(*f, r.face.face, &program, lengths)
                             : getType1EmbedFont(*f, r.face.face, r.pageOrWinAnsi, bytes, &program,
                                                 lengths);
    if (e) return e;
    if (!r.embedWhole)
      if (int32_t e2 = getType1GlyphNames(*f, r.pageOrWinAnsi, bytes, &parts.charSet)) return e2;
    parts.fontFile.data = std::move(program);
    parts.fontFile.length1 = lengths[0];
    parts.fontFile.length2 = lengths[1];
    parts.fontFile.length3 = lengths[2];
  } else if (type == kFontFileOpenType) {
    std::string program;
    int32_t e = r.embedWhole ? getEmbedFontStream(*f, r.face.face, &program)
                             : getEmbedFont(*f, r.face.face, codes, false, true, &program);
    if (e) return e;
    if (!r.embedWhole)
      if (int32_t e2 = getType1GlyphNames(*f, r.pageOrWinAnsi, bytes, &parts.charSet)) return e2;
    parts.fontFile3.data = std::move(program);
  }
  return 0;
}

int32_t C_Pdf::prepareSimpleType1Font(FontRecord& r) {
  if (int32_t e = embedSimpleFontProgram(r)) return e;
  // With this usage the width entries are keyed by glyph id and have to be moved to character
  // codes first; otherwise /FirstChar and /LastChar would be glyph numbers.
  if (r.usage == kUsageGlyphIds) {
    CodeEntryMap byCode;
    if (int32_t e = mapType1GlyphCodes(r, &byCode)) return e;
    pdfw_buildWidths(byCode, r.widths, &r.firstChar, &r.lastChar);
  } else {
    pdfw_buildWidths(r.codes, r.widths, &r.firstChar, &r.lastChar);
  }
  return 0;
}

// Fills the descendant's names, descriptor values and CID metrics. It must run while the base font
// name is still untagged and the subtype still reads "TrueType", because it tests both.
int32_t C_Pdf::setupDescendantFont(FontRecord& r) {
  DescendantValues& d = r.descendant;
  d.type = r.type;
  ServiceFont* f = nullptr;
  if (int32_t e = openRecordFont(r, &f)) return e;
  int32_t type = 0;
  if (int32_t e = getFontFileType(*f, &type)) return e;
  d.subtype = type == kFontFileOpenTypeCid ? "CIDFontType0" : "CIDFontType2";
  const bool untagged = r.embeddingMode == 8 || r.embedWhole;
  d.baseFont = untagged ? pdfw_withoutAt(r.baseFont) : taggedName(*this, r);
  if (d.cidSystemInfo.registry.empty()) d.cidSystemInfo.registry = "Adobe";
  if (d.cidSystemInfo.ordering.empty()) d.cidSystemInfo.ordering = "Identity";
  if (r.subtype == "TrueType") {
    d.descriptor = r.descriptor;
    // The codes of a descendant are CIDs and not Latin characters, so the symbolic bit replaces
    // the nonsymbolic one. Flags 96 (nonsymbolic and italic) become 68 (symbolic and italic).
    d.descriptor.flags = (d.descriptor.flags & ~kFlagNonsymbolic) | kFlagSymbolic;
  }
  d.descriptor.fontName = pdfw_withoutAt(d.descriptor.fontName);
  // The "@" is removed first so that the tag goes in front of the plain name; the other order
  // would leave the "@" in the middle.
  if (!untagged) d.descriptor.fontName = subsetTagOf(*this, r) + d.descriptor.fontName;
  FontOutputParts& o = r.output;
  o.w.clear();
  o.w2.clear();
  // Horizontal widths always: a descendant may serve a horizontal font of the same CIDs too.
  pdfw_groupCIDWidths(r.codes, o.w, false);
  if (r.vertical) {
    const float origin = f->info.getDefaultVertOriginY(-1000);
    const int32_t rounded =
        std::isfinite(origin) ? static_cast<int32_t>(std::lround(origin)) : 0;
    o.dw2[0] = rounded != 0 ? rounded : 880;
    o.dw2[1] = -1000;
    pdfw_groupCIDWidths(r.codes, o.w2, true);
  } else {
    d.defaultWidth = r.defaultWidth;
  }
  return 0;
}

// Serves both shapes of a TrueType font: with a WinAnsi setting the parts belong to the font's own
// descriptor, otherwise to the descendant's.
int32_t C_Pdf::embedCIDFontProgram(FontRecord& r) {
  const bool winAnsi = r.pageOrWinAnsi != 0;
  if (r.embeddingMode == 8) {
    r.baseFont = pdfw_withoutAt(r.baseFont);
    return 0;
  }
  r.baseFont = taggedName(*this, r);
  // In the other case setupDescendantFont has already named the descendant's descriptor.
  if (winAnsi) r.descriptor.fontName = r.baseFont;
  ServiceFont* f = nullptr;
  if (int32_t e = openRecordFont(r, &f)) return e;
  int32_t type = 0;
  if (int32_t e = getFontFileType(*f, &type)) return e;
  // Types outside 5 to 9, such as AFM and PFM, get no program here. The tagged name set above
  // remains.
  if (type < kFontFileTrueType || type > kFontFileDfont) return 0;
  const std::vector<uint16_t> used = usedCodes(r);
  std::string program;
  if (r.embedWhole) {
    if (int32_t e = getEmbedFontStream(*f, r.face.face, &program)) return e;
  } else if (!winAnsi) {
    // Glyph ids are passed here, so CIDs of a numbered record go through the numbering first. The
    // WinAnsi branch below passes character codes instead, which is why the two flags are
    // reversed.
    if (int32_t e = getEmbedFont(*f, r.face.face, glyphsOfCodes(r, used), false, true, &program))
      return e;
  } else {
    // Codes outside the code page's table bring no glyph of their own.
    std::vector<uint16_t> codes;
    for (uint16_t c : used)
      if (c <= 0xFF && pdfw_winAnsiUnicode(static_cast<uint8_t>(c)) != 0) codes.push_back(c);
    if (int32_t e = getEmbedFont(*f, r.face.face, codes, true, false, &program)) return e;
  }
  if (!winAnsi) r.output.cidToGidMap.data = cidToGidMapOf(r, used);
  DescriptorParts& parts = winAnsi ? r.output.simple : r.output.descendant;
  // A CID-keyed OpenType font has CFF outlines, which PDF carries in FontFile3; the other types in
  // this range go to FontFile2.
  FontStreamRecord& s = type == kFontFileOpenTypeCid ? parts.fontFile3 : parts.fontFile2;
  // Taken before the move below, after which the size of the string can no longer be relied on.
  s.length1 = static_cast<int32_t>(program.size());
  s.data = std::move(program);
  return 0;
}

int32_t C_Pdf::prepareTrueTypeFont(FontRecord& r) {
  if (r.pageOrWinAnsi != 0) {
    pdfw_buildWidths(r.codes, r.widths, &r.firstChar, &r.lastChar);
  } else {
    // The descendant comes first, the subtype change second and the embedding last.
    // embedCIDFontProgram stores the tagged name in the record, so running it earlier would make
    // the descendant's name carry two tags.
    if (int32_t e = setupDescendantFont(r)) return e;
    r.subtype = "Type0";
  }
  r.cidOrdering = 0;
  return embedCIDFontProgram(r);
}

// --- Font dictionaries ---

namespace {

int32_t putRawName(C_Pdf& pdf, const std::string& key, const std::string& name) {
  if (int32_t e = pdf.putToken(key.c_str())) return e;
  return pdf.putToken(("/" + name).c_str(), 'r');
}

int32_t putIntEntry(C_Pdf& pdf, const char* key, int32_t v) {
  if (int32_t e = pdf.putToken(key)) return e;
  if (int32_t e = pdf.putInt(v)) return e;
  return pdf.putNewLine();
}

int32_t putWidths(C_Pdf& pdf, const std::vector<int32_t>& widths) {
  if (widths.empty()) return 0;
  std::string text = "/Widths [";
  // Sixteen bytes hold the longest int32_t, the 11 characters of -2147483648. to_chars adds no
  // terminator, so the length comes from the pointer it returns.
  char buf[16];
  for (int32_t w : widths) {
    text += ' ';
    text.append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, w).ptr - buf));
  }
  text += " ]\n";
  if (int32_t e = pdf.putSeparator()) return e;
  return pdf.putRaw(text.data(), text.size());
}

// A stream of text written at once as its own object.
int32_t writeTextStream(C_Pdf& pdf, int32_t number, const std::string& text) {
  ObjectScope obj(pdf, kCMapStreamKind, number);
  if (int32_t e = pdf.putToken("<<")) return e;
  if (int32_t e = pdf.writeStreamData(text, pdf.documentFilters())) return e;
  return obj.end();
}

}  // namespace

// Works in three stages: widths and program, then the ToUnicode text, then the dictionary with its
// dependent objects. The first stage may turn "TrueType" into "Type0", so the subtype tests after
// it see the final kind. The record is changed on the way and is meant to be written once.
int32_t C_Pdf::writeFontDictionary(int32_t entry, FontRecord& r) {
  FontContext& fc = fonts();
  const uint32_t n = static_cast<uint32_t>(r.resourceIndex);
  FontOutputParts& o = r.output;
  // Adds code 0, the missing-glyph slot, so that the subset and the CIDSet include it. It must
  // come before the prepare calls, which collect the used codes; an existing entry for 0 stays.
  if (!r.codeToUnicode.empty() && (r.subtype == "TrueType" || r.subtype == "Type0"))
    r.codeToUnicode.emplace(0, 0);

  if (isEmbeddedMode(r.embeddingMode) && r.subtype == "Type1") {
    // For this usage the values of codeToUnicode are glyph ids. Width and Unicode entries of
    // glyphs that were never shown are dropped before the widths are built: with 65 mapped to 36,
    // an entry for 36 stays and one for 40 goes.
    if (r.usage == kUsageGlyphIds) {
      std::set<uint16_t> shown;
      for (const auto& [code, glyph] : r.codeToUnicode) shown.insert(glyph);
      for (auto it = r.codes.begin(); it != r.codes.end();)
        it = shown.count(it->first) ? std::next(it) : r.codes.erase(it);
      for (auto it = r.unicodes.begin(); it != r.unicodes.end();)
        it = shown.count(it->first) ? std::next(it) : r.unicodes.erase(it);
    }
    if (int32_t e = prepareSimpleType1Font(r)) return e;
  } else if (isEmbeddedMode(r.embeddingMode)) {
    if (int32_t e = prepareTrueTypeFont(r)) return e;
  } else if (r.subtype == "Type1" || r.subtype == "TrueType") {
    if (r.subtype == "Type1" && r.usage == kUsageGlyphIds) {
      CodeEntryMap byCode;
      if (int32_t e = mapType1GlyphCodes(r, &byCode)) return e;
      pdfw_buildWidths(byCode, r.widths, &r.firstChar, &r.lastChar);
    } else {
      pdfw_buildWidths(r.codes, r.widths, &r.firstChar, &r.lastChar);
    }
  } else {
    // A composite font without embedding gets one metric array, vertical or horizontal. The
    // embedded path in setupDescendantFont builds the horizontal one in both cases.
    o.w.clear();
    o.w2.clear();
    pdfw_groupCIDWidths(r.codes, r.vertical ? o.w2 : o.w, r.vertical);
  }

  // Simple fonts have one-byte codes.
  const bool oneByte = r.subtype == "Type1" || r.subtype == "TrueType";
  // A two-byte TrueType font is "Type0" by now and gets a map in either branch. A simple TrueType
  // font with any other usage gets none, and toUnicodeEntry writes nothing if the text is empty.
  if (r.usage == kUsageCharacterMap || r.usage == kUsageGlyphIds)
    o.toUnicode = pdfw_buildToUnicodeByGlyph(r.codeToUnicode, r.glyphStrings, oneByte, n);
  else if (r.subtype != "TrueType")
    o.toUnicode = pdfw_buildToUnicodeByCode(r.codeToUnicode, oneByte, n);

  const auto resourceName = [&]() -> std::string {
    const size_t i = static_cast<size_t>(entry);
    if (i < fc.resourceNames.size() && fc.resourceNames[i].second) return fc.resourceNames[i].first;
    return "F" + std::to_string(n);
  };
  const auto descriptorEntry = [&](const FontDescriptorValues& d, DescriptorParts& parts,
                                   const char* fontFile3Subtype) -> int32_t {
    if (int32_t e = putToken("/FontDescriptor")) return e;
    // Already set when a twin or the leader of the group has written the descriptor; a reference
    // is then enough, and this font's own program parts stay unwritten.
    if (parts.ref.number != 0) {
      if (int32_t e = putRef(parts.ref)) return e;
      return putNewLine();
    }
    parts.ref = ObjRef{newObjectNumber(), 0};
    if (int32_t e = putRef(parts.ref)) return e;
    if (int32_t e = putNewLine()) return e;
    if (!parts.fontFile3.data.empty()) parts.fontFile3.subtype = fontFile3Subtype;
    // This object is opened while the font dictionary around it is still open, so ObjectScope has
    // to cope with nesting. The reference goes out beforehand to keep the dictionary's entry
    // complete.
    ObjectScope obj(*this, kDescriptorKind, parts.ref.number);
    if (int32_t e = writeFontDescriptor(d, parts)) return e;
    return obj.end();
  };
  // ref 0: a new object for it.
  const auto toUnicodeEntry = [&](ObjRef ref, bool write) -> int32_t {
    if (o.toUnicode.empty()) return 0;
    if (ref.number == 0) ref = ObjRef{newObjectNumber(), 0};
    if (int32_t e = putToken("/ToUnicode")) return e;
    if (int32_t e = putRef(ref)) return e;
    if (int32_t e = putNewLine()) return e;
    return write ? writeTextStream(*this, ref.number, o.toUnicode) : 0;
  };

  if (r.subtype == "Type1") {
    ServiceFont* f = nullptr;
    if (int32_t e = openRecordFont(r, &f)) return e;
    std::map<uint8_t, std::string> pairs;
    if (int32_t e = getType1EncodingMap(*f, r.pageOrWinAnsi, &pairs)) return e;
    std::string diff;
    char buf[24];
    for (const auto& [code, glyph] : pairs) {
      // Codes that were not shown are left out of the differences. Each remaining code is written
      // with its own number, even in a run: "[65 /A 66 /B]".
      if (!r.codeToUnicode.count(code)) continue;
      std::snprintf(buf, sizeof buf, diff.empty() ? "[%i" : " %i", code);
      diff += buf;
      diff += " /" + glyph;
    }
    if (!diff.empty()) {
      // The old encoding is saved as the base before it is overwritten; in the other order the
      // base would read "Encoding".
      r.baseEncoding = r.encoding;
      r.encoding = "Encoding";
      r.differences = diff + "]";
    }
    if (int32_t e = putToken("<<")) return e;
    if (int32_t e = putRaw("/Type /Font\n/Subtype /Type1\n")) return e;
    if (int32_t e = putRawName(*this, "/BaseFont", r.baseFont)) return e;
    if (!r.encoding.empty())
      if (int32_t e = writeEncodingEntry(r.encoding, r.baseEncoding, r.differences)) return e;
    // PDF lets the standard 14 fonts go without widths and descriptor, so the dictionary ends
    // early here. A font with differences is written in full.
    if (pdfw_isBase14Name(r.baseFont) && !embed.embedStandardFonts && r.differences.empty())
      return putToken(">>", 'r');
    if (int32_t e = putIntEntry(*this, "/FirstChar", r.firstChar)) return e;
    if (int32_t e = putIntEntry(*this, "/LastChar", r.lastChar)) return e;
    if (int32_t e = putWidths(*this, r.widths)) return e;
    if (int32_t e = descriptorEntry(r.descriptor, o.simple, "Type1C")) return e;
    if (int32_t e = toUnicodeEntry(ObjRef{}, true)) return e;
    return putToken(">>", 'r');
  }

  if (r.subtype == "TrueType") {
    if (int32_t e = putToken("<<")) return e;
    if (int32_t e = putRaw("/Type /Font\n")) return e;
    if (int32_t e = putRawName(*this, "/Name", resourceName())) return e;
    if (int32_t e = putRaw("/Subtype /TrueType\n")) return e;
    if (int32_t e = putRawName(*this, "/BaseFont", pdfw_withoutAt(r.baseFont))) return e;
    if (int32_t e = putIntEntry(*this, "/FirstChar", r.firstChar)) return e;
    if (int32_t e = putIntEntry(*this, "/LastChar", r.lastChar)) return e;
    if (int32_t e = putWidths(*this, r.widths)) return e;
    if (int32_t e = writeEncodingEntry(r.encoding, r.baseEncoding, r.differences)) return e;
    // Has to happen before the descriptor is written. The two bits exclude each other in PDF, so
    // one is cleared as the other is set: 68 becomes 96.
    if (r.encoding == "WinAnsiEncoding")
      r.descriptor.flags = (r.descriptor.flags & ~kFlagSymbolic) | kFlagNonsymbolic;
    if (int32_t e = descriptorEntry(r.descriptor, o.simple, "")) return e;
    if (int32_t e = toUnicodeEntry(ObjRef{}, true)) return e;
    return putToken(">>", 'r');
  }

  // Type0 with its descendant.
  if (int32_t e = putToken("<<")) return e;
  if (int32_t e = putRaw("/Type /Font\n")) return e;
  if (int32_t e = putRawName(*this, "/Name", resourceName())) return e;
  if (int32_t e = putRaw("/Subtype /Type0\n")) return e;
  if (int32_t e = putRawName(*this, "/BaseFont", pdfw_withoutAt(r.baseFont))) return e;
  if (int32_t e = putWidths(*this, r.widths)) return e;
  if (int32_t e = writeEncodingEntry(r.encoding, r.baseEncoding, r.differences)) return e;
  const std::string cidSet = pdfw_buildCIDSet(r.codeToUnicode);
  // The CIDSet names the glyphs of an embedded program; without one it would name nothing.
  const bool hasProgram =
      !o.descendant.fontFile2.data.empty() || !o.descendant.fontFile3.data.empty();
  o.descendant.cidSet = hasProgram ? cidSet : std::string();
  // Fonts share a descendant when their CID set, descendant name, subtype and direction all agree.
  // A subset's name contains its tag, which keeps different subsets of one face apart.
  std::string key = cidSet;
  key += '\0' + r.descendant.baseFont + '\0' + r.descendant.subtype + '\0' +
         (r.vertical ? 'V' : 'H');
  ObjRef descendant, toUnicode;
  findSharedDescendant(key, &descendant, &toUnicode);
  const bool fresh = descendant.number == 0;
  if (fresh) {
    descendant = ObjRef{newObjectNumber(), 0};
    toUnicode = ObjRef{newObjectNumber(), 0};
    // Registered together with the ToUnicode number, so a later font with the same key refers to
    // both objects and writes neither.
    registerSharedDescendant(key, descendant, toUnicode);
  }
  if (int32_t e = putToken("/DescendantFonts")) return e;
  if (int32_t e = putToken("[")) return e;
  if (int32_t e = putRef(descendant)) return e;
  if (int32_t e = putToken("]", 'r')) return e;
  if (fresh) {
    ObjectScope obj(*this, kDescendantKind, descendant.number);
    if (int32_t e = writeDescendantFont(r)) return e;
    if (int32_t e = obj.end()) return e;
  }
  // The reference is written for every font that has a map, the stream itself just with a fresh
  // descendant, so a shared number is not defined twice.
  if (int32_t e = toUnicodeEntry(toUnicode, fresh)) return e;
  return putToken(">>", 'r');
}

// Called for a fresh descendant alone. The descriptor may still be an older one, if a twin or the
// group's first font passed on its reference.
int32_t C_Pdf::writeDescendantFont(FontRecord& r) {
  DescendantValues& d = r.descendant;
  FontOutputParts& o = r.output;
  if (int32_t e = putToken("<<")) return e;
  if (int32_t e = putRawName(*this, "/Type", d.type.empty() ? std::string("Font") : d.type))
    return e;
  if (int32_t e = putRawName(*this, "/Subtype", d.subtype)) return e;
  if (int32_t e = putRawName(*this, "/BaseFont", pdfw_withoutAt(d.baseFont))) return e;
  if (!o.cidToGidMap.data.empty())
    if (int32_t e = writeFontStreamObject("/CIDToGIDMap", o.cidToGidMap)) return e;
  if (int32_t e = putToken("/FontDescriptor")) return e;
  DescriptorParts& parts = o.descendant;
  if (parts.ref.number != 0) {
    if (int32_t e = putRef(parts.ref)) return e;
    if (int32_t e = putNewLine()) return e;
  } else {
    parts.ref = ObjRef{newObjectNumber(), 0};
    if (int32_t e = putRef(parts.ref)) return e;
    if (int32_t e = putNewLine()) return e;
    if (!parts.fontFile3.data.empty()) parts.fontFile3.subtype = "CIDFontType0C";
    ObjectScope obj(*this, kDescriptorKind, parts.ref.number);
    if (int32_t e = writeFontDescriptor(d.descriptor, parts)) return e;
    if (int32_t e = obj.end()) return e;
  }
  if (int32_t e = putIntEntry(*this, "/DW", d.defaultWidth)) return e;
  if (!o.w.empty()) {
    if (int32_t e = putToken("/W")) return e;
    if (int32_t e = writeCIDWidthArray(o.w, false)) return e;
  }
  // Both values at zero mean that no vertical default was set, and the entry is left out. If just
  // the second is set, 880 stands in for the origin.
  if (o.dw2[0] != 0 || o.dw2[1] != 0) {
    if (int32_t e = putToken("/DW2")) return e;
    if (int32_t e = putToken("[")) return e;
    if (int32_t e = putInt(o.dw2[0] != 0 ? o.dw2[0] : 880)) return e;
    if (int32_t e = putInt(o.dw2[1])) return e;
    if (int32_t e = putToken("]", 'r')) return e;
  }
  if (!o.w2.empty()) {
    if (int32_t e = putToken("/W2")) return e;
    if (int32_t e = writeCIDWidthArray(o.w2, true)) return e;
  }
  if (int32_t e = putToken("/CIDSystemInfo")) return e;
  if (int32_t e = writeCIDSystemInfo(d.cidSystemInfo)) return e;
  return putToken(">>", 'r');
}

// --- Resource dictionaries ---

int32_t C_Pdf::writeFontResources(const ResourceRecord& r) {
  // emplace keeps the first entry for a name, so a font listed by number wins over a later one
  // under the same name. The map sorts by text, which puts F10 before F2.
  std::map<std::string, ObjRef> entries;
  for (const auto& [number, ref] : r.fonts) entries.emplace("F" + std::to_string(number), ref);
  if (fontContext) {
    FontContext& fc = fonts();
    const auto add = [&](const std::string& name, int32_t index) {
      // An index outside the resource table is skipped without an error, and its name does not
      // appear in the dictionary.
      if (index < 0 || static_cast<size_t>(index) >= fc.resources.size()) return;
      const FontResourceEntry& res = fc.resources[static_cast<size_t>(index)];
      entries.emplace(name, ObjRef{res.objectNumber, 0});
      // Named here, so written at close.
      if (static_cast<size_t>(res.tableIndex) < fc.table.size())
        fc.table[static_cast<size_t>(res.tableIndex)].used = true;
    };
    // The fonts this content shows text in, and those named by their base font names.
    for (const auto& [name, index] : r.usedFonts) add(name, index);
    // The two lists run in parallel, so the loop stops at the shorter one. Entries whose flag is
    // not set have no name of their own and are passed over.
    for (size_t p = 0; p < r.fontList.size() && p < r.fontListNames.size(); ++p)
      if (r.fontListNames[p].second) add(r.fontListNames[p].first, r.fontList[p]);
  }
  if (entries.empty()) return 0;
  if (int32_t e = putRaw("/Font <<\n")) return e;
  for (const auto& [name, ref] : entries) {
    if (int32_t e = putToken(("/" + name).c_str())) return e;
    if (int32_t e = putRef(ref)) return e;
  }
  return putToken(">>", 'r');
}
