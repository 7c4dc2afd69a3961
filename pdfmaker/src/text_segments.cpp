// A text batch written by font segments: for every character the font that shows it (the
// requested font, its other page or WinAnsi variant, the font of end-user-defined characters or
// a fallback font), a vertical or a rotated glyph in vertical writing, and its code; the codes
// go out in pieces of at most 241.
#include <unicode/utf16.h>

#include "font_table.h"
#include "glyphsvc/program_font.h"
#include "text_batch.h"

#ifdef PDFMAKER_HAVE_RESBANK
#include "resbank/pr_api.h"
#endif

namespace {

using Tracking = ResourceRecord::TextTracking;
using Range = C_Pdf::BatchRange;

// The test comes after the character has been added, so a full piece holds 241 codes: 240 do not
// pass "more than 240", 241 do. Both the pieces and the segments below are measured with it.
constexpr int32_t kMaxPiece = 240;  // a piece is written once it holds more codes than this

// Segment kinds: the requested font, its other page or variant, the EUDC font, and the two
// fallbacks.
enum : int32_t { kSegRequested = 0, kSegVariant = 1, kSegEudc = 2, kSegFallback4 = 3,
                 kSegFallback3 = 4 };

// Request types that the segment kinds resolve their font with.
int32_t requestTypeOf(int32_t kind) {
  // The CMap writer resolves kSegRequested itself with type 0, and the simple-font writer sends
  // out kSegRequested and kSegVariant as one-byte strings, so neither asks here for those kinds.
  switch (kind) {
    case kSegVariant: return 4;
    case kSegEudc: return 1;
    case kSegFallback4: return 4;
    case kSegFallback3: return 3;
    default: return 0;
  }
}

// An index past the end of the run gives U+FFFF instead of reading beyond the text.
char16_t charAt(const C_Pdf& p, int32_t run, int32_t i) {
  const UnicodeString& text = p.textBatch.runs[static_cast<size_t>(run)].text;
  return i < text.length() ? text.charAt(i) : char16_t{0xFFFF};
}

// Ends are exclusive, and only the last run of a range is cut short. For a range from run 0,
// character 3 to run 2, character 4, the loops take run 0 from 3 to its end, all of run 1, and
// characters 0 to 3 of run 2.
int32_t runEnd(const C_Pdf& p, const Range& r, int32_t run) {
  return run == r.lastRun ? r.endChar : p.textBatch.runs[static_cast<size_t>(run)].text.length();
}

bool validIndex(C_Pdf& p, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < p.fonts().table.size();
}

// Does no range check, so callers pass the index through validIndex first. They also ask for the
// record again after calls that may resolve another font, instead of keeping one reference
// throughout.
FontRecord& recordAt(C_Pdf& p, int32_t index) { return p.fonts().table[static_cast<size_t>(index)]; }

// The font service font of a record, kept while the batch is written.
int32_t recordFont(C_Pdf& p, int32_t index, C_Pdf::ServiceFont** out) {
  // One entry only. It counts as a hit when the index, the address of the record and an open font
  // all agree; a record found at another address is opened again. Replacing the entry sets the
  // symbolic class back to -1, so that the class of one font is not taken for another's.
  auto& cache = p.textBatch.recordFont;
  const FontRecord& r = recordAt(p, index);
  if (cache.index != index || cache.record != &r || !cache.font) {
    C_Pdf::ServiceFont* f = nullptr;
    if (int32_t e = p.openRecordFont(r, &f)) return e;
    cache = C_Pdf::TextRunBuffer::RecordFont{index, &r, f, -1};
  }
  *out = cache.font;
  return 0;
}

int32_t symbolicClassOf(C_Pdf& p, int32_t index, int32_t* out) {
  C_Pdf::ServiceFont* f = nullptr;
  // This call has to come first: it makes the cache entry belong to index, and only then may its
  // symbolicClass be read. A negative class means not yet determined; if the facts can't be read
  // it stays negative and the next call tries again.
  if (int32_t e = recordFont(p, index, &f)) return e;
  auto& cache = p.textBatch.recordFont;
  if (cache.symbolicClass < 0) {
    FontFacts facts;
    if (int32_t e = p.getFontFacts(*f, &facts)) return e;
    cache.symbolicClass = pdfw_symbolicClass(facts);
  }
  *out = cache.symbolicClass;
  return 0;
}

// The character tested for a vertical glyph: glyph ids by the text their map records.
int32_t verticalTestOf(const C_Pdf::TextRun& run, char16_t c) {
  // For glyph ids, c is a key of the run's code map and not a character. One recorded unit is
  // returned as it is, and a surrogate pair becomes one code point, as D840 DC0B gives U+2000B. No
  // text, or text of several characters, gives -1.
  if (run.usage != kUsageGlyphIds) return c;
  auto it = run.codeMap.find(c);
  if (it == run.codeMap.end()) return -1;
  const std::u16string& v = it->second;
  if (v.size() == 1) return v[0];
  if (v.size() == 2 && U16_IS_LEAD(v[0]) && U16_IS_TRAIL(v[1])) return U16_GET_SUPPLEMENTARY(v[0], v[1]);
  return -1;
}

// How far vertical glyphs are moved across the line to stand centred where rotated glyphs do.
float centringShift(C_Pdf& p) {
  // The distance between two midpoints in thousandths of the font size: 2000 holds both the
  // halving of the sums and the division by 1000. With an ascender and descender adding up to 760,
  // extra values adding up to 700 and size 10, the shift is 10 * 60 / 2000 = 0.3. A Type0 font has
  // its descriptor on the descendant. Without a vertical font there is no shift.
  Tracking* t = p.textTracking();
  const int32_t vi = t->selection.verticalIndex;
  if (!validIndex(p, vi)) return 0;
  const FontRecord& r = recordAt(p, vi);
  const FontDescriptorValues& d = r.subtype == "Type0" ? r.descendant.descriptor : r.descriptor;
  return t->attrs.size * ((d.typoAscender + d.typoDescender) - (d.extra[0] + d.extra[1])) / 2000.0f;
}

// Codes collected for one string, from (startRun, startChar) on.
struct Piece {
  // The range start is kept beside the codes because the show functions take the stretch of the
  // batch as well as its codes. When both strings are empty nothing is pending, whatever vertical
  // says.
  int32_t startRun = 0, startChar = 0;
  std::u16string codes;  // two-byte codes
  std::string bytes;    // one-byte codes
  bool vertical = false;
  bool empty() const { return codes.empty() && bytes.empty(); }
};

// Writes the piece up to (endRun, endChar) and starts the next one there.
int32_t writePiece(C_Pdf& p, Piece& piece, int32_t endRun, int32_t endChar, bool cmapCodes) {
  // With nothing collected only the start moves on, so callers may flush at a boundary or at the
  // end without testing first, and the next piece's range begins at the right character.
  if (piece.empty()) {
    piece.startRun = endRun;
    piece.startChar = endChar;
    return 0;
  }
  const Range r{piece.startRun, piece.startChar, endRun, endChar};
  float shift = 0;
  // Vertical glyphs are moved across the line for this string only. The pending advance is applied
  // before each of the two moves, and the same shift value is used for going and returning, so
  // that the moves cancel out and the next piece starts on the original line.
  if (piece.vertical) {
    shift = centringShift(p);
    p.applyPendingAdvance();
    p.moveTextPosition(shift, 0);
  }
  if (int32_t e = p.switchFontDirection(piece.vertical)) return e;
  const float tw = p.textTracking()->wantTw;
  int32_t e;
  if (!piece.bytes.empty()) {
    e = r.firstRun == r.lastRun ? p.showPieceOneByte(piece.bytes, r)
                                : p.showPieceOneByteArray(piece.bytes, r);
  } else {
    // The codes as a string that reads them in place.
    const UnicodeString codes(false, piece.codes.data(), static_cast<int32_t>(piece.codes.size()));
    // Codes of a CMap font are the characters themselves, so a space can be recognised in them,
    // and a string without one may go out as a single Tj even when Tw is not 0. Codes from
    // encodeCharacter are the font's own and can't be searched for spaces, so there Tw must round
    // to 0.
    const bool single = cmapCodes ? pdfw_fitsOneTjString(r, tw, codes, p.decimalPlaces)
                                  : pdfw_isOneRunWithoutWordSpacing(r, tw, p.decimalPlaces);
    e = single ? p.showPieceTwoByte(codes, r, piece.vertical)
               : p.showPieceTwoByteArray(codes, r, piece.vertical);
  }
  if (e) return e;
  if (piece.vertical) {
    p.applyPendingAdvance();
    p.moveTextPosition(-shift, 0);
  }
  piece.codes.clear();
  piece.bytes.clear();
  piece.startRun = endRun;
  piece.startChar = endChar;
  return 0;
}

// A stretch of the batch written with one font choice.
struct Segment {
  // A kind of -1 means that no segment has been opened. The bytes are filled only by the
  // simple-font writer, which has its codes ready while cutting; the other segments carry just
  // their range and are encoded when they are written.
  int32_t kind = -1;
  uint8_t page = 0;
  std::string bytes;
  Range range;
  int32_t count = 0;
  UnicodeString eudcFace;
};

// Cuts a batch into segments of one font choice; a segment closes after the character that
// makes it longer than a piece.
struct SegmentCutter {
  std::vector<Segment> segments;
  Segment cur;

