// Annotation records: beginning one on a page, the common data and the setters of each kind.
#include <cmath>
#include <functional>

#include "annot_state.h"
#include "corelib/qxstring.h"
#include "doors.h"
#include "encoders.h"
#include "font_table.h"
#include "import_state.h"

namespace {

// Builds annotation records in two steps: pl_Annot_Bgn appends a record of a given kind to the
// open page's list or to the list of a deferred page, then setters fill the record that is
// current. The kind fixes at that moment which data variant the record holds, and currentOf later
// finds the record and hands that variant to a setter. Exported functions do their work inside a
// pdfw_door or pdfw_voidDoor lambda, mostly through the shared setter and linkSetter helpers. The
// AnnotState owned by the document carries the lists, the current position and the generated
// appearances between calls. Common data belongs before the kind's own setter, since several
// setters copy the colour or rectangle out of it.
constexpr int32_t kErrAnnotParam = 3314;
// The last argument passed with this code tells the cases apart: 1 when no annotation is current,
// 2 when the deferred page has no record, 4 when the page number has no entry in
// deferredAnnotArrays.
constexpr int32_t kErrAnnotOrder = 3331;

// Keeps only the low byte, so a version of 0x0105 gives 5.
int minorVersion(const C_Pdf& p) { return p.version & 0xFF; }

// With a null word the failure is reported with an argument count of 0 and an empty string, so
// pass null only for details that take no word.
int32_t annotParam(C_Pdf& p, int detail, const char* word) {
  return p.fail(kErrAnnotParam, 2, detail, word ? 1 : 0,
                word ? UnicodeString::fromUTF8(word) : UnicodeString());
}

// The variant chosen here must match the type that the kind's setter asks currentOf for, because a
// mismatch comes back as a null data pointer and the setter then returns 0 without storing
// anything. Kind 15 needs minor version 4 and kinds 16 to 18 need 5; below that, and for kind 19,
// the result is the default variant.
AnnotKindData dataFor(int32_t kind, int minor) {
  switch (kind) {
    case 0: return LinkAnnotData{};
    case 1: {
      IconData d;
      d.key.kind = 1;
      return d;
    }
    case 4: {
      IconData d;
      d.key.kind = 4;
      return d;
    }
    case 2: return SoundData{};
    case 3: return MovieData{};
    case 5: return LineData{};
    case 6:
    case 7: return ShapeData{};
    case 8:
    case 9:
    case 10: return QuadData{};
    case 15: return minor >= 4 ? AnnotKindData(QuadData{}) : AnnotKindData();
    case 11: return InkData{};
    case 12: return AttachmentData{};
    case 13: return FreeTextData{};
    case 14: return PopupData{};
    case 16: return minor >= 5 ? AnnotKindData(PolyLineData{}) : AnnotKindData();
    case 17: return minor >= 5 ? AnnotKindData(PolygonData{}) : AnnotKindData();
    case 18: return minor >= 5 ? AnnotKindData(CaretData{}) : AnnotKindData();
    default: return AnnotKindData();
  }
}

// The model is a separate argument because some callers pass on the one in c while others force
// -100. All four components are copied whatever the model is.
ColorValue colorFromTD(const PL_ColorTD& c, int32_t places, int32_t model) {
  ColorValue v;
  v.places = places;
  v.model = model;
  for (int i = 0; i < 4; ++i) v.c[i] = c.c[i];
  return v;
}

DashPattern dashFromTD(const PL_LinePatternTD& d, int32_t places) {
  DashPattern out;
  out.places = places;
  out.phase = d.phase;
  // Lengths are taken only with both a positive count and a pointer. Otherwise the list stays
  // empty, though the phase is still kept.
  if (d.count > 0 && d.lengths) out.lengths.assign(d.lengths, d.lengths + d.count);
  return out;
}

BorderStyleData borderFrom(int32_t style, float width, const PL_LinePatternTD& dash,
                           int32_t places) {
  BorderStyleData b;
  b.places = places;
  b.style = style;
  b.width = width;
  b.dash = dashFromTD(dash, places);
  return b;
}

// A null pointer or a count of zero or less gives an empty list, so callers need no check of their
// own.
std::vector<std::pair<float, float>> pointsFrom(const PL_PointTD* p, int32_t count) {
  std::vector<std::pair<float, float>> out;
  if (!p || count <= 0) return out;
  out.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) out.emplace_back(p[i].x, p[i].y);
  return out;
}

