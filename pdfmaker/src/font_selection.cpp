// Font selection: a content's current font request, resolved into the horizontal and, in
// vertical writing, the vertical font record of the font table.
#include <cmath>
#include <cstring>

#include "doors.h"
#include "font_embedding.h"
#include "font_table.h"
#include "glyphsvc/font_description.h"
#include "glyphsvc/font_enum.h"
#include "glyphsvc/text_metric.h"
#include "pdfmaker/pl_api.h"

namespace {

using Tracking = ResourceRecord::TextTracking;
using QXFontService_NS::FS_EnumLogFontEx;
using QXFontService_NS::FS_FontResourceType;
using QXFontService_NS::FS_NewTextMetricEx;

// Given to fail() as message numbers. resolveCurrentFont picks kMsgEncoding when
// pdfw_fontLanguageVariant answers 3311 and kMsgLanguage for its other errors.
constexpr int kMsgEncoding = 15, kMsgLanguage = 16, kMsgTextMetrics = 107;

bool isSfntFileType(int32_t t) { return t == 5 || t == 6 || t == 8 || t == 9; }

// Votes of the faces of a family for one CJK language.
struct LanguageVote {
  // kLangNone means that no face has voted yet, which is also how a face without CJK bits leaves
  // it.
  int32_t language = kLangNone;
  bool contradicted = false;
  // Kept for faces that cast no vote too, so that detectFontLanguage can tell whether asking for
  // the text metrics is worthwhile.
  int32_t lastFileType = 0;
};

// The bits are those of the OS/2 table's first code page range. The first match in this order
// wins: a face with both bit 17 and bit 18 set counts as Japanese. Either of the two Korean bits
// is enough.
int languageOfBits(uint32_t bits) {
  if (bits & (1u << 17)) return kLangJapanese;
  if (bits & (1u << 18)) return kLangSimplifiedChinese;
  if (bits & (1u << 20)) return kLangTraditionalChinese;
  if (bits & ((1u << 19) | (1u << 21))) return kLangKorean;
  return kLangNone;
}

// Callback of pdfw_enumFontFamilies, called with the LanguageVote as its user data. A face votes
// only if it is an sfnt with metrics whose code page bits name a CJK language; other faces return
// 0 and leave the vote alone. The one nonzero answer is for a contradiction.
int voteLanguage(FS_FontResourceType, const FS_EnumLogFontEx* logFont,
                 const FS_NewTextMetricEx* metrics, void* data) {
  auto* vote = static_cast<LanguageVote*>(data);
  if (!logFont) return 0;
  const int32_t type = static_cast<int32_t>(logFont->fileType);
  // Stored before the checks below, because the fallback in detectFontLanguage needs the type of a
  // face that did not vote.
  vote->lastFileType = type;
  if (!isSfntFileType(type) || !metrics) return 0;
  const int language = languageOfBits(metrics->getCodePageBits0());
  if (language == kLangNone) return 0;
  if (vote->language != kLangNone && vote->language != language) {
    // A family whose faces disagree is taken as Japanese.
    vote->language = kLangJapanese;
    vote->contradicted = true;
    return 1;
  }
  vote->language = language;
  return 0;
}

// The record list and the current content's font lists as they were, to undo a failed step.
struct TableMark {
  size_t table = 0, resources = 0, fontList = 0;
};

}  // namespace

// The model picks the operator: -100 writes RGB, -98 CMYK and other models gray. The lower case
// operators set the fill colour and the upper case ones the stroke colour.
int32_t C_Pdf::writeColorValue(bool fill, const ColorValue& v) {
  if (v.model == -100) return setColor(fill ? PL_OP_rg : PL_OP_RG, v.c);
  if (v.model == -98) return setColor(fill ? PL_OP_k : PL_OP_K, v.c);
  return setColor(fill ? PL_OP_g : PL_OP_G, v.c);
}

// Sets fill and stroke to the same colour. If the fill fails, the stroke is not written and the
// error goes back to the caller. With PL_FONT_KEEP_COLOR neither is touched.
int32_t C_Pdf::applyTextColor(const FontRequest& request) {
  if (request.style & PL_FONT_KEEP_COLOR) return 0;
  if (int32_t e = writeColorValue(true, request.color)) return e;
  return writeColorValue(false, request.color);
}

// Finds the CJK language of a face in two steps: first the votes of the family's faces, then, if
// none voted and the last face seen was an sfnt, the flags of the text metrics for this weight and
// slant. An answer of kLangNone is a success, not an error.
int32_t C_Pdf::detectFontLanguage(const UnicodeString& face, int32_t weight, bool italic,
                                  int32_t* language) {
  LanguageVote vote;
  pdfw_enumFontFamilies(*this, face, voteLanguage, &vote);
  if (!vote.contradicted && vote.language == kLangNone && isSfntFileType(vote.lastFileType)) {
    FS_NewTextMetricEx m;
    if (int32_t e = pdfw_getNewTextMetric(*this, face, weight, italic, &m))
      return fail(e, kMsgTextMetrics, 0, kLabelFontName, face);
    // The flags and answers run in the same order, since the index of the flag that is set picks
    // the answer.
    const bool flags[4] = {m.isJapanese(), m.isChineseSimp(), m.isChineseTrad(), m.isKorean()};
    const int32_t answers[4] = {kLangJapanese, kLangSimplifiedChinese, kLangTraditionalChinese,
                                kLangKorean};
    int count = 0, which = -1;
    for (int i = 0; i < 4; ++i)
      if (flags[i]) ++count, which = i;
    // Only a single flag decides. A face that reports both Japanese and Korean gives a count of 2,
    // and the language stays kLangNone.
    if (count == 1) vote.language = answers[which];
  }
  *language = vote.language;
  return 0;
}