  // The end is exclusive. A segment without characters is dropped: after exactly 241 characters
  // count() has already closed the full segment and opened an empty one behind it, which must not
  // be written.
  void close(int32_t run, int32_t i) {
    cur.range.lastRun = run;
    cur.range.endChar = i;
    if (cur.count > 0) segments.push_back(cur);
  }
  void start(int32_t kind, uint8_t page, const UnicodeString& face, int32_t run, int32_t i) {
    Segment next;
    next.kind = kind;
    next.page = page;
    next.eudcFace = face;
    next.range.firstRun = run;
    next.range.firstChar = i;
    cur = std::move(next);
  }
  // Starts a segment of another choice at (run, i), closing the current one.
  void change(int32_t kind, uint8_t page, const UnicodeString& face, int32_t run, int32_t i) {
    if (cur.kind >= 0) close(run, i);
    start(kind, page, face, run, i);
  }
  // Counts the character at (run, i).
  void count(int32_t run, int32_t i) {
    // A segment that has grown too long is closed after this character, and its successor carries
    // the same kind, page and face. A stretch of 500 characters in one font thus becomes segments
    // of 241, 241 and 18. The successor starts without bytes.
    cur.count += 1;
    if (cur.count > kMaxPiece) {
      close(run, i + 1);
      const Segment full = cur;
      start(full.kind, full.page, full.eudcFace, run, i + 1);
    }
  }
  void finish(int32_t lastRun, int32_t end) {
    if (cur.kind >= 0) close(lastRun, end);
  }
};

}  // namespace