// Turns a y measured from the top into one measured from the bottom when the document has the
// top-left flag: with a page height of 800, y 100 becomes 700. Apply it once to a coordinate, as a
// second call would undo the first.
float flipped(const C_Pdf& p, float y) {
  return (p.stateFlags & kFlagTopLeft) ? p.pageHeight() - y : y;
}

// The file of an attachment or sound: the UTF-16 path first, else the byte path.
bool pathFrom(const char16_t* wide, const char* bytes, UnicodeString* out) {
  // An empty wide string counts as absent and falls through to the byte path. When both are
  // missing, *out is left untouched and the caller decides whether that is an error.
  if (wide && *wide) {
    *out = pdfw_fromWide(wide);
    return true;
  }
  if (bytes && *bytes) {
    *out = QXCommonNS::QXCStr::fromBytes(bytes, std::char_traits<char>::length(bytes));
    return true;
  }
  return false;
}

std::string dateFrom(const PL_DateTD& d) {
  PdfDate date{d.v[0], d.v[1], d.v[2], d.v[3], d.v[4], d.v[5], d.v[6], d.v[7], d.v[8]};
  std::string out;
  pdfw_formatDate(date, out, false);
  return out;
}

// The markup the caller gives: title, subject, opacity and a pop-up.
void applyMarkup(C_Pdf& p, AnnotRecord& r, const PL_MarkupDataTD* m) {
  // Null markup is recorded as a flag of its own, which differs from markup whose fields are all
  // empty.
  if (!m) {
    r.noMarkup = true;
    return;
  }
  // Fields the caller leaves null keep what the record already holds.
  if (m->title) r.markup.title = pdfw_fromWide(m->title);
  if (m->subject) r.markup.subject = pdfw_fromWide(m->subject);
  // Opacity counts only when bit 0 of the flags is set; opacityGiven remembers that, so a given
  // opacity of 0 can be told from none.
  if (m->flags & 1) {
    r.markup.opacity = m->opacity;
    r.markup.opacityGiven |= 1;
  }
  if (m->popup) {
    // The corners are flipped one by one and not swapped. With a page height of 800, y1 = 100 and
    // y2 = 150 become 700 and 650, so y1 can end up the larger.
    BoxValue b{p.decimalPlaces, m->popup->x1, flipped(p, m->popup->y1), m->popup->x2,
               flipped(p, m->popup->y2)};
    r.markup.popupRect = b;
    r.markup.popupOpen = m->popup->open;
    r.markup.popupPresent = true;
  }
}

// The record a setter fills, after checking that it is of one of the setter's kinds; *data is
// null (and the result 0) when the version leaves the kind out.
template <class T>
int32_t currentOf(C_Pdf& p, std::initializer_list<int32_t> kinds, AnnotRecord** rec, T** data) {
  *data = nullptr;
  AnnotState& st = p.annots();
  AnnotRecord* r = nullptr;
  // A deferred page takes precedence over the open page, so page annotations can't be reached by
  // setters until pl_Annot_End or a begin with page 0 resets currentDeferredPage.
  if (st.currentDeferredPage != 0) {
    auto it = st.deferred.find(st.currentDeferredPage);
    if (it == st.deferred.end() || it->second.empty()) return p.fail(kErrAnnotOrder, 64, 2);
    // The newest record of the deferred list is the current one. The pointer is good only until
    // the list grows, so it must not be kept beyond the call.
    r = &it->second.back();
  } else if (p.pageOpen && st.currentIndex >= 0 &&
             st.currentIndex < static_cast<int32_t>(st.pageList.size())) {
    r = &st.pageList[static_cast<size_t>(st.currentIndex)];
  } else {
    return p.fail(kErrAnnotOrder, 64, 1);
  }
  // The kind is tested as well as the variant type because several kinds share one type: 1 and 4
  // both hold IconData, 6 and 7 both hold ShapeData.
  bool fits = false;
  for (int32_t k : kinds) fits = fits || r->kind == k;
  // A setter of another kind would fill data of another shape.
  if (!fits) return annotParam(p, 10, "AnnotType");
  *rec = r;
  *data = std::get_if<T>(&r->data);
  // std::get_if gives null when the record holds another variant, so callers must test both the
  // result and *data before using it.
  return 0;
}

// Model -100 is what pl_Annot_SetCommData stores when the caller gives a colour; with another
// model the key keeps its own. The colour is copied, so common data set afterwards does not reach
// the key.
void copyRgb(const AnnotRecord& r, AppearanceKey& key) {
  if (r.common.color.model == -100) key.color = r.common.color;
}