// Makes attrs the working copy of the request. resolveCurrentFont later changes the size and
// decoration lines in attrs, while t->request keeps the values the caller gave.
int32_t C_Pdf::applyFontAttributes(const FontRequest& request) {
  Tracking* t = textTracking();
  if (!t) return 0;
  t->attrs = request;
  t->style = request.style;
  t->encodingCode = 7;
  // The language is kept per face name alone, so the weight and slant of the first request for a
  // face decide for later ones. A failed detection adds no entry, and the next request tries
  // again.
  auto it = faceLanguages.find(request.face);
  if (it == faceLanguages.end()) {
    int32_t language = kLangNone;
    if (int32_t e = detectFontLanguage(request.face, request.weight,
                                       (request.style & PL_FONT_ITALIC) != 0, &language))
      return e;
    it = faceLanguages.emplace(request.face, language).first;
  }
  t->language = it->second;
  return 0;
}

namespace {

using Selected = ResourceRecord::SelectedFont;

// When eight selections are kept, rememberSelection drops the oldest before adding another.
constexpr size_t kMaxSelected = 8;

// Compares the stored bits, not the values: 0.0 and -0.0 differ here, and a NaN equals a NaN with
// the same bits.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The whole component array is compared whatever the model, so a difference in a component the
// model does not use also makes two colours differ. That costs only a missed reuse.
bool sameColorExactly(const ColorValue& a, const ColorValue& b) {
  return a.places == b.places && a.model == b.model && std::memcmp(a.c, b.c, sizeof a.c) == 0;
}

// The dash sizes are compared before the bytes, so memcmp stays inside both arrays; empty dashes
// skip it, as their data pointers may be null.
bool sameLineExactly(const DecorationLine& a, const DecorationLine& b) {
  return a.places == b.places && a.type == b.type && sameBits(a.width, b.width) &&
         sameColorExactly(a.color, b.color) && a.dash.size() == b.dash.size() &&
         (a.dash.empty() ||
          std::memcmp(a.dash.data(), b.dash.data(), a.dash.size() * sizeof(float)) == 0) &&
         sameBits(a.phase, b.phase);
}

// Stands for reuse of a whole selection with its attrs, so size, colour and the three decoration
// lines must match as well as the fields that choose the font.
bool sameRequestExactly(const FontRequest& a, const FontRequest& b) {
  return a.face == b.face && a.places == b.places && a.style == b.style && a.weight == b.weight &&
         sameBits(a.size, b.size) && sameColorExactly(a.color, b.color) &&
         sameLineExactly(a.strike, b.strike) && sameLineExactly(a.underline, b.underline) &&
         sameLineExactly(a.overline, b.overline);
}

// The request type of a selection from the embedding mode of its face.
int32_t requestTypeOf(int32_t mode, int32_t usage, bool selectOption) {
  // Must give the same types as the mapping written out in selectFont: findSelection compares this
  // result with the type that selectFont handed to rememberSelection.
  if (mode == 2) return 1;
  if (mode == 6) return 2;
  if (usage == kUsageGlyphIds) return selectOption ? 1 : 2;
  return 0;
}

}  // namespace

