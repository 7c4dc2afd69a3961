// Shown text is taken into runs of one batch and written when something forces it out (a text
// that cannot join, another kind of operator, the end of the text object or of the content), so
// that the texts of one line become one string or array. Also the text object around it.
#include "text_batch.h"

#include <cmath>
#include <cstring>

#include "doors.h"
#include "font_table.h"
#include "pdfmaker/pl_api.h"

namespace {

using Tracking = ResourceRecord::TextTracking;

constexpr int32_t kErrInvalidMap = 3364;
constexpr int kMsgInvalidMap = 78;
constexpr int32_t kMaxGap = 32767;

static_assert(sizeof(MatrixRecord) == 7 * 4, "matrix records compare byte for byte");

bool sameMatrix(const MatrixRecord& a, const MatrixRecord& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Restores a flag when the scope ends, whatever path it ends by.
class FlagScope {
public:
  FlagScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = saved_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

private:
  bool& flag_;
  bool saved_;
};

}  // namespace

bool pdfw_canJoinTextBatch(const C_Pdf::TextRun& last, const C_Pdf::TextRun& pending, int32_t n,
                           const C_Pdf::TextSettings& snapshot, const C_Pdf::TextSettings& live,
                           int32_t places) {
  return pdfw_joinsLastRun(last, pending, n, snapshot, places) &&
         pdfw_sameBatchSettings(snapshot, live, places);
}

bool pdfw_joinsLastRun(const C_Pdf::TextRun& last, const C_Pdf::TextRun& pending, int32_t n,
                       const C_Pdf::TextSettings& snapshot, int32_t places) {
  if (last.text.isEmpty()) return false;
  if (n < -kMaxGap || n > kMaxGap) return false;
  if (snapshot.direction == 0) {
    if (!pdfw_nearlyEqual(pending.startY, last.startY, places)) return false;
  } else if (!pdfw_nearlyEqual(pending.startX, last.startX, places)) {
    return false;
  }
  return last.usage == pending.usage;
}

bool pdfw_sameBatchSettings(const C_Pdf::TextSettings& snapshot, const C_Pdf::TextSettings& live,
                            int32_t places) {
  if (!pdfw_nearlyEqual(snapshot.Tc, live.Tc, places) ||
      !pdfw_nearlyEqual(snapshot.Tw, live.Tw, places) ||
      !pdfw_nearlyEqual(snapshot.TL, live.TL, places) ||
      !pdfw_nearlyEqual(snapshot.Tz, live.Tz, places) ||
      !pdfw_nearlyEqual(snapshot.Ts, live.Ts, places) || snapshot.Tr != live.Tr)
    return false;
  if (!pdfw_sameFontRequest(snapshot.font, live.font)) return false;
  if (snapshot.direction != live.direction || snapshot.flipped != live.flipped) return false;
  if (!sameMatrix(snapshot.textMatrix, live.textMatrix)) return false;
  return live.queued.empty();
}

void pdfw_copyTextParameters(ResourceRecord::TextTracking& t, const C_Pdf::TextSettings& s) {
  t.wantTc = s.Tc;
  t.wantTw = s.Tw;
  t.wantTL = s.TL;
  t.wantTz = s.Tz;
  t.wantTs = s.Ts;
  t.wantTr = s.Tr;
}

// --- The text object ---

int32_t C_Pdf::beginTextObject() {
  Tracking* t = textTracking();
  if (!t || textBatch.beginningText) return 0;
  FlagScope guard(textBatch.beginningText);
  if (int32_t e = putNewLine()) return e;
  if (int32_t e = putToken("BT")) return e;
  currentTarget->textState = 1;
  // BT starts from the identity matrix and no font; the parameters stay as they were.
  const Tracking copy = *t;
  t->size = 0;
  t->font = -1;
  t->written = MatrixRecord{decimalPlaces};
  t->streamE = t->streamF = 0;
  t->pendingX = t->pendingY = 0;
  if (copy.font >= 0) {
    ResourceRecord& res = currentTarget->resources;
    bool byName = false;
    for (size_t p = 0; p < res.fontList.size(); ++p)
      if (res.fontList[p] == copy.font) {
        byName = p < res.fontListNames.size() && res.fontListNames[p].second;
        break;
      }
    std::string baseFont;
    int32_t mode = 0;
    if (fontContext && static_cast<size_t>(copy.font) < fontContext->table.size()) {
      const FontRecord& r = fontContext->table[static_cast<size_t>(copy.font)];
      baseFont = r.baseFont;
      mode = r.embeddingMode;
    }
    if (int32_t e = writeFontOperator(copy.font, copy.size, baseFont, &byName, mode)) return e;
  }
  setWantedTextMatrix(copy.wanted);
  moveTextPosition(copy.pendingX, copy.pendingY);
  return 0;
}

int32_t C_Pdf::flushTextAndMatrices() {
  if (!currentTarget || !currentState()) return 0;
  TextRunBuffer& b = textBatch;
  if (b.flushing || b.writingQueued) return 0;
  bool flushed = false;
  if (!b.empty()) {
    int32_t e;
    {
      FlagScope flushing(b.flushing);
      e = flushTextRuns();
    }
    if (e) return e;
    flushed = true;
  }
  if (!liveText.queued.empty()) {
    FlagScope queued(b.writingQueued);
    std::vector<MatrixRecord> queue;
    queue.swap(liveText.queued);
    for (const MatrixRecord& m : queue)
      if (int32_t e = writeConcatMatrix(m)) return e;
  }
  return flushed ? restoreTextRunState() : 0;
}

int32_t C_Pdf::flushQueuedMatrices() { return flushTextAndMatrices(); }

int32_t C_Pdf::endTextObject() {
  if (!currentTarget || !currentState()) return 0;
  TextRunBuffer& b = textBatch;
  bool flushed = false;
  if (!b.flushing) {
    int32_t e;
    {
      FlagScope flushing(b.flushing);
      e = flushTextRuns();
    }
    if (e) return e;
    flushed = true;
  }
  if (!liveText.queued.empty() && !b.writingQueued) {
    FlagScope queued(b.writingQueued);
    std::vector<MatrixRecord> queue;
    queue.swap(liveText.queued);
    for (const MatrixRecord& m : queue)
      if (int32_t e = writeConcatMatrix(m)) return e;
  }
  if (flushed)
    if (int32_t e = restoreTextRunState()) return e;
  // A text object or an inline image is open only when its start was written.
  if (currentTarget->textState == 1) {
    if (int32_t e = putToken("ET", 'r')) return e;
    currentTarget->textState = 0;
  } else if (currentTarget->textState == 3) {
    if (int32_t e = putToken("EI", 'r')) return e;
    currentTarget->textState = 0;
  }
  return 0;
}

void C_Pdf::resetTextBatch() {
  TextRunBuffer& b = textBatch;
  b.runs.assign(1, TextRun());
  b.pending.text.remove();
  b.pending.codeMap.clear();
  b.pending.gap = 0;
  b.recordFont = TextRunBuffer::RecordFont();
}

// --- Taking shown text ---

namespace {

// Moves the pending text's end past its width w (down when the text runs vertically, as direction
// 1 and 2 do) and asks for the horizontal scale 100 when none was asked for; whether it is vertical.
bool advancePendingEnd(C_Pdf::TextRun& p, Tracking& t, int32_t direction, float w) {
  const bool vertical = direction == 1 || direction == 2;
  if (vertical) p.endY -= w;
  else p.endX += w;
  if (static_cast<int32_t>(t.wantTz) == 0) t.wantTz = 100;
  return vertical;
}

// The TJ number from the batch's last run to the pending text's start (kMaxGap + 1 when too far
// for one); *k scales text space to the number, *g is the number unrounded.
int32_t gapToPending(const C_Pdf& pdf, const Tracking& t, bool vertical, double* k, double* g) {
  const C_Pdf::TextRun& p = pdf.textBatch.pending;
  const C_Pdf::TextRun& last = pdf.textBatch.runs.back();
  const float size = t.attrs.size;
  const bool noSize = pdfw_nearlyEqual(size, 0, pdf.decimalPlaces);
  if (vertical) {
    *k = noSize ? 1.0 : 1000.0 / size;
    *g = -(static_cast<double>(p.startY) - last.endY) * *k;
  } else {
    *k = noSize ? 1.0 : 1000.0 / size * 100.0 / t.wantTz;
    *g = (static_cast<double>(p.startX) - last.endX) * *k;
  }
  int32_t n = kMaxGap + 1;
  if (std::isfinite(*g) && std::fabs(*g) <= kMaxGap + 1) {
    n = static_cast<int32_t>(*g < -pdfw_roundingStep(pdf.decimalPlaces) ? std::trunc(*g - 0.5)
                                                                         : std::trunc(*g + 0.5));
  }
  return n;
}

// The pending text of width w joins the batch n from its last run: in that run when n is 0,
// else as a run of its own; the rest of the rounding is taken out of its position, so that n
// lands exactly on its start.
// The pending text is `shown` (its own text when null).
void joinPending(C_Pdf& pdf, float w, int32_t n, double k, double g, bool vertical,
                 const char16_t* shown = nullptr) {
  C_Pdf::TextRunBuffer& b = pdf.textBatch;
  C_Pdf::TextRun& p = b.pending;
  C_Pdf::TextRun& last = b.runs.back();
  const float r = static_cast<float>((g - n) / k);
  if (vertical) {
    p.startY += r;
    p.endY += r;
  } else {
    p.startX -= r;
    p.endX -= r;
  }
  p.gap = n;
  C_Pdf::TextRun* target = &last;
  if (n != 0) {
    C_Pdf::TextRun run;
    if (shown) run.text.setTo(*shown);
    else run.text = p.text;
    run.gap = n;
    run.startX = p.startX, run.startY = p.startY, run.endX = p.endX, run.endY = p.endY;
    run.usage = p.usage;
    b.runs.push_back(std::move(run));
    target = &b.runs.back();
  } else {
    if (shown) last.text.append(*shown);
    else last.text.append(p.text);
    if (vertical) last.endY -= w;
    else last.endX += w;
  }
  if (!p.codeMap.empty()) {
    target->codeMap.insert(p.codeMap.begin(), p.codeMap.end());
    p.codeMap.clear();
  }
  if (!p.text.isEmpty()) p.text.remove();
  p.startX = p.endX;
  p.startY = p.endY;
}

}  // namespace


int32_t C_Pdf::bufferTextRun(const UnicodeString& text, const UnicodeString& shown, int32_t usage,
                             const ShownMap* map, bool nameFlag,
                             const std::vector<std::pair<uint16_t, int32_t>>* widths,
                             bool* flushNeeded) {
  *flushNeeded = false;
  Tracking* t = textTracking();
  if (!t) return 0;
  TextRunBuffer& b = textBatch;
  TextRun& p = b.pending;
  const UnicodeString& added = usage == kUsageCharacters ? text : shown;
  // A text that cannot be taken leaves nothing behind to be shown with the next one.
  // Only a text with a map adds to the code map; an empty one is cleared, not copied back.
  const bool addsCodes = usage != kUsageCharacters && map;
  const bool keepCodes = addsCodes || !p.codeMap.empty();
  const int32_t keptLength = p.text.length();
  std::map<uint16_t, std::u16string> keptMap;
  if (keepCodes) keptMap = p.codeMap;
  const auto dropAdded = [&](int32_t e) {
    p.text.truncate(keptLength);
    if (keepCodes) p.codeMap = keptMap;
    else p.codeMap.clear();
    return e;
  };

  // Clusters of one code record the text they stand for.
  int32_t spaces = 0;
  if (addsCodes) {
    for (size_t i = 0; i < map->size(); ++i) {
      const bool lastEntry = i + 1 == map->size();
      const int32_t h = (*map)[i].second;
      const int32_t l = lastEntry ? shown.length() : (*map)[i + 1].second;
      if (l - h != 1) continue;
      const int32_t m = (*map)[i].first;
      const int32_t o = lastEntry ? text.length() : (*map)[i + 1].first;
      if (m >= o) continue;
      std::u16string value;
      for (int32_t k = m; k < o; ++k) value.push_back(text.charAt(k));
      if (value.size() == 1 && value[0] == u' ') ++spaces;
      p.codeMap.emplace(static_cast<uint16_t>(shown.charAt(h)), std::move(value));
    }
  }
  p.usage = usage;
  p.text.append(added);

  {
    // Colours that the selection writes belong to the text being taken, not to the batch.
    FlagScope hold(b.flushing);
    if (int32_t e = selectFont(liveText.font, usage, nameFlag, true)) return dropAdded(e);
  }
  t = textTracking();

  float w = 0;
  const FontSelection& sel = t->selection;
  if (usage == kUsageGlyphIds && widths) {
    const int32_t index = (sel.faceFlags & 1) && (sel.directionFlags & 3) &&
                                  sel.verticalIndex >= 0
                              ? sel.verticalIndex
                              : sel.horizontalIndex;
    double sum = 0;
    if (index >= 0 && static_cast<size_t>(index) < fonts().table.size()) {
      FontRecord& r = fonts().table[static_cast<size_t>(index)];
      // Glyphs stand from their own vertical origins, in the font of either direction: the two
      // take each other's codes at close.
      ServiceFont* face = nullptr;
      if (int32_t e = openRecordFont(r, &face)) {
        if (r.vertical) return dropAdded(e);
        errorCode = 0;  // a horizontal font needs no origin to show its codes
        face = nullptr;
      }
      for (const auto& [g, u] : *widths) {
        uint16_t code = g;
        if (int32_t e = codeOfGlyph(r, g, &code)) return dropAdded(e);
        if (!r.codes.count(code)) {
          const CodeEntry entry{g, code, u, face ? face->verticalOrigin(g) : 0};
          r.codes.emplace(code, entry);
          r.unicodes.emplace(g, entry);
        }
        sum += u;
      }
    } else {
      for (const auto& gw : *widths) sum += gw.second;
    }
    const double count = static_cast<double>(widths->size());
    double v = t->attrs.size * sum / 1000.0 + t->wantTc * count + t->wantTw * spaces;
    if (!(sel.directionFlags & 3)) v = v * t->wantTz / 100.0;
    w = static_cast<float>(v);
  } else {
    const std::map<uint16_t, std::u16string>* glyphMap =
        usage == kUsageGlyphIds ? &p.codeMap : nullptr;
    if (int32_t e = measureString(p.text, p.text.length(), &w, glyphMap)) return dropAdded(e);
  }
  t = textTracking();

  const bool vertical = advancePendingEnd(p, *t, liveText.direction, w);

  double k, g;
  const int32_t n = gapToPending(*this, *t, vertical, &k, &g);
  TextRun& last = b.runs.back();
  liveText.nameFlag = nameFlag;
  // A code that the last run's map gives another text keeps that text: the new one starts a
  // batch of its own.
  bool otherText = false;
  if (n == 0)
    for (const auto& [code, value] : p.codeMap)
      if (const auto it = last.codeMap.find(code); it != last.codeMap.end() && it->second != value) otherText = true;
  if (otherText || !pdfw_canJoinTextBatch(last, p, n, b.snapshot, liveText, decimalPlaces)) {
    p.gap = 0;
    *flushNeeded = true;
    return 0;
  }
  joinPending(*this, w, n, k, g, vertical);
  return 0;
}

int32_t C_Pdf::flushTextRuns() {
  TextRunBuffer& b = textBatch;
  if (b.empty()) return 0;
  Tracking* t = textTracking();
  if (!t) return 0;
  b.recordFont = TextRunBuffer::RecordFont();
  if (!b.snapshot.queued.empty() && !b.writingQueued) {
    FlagScope queued(b.writingQueued);
    std::vector<MatrixRecord> queue;
    queue.swap(b.snapshot.queued);
    for (const MatrixRecord& m : queue)
      if (int32_t e = writeConcatMatrix(m)) return e;
  }
  t = textTracking();
  // The batch is written with its own parameters; the wanted ones come back afterwards.
  const float keptTc = t->wantTc, keptTw = t->wantTw, keptTL = t->wantTL, keptTz = t->wantTz,
              keptTs = t->wantTs;
  const int32_t keptTr = t->wantTr;
  pdfw_copyTextParameters(*t, b.snapshot);
  struct Finish {
    C_Pdf& p;
    float tc, tw, tl, tz, ts;
    int32_t tr;
    ~Finish() {
      TextRunBuffer& batch = p.textBatch;
      if (batch.runs.size() > 1) batch.runs.resize(1);
      if (Tracking* s = p.textTracking()) {
        s->wantTc = tc, s->wantTw = tw, s->wantTL = tl, s->wantTz = tz, s->wantTs = ts;
        s->wantTr = tr;
      }
    }
  } finish{*this, keptTc, keptTw, keptTL, keptTz, keptTs, keptTr};

  if (!b.snapshot.font.face.isEmpty()) {
    if (int32_t e = selectFont(b.snapshot.font, b.runs.front().usage, b.snapshot.nameFlag, false))
      return e;
    if (int32_t e = applyWritingMode(b.snapshot.direction, b.snapshot.flipped,
                                     b.snapshot.nameFlag))
      return e;
  }
  t = textTracking();
  int32_t mode = 0;
  {
    const FontSelection& s = t->selection;
    const int32_t index = (s.faceFlags & 1) && s.verticalIndex >= 0 ? s.verticalIndex
                                                                     : s.horizontalIndex;
    if (index >= 0 && static_cast<size_t>(index) < fonts().table.size())
      mode = fonts().table[static_cast<size_t>(index)].embeddingMode;
  }
  moveTextPositionTo(b.runs.front().startX, b.runs.front().startY);
  if (int32_t e = decorateTextBatch()) return e;
  if (mode == 2 || mode == 5 || mode == 6 || mode == 8) return writeBatchByCharacters();
  return writeBatchBySegments();
}

int32_t C_Pdf::restoreTextRunState() {
  TextRunBuffer& b = textBatch;
  TextRun& p = b.pending;
  // The pending text moves into the batch; its place and gap stay with it.
  b.runs.back() = std::move(p);
  p.codeMap.clear();
  p.startX = p.endX;
  p.startY = p.endY;
  b.snapshot = liveText;
  // The matrices go out with the text that now starts the batch. The point set after them
  // stays: the cm itself moved the current point to the origin when it was given.
  liveText.queued.clear();
  p.text.remove();
  if (b.snapshot.font.face.isEmpty() || !textTracking()) return 0;
  // Colours written by the selection belong to the batch that starts here. The batch's font is
  // the live one, selected as such (nothing to copy back into it).
  FlagScope hold(b.flushing);
  if (int32_t e = selectFont(liveText.font, p.usage, b.snapshot.nameFlag, true)) return e;
  return applyWritingMode(b.snapshot.direction, b.snapshot.flipped, b.snapshot.nameFlag);
}

// --- Show calls ---

namespace {

// The batch is written first when the new text cannot join it; the text then starts the next.
int32_t flushForShown(C_Pdf& p) {
  int32_t e;
  {
    FlagScope flushing(p.textBatch.flushing);
    e = p.flushTextRuns();
  }
  if (e) return e;
  return p.restoreTextRunState();
}

}  // namespace

int32_t C_Pdf::showText(const UnicodeString& text, bool nameFlag) {
  if (!textTracking()) return 0;
  bool flush = false;
  if (int32_t e = bufferTextRun(text, text, kUsageCharacters, nullptr, nameFlag, nullptr, &flush))
    return e;
  return flush ? flushForShown(*this) : 0;
}

int32_t C_Pdf::bufferCharacterAt(char16_t c, CharacterRun& run, bool* flushNeeded) {
  *flushNeeded = false;
  TextRunBuffer& b = textBatch;
  TextRun& p = b.pending;
  // Text left over by a failure, or a map, takes the whole road.
  if (!p.text.isEmpty() || !p.codeMap.empty()) {
    run = CharacterRun();
    const UnicodeString one(c);
    return bufferTextRun(one, one, kUsageCharacters, nullptr, false, nullptr, flushNeeded);
  }
  p.usage = kUsageCharacters;
  {
    // As bufferTextRun selects: again, with nothing changed since, only its colours apply.
    FlagScope hold(b.flushing);
    const int32_t e = run.selected ? selectLiveFontAgain()
                                   : selectFont(liveText.font, kUsageCharacters, false, true);
    if (e) {
      run = CharacterRun();
      return e;
    }
  }
  run.selected = true;
  float w = 0;
  if (int32_t e = measureCodes(&c, 1, &w, nullptr)) return e;
  Tracking* t = textTracking();
  const bool vertical = advancePendingEnd(p, *t, liveText.direction, w);
  double k, g;
  const int32_t n = gapToPending(*this, *t, vertical, &k, &g);
  liveText.nameFlag = false;
  if (run.sameSettings < 0) run.sameSettings = pdfw_sameBatchSettings(b.snapshot, liveText, decimalPlaces);
  // The character is the pending text, held there only when the batch is written before it.
  if (!run.sameSettings || !pdfw_joinsLastRun(b.runs.back(), p, n, b.snapshot, decimalPlaces)) {
    p.text.append(c);
    p.gap = 0;
    *flushNeeded = true;
    return 0;
  }
  joinPending(*this, w, n, k, g, vertical, &c);
  return 0;
}

int32_t C_Pdf::textTo(float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return fail(kErrRange, 24);
  flipY(&y);
  if (textTracking()->flipped) y = 0.0f - y;
  setTextPosition(x, y);
  return 0;
}

int32_t C_Pdf::showCharactersAt(const char16_t* text, int32_t count, const PL_PointTD* points) {
  CharacterRun run;
  for (int32_t i = 0; i < count; ++i) {
    // As pl_TextTo to the point,
    if (currentTarget && currentState())
      if (int32_t e = textTo(points[i].x, points[i].y)) return e;
    // then pl_ShowTextU of the character.
    if (text[i] == 0 || !textTracking()) continue;
    bool flush = false;
    if (int32_t e = bufferCharacterAt(text[i], run, &flush)) return e;
    if (flush) {
      run = CharacterRun();
      if (int32_t e = flushForShown(*this)) return e;
    }
  }
  return 0;
}

int32_t C_Pdf::showMappedText(const UnicodeString& text, const UnicodeString& shown,
                              const ShownMap& map, int32_t usage) {
  if (!textTracking()) return 0;
  bool flush = false;
  if (int32_t e = bufferTextRun(text, shown, usage, &map, false, nullptr, &flush)) return e;
  return flush ? flushForShown(*this) : 0;
}

namespace {

// Every entry names a code of the shown string and a place in the text (its end at most).
bool mapFits(const C_Pdf::ShownMap& map, int32_t shownLength, int32_t textLength) {
  for (const auto& [unicodeIndex, shownIndex] : map) {
    if (shownIndex < 0 || shownIndex >= shownLength) return false;
    if (unicodeIndex < 0 || unicodeIndex > textLength) return false;
  }
  return true;
}

}  // namespace

int32_t C_Pdf::showTextWithMap(const UnicodeString& text, const UnicodeString& shown,
                               const ShownMap& map) {
  if (!textTracking()) return 0;
  if (!mapFits(map, shown.length(), text.length())) return fail(kErrInvalidMap, kMsgInvalidMap, 1);
  return showMappedText(text, shown, map, kUsageCharacterMap);
}

int32_t C_Pdf::showGlyphs(const UnicodeString& text,
                          const std::vector<std::pair<uint16_t, int32_t>>& glyphs,
                          const ShownMap& map) {
  if (!textTracking()) return 0;
  const int32_t count = static_cast<int32_t>(glyphs.size());
  if (!mapFits(map, count, text.length())) return fail(kErrInvalidMap, kMsgInvalidMap, 2);
  UnicodeString shown;
  for (const auto& gw : glyphs) shown.append(static_cast<char16_t>(gw.first));
  bool flush = false;
  if (int32_t e =
          bufferTextRun(text, shown, kUsageGlyphIds, &map, false, &glyphs, &flush))
    return e;
  return flush ? flushForShown(*this) : 0;
}

int32_t C_Pdf::showGlyphString(const UnicodeString& glyphs) {
  return showMappedText(UnicodeString(), glyphs, ShownMap(), kUsageGlyphIds);
}

// --- Entry points ---

namespace {

int32_t stringLength(const char16_t* s) {
  int32_t n = 0;
  while (s[n] != 0 && n < INT32_MAX) ++n;
  return n;
}

bool readMap(const PL_StrMapTD& in, C_Pdf::ShownMap* out) {
  if (in.count <= 0) return true;
  if (!in.entries) return false;
  out->reserve(static_cast<size_t>(in.count));
  for (int32_t i = 0; i < in.count; ++i)
    out->emplace_back(in.entries[i].charIndex, in.entries[i].glyphIndex);
  return true;
}

}  // namespace

extern "C" {

PL_ERROR pl_ShowTextU(C_Pdf* pdf, const char16_t* text) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!text) return p.fail(kErrEmptyPointer, kMsgEmptyPointer, 32);
    if (text[0] == 0) return 0;
    return p.showText(UnicodeString(text, stringLength(text)), false);
  });
}