// Gives 3 or 4, which callers turn into kSegFallback3 or kSegFallback4. The answer is 4 only if
// selectOption is set, the index is valid and the record's embedding mode is not 3, 4 or 11. For
// those three modes errorIfNotEmbeddable decides between answering 3 and failing, with 3322 for
// mode 3 and 3323 for 4 and 11.
int32_t C_Pdf::checkFallbackEmbedding(int32_t index, int32_t* answer) {
  *answer = 3;
  if (!embed.selectOption) return 0;
  if (!validIndex(*this, index)) return 0;
  const FontRecord& r = recordAt(*this, index);
  const int32_t mode = r.embeddingMode;
  if (mode == 3 || mode == 4 || mode == 11) {
    if (!embed.errorIfNotEmbeddable) return 0;
    if (mode == 3) return fail(3322, kMsgLicence, 3, kLabelFontName, r.face.face);
    return fail(3323, kMsgUnsupportedEmbedding, 3, kLabelFontName, r.face.face);
  }
  *answer = 4;
  return 0;
}

// Tells where the glyph of c comes from, judged from the horizontal font of the current selection:
// *source is 0 for that font, 1 for its other page or variant, and 2 for the end-user-defined font
// named in *eudc. The result holds only while that selection is current, so callers ask before
// they switch fonts.
int32_t C_Pdf::checkGlyphSource(uint16_t c, int32_t* source, FaceIdentity* eudc, bool* found) {
  *source = 0;
  *found = true;
  // The face is emptied first because an empty face is what later means that no end-user-defined
  // font has the character; a name left from an earlier character would give a false 2.
  if (!eudc->face.isEmpty()) eudc->face.remove();
  eudc->style = eudc->weight = 0;
  Tracking* t = textTracking();
  if (!t) return 0;
  const int32_t index = t->selection.horizontalIndex;
  if (!validIndex(*this, index)) return fail(kErrEmptyFontName, kMsgEmptyFontName, 2);
  ServiceFont* f = nullptr;
  if (int32_t e = recordFont(*this, index, &f)) return e;
  const FontRecord& r = recordAt(*this, index);
  bool present = true;
  // Glyph ids skip the lookup, so present stays true and they are never sent to the
  // end-user-defined font.
  if (r.usage != kUsageGlyphIds)
    if (int32_t e = checkGlyphOrEudc(*f, c, r.face.face, eudc, &present)) return e;
  const FontRecord& F = recordAt(*this, index);
  // For Type 1 the question is which page of codes holds the character: page 1 against a record
  // made for page 0 gives 1. On this path *found stays true even where the face lacks the glyph.
  if (pdfw_hasSubtype(F, "Type1")) {
    if (present || eudc->face.isEmpty()) {
      uint8_t code = 0, page = 0;
      bool has = false;
      getType1Code(*f, c, &code, &page, &has, F.usage == kUsageGlyphIds);
      if (page != F.pageOrWinAnsi) *source = 1;
    } else {
      *source = 2;
    }
    return 0;
  }
  if (present) {
    // With single-byte codes a TrueType face is split over two records, one for characters with a
    // WinAnsi code and one for the rest. While the WinAnsi record is current, a Cyrillic letter
    // gives 1, because WinAnsi has no code for it. Bit 0x20 of embeddingFacts turns the split off.
    if (pdfw_hasSubtype(F, "TrueType") && !(F.embeddingFacts & 0x20) && embed.singleByteCodes) {
      const bool winAnsi = pdfw_winAnsiCode(c) != 0;
      if (winAnsi != (F.pageOrWinAnsi != 0)) *source = 1;
    }
    return 0;
  }
  if (!eudc->face.isEmpty()) {
    *source = 2;
    return 0;
  }
  *found = false;
  if (F.pageOrWinAnsi) *source = 1;
  return 0;
}

// Such a face names the glyph as the yen: "yen", or the Adobe-Japan1 CID 61 or 291 where its
// glyphs are named by CID. Asked of the face's own program, once.
bool C_Pdf::ServiceFont::drawsBackslashAsYen() const {
  // A negative memo means not yet asked. It is set to 0 before the program is loaded, so a face
  // whose bytes or glyph names can't be had is remembered as a no and not loaded again for each
  // backslash.
  if (memo.backslashYen < 0) {
    memo.backslashYen = 0;
    const uint16_t glyph = glyphId(0x5C, false);
    QXFontService_NS::FS_FontBytes bytes;
    QXFontService_NS::FS_ProgramFont program;
    // The program's own map must give the same glyph: its numbering is the service's.
    if (glyph != 0 && glyph != 0xFFFF && info.getEmbedFontBytes(bytes) &&
        program.load(reinterpret_cast<const uint8_t*>(bytes.data), bytes.size) && program.hasGlyphNames() &&
        program.getGlyphByCode(0x5C, 3, 1) == glyph)
      for (const char* name : {"yen", "aj61", "aj291"})
        if (program.getGlyphByName(name) == glyph) memo.backslashYen = 1;
  }
  return memo.backslashYen == 1;
}