// Common path of the non-link setters: find the record, check the input, store the markup, then
// let fill write the data. The fill callback may read its input without a null check because that
// is done here. Markup is stored before fill runs, so it stays on the record even if fill returns
// an error.
template <class T, class F>
PL_ERROR setter(C_Pdf* pdf, std::initializer_list<int32_t> kinds, const void* in,
                const PL_MarkupDataTD* m, bool markup, F&& fill) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> int32_t {
    AnnotRecord* r = nullptr;
    T* d = nullptr;
    if (int32_t e = currentOf<T>(p, kinds, &r, &d)) return e;
    // A kind that the document's version leaves out is a silent success, decided before the input
    // pointer is looked at.
    if (!d) return 0;
    if (!in) return p.fail(kErrEmptyPointer, 52, 31);
    // Callers without markup pass false rather than just a null m, since applyMarkup would take
    // the null as a reason to set noMarkup.
    if (markup) applyMarkup(p, *r, m);
    return fill(p, *r, *d);
  });
}

}  // namespace

UnicodeString pdfw_fromWide(const char16_t* text) {
  return text ? UnicodeString(text) : UnicodeString();
}

// The state is created on first use, so callers never meet a null. The deleter is a function
// pointer made here, where AnnotState is a complete type.
AnnotState& C_Pdf::annots() {
  if (!annotState)
    annotState = std::unique_ptr<AnnotState, void (*)(AnnotState*)>(
        new AnnotState(), [](AnnotState* s) { delete s; });
  return *annotState;
}

// Appearance of an Ink annotation in page coordinates; registered under a new form number.
static void buildInkAppearance(C_Pdf& p, AnnotRecord& r, InkData& d) {
  AnnotState& st = p.annots();
  // The counter is raised before use, so the first form is number 1. The same number keys
  // appearanceUse and appearances, and its decimal text keys appearanceNames, so the three entries
  // must be added together.
  const int32_t n = ++st.appearanceCount;
  d.key.kind = 11;
  d.key.name = std::to_string(n);
  d.key.color = r.common.color;
  AppearanceContent c;
  c.kind = 11;
  c.bbox = r.common.rect;
  // The last two matrix entries are a translation that brings the rectangle's x1, y1 corner to the
  // origin: with x1 = 50, a stroke point at x = 60 lands at 10. The rectangle comes from the
  // common data, which must therefore be set before the ink data.
  c.matrix[4] = -r.common.rect.x1;
  c.matrix[5] = -r.common.rect.y1;
  const int places = p.decimalPlaces;
  auto num = [&](float v) {
    c.content += pdfw_formatNumber(v, places);
    c.content += ' ';
  };
  // RG takes exactly three numbers for the stroke colour, so the fourth component is left out; 1 J
  // selects round line caps.
  for (int i = 0; i < 3; ++i) num(r.common.color.c[i]);
  c.content += "RG 1 J\n";
  for (const auto& stroke : d.strokes) {
    // The first point of a stroke opens the path with m and later ones extend it with l. Points
    // (10,20) and (30,40) give a move, a line and then S, which paints this stroke before the next
    // begins.
    for (size_t i = 0; i < stroke.size(); ++i) {
      num(stroke[i].first);
      num(stroke[i].second);
      c.content += i == 0 ? "m\n" : "l\n";
    }
    c.content += "S\n";
  }
  // The object number is reserved now, while the content waits in st.appearances. The move of c
  // comes last because it empties c.
  st.appearanceUse[n] = AppearanceUse{ObjRef{p.newObjectNumber(), 0}, false, false};
  st.appearanceNames[d.key.name] = n;
  st.appearances[n] = std::move(c);
}

extern "C" {

PL_ERROR pl_Annot_Bgn(C_Pdf* pdf, PL_AnnotTypeE kind, int32_t page) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> int32_t {
    AnnotState& st = p.annots();
    // Kind 19 passes this check although dataFor has no data type for it; such a record can take
    // common data only.
    if (kind < 0 || kind > 19) return annotParam(p, 10, "AnnotType");
    std::vector<AnnotRecord>* list = nullptr;
    // Page 0 means the page now open, and any other number must already have an entry in
    // deferredAnnotArrays.
    if (page == 0) {
      if (!p.pageOpen) return annotParam(p, 5, "LinkStr");
      list = &st.pageList;
    } else {
      if (p.deferredAnnotArrays.find(page) == p.deferredAnnotArrays.end())
        return p.fail(kErrAnnotOrder, 64, 4);
      list = &st.deferred[page];
    }
    // Set only after the checks, so a refused begin leaves the previous annotation current. For
    // page 0 this also ends any deferred selection.
    st.currentDeferredPage = page;
    AnnotRecord r;
    r.kind = kind;
    r.common.rect.places = p.decimalPlaces;
    // The version is read here once for the record's data, so a later version change does not
    // alter which variant the record holds.
    r.data = dataFor(kind, minorVersion(p));
    r.objectNumber = p.newObjectNumber();
    // A record on the open page is numbered one past pageCount: with a count of 3 it gets page 4.
    r.page = page ? page : p.pageCount + 1;
    list->push_back(std::move(r));
    // An index is kept instead of a pointer because push_back can move the records. Deferred lists
    // need none, as currentOf takes their last record.
    if (page == 0) st.currentIndex = static_cast<int32_t>(list->size() - 1);
    return 0;
  });
}