PL_ERROR pl_ShowTextU2(C_Pdf* pdf, const char16_t* text, const char16_t* shown,
                       const PL_StrMapTD* map) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!text || !shown || !map) return p.fail(kErrEmptyPointer, kMsgEmptyPointer, 33);
    if (text[0] == 0 || shown[0] == 0) return 0;
    C_Pdf::ShownMap entries;
    if (!readMap(*map, &entries)) return p.fail(kErrEmptyPointer, kMsgEmptyPointer, 33);
    return p.showTextWithMap(UnicodeString(text, stringLength(text)),
                             UnicodeString(shown, stringLength(shown)), entries);
  });
}

PL_ERROR pl_ShowTextGI(C_Pdf* pdf, const char16_t* text, const PL_GStrTD* glyphs,
                       const PL_StrMapTD* map) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!text || !glyphs || !map) return p.fail(kErrEmptyPointer, kMsgEmptyPointer, 34);
    if (glyphs->count <= 0) return 0;
    if (!glyphs->glyphs) return p.fail(kErrEmptyPointer, kMsgEmptyPointer, 34);
    std::vector<std::pair<uint16_t, int32_t>> list;
    list.reserve(static_cast<size_t>(glyphs->count));
    for (int32_t i = 0; i < glyphs->count; ++i)
      list.emplace_back(glyphs->glyphs[i].glyph, glyphs->glyphs[i].width);
    C_Pdf::ShownMap entries;
    if (!readMap(*map, &entries)) return p.fail(kErrEmptyPointer, kMsgEmptyPointer, 34);
    return p.showGlyphs(UnicodeString(text, stringLength(text)), list, entries);
  });
}

PL_ERROR pl_ShowCharsAt(C_Pdf* pdf, const char16_t* text, int32_t count, const PL_PointTD* points) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (count <= 0) return 0;
    if (!text || !points) return p.fail(kErrEmptyPointer, kMsgEmptyPointer, 32);
    return p.showCharactersAt(text, count, points);
  });
}

void pl_PutEncodeOpt(C_Pdf* pdf, bool value) {
  pdfw_voidDoor(pdf, [&](C_Pdf& p) { p.encodeOption = value; });
}

}  // extern "C"

PL_ERROR pl_ShowTextGI(C_Pdf* pdf, const UnicodeString& glyphs) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (glyphs.isEmpty()) return 0;
    return p.showGlyphString(glyphs);
  });
}