// Finds the code of ch in the current font, and enters its width and its text in the font record.
// It may move the selection to another page or variant of the face, so the caller must have
// written the codes collected for the old font. *found false does not mean that there is no code:
// the code is still set and is written. It also sets textBatch.codeShowsOther, which the caller
// reads before the next character.
int32_t C_Pdf::encodeCharacter(uint16_t ch, bool vertical, int32_t usage, bool nameFlag,
                               uint16_t* code, bool* oneByte, bool* found) {
  *code = 0;
  *oneByte = false;
  *found = false;
  Tracking* t = textTracking();
  if (!t) return 0;
  // Reads the selection afresh on each call, since resolveCurrentFont may have changed it.
  // Vertical glyphs use the horizontal record when no vertical one is selected.
  const auto recordIndex = [&] {
    const FontSelection& s = textTracking()->selection;
    return vertical && s.verticalIndex >= 0 ? s.verticalIndex : s.horizontalIndex;
  };
  int32_t index = recordIndex();
  if (!validIndex(*this, index)) return fail(kErrEmptyFontName, kMsgEmptyFontName, 2);
  ServiceFont* f = nullptr;
  if (int32_t e = recordFont(*this, index, &f)) return e;
  uint16_t c = ch;
  const bool type0 = pdfw_hasSubtype(recordAt(*this, index), "Type0"),
             trueType = pdfw_hasSubtype(recordAt(*this, index), "TrueType"),
             type1 = pdfw_hasSubtype(recordAt(*this, index), "Type1");
  if (!type0 && usage != kUsageGlyphIds) {
    // A symbol font may hold the character under its WinAnsi code only.
    int32_t symbolic = 0;
    // If the substitution is made, the glyph lookup and the registration below work with the
    // WinAnsi value in c and no longer with ch.
    if (int32_t e = symbolicClassOf(*this, index, &symbolic)) return e;
    if (symbolic == kSymbolFont && f->glyphId(c, false) == 0xFFFF)
      if (const uint8_t w = pdfw_winAnsiCode(c)) c = w;
  }
  // Another page or variant of the face: the font is resolved again for it.
  const auto switchTo = [&](uint8_t byte) -> int32_t {
    // The byte is the page of a Type 1 face, or 1 and 0 for the WinAnsi variant of a TrueType face
    // and the other one. Resolving can select a different record, so index has to be read again
    // before the byte is stored; otherwise the mark would land on the record being left.
    const int32_t mode = recordAt(*this, index).embeddingMode;
    const int32_t type = (mode == 2 || mode == 5) ? 1 : 0;
    if (int32_t e = resolveCurrentFont(1, type, byte, usage, nameFlag)) return e;
    index = recordIndex();
    if (!validIndex(*this, index)) return fail(kErrEmptyFontName, kMsgEmptyFontName, 2);
    recordAt(*this, index).pageOrWinAnsi = byte;
    return 0;
  };
  bool registerIt = true;
  uint16_t glyph = 0;
  if (trueType || type0) {
    if (usage == kUsageGlyphIds) {
      glyph = c;
      *code = c;
      *found = true;
    } else {
      bool has = false;
      if (int32_t e = getGlyphId(*f, c, vertical, &glyph, recordAt(*this, index).face.face, &has))
        return e;
      *code = glyph;
      *found = has;
      const FontRecord& r = recordAt(*this, index);
      // One-byte codes need the record of the WinAnsi variant. "A" gets code 0x41 and variant 1; a
      // character without a WinAnsi code keeps its two-byte glyph code and needs variant 0. The
      // font is resolved again only if the current record is of the other variant.
      if (trueType && embed.singleByteCodes && !(r.embeddingFacts & 0x20)) {
        const uint8_t w = pdfw_winAnsiCode(c);
        if (w) {
          *code = w;
          *oneByte = true;
        }
        const uint8_t variant = w ? 1 : 0;
        if (variant != r.pageOrWinAnsi)
          if (int32_t e = switchTo(variant)) return e;
      }
    }
    // Runs after a possible switch, so the glyph is translated by the record that will show it.
    if (!*oneByte)
      if (int32_t e = codeOfGlyph(recordAt(*this, index), glyph, code)) return e;
  } else if (type1) {
    // In a Type 1 font a glyph id is not entered as a character: no width and no code entry are
    // recorded for it here.
    if (usage == kUsageGlyphIds) registerIt = false;
    uint8_t c8 = 0, page = 0;
    bool has = false;
    getType1Code(*f, c, &c8, &page, &has, usage == kUsageGlyphIds);
    *code = c8;
    *oneByte = true;
    *found = has;
    if (page != recordAt(*this, index).pageOrWinAnsi)
      if (int32_t e = switchTo(page)) return e;
  }
  {
    // Done only now because index may have moved to another record above, and the mode must change
    // on the one that shows the character. The shortcut in writeEncodedSegment passes this
    // function by and repeats the same change; the two must stay alike.
    int32_t& mode = recordAt(*this, index).embeddingMode;
    if (mode == 2 || mode == 10) mode = 5;
    else if (mode == 6 || mode == 7) mode = 8;
  }
  if (registerIt) {
    int32_t w = 0;
    if (int32_t e = registerCharacterInRecord(index, c, &w, vertical)) return e;
    FontRecord& r = recordAt(*this, index);
    // A Type0 code as wide as the default needs no entry, while Type 1 and TrueType codes are
    // entered at any width. knownCodes remembers the codes already dealt with, so a repeated
    // character skips the map. An existing entry for a code is left as it was.
    if ((w != r.defaultWidth || pdfw_hasSubtype(r, "Type1") || pdfw_hasSubtype(r, "TrueType")) &&
        !r.knownCodes.has(*code)) {
      if (!r.codes.count(*code)) {
        // Every two-byte code carries its glyph's vertical origin, whichever direction shows it
        // first: the fonts of the two directions take each other's codes at close.
        int32_t origin = 0;
        // The font is fetched anew through index, as f was opened for the record that was current
        // before a possible switch.
        if (!*oneByte) {
          ServiceFont* vf = nullptr;
          if (int32_t e = recordFont(*this, index, &vf)) {
            if (vertical) return e;
            errorCode = 0;  // a horizontal font needs no origin to show its codes
          } else {
            origin = vf->verticalOrigin(glyph);
          }
        }
        FontRecord& rr = recordAt(*this, index);
        const CodeEntry entry{c, *code, w, origin};
        rr.codes.emplace(*code, entry);
        rr.unicodes.emplace(c, entry);
      }
      recordAt(*this, index).knownCodes.keep(*code);
    }
  }
  FontRecord& r = recordAt(*this, index);
  // The text layer says what is drawn: a yen sign where the face shows U+005C as one.
  const uint16_t shows =
      c == 0x5C && type0 && usage != kUsageGlyphIds && f->drawsBackslashAsYen() ? uint16_t(0xA5) : c;
  int32_t mapped = 0;
  // The first text entered for a code stays. If two characters the face lacks both get glyph 0,
  // the first one's text is entered; for the second, mapped differs from shows, and
  // writeEncodedSegment writes it as a piece of its own. knownMappedCodes only saves the search in
  // codeToUnicode.
  if (!r.knownMappedCodes.find(*code, &mapped)) {
    mapped = r.codeToUnicode.try_emplace(*code, shows).first->second;
    r.knownMappedCodes.keep(*code, mapped);
  }
  // One code, two characters (glyph 0 of characters the face lacks, a glyph two characters
  // share): the map keeps the first, the others are written with their own text.
  textBatch.codeShowsOther = usage == kUsageCharacters && mapped != shows;
  return 0;
}