// Only the deferred selection is cleared. currentIndex stays, so while a page is open its latest
// annotation is current again.
void pl_Annot_End(C_Pdf* pdf) {
  pdfw_voidDoor(pdf, [](C_Pdf& p) { p.annots().currentDeferredPage = 0; });
}

PL_ERROR pl_Annot_SetCommData(C_Pdf* pdf, const PL_CommDataTD* in) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> int32_t {
    AnnotRecord* r = nullptr;
    std::monostate* unused = nullptr;
    // Common data fits every kind that pl_Annot_Bgn accepts, so all are listed. The monostate type
    // is just a filler for the template, and the data pointer it yields is ignored.
    int32_t e = currentOf<std::monostate>(
        p, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, &r, &unused);
    if (e) return e;
    if (!in) return p.fail(kErrEmptyPointer, 52, 31);
    // The ranges are checked before anything is written, so a refused call leaves the record as it
    // was. The border style is checked even when flag bit 1 says that no border is given.
    if (in->highlight < 0 || in->highlight > 3 || in->borderStyle < 0 || in->borderStyle > 4)
      return annotParam(p, 11, "CommData");
    const int32_t places = p.decimalPlaces;
    AnnotCommonData c;
    c.rect = BoxValue{places, in->x1, flipped(p, in->y1), in->x2, flipped(p, in->y2)};
    if (in->flags & 1) c.color = colorFromTD(in->color, places, -100);
    // Without flag bit 1 the width is set to 0 explicitly, so that no border is asked for instead
    // of leaving the default in place.
    if (in->flags & 2) {
      c.border = borderFrom(in->borderStyle, in->borderWidth, in->dash, places);
    } else {
      c.border.places = places;
      c.border.width = 0;
    }
    c.contents = pdfw_fromWide(in->contents);
    c.flags = in->flagsF;
    c.highlight = in->highlight;
    c.modDate = p.currentDateText();
    // The new data replaces the old as a whole: a colour or border from an earlier call is dropped
    // if its flag is missing this time.
    r->common = std::move(c);
    return 0;
  });
}

PL_ERROR pl_Annot_SetText(C_Pdf* pdf, const PL_AtTextTD* in, const PL_MarkupDataTD* m) {
  return setter<IconData>(pdf, {1}, in, m, true, [&](C_Pdf&, AnnotRecord& r, IconData& d) {
    d.key.kind = 1;
    // A null icon keeps the name already in the key, so the default from the record's creation
    // survives.
    if (in->icon) d.key.name = in->icon;
    copyRgb(r, d.key);
    return 0;
  });
}

PL_ERROR pl_Annot_SetStamp(C_Pdf* pdf, const PL_AtRStampTD* in, const PL_MarkupDataTD* m) {
  return setter<IconData>(pdf, {4}, in, m, true, [&](C_Pdf&, AnnotRecord& r, IconData& d) {
    d.key.kind = 4;
    if (in->name) d.key.name = in->name;
    copyRgb(r, d.key);
    return 0;
  });
}

PL_ERROR pl_Annot_SetLine(C_Pdf* pdf, const PL_AtLineTD* in, const PL_MarkupDataTD* m) {
  return setter<LineData>(pdf, {5}, in, m, true, [&](C_Pdf& p, AnnotRecord& r, LineData& d) {
    const int32_t places = p.decimalPlaces;
    // The key is saved across the reset, which otherwise clears all values from an earlier call.
    AppearanceKey key = d.key;
    d = LineData{};
    d.key = key;
    d.x1 = in->x1, d.y1 = flipped(p, in->y1), d.x2 = in->x2, d.y2 = flipped(p, in->y2);
    // The line's colour is a copy of the common one, so the common data has to be set first.
    d.color = r.common.color;
    d.interior = colorFromTD(in->interior, places, in->interior.model);
    d.startEnding = in->startEnding;
    d.endEnding = in->endEnding;
    d.border = borderFrom(in->borderStyle, in->borderWidth, in->dash, places);
    return 0;
  });
}