// Makes a request current. A changed request is first looked for among the kept selections; if
// none fits, its attributes are applied, the embedding mode gives the request type, and
// resolveCurrentFont finds the font records. An unchanged request only has its colours written.
// With keep, the request also becomes liveText.font; registerCharacter passes false for its
// temporary switch. The outcome is stored in selectResult.
int32_t C_Pdf::selectFont(const FontRequest& request, int32_t usage, bool nameFlag, bool keep) {
  Tracking* t = textTracking();
  if (!t) return 0;
  // An empty face fails before the current request is touched, so the font selected earlier stays
  // current.
  if (request.face.isEmpty())
    return t->selectResult = fail(kErrEmptyFontName, kMsgEmptyFontName, 1);
  const bool changed = !t->hasRequest || usage != t->requestUsage ||
                       !pdfw_sameFontRequest(request, t->request);
  if (changed)
    if (const Selected* s = findSelection(request, usage, nameFlag)) {
      // The same selection as before, with its effects on the records and the colours.
      ++fonts().resolutions;
      t->request = request;
      t->requestUsage = usage;
      t->hasRequest = true;
      // These attrs were saved after a full resolution, so their size already has the script shift
      // and their decoration lines have the defaults filled in.
      t->attrs = s->attrs;
      t->style = request.style;
      t->encodingCode = 7;
      t->language = s->language;
      FontContext& fc = fonts();
      // Written again because another resolution may have left other facts in the same record; one
      // made by name, for instance, leaves 0.
      if (s->hasVertical) fc.table[static_cast<size_t>(s->selection.verticalIndex)].embeddingFacts =
          s->facts;
      fc.table[static_cast<size_t>(s->selection.horizontalIndex)].embeddingFacts = s->facts;
      t->selection = s->selection;
      t->verticalFont = false;
      t->simulateOblique = (t->selection.faceFlags & 16) != 0;
      // The colours are applied from attrs and then from the request, as on the full path, where
      // resolveCurrentFont does the first and this method the second.
      int32_t e = applyTextColor(t->attrs);
      if (keep && &request != &liveText.font) liveText.font = request;
      if (e == 0) e = applyTextColor(request);
      // The tracking record is fetched again after the colours, whose writing can bring about
      // other font selections.
      t = textTracking();
      t->selectResult = e;
      if (e != 0) t->hasRequest = false;
      return e;
    }
  int32_t e = 0;
  if (changed) {
    t->request = request;
    t->requestUsage = usage;
    t->hasRequest = true;
    e = applyFontAttributes(request);
  } else {
    // With PL_FONT_KEEP_COLOR there is nothing to write for an unchanged request, so it answers
    // with the stored result of the selection before.
    e = (request.style & PL_FONT_KEEP_COLOR) ? t->selectResult : applyTextColor(request);
  }
  // For an unchanged request this is the end: its records are already selected, and a resolution
  // would only repeat the work.
  if (e == 0 && !changed) {
    if (keep && &request != &liveText.font) liveText.font = request;
    return 0;
  }
  if (e == 0) {
    int32_t mode = 0;
    e = getEmbeddingModeForName(request.face, request.weight, request.style & 0x302, &mode,
                                nameFlag, usage);
    if (e == 0) {
      int32_t type = 0;
      // Modes 2 and 6 fix the type for either usage. Otherwise glyph ids take 1 or 2 by the select
      // option, and characters take 0.
      if (mode == 2) type = 1;
      else if (mode == 6) type = 2;
      else if (usage == kUsageGlyphIds) type = embed.selectOption ? 1 : 2;
      // resolveCurrentFont adds one to this count. From 10, a plain resolution ends at 11; if
      // writing the colours led to another one it ends at 12, and lastResolution then belongs to
      // that other one, so nothing is remembered. A font just added to the list is not remembered
      // either: that happens at a later selection that finds it listed.
      const uint32_t before = fonts().resolutions;
      e = resolveCurrentFont(0, type, 0, usage, nameFlag);
      // Kept unless the colours wrote the batch before it, which selected its own fonts.
      if (e == 0 && fonts().resolutions == before + 1 && fonts().lastResolution.listed)
        rememberSelection(request, usage, nameFlag, type);
      if (keep && &request != &liveText.font) liveText.font = request;
      if (e == 0) e = applyTextColor(request);
    }
  }
  t = textTracking();
  t->selectResult = e;
  // A request that could not be resolved is not current: the next selection tries again
  // instead of taking the fonts of the request before it.
  if (e != 0 && changed) t->hasRequest = false;
  return e;
}

// Writes the colours of the live request again without resolving a font, so it relies on that font
// still being the selected one. With PL_FONT_KEEP_COLOR it writes nothing and answers with the
// stored result.
int32_t C_Pdf::selectLiveFontAgain() {
  Tracking* t = textTracking();
  if (!t) return 0;
  const FontRequest& request = liveText.font;
  return (request.style & PL_FONT_KEEP_COLOR) ? t->selectResult : applyTextColor(request);
}

namespace {

using Resolved = ResourceRecord::ResolvedFont;

// At 32 answers resolveCurrentFont drops the oldest to make room.
constexpr size_t kMaxResolved = 32;

// The question a resolution answers (the face apart): it is answered alike while the font list
// holds its fonts.
Resolved resolutionQuestion(const FontRequest& a, const FontKey& key, int32_t requestType,
                            bool nameFlag, bool verticalWriting, int32_t embedMode,
                            uint32_t generation) {
  // The face is left out so that a lookup need not copy the string; resolveCurrentFont fills it in
  // only when the answer is kept. Size and colours are missing because they do not choose the
  // font: rise and size are worked out after the lookup, for each request.
  Resolved q;
  q.style = a.style & 0x302;
  q.weight = a.weight;
  q.language = key.language;
  q.variant = key.variant;
  q.usage = key.usage;
  q.requestType = requestType;
  q.embedMode = embedMode;
  q.page = key.pageOrWinAnsi;
  q.nameFlag = nameFlag;
  q.verticalWriting = verticalWriting;
  q.generation = generation;
  return q;
}

// Compares the face last, after the cheap number fields. A field added to the question must be
// compared here too, or answers to different questions would be mixed up.
bool sameQuestion(const Resolved& a, const Resolved& b, const UnicodeString& face) {
  return a.style == b.style && a.weight == b.weight && a.language == b.language &&
         a.variant == b.variant && a.usage == b.usage && a.requestType == b.requestType &&
         a.embedMode == b.embedMode && a.page == b.page && a.nameFlag == b.nameFlag &&
         a.verticalWriting == b.verticalWriting && a.generation == b.generation &&
         a.face == face;
}

// A position is an index into the content's font list, and the entry there is an index into the
// font table. Both are range checked, and the pair must still belong together: after the list was
// cut back to 5 entries, a kept position 5 no longer holds.
bool holds(const ResourceRecord& res, size_t tableSize, int32_t position, int32_t index) {
  return position >= 0 && static_cast<size_t>(position) < res.fontList.size() &&
         res.fontList[static_cast<size_t>(position)] == index && index >= 0 &&
         static_cast<size_t>(index) < tableSize;
}

// The answer kept for the question, while the list still holds its fonts at their places.
const Resolved* findResolution(const ResourceRecord& res, size_t tableSize, const Resolved& q,
                               const UnicodeString& face) {
  // The first entry with the same question decides. If its fonts have moved, the answer is nullptr
  // and resolveCurrentFont does the full work.
  for (const Resolved& r : res.resolvedFonts) {
    if (!sameQuestion(r, q, face)) continue;
    const FontSelection& s = r.selection;
    if (!holds(res, tableSize, s.horizontalPosition, s.horizontalIndex)) return nullptr;
    if (r.hasVertical && !holds(res, tableSize, s.verticalPosition, s.verticalIndex))
      return nullptr;
    return &r;
  }
  return nullptr;
}

}  // namespace