// Returns the text to be written beside the code, or an empty string when the code needs none. A
// text the font record already keeps for the glyph is compared first, then the one met earlier in
// this segment. If glyph 12 stands for "fi" in one run and "f" in a later one, the later one gets
// "f" back. pieceTexts points into the runs' code maps, so the runs must not change while it is in
// use.
std::u16string C_Pdf::otherTextOfCode(int32_t run, uint16_t shown, bool vertical,
                                      std::map<uint16_t, const std::u16string*>& pieceTexts) {
  const TextRun& tr = textBatch.runs[static_cast<size_t>(run)];
  const auto text = tr.codeMap.find(shown);
  if (text == tr.codeMap.end()) return {};
  const FontSelection& s = textTracking()->selection;
  const int32_t index = vertical && s.verticalIndex >= 0 ? s.verticalIndex : s.horizontalIndex;
  if (!validIndex(*this, index)) return {};
  const FontRecord& r = recordAt(*this, index);
  const std::u16string* before = nullptr;
  if (const auto kept = r.glyphStrings.find(shown); kept != r.glyphStrings.end()) before = &kept->second;
  else if (const auto seen = pieceTexts.find(shown); seen != pieceTexts.end()) before = seen->second;
  if (!before) {
    pieceTexts.emplace(shown, &text->second);
    return {};
  }
  return *before == text->second ? std::u16string() : text->second;
}