// Squares (kind 6) and circles (kind 7) share this filler. Passing one kind only makes currentOf
// refuse a square setter on a circle record and the reverse.
static PL_ERROR setShape(C_Pdf* pdf, int32_t kind, const PL_AtSquareTD* in,
                         const PL_MarkupDataTD* m) {
  return setter<ShapeData>(pdf, {kind}, in, m, true, [&](C_Pdf& p, AnnotRecord&, ShapeData& d) {
    d = ShapeData{};
    d.interior = colorFromTD(in->interior, p.decimalPlaces, in->interior.model);
    // These four values are stored as given, without the top-left flip that rectangle corners get.
    d.differences = BoxValue{p.decimalPlaces, in->left, in->bottom, in->right, in->top};
    d.effectStyle = in->effectStyle;
    d.effectIntensity = in->effectIntensity;
    return 0;
  });
}
PL_ERROR pl_Annot_SetSquare(C_Pdf* pdf, const PL_AtSquareTD* in, const PL_MarkupDataTD* m) {
  return setShape(pdf, 6, in, m);
}
PL_ERROR pl_Annot_SetCirle(C_Pdf* pdf, const PL_AtCircleTD* in, const PL_MarkupDataTD* m) {
  return setShape(pdf, 7, in, m);
}

PL_ERROR pl_Annot_SetPolyLine(C_Pdf* pdf, const PL_AtPolylineTD* in, const PL_MarkupDataTD* m) {
  // The handle must be known to be live before its version is read; one that isn't goes on to the
  // door inside setter. Below minor version 5 the call succeeds at once, even when no annotation
  // is current.
  if (pdfw_isLiveHandle(pdf) && minorVersion(*pdf) < 5) return 0;
  return setter<PolyLineData>(pdf, {16}, in, m, true,
                              [&](C_Pdf& p, AnnotRecord&, PolyLineData& d) {
                                d = PolyLineData{};
                                d.vertices = pointsFrom(in->vertices, in->count);
                                d.startEnding = in->startEnding;
                                d.endEnding = in->endEnding;
                                d.border = borderFrom(in->borderStyle, in->borderWidth, in->dash,
                                                      p.decimalPlaces);
                                // The interior model is forced to -100 here, whereas lines and
                                // shapes take the caller's.
                                d.interior = colorFromTD(in->interior, p.decimalPlaces, -100);
                                return 0;
                              });
}

PL_ERROR pl_Annot_SetPolygon(C_Pdf* pdf, const PL_AtPolygonTD* in, const PL_MarkupDataTD* m) {
  if (pdfw_isLiveHandle(pdf) && minorVersion(*pdf) < 5) return 0;
  return setter<PolygonData>(pdf, {17}, in, m, true, [&](C_Pdf& p, AnnotRecord&, PolygonData& d) {
    d = PolygonData{};
    d.vertices = pointsFrom(in->vertices, in->count);
    d.border = borderFrom(in->borderStyle, in->borderWidth, in->dash, p.decimalPlaces);
    d.interior = colorFromTD(in->interior, p.decimalPlaces, -100);
    d.effectStyle = in->effectStyle;
    d.effectIntensity = in->effectIntensity;
    return 0;
  });
}

PL_ERROR pl_Annot_SetCaret(C_Pdf* pdf, const PL_AtCaretTD* in, const PL_MarkupDataTD* m) {
  if (pdfw_isLiveHandle(pdf) && minorVersion(*pdf) < 5) return 0;
  // Unlike the polyline and polygon setters, this one doesn't reset the data first; it overwrites
  // the differences and the symbol.
  return setter<CaretData>(pdf, {18}, in, m, true, [&](C_Pdf& p, AnnotRecord&, CaretData& d) {
    d.differences = BoxValue{p.decimalPlaces, in->left, in->bottom, in->right, in->top};
    d.symbol = in->symbol;
    return 0;
  });
}

PL_ERROR pl_Annot_SetInk(C_Pdf* pdf, const PL_AtInkTD* in, const PL_MarkupDataTD* m) {
  return setter<InkData>(pdf, {11}, in, m, true, [&](C_Pdf& p, AnnotRecord& r, InkData& d) {
    // A null array is an error only with a positive count. With a count of zero or less the loop
    // adds nothing and an appearance is still built.
    if (in->count > 0 && !in->strokes) return p.fail(kErrEmptyPointer, 52, 31);
    for (int32_t i = 0; i < in->count; ++i)
      d.strokes.push_back(pointsFrom(in->strokes[i].points, in->strokes[i].count));
    // Must follow the loop, because the content is written from d.strokes as they stand at this
    // moment.
    buildInkAppearance(p, r, d);
    return 0;
  });
}