// Looks for a selection kept by rememberSelection that can be taken over without resolving. It
// reads fontContext directly instead of through fonts(), so that a lookup does not create the
// context. The result points into selectedFonts and holds only until that list changes.
const ResourceRecord::SelectedFont* C_Pdf::findSelection(const FontRequest& request,
                                                          int32_t usage, bool nameFlag) {
  Tracking* t = textTracking();
  if (!t || !fontContext || !embedSets) return nullptr;
  FontContext& fc = *fontContext;
  ResourceRecord& res = currentTarget->resources;
  for (const Selected& s : res.selectedFonts) {
    // Everything the resolution depended on must be unchanged: the direction decides on a vertical
    // record, the version on the language variant. The generation guards the table indexes, and
    // the sets must be matched before s.entry is followed further down.
    if (s.usage != usage || s.nameFlag != nameFlag || s.direction != t->direction ||
        s.version != version || s.embedMode != embed.embedMode ||
        s.generation != fc.generation || s.sets != embedSets.get() ||
        !sameRequestExactly(s.request, request))
      continue;
    // Its fonts are still where they were and decided.
    const FontSelection& sel = s.selection;
    // Like holds(), but the record must also have its embedding mode decided, because selectFont
    // takes a kept selection over without deciding anything.
    const auto usable = [&](int32_t position, int32_t index) {
      return position >= 0 && static_cast<size_t>(position) < res.fontList.size() &&
             res.fontList[static_cast<size_t>(position)] == index && index >= 0 &&
             static_cast<size_t>(index) < fc.table.size() &&
             fc.table[static_cast<size_t>(index)].embeddingMode != 0;
    };
    if (!usable(sel.horizontalPosition, sel.horizontalIndex)) return nullptr;
    if (s.hasVertical && !usable(sel.verticalPosition, sel.verticalIndex)) return nullptr;
    // The face's entry is taken as the embedding decision takes it; a face listed as one that
    // may not be embedded fails there, and a decision that changed resolves another way.
    if (!s.embedSet && s.entry->listed && embed.errorIfNotEmbeddable) return nullptr;
    pdfw_takeEmbeddingEntry(*s.entry, s.embedSet, 0);
    // By name, mode 2 counts as 1. For characters the type is then 0 instead of 1, and a selection
    // kept with type 1 is refused.
    int32_t mode = s.entry->mode;
    if (nameFlag && mode == 2) mode = 1;
    if (requestTypeOf(mode, usage, embed.selectOption) != s.requestType) return nullptr;
    return &s;
  }
  return nullptr;
}

// Keeps the current selection for findSelection. It must run right after a successful
// resolveCurrentFont, since attrs, selection and lastResolution are read as that call left them.
// It gives up quietly if a piece is missing; the next selection is then merely slower.
void C_Pdf::rememberSelection(const FontRequest& request, int32_t usage, bool nameFlag,
                              int32_t requestType) {
  Tracking* t = textTracking();
  if (!t || usage < 0 || usage > 2 || !embedSets) return;
  // Only looks the font up and does not open it: the embedding entry needed below is in the memo
  // of a font already open.
  ServiceFont* f = openedFont(request.face, request.weight, (request.style & 0x302) != 0);
  if (!f) return;
  const ServiceFont::Memo::EmbedEntry& kept = f->memo.embedEntries[static_cast<size_t>(usage)];
  // An entry made from other embedding sets than the current ones is not kept.
  if (!kept.entry || kept.sets != embedSets.get()) return;
  ResourceRecord& res = currentTarget->resources;
  if (res.selectedFonts.size() >= kMaxSelected) res.selectedFonts.erase(res.selectedFonts.begin());
  Selected s;
  s.request = request;
  s.usage = usage;
  s.direction = t->direction;
  s.version = version;
  s.embedMode = embed.embedMode;
  s.requestType = requestType;
  s.nameFlag = nameFlag;
  s.generation = fonts().generation;
  s.attrs = t->attrs;
  s.language = t->language;
  s.selection = t->selection;
  s.facts = fonts().lastResolution.facts;
  s.hasVertical = fonts().lastResolution.hasVertical;
  s.entry = kept.entry;
  s.sets = kept.sets;
  s.embedSet = kept.embedSet;
  res.selectedFonts.push_back(std::move(s));
}