// Takes the characters one by one: finds the font, gets the code, and adds it to the piece. The
// pending piece is written whenever the next character needs another font, another glyph direction
// or a text of its own, because a string is shown in one font with one setting. The usage of the
// first run is used for all of them.
int32_t C_Pdf::writeEncodedSegment(const BatchRange& range) {
  Tracking* t = textTracking();
  if (!t) return 0;
  const int32_t usage = textBatch.runs.front().usage;
  const bool nameFlag = textBatch.snapshot.nameFlag;
  const bool verticalMode =
      (t->direction == 1 || t->direction == 2) && (t->selection.directionFlags & 2);
  Piece piece;
  piece.startRun = range.firstRun;
  piece.startChar = range.firstChar;
  FontRequest saved;
  uint8_t savedPage = 0;
  // The font of end-user-defined characters is made current for one character.
  const auto selectEudc = [&](const FaceIdentity& eudc) -> int32_t {
    // Request and page are saved before selectFont replaces the request, and restoreRequest
    // depends on them, so it may run only after this. The page is needed too: the request alone
    // does not say which page of the face was current.
    Tracking* s = textTracking();
    saved = s->request;
    const int32_t hi = s->selection.horizontalIndex;
    savedPage = validIndex(*this, hi) ? recordAt(*this, hi).pageOrWinAnsi : 0;
    FontRequest request = saved;
    request.face = eudc.face;
    if (int32_t e = selectFont(request, usage, nameFlag, false)) return e;
    return resolveCurrentFont(1, 1, 0, usage, nameFlag);
  };
  const auto restoreRequest = [&]() -> int32_t {
    const FontRequest request = saved;
    if (int32_t e = selectFont(request, usage, nameFlag, false)) return e;
    return resolveCurrentFont(0, 1, savedPage, usage, nameFlag);
  };
  // The texts of the codes of the piece being collected, shown through the runs' code maps.
  std::map<uint16_t, const std::u16string*> pieceTexts;
  // A character of horizontal text that its font has and wrote before takes its code again.
  const bool plain = !verticalMode && usage == kUsageCharacters;
  // Gives null for fonts whose codes depend on a page or variant, that is Type 1 and TrueType with
  // single-byte codes. Their characters may need a font switch and so take the full path each
  // time.
  const auto plainFont = [&](int32_t index) -> FontRecord* {
    if (!validIndex(*this, index)) return nullptr;
    FontRecord& r = recordAt(*this, index);
    const bool trueType = pdfw_hasSubtype(r, "TrueType");
    if (!trueType && !pdfw_hasSubtype(r, "Type0")) return nullptr;
    if (trueType && embed.singleByteCodes && !(r.embeddingFacts & 0x20)) return nullptr;
    return &r;
  };
  // The font of the last character that took its code again, while the characters after it
  // do the same (nothing else runs between them to change the selection or the records).
  int32_t plainIn = -1;
  FontRecord* plainRecord = nullptr;
  Tracking* tracking = textTracking();
  for (int32_t run = range.firstRun; run <= range.lastRun; ++run) {
    const int32_t from = run == range.firstRun ? range.firstChar : 0;
    const int32_t to = runEnd(*this, range, run);
    for (int32_t i = from; i < to; ++i) {
      const char16_t c = charAt(*this, run, i);
      const int32_t shownIn = tracking->selection.horizontalIndex;
      if (plain) {
        int32_t known = 0;
        // The kept pointer is used only while the selected index is the one it was taken for;
        // otherwise the record is looked up and checked again.
        FontRecord* r = plainIn >= 0 && plainIn == shownIn ? plainRecord : plainFont(shownIn);
        if (r && r->plainCodes.find(c, &known)) {
          int32_t& mode = r->embeddingMode;
          if (mode == 2 || mode == 10) mode = 5;
          else if (mode == 6 || mode == 7) mode = 8;
          piece.codes.push_back(static_cast<char16_t>(known));
          plainIn = shownIn;
          plainRecord = r;
          if (static_cast<int32_t>(piece.codes.size()) > kMaxPiece) {
            // Writing a piece goes through font and text state calls, so the kept record and the
            // tracking pointer are not carried across it.
            plainIn = -1;
            if (int32_t e = writePiece(*this, piece, run, i + 1, false)) return e;
            tracking = textTracking();
          }
          continue;
        }
      }
      plainIn = -1;
      int32_t answer = 0;
      FaceIdentity eudc;
      bool vertical = false;
      if (verticalMode) {
        // The vertical or rotated choice is made first, because a change of it ends the piece:
        // writePiece applies one shift and one font direction to the whole string. The old piece
        // must go out before piece.vertical is changed, since writePiece reads that flag.
        vertical = usesVerticalGlyph(verticalTestOf(textBatch.runs[static_cast<size_t>(run)], c));
        if (vertical) {
          bool found = true;
          if (int32_t e = checkGlyphSource(c, &answer, &eudc, &found)) return e;
          if (!piece.empty() && (!piece.vertical || answer == 2))
            if (int32_t e = writePiece(*this, piece, run, i, false)) return e;
          piece.vertical = true;
        } else {
          if (!piece.empty() && piece.vertical)
            if (int32_t e = writePiece(*this, piece, run, i, false)) return e;
          piece.vertical = false;
        }
        if (answer == 2) {
          if (int32_t e = selectEudc(eudc)) return e;
          bool hasVertical = false;
          const FontRequest& r = textTracking()->request;
          if (int32_t e = standsInVerticalFont(eudc.face, r.style & 0x302, r.weight, &hasVertical))
            return e;
          // Without a vertical form in the end-user-defined font the glyph is shown rotated.
          // Resetting piece.vertical is possible here because an answer of 2 has already had the
          // pending piece written, so no collected code changes direction.
          if (!hasVertical) vertical = piece.vertical = false;
        }
      } else {
        bool found = true;
        if (int32_t e = checkGlyphSource(c, &answer, &eudc, &found)) return e;
        // Collected codes belong to the font still selected, so they go out before either
        // selectEudc or the page switch inside encodeCharacter replaces it.
        if (answer != 0 && !piece.empty())
          if (int32_t e = writePiece(*this, piece, run, i, false)) return e;
        if (answer == 2)
          if (int32_t e = selectEudc(eudc)) return e;
      }
      uint16_t code = 0;
      bool oneByte = false, found = false;
      if (int32_t e = encodeCharacter(c, vertical, usage, nameFlag, &code, &oneByte, &found))
        return e;
      // A code that its font's ToUnicode data gives as another text is written alone, with
      // its own text beside it.
      std::u16string own;
      // For characters, encodeCharacter has already compared the text; for other usages, c is
      // looked up in the run's code map.
      if (usage == kUsageCharacters) {
        if (textBatch.codeShowsOther) own.assign(1, c);
      } else {
        own = otherTextOfCode(run, c, vertical, pieceTexts);
      }
      if (!own.empty() && !piece.empty())
        if (int32_t e = writePiece(*this, piece, run, i, false)) return e;
      if (oneByte) piece.bytes.push_back(static_cast<char>(code & 0xFF));
      else piece.codes.push_back(static_cast<char16_t>(code));
      if (!own.empty()) {
        // The text is set only around this one piece and cleared before the error is tested, so it
        // can't attach itself to a later string.
        textBatch.actualText = std::move(own);
        const int32_t e = writePiece(*this, piece, run, i + 1, false);
        textBatch.actualText.clear();
        if (e) return e;
      }
      // Only a character that its own font had, with a two-byte code, no text of its own and no
      // change of selection may take the shortcut next time, because the shortcut skips all these
      // checks.
      if (plain && answer == 0 && found && !oneByte && !textBatch.codeShowsOther &&
          textTracking()->selection.horizontalIndex == shownIn)
        if (FontRecord* r = plainFont(shownIn)) r->plainCodes.keep(c, code);
      const bool full = static_cast<int32_t>(piece.codes.size()) > kMaxPiece ||
                        static_cast<int32_t>(piece.bytes.size()) > kMaxPiece;
      // Below PDF 1.5 a missing glyph ends its string.
      if (full || (!found && version < 5) || answer == 2)
        if (int32_t e = writePiece(*this, piece, run, i + 1, false)) return e;
      // The piece with the end-user-defined glyph has just been written; going back to the saved
      // font any earlier would show its code in the wrong font.
      if (answer == 2)
        if (int32_t e = restoreRequest()) return e;
      tracking = textTracking();
    }
  }
  return writePiece(*this, piece, range.lastRun, range.endChar, false);
}