// Serves the four text markup kinds, which share QuadData. Any of the four is accepted whichever
// exported setter is called; the kind stays the one given to pl_Annot_Bgn.
static PL_ERROR addQuads(C_Pdf* pdf, const PL_AtHighLTD* in, const PL_MarkupDataTD* m) {
  return setter<QuadData>(pdf, {8, 9, 10, 15}, in, m, true,
                          [&](C_Pdf& p, AnnotRecord&, QuadData& d) {
                            if (in->count > 0 && !in->quads)
                              return p.fail(kErrEmptyPointer, 52, 31);
                            for (int32_t i = 0; i < in->count; ++i) {
                              std::array<float, 8> q;
                              for (int k = 0; k < 8; ++k) {
                                // The input is one flat array with eight numbers to a quad, x and
                                // y in turn. For i = 1 and k = 3 the index is 11, and because k is
                                // odd the value is a y and gets flipped.
                                q[static_cast<size_t>(k)] = in->quads[i * 8 + k];
                                if (k % 2) q[static_cast<size_t>(k)] = flipped(p, q[static_cast<size_t>(k)]);
                              }
                              d.quads.push_back(q);
                            }
                            return 0;
                          });
}
PL_ERROR pl_Annot_SetHighlight(C_Pdf* pdf, const PL_AtHighLTD* in, const PL_MarkupDataTD* m) {
  return addQuads(pdf, in, m);
}
PL_ERROR pl_Annot_SetStrike(C_Pdf* pdf, const PL_AtStrikeTD* in, const PL_MarkupDataTD* m) {
  return addQuads(pdf, in, m);
}
PL_ERROR pl_Annot_SetUnderline(C_Pdf* pdf, const PL_AtUnderLTD* in, const PL_MarkupDataTD* m) {
  return addQuads(pdf, in, m);
}
PL_ERROR pl_Annot_SetSquiggly(C_Pdf* pdf, const PL_AtSquigglyTD* in, const PL_MarkupDataTD* m) {
  if (pdfw_isLiveHandle(pdf) && minorVersion(*pdf) < 4) return 0;
  return addQuads(pdf, in, m);
}

PL_ERROR pl_Annot_SetAttFile(C_Pdf* pdf, const PL_AtFAttcTD* in, const PL_MarkupDataTD* m) {
  return setter<AttachmentData>(pdf, {12}, in, m, true,
                                [&](C_Pdf& p, AnnotRecord& r, AttachmentData& d) {
                                  d.key.kind = 12;
                                  if (in->icon) d.key.name = in->icon;
                                  copyRgb(r, d.key);
                                  // An attachment needs a path, so having neither form is an
                                  // error. The icon and colour are already stored by then, the
                                  // dates are not.
                                  if (!pathFrom(in->pathW, in->path, &d.file.path))
                                    return p.fail(kErrEmptyFileName, 51, 1);
                                  d.file.creationDate = dateFrom(in->created);
                                  d.file.modDate = dateFrom(in->modified);
                                  return 0;
                                });
}

PL_ERROR pl_Annot_SetSound(C_Pdf* pdf, const PL_AtSoundTD* in, const PL_MarkupDataTD* m) {
  return setter<SoundData>(pdf, {2}, in, m, true, [&](C_Pdf& p, AnnotRecord& r, SoundData& d) {
    d.key.kind = 2;
    if (in->icon) d.key.name = in->icon;
    copyRgb(r, d.key);
    d.source = in->source;
    // Source 0 takes the sound from the caller's memory along with its format fields; any other
    // value needs a file path and ignores those fields.
    if (in->source == 0) {
      d.compression = in->compression;
      d.rate = in->rate;
      d.channels = in->channels;
      d.bits = in->bits;
      d.encoding = in->encoding;
      d.reserved = in->reserved;
      // Samples are appended as raw bytes, so sampleCount counts bytes and zero bytes inside the
      // data are kept.
      if (in->samples && in->sampleCount > 0)
        d.samples.append(reinterpret_cast<const char*>(in->samples),
                         static_cast<size_t>(in->sampleCount));
      return 0;
    }
    if (!pathFrom(in->pathW, in->path, &d.path)) return p.fail(kErrEmptyFileName, 51, 2);
    return 0;
  });
}