// Turns attrs into a FontSelection: the horizontal record and, in vertical writing, the vertical
// one, each found or added through addFontResource with its embedding mode decided. A kept answer
// skips the questions to the font service. Size, rise and decoration defaults are worked out
// either way. With reason 1 the horizontal font is written at once if no vertical one stands
// beside it. The colours come last.
int32_t C_Pdf::resolveCurrentFont(int32_t reason, int32_t requestType, uint8_t pageOrWinAnsi,
                                  int32_t usage, bool nameFlag) {
  Tracking* t = textTracking();
  if (!t) return 0;
  FontRequest& a = t->attrs;
  if (a.face.isEmpty()) return fail(kErrEmptyFontName, kMsgEmptyFontName, 1);
  FontKey key;
  key.language = t->language;
  int32_t detail = 0;
  if (int32_t e = pdfw_fontLanguageVariant(t->language, t->encodingCode, version, &key.variant,
                                           &detail))
    return fail(e, e == 3311 ? kMsgEncoding : kMsgLanguage, detail);
  // Request types 1 to 4 take the identity variant in place of the language's own, but only with a
  // page value of 0.
  if (requestType >= 1 && requestType <= 4 && pageOrWinAnsi == 0) key.variant = kVariantIdentity;
  key.pageOrWinAnsi = pageOrWinAnsi;
  key.usage = usage;

  const int32_t style = a.style & 0x302;
  const bool verticalWriting = t->direction == 1 || t->direction == 2;
  FontContext& fc = fonts();
  // Counted before anything can fail, so selectFont can tell whether other resolutions ran inside
  // its own.
  ++fc.resolutions;
  ResourceRecord& res = currentTarget->resources;
  // A question answered before from this content's font list gets the same fonts again: the
  // faces' answers do not change, and the records it found are found first again.
  Resolved question = resolutionQuestion(a, key, requestType, nameFlag, verticalWriting,
                                         embed.embedMode, fc.generation);
  const Resolved* known = findResolution(res, fc.table.size(), question, a.face);

  FontSelection sel;
  int32_t facts = 0;
  bool hasVertical = false;
  std::string baseFont;
  if (known) {
    // The whole selection is copied first; the rise in it belongs to an earlier request and is
    // worked out anew below.
    sel = known->selection;
    facts = known->facts;
    hasVertical = known->hasVertical;
  } else {
    int32_t realStyle = 0, realWeight = 0;
    if (int32_t e = getFontStyleFlags(a.face, style, a.weight, &realStyle, &realWeight,
                                      &sel.faceFlags))
      return e;
    if (int32_t e = resolveBaseFontName(a.face, style, a.weight, t->language, &baseFont))
      return e;
    key.face = a.face;
    key.weight = a.weight;
    key.italic = (a.style & PL_FONT_ITALIC) != 0;
    // A font taken by name is not asked for its embedding flags, so its facts stay 0.
    if (!nameFlag)
      if (int32_t e = getEmbeddingFlags(a.face, style ? 0x302 : 0, a.weight, usage, &facts))
        return e;
  }
  float textSize = a.size;
  // Starts from the request's size, not from attrs, which may hold an already shifted one. If 12
  // was reduced to 8 by an earlier resolution, a second one works from 12 again and does not
  // shrink the 8.
  pdfw_scriptShift(a.style, t->request.size, &sel.rise, &textSize);
  a.size = textSize;
  // The defaults depend on the text size, so they are set only after the shifted size is in attrs.
  pdfw_setDecorationDefaults(a.underline, a.size);
  pdfw_setDecorationDefaults(a.overline, a.size);
  pdfw_setDecorationDefaults(a.strike, a.size);

  // Sizes are enough to undo a step, because new records and list entries are added at the end.
  const TableMark mark{fc.table.size(), fc.resources.size(), res.fontList.size()};
  const auto undo = [&](int32_t e) {
    // A record made by the failing step is not kept.
    fc.table.resize(mark.table);
    fc.resources.resize(mark.resources);
    // The name lists can be shorter than the lists they go with. Without the check, resize would
    // lengthen them with empty entries.
    if (fc.resourceNames.size() > mark.resources) fc.resourceNames.resize(mark.resources);
    res.fontList.resize(mark.fontList);
    if (res.fontListNames.size() > mark.fontList) res.fontListNames.resize(mark.fontList);
    return e;
  };
  // Mode 0 means undecided. A record already decided, perhaps by an earlier request that shares
  // it, keeps its mode. The record's own face is asked about, not the one in attrs.
  const auto decide = [&](FontRecord& r) -> int32_t {
    if (r.embeddingMode != 0) return 0;
    int32_t mode = 0;
    if (int32_t e = getEmbeddingMode(r.face.face, r.face.style, r.face.weight, usage,
                                     requestType, &mode))
      return e;
    r.embeddingMode = mode;
    return 0;
  };

  if (known) {
    if (hasVertical) {
      FontRecord& vr = fc.table[static_cast<size_t>(sel.verticalIndex)];
      if (int32_t e = decide(vr)) return undo(e);
      vr.embeddingFacts = facts;
    }
    // Worked out as for a new font: request type 1 drops the by-name wish unless the embed mode is
    // 1.
    sel.nameFlag = nameFlag && !(requestType == 1 && embed.embedMode != 1);
  } else {
    if (verticalWriting) {
      // The vertical font's name has exactly one '@' in front: both "Song" and "@Song" give
      // "@Song".
      const std::string vname = (!baseFont.empty() && baseFont[0] == '@') ? baseFont
                                                                           : "@" + baseFont;
      sel.baseFont = vname;
      key.baseFont = vname;
      if (int32_t e = standsInVerticalFont(a.face, style, a.weight, &hasVertical)) return e;
      if (hasVertical) {
        // Bit 1 marks the record being added as the vertical one and is cleared again before the
        // horizontal font is added. The vertical font is not taken by name; the flag is set anew
        // for the horizontal one.
        sel.faceFlags |= 1;
        sel.nameFlag = false;
        if (int32_t e = addFontResource(sel, key)) return undo(e);
        sel.verticalIndex = res.fontList[static_cast<size_t>(sel.verticalPosition)];
        sel.faceFlags &= ~1;
        FontRecord& vr = fc.table[static_cast<size_t>(sel.verticalIndex)];
        if (int32_t e = decide(vr)) return undo(e);
        vr.embeddingFacts = facts;
      }
    }
    baseFont = pdfw_withoutAt(baseFont);
    sel.baseFont = baseFont;
    key.baseFont = baseFont;
    sel.nameFlag = nameFlag && !(requestType == 1 && embed.embedMode != 1);
    if (int32_t e = addFontResource(sel, key)) return undo(e);
    sel.horizontalIndex = res.fontList[static_cast<size_t>(sel.horizontalPosition)];
    // Set only after both records exist. With these two bits currentFontRecord prefers the
    // vertical record.
    if (hasVertical) {
      sel.faceFlags |= 1;
      sel.directionFlags |= 2;
    }
  }
  {
    FontRecord& hr = fc.table[static_cast<size_t>(sel.horizontalIndex)];
    // Read before decide(), which fills in the mode. The change to mode 1 for a font taken by name
    // is thus made only when the record is first decided, not on a later request that shares it.
    const bool undecided = hr.embeddingMode == 0;
    if (int32_t e = decide(hr)) return undo(e);
    if (undecided && sel.nameFlag &&
        (embed.embedMode == 1 || (hr.embeddingMode != 1 && hr.encoding != "Identity-H")))
      hr.embeddingMode = 1;
    hr.embeddingFacts = facts;
  }
  // True if neither the table nor the content's list grew, that is, the fonts were already there.
  // Both selectFont and the code below keep only such results.
  const bool listed = fc.table.size() == mark.table && res.fontList.size() == mark.fontList;
  fc.lastResolution = FontContext::LastResolution{listed, facts, hasVertical};
  // Kept when the fonts were found in the list as they were: asked again, they are found so.
  if (!known && listed) {
    if (res.resolvedFonts.size() >= kMaxResolved) res.resolvedFonts.erase(res.resolvedFonts.begin());
    question.face = a.face;
    question.selection = sel;
    question.facts = facts;
    question.hasVertical = hasVertical;
    res.resolvedFonts.push_back(std::move(question));
  }
  // Moves sel away, so the copy for resolvedFonts has to be made above.
  t->selection = std::move(sel);
  t->verticalFont = false;
  // A slant is simulated on a face that has no italic of its own.
  t->simulateOblique = (t->selection.faceFlags & 16) != 0;
  // Bit 2 is set when a vertical font was found; the direction is then left for the text output to
  // choose.
  if (reason == 1 && !(t->selection.directionFlags & 2))
    if (int32_t e = switchFontDirection(false)) return e;
  return applyTextColor(a);
}