// The characters themselves are the codes, and the selected font's CMap interprets them. There is
// no length test here because SegmentCutter has already limited the range to 241 characters; only
// a change between vertical and rotated glyphs divides it further.
int32_t C_Pdf::writeCMapSegment(const BatchRange& range) {
  Tracking* t = textTracking();
  if (!t) return 0;
  const bool verticalMode =
      (t->direction == 1 || t->direction == 2) && (t->selection.directionFlags & 2);
  Piece piece;
  piece.startRun = range.firstRun;
  piece.startChar = range.firstChar;
  bool first = true;
  for (int32_t run = range.firstRun; run <= range.lastRun; ++run) {
    const int32_t from = run == range.firstRun ? range.firstChar : 0;
    const int32_t to = runEnd(*this, range, run);
    for (int32_t i = from; i < to; ++i) {
      const char16_t c = charAt(*this, run, i);
      if (verticalMode) {
        const bool vertical = usesVerticalGlyph(c);
        if (!first && vertical != piece.vertical)
          if (int32_t e = writePiece(*this, piece, run, i, true)) return e;
        piece.vertical = vertical;
      }
      first = false;
      piece.codes.push_back(c);
    }
  }
  return writePiece(*this, piece, range.lastRun, range.endChar, true);
}

// Writes the whole batch as one range in the current font, leaving the division into pieces to
// writeEncodedSegment. For usages other than characters the font is resolved first.
int32_t C_Pdf::writeBatchByCharacters() {
  Tracking* t = textTracking();
  if (!t) return 0;
  const TextRunBuffer& b = textBatch;
  const int32_t usage = b.runs.front().usage;
  if (usage != kUsageCharacters)
    if (int32_t e = resolveCurrentFont(1, 1, 0, usage, b.snapshot.nameFlag)) return e;
  const int32_t last = static_cast<int32_t>(b.runs.size()) - 1;
  return writeEncodedSegment(BatchRange{0, 0, last, b.runs.back().text.length()});
}

int32_t C_Pdf::writeBatchBySegments() {
  Tracking* t = textTracking();
  if (!t) return 0;
  return t->language == kLangNone ? writeBatchBySimpleFont() : writeBatchByCMap();
}

// Works in two passes. All characters are first assigned to segments, because checkGlyphSource
// judges by the current selection, and writing a segment changes that selection. The segments are
// then written in order, each starting from the saved request, which is selected again at the end.
int32_t C_Pdf::writeBatchByCMap() {
  Tracking* t = textTracking();
  if (!t) return 0;
  const TextRunBuffer& b = textBatch;
  const int32_t usage = b.runs.front().usage;
  const bool nameFlag = b.snapshot.nameFlag;
  const int32_t language = t->language;
  const FontRequest saved = t->request;
  const int32_t index = t->selection.horizontalIndex;
  if (!validIndex(*this, index)) return fail(kErrEmptyFontName, kMsgEmptyFontName, 2);

  // Cut the batch into segments of one font choice.
  SegmentCutter cut;
  // Once one character needs a fallback font, the rest of the batch stays with the fallback, apart
  // from end-user-defined characters. In Japanese text "a~b" with encodeOption set and no
  // nameFlag, "~" sets the latch and "b" follows it, even if the CMap knows "b".
  bool latch = false;
  const auto fallbackKind = [&](int32_t* kind) -> int32_t {
    int32_t answer = 3;
    if (int32_t e = checkFallbackEmbedding(index, &answer)) return e;
    *kind = answer == 4 ? kSegFallback4 : kSegFallback3;
    return 0;
  };
  const int32_t lastRun = static_cast<int32_t>(b.runs.size()) - 1;
  for (int32_t run = 0; run <= lastRun; ++run) {
    const UnicodeString& text = b.runs[static_cast<size_t>(run)].text;
    for (int32_t i = 0; i < text.length(); ++i) {
      const char16_t c = text.charAt(i);
      int32_t kind = kSegRequested;
      FaceIdentity eudc;
      const bool escaped =
          !nameFlag && encodeOption &&
          ((c == 0x7E && language == kLangJapanese) ||
           (c == 0x5C && (language == kLangJapanese || language == kLangKorean)));
      if (escaped) {
        latch = true;
        if (int32_t e = fallbackKind(&kind)) return e;
      } else {
        int32_t answer = 0;
        bool found = true;
        if (int32_t e = checkGlyphSource(c, &answer, &eudc, &found)) return e;
        if (answer == 2) {
          kind = kSegEudc;
        } else {
#ifdef PDFMAKER_HAVE_RESBANK
          const int32_t cid = pr_FindCid(recordAt(*this, index).cmap.cmapId, c);
#else
          // Without the resource bank no CID can be looked up, so each character that is not
          // end-user-defined goes to a fallback.
          const int32_t cid = 0;
#endif
          if (cid == 0 || !found || latch) {
            latch = true;
            if (int32_t e = fallbackKind(&kind)) return e;
          } else {
            kind = answer;
          }
        }
      }
      // Two neighbouring end-user-defined characters from different faces have the same kind but
      // need separate segments, as a segment selects just one face.
      if (kind != cut.cur.kind || (kind == kSegEudc && eudc.face != cut.cur.eudcFace))
        cut.change(kind, 0, eudc.face, run, i);
      cut.count(run, i);
    }
  }
  cut.finish(lastRun, b.runs.back().text.length());

  const TextSettings& snap = b.snapshot;
  for (const Segment& s : cut.segments) {
    FontRequest request = saved;
    // The requested font keeps nameFlag and is written with its CMap. Every other kind is selected
    // with nameFlag false and encoded character by character. The writing mode is applied after
    // resolving here, but before it for the other kinds.
    if (s.kind == kSegRequested) {
      if (int32_t e = selectFont(request, usage, nameFlag, false)) return e;
      if (int32_t e = resolveCurrentFont(1, 0, 0, usage, nameFlag)) return e;
      if (int32_t e = applyWritingMode(snap.direction, snap.flipped, nameFlag)) return e;
      if (int32_t e = writeCMapSegment(s.range)) return e;
      continue;
    }
    if (s.kind == kSegEudc) request.face = s.eudcFace;
    if (int32_t e = selectFont(request, usage, false, false)) return e;
    if (int32_t e = applyWritingMode(snap.direction, snap.flipped, false)) return e;
    if (int32_t e = resolveCurrentFont(1, requestTypeOf(s.kind), 0, usage, false)) return e;
    if (int32_t e = writeEncodedSegment(s.range)) return e;
  }
  if (int32_t e = selectFont(saved, usage, nameFlag, false)) return e;
  return resolveCurrentFont(0, 0, 0, usage, nameFlag);
}