PL_ERROR pl_Annot_SetFText(C_Pdf* pdf, const PL_AtFTextTD* in, const PL_MarkupDataTD* m) {
  return setter<FreeTextData>(pdf, {13}, in, m, true,
                              [&](C_Pdf& p, AnnotRecord&, FreeTextData& d) {
                                // The face name is tested first, so a request without a font
                                // leaves the record's font and alignment unchanged.
                                if (in->font.face[0] == 0) return annotParam(p, 3, nullptr);
                                d.font = pdfw_fontRequestFromTD(in->font, p.decimalPlaces);
                                d.alignment = in->alignment;
                                return 0;
                              });
}

PL_ERROR pl_Annot_SetMovie(C_Pdf* pdf, const PL_AtMovieTD* in) {
  return setter<MovieData>(pdf, {3}, in, nullptr, false,
                           [&](C_Pdf&, AnnotRecord&, MovieData& d) {
                             // The result is not tested: a movie without a path is accepted and
                             // d.path keeps its value, unlike attachments and sounds.
                             pathFrom(in->pathW, in->path, &d.path);
                             d.aspectWidth = in->aspectWidth;
                             d.aspectHeight = in->aspectHeight;
                             d.rotation = in->rotation;
                             d.poster = in->poster;
                             d.showControls = in->showControls;
                             d.mode = in->mode;
                             d.synchronous = in->synchronous;
                             d.start = in->start, d.duration = in->duration;
                             d.rate = in->rate, d.volume = in->volume;
                             d.scale1 = in->scale1, d.scale2 = in->scale2;
                             d.extra1 = in->reserved1, d.extra2 = in->reserved2;
                             d.activation = in->activation;
                             d.activationDict = in->activationDict;
                             return 0;
                           });
}

PL_ERROR pl_Annot_SetPopUp(C_Pdf* pdf, const PL_AtPopUpTD* in, const PL_PopUpContentTD* c) {
  return setter<PopupData>(pdf, {14}, in, nullptr, false,
                           [&](C_Pdf& p, AnnotRecord& r, PopupData& d) {
                             d.rect = BoxValue{p.decimalPlaces, in->x1, flipped(p, in->y1),
                                               in->x2, flipped(p, in->y2)};
                             d.open = in->open;
                             d.parent = ObjRef{};
                             // A pop-up takes no markup block, so its title goes straight into the
                             // record's markup. Both c and its title may be null, and then the
                             // title stays as it was.
                             if (c && c->title) r.markup.title = pdfw_fromWide(c->title);
                             return 0;
                           });
}

// --- Links ---

static PL_ERROR linkSetter(C_Pdf* pdf, const std::function<int32_t(C_Pdf&, LinkAnnotData&)>& f) {
  // Links have kind 0 and no markup, so they bypass setter. The input isn't checked here, which
  // leaves null tests to the callback f.
  return pdfw_door(pdf, [&](C_Pdf& p) -> int32_t {
    AnnotRecord* r = nullptr;
    LinkAnnotData* d = nullptr;
    if (int32_t e = currentOf<LinkAnnotData>(p, {0}, &r, &d)) return e;
    if (!d) return 0;
    return f(p, *d);
  });
}

// A local destination; page 0 off the open page is the page of the late annotation.
static void localDest(C_Pdf& p, PF_DestTD& out, const PL_DestTD& in) {
  // Works on a copy because the caller's destination is const and its page may need replacing.
  PL_DestTD d = in;
  const int32_t late = p.annots().currentDeferredPage;
  // With no page open and deferred page 3 current, a destination page of 0 becomes 3. This has to
  // happen before setDestination reads the page.
  if (d.page == 0 && !p.pageOpen && late != 0) d.page = late;
  p.setDestination(out, d, false);
}

PL_ERROR pl_Annot_SetLinkSrc(C_Pdf* pdf, const char16_t* name) {
  return linkSetter(pdf, [&](C_Pdf& p, LinkAnnotData& d) {
    if (!name) return annotParam(p, 6, "LinkStr");
    // Source and target ends of a named link share linkKind 1; role tells them apart, 1 for the
    // source and 2 for the target.
    d.linkKind = 1;
    d.role = 1;
    d.sourceName = pdfw_fromWide(name);
    return 0;
  });
}

PL_ERROR pl_Annot_SetLinkDest(C_Pdf* pdf, const PL_AtLinkDestTD* in) {
  return linkSetter(pdf, [&](C_Pdf& p, LinkAnnotData& d) {
    if (!in) return p.fail(kErrEmptyPointer, 52, 31);
    d.linkKind = 1;
    d.role = 2;
    if (!in->name || !*in->name) return annotParam(p, 7, "LinkStr");
    localDest(p, d.targetDest, in->dest);
    d.targetName = pdfw_fromWide(in->name);
    // targetMode records which field holds the target: 0 for targetDest, 2 for targetHandle as set
    // by pl_Annot_SetLinkDestByActHandle.
    d.targetMode = 0;
    return 0;
  });
}