// Changes the text matrix and the direction of the current content, each only if it differs. A new
// direction needs a new resolution, since it decides whether there is a vertical record.
// selectFont would not do that, because it sees the request as unchanged.
int32_t C_Pdf::applyWritingMode(int32_t direction, bool flipped, bool nameFlag) {
  Tracking* t = textTracking();
  if (!t) return 0;
  if (flipped != t->flipped) {
    // Flipped text space has its y axis pointing down; turning it off brings the identity back.
    setTextMatrix(flipped ? MatrixRecord{decimalPlaces, 1, 0, 0, -1, 0, 0}
                          : MatrixRecord{decimalPlaces, 1, 0, 0, 1, 0, 0});
    t->flipped = flipped;
  }
  if (direction == t->direction) return 0;
  // Set before resolving, because resolveCurrentFont reads the direction from here.
  t->direction = direction;
  if (!t->hasRequest || t->attrs.face.isEmpty()) return 0;  // no font to select again yet
  int32_t mode = 0;
  if (int32_t e = getEmbeddingModeForName(t->attrs.face, t->attrs.weight, t->attrs.style & 0x302,
                                          &mode, nameFlag, kUsageCharacters))
    return e;
  const int32_t type = mode == 2 ? 1 : mode == 6 ? 2 : 0;
  return resolveCurrentFont(0, type, 0, kUsageCharacters, false);
}