// Cuts first and writes afterwards, like writeBatchByCMap, but takes the one-byte codes while
// cutting, so segments of the face itself need no second look at the characters. Only
// end-user-defined and fallback segments go through writeEncodedSegment.
int32_t C_Pdf::writeBatchBySimpleFont() {
  Tracking* t = textTracking();
  if (!t) return 0;
  const TextRunBuffer& b = textBatch;
  const int32_t usage = b.runs.front().usage;
  const bool nameFlag = b.snapshot.nameFlag;
  const int32_t keptEncoding = t->encodingCode;
  const FontRequest saved = t->request;
  const int32_t index = t->selection.horizontalIndex;
  if (!validIndex(*this, index)) return fail(kErrEmptyFontName, kMsgEmptyFontName, 2);
  // Read before any segment is written, since writing may select other pages; the final resolve
  // uses it to return to the page the batch began with.
  const uint8_t startPage = recordAt(*this, index).pageOrWinAnsi;
  const bool trueType = recordAt(*this, index).subtype == "TrueType";
  ServiceFont* f = nullptr;
  if (int32_t e = recordFont(*this, index, &f)) return e;

  SegmentCutter cut;
  const int32_t lastRun = static_cast<int32_t>(b.runs.size()) - 1;
  for (int32_t run = 0; run <= lastRun; ++run) {
    const UnicodeString& text = b.runs[static_cast<size_t>(run)].text;
    for (int32_t i = 0; i < text.length(); ++i) {
      const char16_t c = text.charAt(i);
      int32_t answer = 0;
      FaceIdentity eudc;
      bool found = true;
      if (int32_t e = checkGlyphSource(c, &answer, &eudc, &found)) return e;
      int32_t kind = answer;
      bool hasByte = false;
      uint8_t byte = 0, page = 0;
      if (answer != 2) {
        // A TrueType character with a WinAnsi code is written as that byte, as U+00E9 becomes
        // 0xE9. One without goes to a fallback segment, which holds no bytes. Type 1 characters
        // always get a byte, together with the page it belongs to.
        if (trueType) {
          byte = pdfw_winAnsiCode(c);
          hasByte = byte != 0;
          if (!hasByte) {
            int32_t fallback = 3;
            if (int32_t e = checkFallbackEmbedding(index, &fallback)) return e;
            kind = fallback == 4 ? kSegFallback4 : kSegFallback3;
          }
        } else {
          bool has = false;
          getType1Code(*f, c, &byte, &page, &has, usage == kUsageGlyphIds);
          hasByte = true;
        }
      }
      // Codes of another page of a Type 1 face are written in their own font.
      const bool newPage = !trueType && kind <= kSegVariant && page != cut.cur.page;
      if (kind != cut.cur.kind || newPage ||
          (kind == kSegEudc && eudc.face != cut.cur.eudcFace))
        cut.change(kind, trueType ? 0 : page, eudc.face, run, i);
      // The byte must be added before count(), which may close the segment with this character and
      // put an empty one in its place; added later, it would open the next segment while the range
      // counts it in this one.
      if (hasByte && kind <= kSegVariant) cut.cur.bytes.push_back(static_cast<char>(byte));
      cut.count(run, i);
    }
  }
  cut.finish(lastRun, b.runs.back().text.length());

  for (const Segment& s : cut.segments) {
    FontRequest request = saved;
    if (s.kind <= kSegVariant) {
      // Set on both sides of selectFont, so that the selection and the resolving after it both
      // work with this value, whatever selectFont leaves there. The other kinds do the same with
      // their own value.
      textTracking()->encodingCode = 0;
      if (int32_t e = selectFont(request, usage, nameFlag, false)) return e;
      textTracking()->encodingCode = 0;
      if (int32_t e = resolveCurrentFont(1, 0, s.page, usage, nameFlag)) return e;
      if (int32_t e = switchFontDirection(false)) return e;
      const int32_t e = s.range.firstRun == s.range.lastRun
                            ? showPieceOneByte(s.bytes, s.range)
                            : showPieceOneByteArray(s.bytes, s.range);
      if (e) return e;
      continue;
    }
    textTracking()->encodingCode = 7;
    if (s.kind == kSegEudc) request.face = s.eudcFace;
    if (int32_t e = selectFont(request, usage, false, false)) return e;
    textTracking()->encodingCode = 7;
    if (int32_t e = resolveCurrentFont(1, requestTypeOf(s.kind), 0, usage, false)) return e;
    if (int32_t e = writeEncodedSegment(s.range)) return e;
  }
  if (int32_t e = selectFont(saved, usage, nameFlag, false)) return e;
  // The result is held back until encodingCode has its old value again, so the setting is put back
  // even when this last resolve fails.
  int32_t e = resolveCurrentFont(0, 0, startPage, usage, nameFlag);
  textTracking()->encodingCode = keptEncoding;
  return e;
}