PL_ERROR pl_Annot_SetLinkDestByActHandle(C_Pdf* pdf, const PL_AtLinkDestActionTD& in) {
  return linkSetter(pdf, [&](C_Pdf& p, LinkAnnotData& d) {
    if (!in.name || !*in.name) return annotParam(p, 8, "LinkStr");
    d.linkKind = 1;
    d.role = 2;
    // The handle is stored only once this call has accepted it; on an error the name and mode stay
    // unchanged too.
    if (int32_t e = pdfw_useActionHandle(p, in.handle)) return e;
    d.targetHandle = in.handle;
    d.targetMode = 2;
    d.targetName = pdfw_fromWide(in.name);
    return 0;
  });
}

PL_ERROR pl_Annot_SetLinkByActHandle(C_Pdf* pdf, const uint32_t& handle) {
  return linkSetter(pdf, [&](C_Pdf& p, LinkAnnotData& d) {
    // Checked before linkKind changes, so a refused handle leaves the link's earlier target in
    // force.
    if (int32_t e = pdfw_useActionHandle(p, handle)) return e;
    d.linkKind = 10;
    d.handle = handle;
    return 0;
  });
}

PL_ERROR pl_Annot_SetLocalLink(C_Pdf* pdf, const char* name, const PL_DestTD* dest) {
  return linkSetter(pdf, [&](C_Pdf& p, LinkAnnotData& d) {
    // A non-empty name wins over a destination, giving kind 3 rather than 4. With neither, the
    // link becomes kind 2 and the call still succeeds.
    if (name && *name) {
      d.localName = UnicodeString::fromUTF8(name);
      d.linkKind = 3;
    } else if (dest) {
      localDest(p, d.localDest, *dest);
      d.linkKind = 4;
    } else {
      d.linkKind = 2;
    }
    return 0;
  });
}

PL_ERROR pl_Annot_SetRemoteLink(C_Pdf* pdf, const char16_t* file, const char* name,
                                const PL_DestTD* dest, PL_NewWindowE newWindow) {
  return linkSetter(pdf, [&](C_Pdf& p, LinkAnnotData& d) {
    d.remoteFile = pdfw_fromWide(file);
    d.remoteWindow = newWindow;
    // Without a file the name and destination are ignored and the kind is 5, the same as for a
    // file given alone. Otherwise the name again wins over the destination, with kinds 6 and 7.
    if (d.remoteFile.isEmpty()) {
      d.linkKind = 5;
    } else if (name && *name) {
      d.remoteName = UnicodeString::fromUTF8(name);
      d.linkKind = 6;
    } else if (dest) {
      p.setDestination(d.remoteDest, *dest, true);
      d.linkKind = 7;
    } else {
      d.linkKind = 5;
    }
    return 0;
  });
}

PL_ERROR pl_Annot_SetLinkOther(C_Pdf* pdf, const char16_t* target, PL_LinkTypeE type,
                               PL_NewWindowE newWindow) {
  return linkSetter(pdf, [&](C_Pdf& p, LinkAnnotData& d) {
    if (!target || !*target) return annotParam(p, 9, "LinkStr");
    // Type 2 gives kind 8 and any other type gives kind 9, with no range check on the type.
    d.linkKind = type == 2 ? 8 : 9;
    d.launch = pdfw_fromWide(target);
    d.launchWindow = newWindow;
    return 0;
  });
}

PL_ERROR pl_Annot_SetCustomSubtype(C_Pdf* pdf, const char* const* names) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> int32_t {
    std::vector<std::string> list;
    // The array ends at a null entry, and a null array gives an empty list, which clears the names
    // set before. A missing leading slash is added: "Foo" becomes "/Foo", while "/Foo" is kept as
    // it is.
    for (const char* const* n = names; n && *n; ++n)
      list.push_back(**n == '/' ? std::string(*n) : std::string(1, '/').append(*n));
    p.imports().customSubtypes = std::move(list);
    return 0;
  });
}

PL_ERROR pl_SetNextBead(C_Pdf* pdf, uint32_t, const PL_BeadTD&) {
  // The thread list has no door that fills it, so no index is ever valid.
  return pdfw_door(pdf, [](C_Pdf& p) { return p.fail(3600, 115); });
}

}  // extern "C"