// liveText takes the new mode only after it was applied. registerCharacter calls applyWritingMode
// directly, so its temporary changes do not reach liveText.
int32_t C_Pdf::setWritingMode(int32_t direction, bool flipped) {
  if (direction < 0 || direction > 2) return fail(kErrRange, 24);
  if (int32_t e = applyWritingMode(direction, flipped, false)) return e;
  liveText.direction = direction;
  liveText.flipped = flipped;
  return 0;
}

// Writes the rise and the font operator for one of the two fonts of the selection. If that font
// has no valid position in the list, the flags are changed but nothing is written, and the result
// is still 0.
int32_t C_Pdf::switchFontDirection(bool vertical) {
  Tracking* t = textTracking();
  if (!t) return 0;
  FontSelection& s = t->selection;
  int32_t position;
  if (vertical) {
    s.directionFlags |= 1;
    position = s.verticalPosition;
  } else {
    s.directionFlags &= ~1;
    position = s.horizontalPosition;
  }
  t->verticalFont = vertical;
  ResourceRecord& res = currentTarget->resources;
  if (position < 0 || static_cast<size_t>(position) >= res.fontList.size()) return 0;
  const int32_t index = res.fontList[static_cast<size_t>(position)];
  FontRecord& r = fonts().table[static_cast<size_t>(index)];
  // The rise of the strings that follow: the caller's and the script's together.
  if (int32_t e = writeTextRise(t->wantTs + s.rise)) return e;
  // An entry beyond the end of the shorter name list counts as not by name.
  bool byName = position < static_cast<int32_t>(res.fontListNames.size()) &&
                res.fontListNames[static_cast<size_t>(position)].second;
  if (int32_t e = writeFontOperator(index, t->attrs.size, r.baseFont, &byName, r.embeddingMode))
    return e;
  // Looked up by index again rather than through r, so it does not depend on the records staying
  // in place during the write.
  fonts().table[static_cast<size_t>(index)].used = true;
  // Comes after the font operator, so the pending advance is applied with the new font in force.
  applyPendingAdvance();
  return 0;
}

namespace {

// The index may be -1 or left over from a longer table; both give nullptr.
FontRecord* tableRecord(FontContext& fc, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= fc.table.size()) return nullptr;
  return &fc.table[static_cast<size_t>(index)];
}

}  // namespace

FontRecord* C_Pdf::horizontalFontRecord() {
  Tracking* t = textTracking();
  return t ? tableRecord(fonts(), t->selection.horizontalIndex) : nullptr;
}

FontRecord* C_Pdf::verticalFontRecord() {
  Tracking* t = textTracking();
  return t ? tableRecord(fonts(), t->selection.verticalIndex) : nullptr;
}

// The vertical record is used only when the face has one (face bit 1) and a direction bit is set.
// If its index is not valid, the horizontal record stands in.
FontRecord* C_Pdf::currentFontRecord() {
  Tracking* t = textTracking();
  if (!t) return nullptr;
  const FontSelection& s = t->selection;
  if ((s.faceFlags & 1) && (s.directionFlags & 3))
    if (FontRecord* v = verticalFontRecord()) return v;
  return horizontalFontRecord();
}

// Gives the width of a character in thousandths of the text size and registers it in the font
// record. A character the face lacks may come from a font of end-user-defined characters, which is
// selected for this one call and then switched back. The index is that of the table, not of the
// content's list.
int32_t C_Pdf::registerCharacter(int32_t index, uint16_t ch, int32_t* width, bool vertical) {
  Tracking* t = textTracking();
  // A reference to the table, not to a record: selecting another font may add records and move the
  // existing ones, so records are looked up by index each time.
  auto& table = fonts().table;
  if (index < 0 || static_cast<size_t>(index) >= table.size()) return fail(kErrRange, 24);
  {
    // Measured before, and nothing the answer depends on has changed since.
    FontRecord& r = table[static_cast<size_t>(index)];
    FontRecord::MeasuredWidth m;
    // Slot 0 holds horizontal widths and slot 1 vertical ones. The width of a registered character
    // stays good. For others, a width kept when the record had 40 characters is measured again
    // once it has 41, or when the glyph embedding mode has changed.
    if (r.shownWidths[vertical ? 1 : 0].find(ch, &m) &&
        (m.registered || (m.unicodesSize == r.unicodes.size() &&
                          m.glyphMode == pdfw_isGlyphEmbeddingMode(r.embeddingMode)))) {
      *width = m.width;
      return 0;
    }
  }
  bool present = false;
  bool switched = false;
  FontRequest saved;
  int32_t savedUsage = 0;
  bool savedName = false;
  // Glyph ids are not characters, so there is nothing to look up among the user-defined ones.
  if (t && table[static_cast<size_t>(index)].usage != kUsageGlyphIds) {
    const FontRecord& r = table[static_cast<size_t>(index)];
    ServiceFont* f = nullptr;
    if (int32_t e = openRecordFont(r, &f)) return e;
    FaceIdentity eudc;
    if (int32_t e = checkGlyphOrEudc(*f, ch, r.face.face, &eudc, &present)) return e;
    // If the user-defined font is the record's own face, a switch would change nothing, and the
    // character goes on as missing.
    if (!present && !eudc.face.isEmpty() && eudc.face != r.face.face) {
      // The character comes from the font of end-user-defined characters.
      saved = t->request;
      savedUsage = r.usage;
      savedName = t->selection.nameFlag;
      FontRequest e2;
      e2.places = saved.places;
      e2.face = eudc.face;
      e2.style = saved.style;
      e2.weight = saved.weight;
      e2.size = saved.size;
      if (int32_t e = selectFont(e2, kUsageCharacters, savedName, false)) return e;
      // Resolved again with request type 1, which with page 0 gives the identity variant whatever
      // type selectFont arrived at.
      if (int32_t e = resolveCurrentFont(0, 1, 0, kUsageCharacters, false)) return e;
      if (int32_t e = applyWritingMode(vertical ? 1 : 0, textTracking()->flipped, false)) return e;
      switched = true;
      // From here on the character goes into the record of the user-defined font.
      index = textTracking()->selection.horizontalIndex;
    }
  }
  int32_t e = registerCharacterInRecord(index, ch, width, vertical);
  // Only widths from the record's own face are kept. One from the user-defined font would be
  // returned later without the switch that registers the character there.
  if (e == 0 && present && !switched) {
    FontRecord& r = table[static_cast<size_t>(index)];
    r.shownWidths[vertical ? 1 : 0].keep(
        ch, FontRecord::MeasuredWidth{*width, static_cast<uint32_t>(r.unicodes.size()),
                                      pdfw_isGlyphEmbeddingMode(r.embeddingMode),
                                      r.unicodes.count(ch) != 0});
  }
  // Done even when registering failed, so that the caller finds its own font again. The first
  // error is the one reported: registering, then the font, then the direction.
  if (switched) {
    const int32_t back = selectFont(saved, savedUsage, savedName, false);
    const int32_t dir = applyWritingMode(vertical ? 1 : 0, textTracking()->flipped, false);
    if (e == 0) e = back ? back : dir;
  }
  return e;
}

// Not a pure query: the character is registered in the font as if it were shown. A width of 500 at
// size 12 gives 6.0, and with a horizontal scaling of 50 percent 3.0. The scaling is left out for
// vertical text, whose advance it does not affect.
int32_t C_Pdf::getCharWidth(char16_t ch, float* width) {
  Tracking* t = textTracking();
  if (!t) return 0;
  const FontSelection& s = t->selection;
  const bool vertical = (s.directionFlags & 3) != 0 && s.verticalIndex >= 0;
  const int32_t index = vertical ? s.verticalIndex : s.horizontalIndex;
  if (index < 0) return fail(kErrEmptyFontName, kMsgEmptyFontName, 2);
  int32_t w = 0;
  if (int32_t e = registerCharacter(index, static_cast<uint16_t>(ch), &w, vertical)) return e;
  // Read afresh, since registerCharacter may have selected another font and come back. The size is
  // the one after the script shift.
  float v = static_cast<float>(w) * textTracking()->attrs.size / 1000.0f;
  if (!vertical) v = v * textTracking()->wantTz / 100.0f;
  *width = v;
  return 0;
}

// Empties the font table and all that refers to it. Raising the generation makes the selections
// and resolutions kept in the contents stop matching, as their indexes would point into a new
// table. Opened service fonts are left alone.
void C_Pdf::finishFonts() {
  if (!fontContext) return;
  FontContext& fc = *fontContext;
  fc.table.clear();
  fc.resources.clear();
  fc.resourceNames.clear();
  fc.namesInUse.clear();
  fc.namedEmbedded.clear();
  fc.numberings.clear();
  ++fc.generation;
}

extern "C" {

// The pointer is checked inside the door, so that a null font is reported through fail() like
// other errors. The request is kept as the live one.
PL_ERROR pl_SetFont(C_Pdf* pdf, const PL_FontTD* font) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!font) return p.fail(kErrEmptyPointer, kMsgEmptyPointer, 19);
    return p.selectFont(pdfw_fontRequestFromTD(*font, p.decimalPlaces), kUsageCharacters, false,
                        true);
  });
}

// The mode is passed on as it comes; setWritingMode refuses values outside 0 to 2.
PL_ERROR pl_SetWriteDirect(C_Pdf* pdf, PL_TxtWrtModeE mode, bool flipped) {
  return pdfw_door(pdf, [&](C_Pdf& p) { return p.setWritingMode(mode, flipped); });
}

PL_ERROR pl_GetCharWidth(C_Pdf* pdf, char16_t ch, float* width) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!width) return p.fail(kErrEmptyPointer, kMsgEmptyPointer, 21);
    return p.getCharWidth(ch, width);
  });
}

PL_ERROR pl_FinishFonts(C_Pdf* pdf) {
  pdfw_voidDoor(pdf, [](C_Pdf& p) { p.finishFonts(); });
  return 0;
}

}  // extern "C"
