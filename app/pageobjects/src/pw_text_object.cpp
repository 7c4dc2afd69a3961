/*
 * Holds, lays out, draws, hit-tests and stores a page's text box. The text, its attributes,
 * margins and writing mode live in one formatter, and a computed result beside it is shown in
 * place of the text when it is not empty. Setters change that formatter, which has to follow the
 * frame rectangle, so code that replaces it or moves the frame sizes it again. Drawing turns text
 * or result into a shown copy, fits its font size if asked, and keeps the layout under keys made
 * from what it was drawn from. The XML and archive forms both read the writing mode in two steps,
 * vertical first and reversal after it.
 */
#include "pageobjects/pw_text_object.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <typeinfo>
#include <vector>

#include "fpbase/checked.h"
#include "corelib/qxxml.h"
#include "pageobjects/object_context.h"
#include "pageobjects/pw_geometry.h"
#include "pageobjects/object_settings.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_kept.h"
#include "gdi/gdi_mapping.h"
#include "mfc/mfc_archive.h"
#include "object_helpers.h"
#include "pageobjects/object_document.h"
#include "pageobjects/pw_canvas.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "pageobjects/pw_object_factory.h"
#include "foundation/pw_xml_util.h"
#include "foundation/cux_archive.h"
#include "foundation/resource_strings.h"
#include "textformat/text_formatter.h"
#include "textpane/edit_box_wnd.h"
#include "uicommon/qxm_resource.h"

using namespace QxEditbox;
using QXCommonNS::QXValue;

// A result equal to this string is special to MakeShownText, which shows it in red and skips the
// number and date formatting.
const char16_t CPWTextObject::kErrorText[] = u"#ERROR!";

namespace {

using pwobj::inList;
using pwobj::inflate;
using pwobj::ptIn;
using pwobj::tr;

constexpr int32_t kRed = 0xFF0000;      // 0x00RRGGBB of the text engine
constexpr int32_t kColorKinds = 0x610;  // colour, with underline and strike-out following it
constexpr int kSmallestSize = 11;       // twips: fitting never goes below
constexpr int kMostCoarseTrials = 1000; // fitting gives up beyond 100000 twips of change

// The display formatter of shown texts, made once per thread and again only when what a new one
// would read differs: the clock, the chosen locale, the local day, or the locale table (released
// and rebuilt, its entries are new). Making one per text costs more than the formatting.
CTextFormatter& ShownTextFormatter(uint64_t* generation = nullptr) {
  // Each field below the formatter records a condition it was made under; a difference in one of
  // them makes a new formatter. The state is per thread, so no lock is needed.
  struct Held {
    std::unique_ptr<CTextFormatter> formatter;
    uint64_t generation = 0;  // formatters made
    const fpbase::Clock* clock = nullptr;
    icu::UnicodeString locale;
    std::time_t day = 0;
    uint64_t table = 0;
    // The local day of the last second asked about: a page's boxes are drawn within a second or two.
    const fpbase::Clock* dayClock = nullptr;
    std::time_t dayOf = 0;
    std::time_t dayFor = 0;
  };
  thread_local Held held;
  const fpbase::Clock* clock = fpbase::defaultEnvironment().clock;
  const std::time_t now = clock->now();
  if (held.dayClock != clock || held.dayFor != now) {
    // Shifting by the local offset before dividing puts the change of day at local midnight. One
    // hour before UTC midnight at an offset of 120 minutes, the sum is an hour past midnight, so
    // the next day's number results.
    held.dayOf = (now + static_cast<std::time_t>(clock->utcOffsetMinutes(now)) * 60) / 86400;
    held.dayClock = clock;
    // The day is worked out again only when the second or the clock differs, which spares the
    // offset lookup for the other boxes of the same drawing.
    held.dayFor = now;
  }
  const std::time_t day = held.dayOf;
  const uint64_t table = CTextFormatter::GetLocaleTableGeneration();
  if (!held.formatter || held.clock != clock || held.day != day || held.table != table ||
      held.locale != GetTextFormatSettings().GetLocaleName()) {
    held.formatter = std::make_unique<CTextFormatter>(clock);
    // The count goes into the layout keys in Draw, so layouts kept from an earlier formatter no
    // longer match once a new one exists.
    ++held.generation;
    held.table = table;
    held.clock = clock;
    held.day = day;
    // A first formatter may choose the locale itself.
    held.locale = GetTextFormatSettings().GetLocaleName();
  }
  if (generation) *generation = held.generation;
  return *held.formatter;
}

// A text box's drawing kept between draws (gdi_kept.h): what it was drawn
// from under its second key, the fitted text of an automatic font size and the
// glyphs as the screen drew them.
class KeptTextLayout : public gdi::KeptAnswer {
public:
  // The answer is stored under the key of seed 1; this holds the key of seed 2, so that two
  // different boxes which collide on the first are told apart.
  uint64_t check = 0;
  // Null unless the font size was fitted. It spares the repeated trial layouts of FitFontSize when
  // the plan cannot be replayed.
  std::unique_ptr<EbFormatter> fitted;
  EbDrawPlan plan;
  // PDF pages: the shown text as laid out so far, drawn again as it is (each
  // drawing lays out what it needs; the lines are the same each time).
  std::unique_ptr<EbFormatter> laidOut;
  int overflow = -1;  // whether the drawn text overflows; -1 not asked
  size_t keptBytes() const override {
    // The plan is a member and so already counted in sizeof(*this), hence its own size is taken
    // off again.
    return sizeof(*this) + 32 + textBytes(fitted.get()) + textBytes(laidOut.get()) + plan.bytes() - sizeof(plan);
  }

private:
  // A text's record, text, attributes and lines, roughly.
  static size_t textBytes(const EbFormatter* f) {
    if (!f) return 0;
    size_t lines = 0;
    for (const EbLine& l : f->getLines()) lines += sizeof(EbLine) + l.m_widths.size() * sizeof(int32_t);
    // An estimate is enough here: 100 characters count as 600 bytes, plus their lines, the record
    // and 256 bytes for the rest.
    return sizeof(EbFormatter) + size_t(f->getLength()) * 6 + lines + 256;
  }
};

CPWObject* createText(bool select, const RECT& frame, int32_t, int32_t id, int32_t, const std::vector<POINT>&,
                      int32_t) {
  return new CPWTextObject(select, id, frame);
}

// The program's string, also before a resource module is installed.
icu::UnicodeString programString(unsigned int id) {
  icu::UnicodeString s = QXMFCCommon::qxm_LoadString(id);
  return s.isEmpty() ? FormpenLoadString(id) : s;
}

int32_t optionFlags() {
  const CPWObjectSettings* s = GetObjectContext().ObjectSettings();
  // Without settings all option bits read as off, so neither the guide frame nor the overflow mark
  // is drawn.
  return s ? s->m_optionFlags : 0;
}

int32_t textBoxColor() {
  const CPWObjectSettings* s = GetObjectContext().ObjectSettings();
  return s ? s->m_textBoxColor : 255;
}

// Four codes are used in this class: 0 horizontal, 2 vertical, 5 horizontal reversed and 7
// vertical reversed. Bit 1 therefore tells vertical and bit 0 reversed.
int32_t modeCode(const EbFormatter& f) { return f.getWritingMode().getIndex(); }

// The trial of FitFontSize: the first n sizes of f changed by d into g;
// false when one would fall below the smallest size.
bool trialSizes(const EbFormatter& f, int32_t n, int d, bool shrink, EbFormatter& g) {
  // Every trial starts again from the untouched f, so changes do not add up from one trial to the
  // next. Each size moves by the same number of twips, which keeps the differences between mixed
  // sizes.
  g = f;
  return g.changeAttrs(n, [d, shrink](EbAttr& a) {
    // The sum is made in 64 bits so that a huge size cannot wrap before the range check. Shrinking
    // 200 by 180 gives 20 and passes; by 190 it gives 10, below 11, and the trial is refused.
    const int64_t size = static_cast<int64_t>(a.getFontSize()) + (shrink ? -d : d);
    if (size < kSmallestSize || size > INT32_MAX) return false;
    a.m_fontSize = static_cast<int>(size);
    return true;
  });
}

}  // namespace

// Has to run before the factory can make objects of the type PWOBJ_TEXT through createText.
void CPWTextObject::RegisterClass() { RegisterPWObjectClass(PWOBJ_TEXT, createText); }

// The default font name and size come from the program's resources, and the margins are set
// through the setters so that the stored values and the formatter agree.
CPWTextObject::CPWTextObject(bool select, int32_t id, const RECT& rect, int32_t type)
    : CPWRectObject(select, id, rect, type, 0) {
  m_lineColor = -1;
  m_fillColor = -1;
  EbAttr a;
  a.setFaceName(programString(41511));
  int32_t points = QXCommonNS::QXParser::parse(programString(41512)).getIntegerValue();
  // Sizes are held in twips, 20 to the point: a resource text of 10 gives 200.
  a.setFontSize(points * 20);
  m_formatter.setAttr(a, ATTR_FACE | ATTR_SIZE);
  m_formatter.setVerticalAlign(ALIGN_CENTER);
  SetHorizontalMargin(QXValue(1.0, QXCommonNS::QXUnitMm));
  SetVerticalMargin(QXValue(1.0, QXCommonNS::QXUnitMm));
  SizeFormatterToFrame();
}

CPWTextObject::~CPWTextObject() = default;

// The empty frame leaves the formatter's size as it was; a later SetRect with a real frame gives
// it one.
CPWObject* CPWTextObject::CreateObject() { return new CPWTextObject(true, 0, RECT{0, 0, 0, 0}); }

void CPWTextObject::SizeFormatterToFrame() {
  const LONG w = fpbase::saturatedSub(m_rect.right, m_rect.left), h = fpbase::saturatedSub(m_rect.bottom, m_rect.top);
  // A frame with no width or no height is skipped, and the formatter keeps its former size. The
  // saturated differences above keep extreme coordinates from overflowing.
  if (w != 0 && h != 0) m_formatter.setSize(QXCommonNS::QXSizeT<int32_t>(w, h));
}

// The kept layout and the overflow flag are left out. Draw finds a layout by its content key, so a
// copy with equal content and frame can still use the one already kept.
void CPWTextObject::CopyText(const CPWTextObject& t) {
  m_format = t.m_format;
  m_formula = t.m_formula;
  m_formatter = t.m_formatter;
  m_solution = t.m_solution;
  m_horizontalMargin = t.m_horizontalMargin;
  m_verticalMargin = t.m_verticalMargin;
  m_autoFontSize = t.m_autoFontSize;
}

CPWObject& CPWTextObject::Copy(const CPWObject& other) {
  // Copying onto itself must stop here, before the base class and the formatter are assigned from
  // their own storage.
  if (&other == this) return *this;
  CPWRectObject::Copy(other);
  // From another kind of object just the frame part is taken and the text stays as it was.
  if (auto* t = dynamic_cast<const CPWTextObject*>(&other)) CopyText(*t);
  return *this;
}

void CPWTextObject::CopyStyle(const CPWObject& other) {
  CPWRectObject::CopyStyle(other);
  auto* t = dynamic_cast<const CPWTextObject*>(&other);
  if (!t) return;
  m_horizontalMargin = t->m_horizontalMargin;
  m_verticalMargin = t->m_verticalMargin;
  m_format = t->m_format;
  m_formatter = t->m_formatter;
  // The assignment brought the other box's text along with its attributes and alignment, so the
  // contents are dropped afterwards. This object's own former text is gone as well, while its
  // formula stays.
  m_formatter.clearContents();
  // The copied settings lay out in this object's own frame.
  SizeFormatterToFrame();
  // A result left here would still be shown, since a non-empty result goes before the text.
  m_solution.remove();
  m_autoFontSize = t->m_autoFontSize;
}

// ---- settings

bool CPWTextObject::IsVerticalText() const { return (modeCode(m_formatter) & 2) != 0; }
bool CPWTextObject::IsReversalText() const { return (modeCode(m_formatter) & 1) != 0; }

void CPWTextObject::SetVerticalText(bool vertical) {
  // Keeps the reversal while turning the lines: a reversed box moves between 5 and 7, a plain one
  // between 0 and 2.
  const int32_t mode = IsReversalText() ? (vertical ? 7 : 5) : (vertical ? 2 : 0);
  m_formatter.setWritingModeKeepAlign(QXCommonNS::QXWritingMode(mode));
}

void CPWTextObject::SetReversalText(bool reversal) {
  // Read before the mode is replaced, because both properties are decoded from that one code.
  const bool vertical = IsVerticalText();
  const int32_t mode = reversal ? (vertical ? 7 : 5) : (vertical ? 2 : 0);
  m_formatter.setWritingModeKeepAlign(QXCommonNS::QXWritingMode(mode));
}

void CPWTextObject::SetHorizontalAlign(int align) { m_formatter.setHorizontalAlign(static_cast<ALIGN>(align)); }
void CPWTextObject::SetVerticalAlign(int align) { m_formatter.setVerticalAlign(static_cast<ALIGN>(align)); }

namespace {
int32_t twipsOf(const QXValue& v) {
  const double t = v.isNull() ? 0.0 : v.getRealValue(QXCommonNS::QXUnitTwip);
  if (!std::isfinite(t)) return 0;
  // Fractions are cut off, so 1 mm, about 56.69 twips, becomes 56. The clamp keeps the cast to 32
  // bits defined for huge values.
  return static_cast<int32_t>(std::clamp(std::trunc(t), -1e9, 1e9));
}
}  // namespace

// The margin is held twice, as a value with its unit for saving and as whole twips in the
// formatter for layout. Changing one without the other would make the saved box differ from the
// drawn one.
void CPWTextObject::SetHorizontalMargin(const QXValue& margin) {
  m_horizontalMargin = CUXValue(margin);
  auto m = m_formatter.getMargin();
  m.left = m.right = twipsOf(margin);
  m_formatter.setMargin(m);
}

void CPWTextObject::SetVerticalMargin(const QXValue& margin) {
  m_verticalMargin = CUXValue(margin);
  auto m = m_formatter.getMargin();
  m.top = m.bottom = twipsOf(margin);
  m_formatter.setMargin(m);
}

// Only the formatter's text changes. A result that is not empty stays in place and goes on being
// shown instead.
void CPWTextObject::SetText(const icu::UnicodeString& text, bool redraw) {
  m_formatter.setText(text);
  if (redraw) Invalidate();
}

void CPWTextObject::SetTextColorRed() {
  // With everything selected, the colour kinds are applied to the whole text; the mask leaves font
  // and size alone. The selection is cleared again so that it does not stay with the object.
  m_formatter.selectAll();
  EbAttr a;
  a.m_textColor = QXCommonNS::QXColor(kRed);
  m_formatter.setAttr(a, kColorKinds);
  m_formatter.clearSelect();
}

void CPWTextObject::SetFontSize10pt() {
  m_formatter.selectAll();
  EbAttr a;
  // 200 twips are 10 points.
  a.setFontSize(200);
  m_formatter.setAttr(a, ATTR_SIZE);
  m_formatter.clearSelect();
}

bool CPWTextObject::ContainsText(const icu::UnicodeString& text, bool matchCase) const {
  icu::UnicodeString what(text);
  if (!matchCase) what.toUpper();
  // Searches what the user sees as content, the result before the text, though without the display
  // formatting that MakeShownText adds.
  icu::UnicodeString shown = m_solution.isEmpty() ? m_formatter.getText() : m_solution;
  if (shown.isEmpty()) return false;
  if (!matchCase) shown.toUpper();
  return shown.indexOf(what) >= 0;
}

// Compares the cheap settings and counts first and the attributes character by character last. The
// characters of the formatter's text are not compared, just their number and attributes.
bool CPWTextObject::HasSameLayout(const CPWTextObject& o) const {
  const EbFormatter& a = m_formatter;
  const EbFormatter& b = o.m_formatter;
  if (a.getSize() != b.getSize() || a.getMargin() != b.getMargin() || a.getWritingMode() != b.getWritingMode() ||
      a.getHorizontalAlign() != b.getHorizontalAlign() || a.getVerticalAlign() != b.getVerticalAlign() ||
      a.getInlineCharCount() != b.getInlineCharCount() || a.getBlockLineCount() != b.getBlockLineCount() ||
      a.getCharCount() != b.getCharCount())
    return false;
  for (int32_t i = 0; i < a.getLength(); ++i)
    if (a.getAttr(i) != b.getAttr(i)) return false;
  return m_format == o.m_format && m_formula == o.m_formula && m_solution == o.m_solution;
}

// ---- fitting

bool CPWTextObject::IsTextOverflowing(EbFormatter& f) {
  // An empty box never overflows, whatever its margins.
  if (f.getCharCount() == 0) return false;
  const int64_t p = f.getBlockProgressHeight();
  const auto m = f.getMargin();
  const auto size = f.getSize();
  // Vertical lines advance across the box, so their progress is measured against the width. Text
  // that exactly fills the room counts as overflowing, here and below: margins of 56 and 56 with a
  // progress of 288 reach a height of 400. The 64-bit sum cannot wrap.
  if (modeCode(f) & 2) return int64_t(m.left) + p + m.right >= size.width;
  return int64_t(m.top) + p + m.bottom >= size.height;
}

// Finds the change in two passes, first in steps of 100 twips until the answer to the overflow
// question flips, then back in steps of 10. If 100 more still fits and 200 more overflows, it
// tries 190, 180 and so on, and stops at the first that fits. The result is therefore within 10
// twips of the limit.
void CPWTextObject::FitFontSize(EbFormatter& f) {
  const int32_t n = f.getCharCount();
  if (n <= 0) return;
  const bool shrink = IsTextOverflowing(f);
  EbFormatter g;
  int d = 100;
  int trials = 0;
  if (shrink) {
    for (;;) {
      // Giving up leaves f exactly as it came. That happens when one size would fall below the
      // smallest before the text fits, so such text stays too large.
      if (!trialSizes(f, n, d, true, g) || ++trials > kMostCoarseTrials) return;
      if (!IsTextOverflowing(g)) break;
      d += 100;
    }
    for (;;) {
      d -= 10;
      if (d <= 0) break;
      // The return value is not needed: a smaller change than one already accepted stays in range
      // too.
      trialSizes(f, n, d, true, g);
      if (IsTextOverflowing(g)) break;
    }
    // The loop ended one step too far, at a change that overflows again or at 0. Had 160 fitted
    // and 150 overflowed, this goes back to 160.
    d += 10;
  } else {
    for (;;) {
      if (!trialSizes(f, n, d, false, g) || ++trials > kMostCoarseTrials) return;
      if (IsTextOverflowing(g)) break;
      d += 100;
    }
    for (;;) {
      d -= 10;
      if (d <= 0) {
        // No growth fits, so the sizes stay as they are.
        d = 0;
        break;
      }
      trialSizes(f, n, d, false, g);
      if (!IsTextOverflowing(g)) break;
    }
  }
  // The change is applied once more because g may hold the last trial, which when shrinking is one
  // that overflows.
  if (d > 1 && trialSizes(f, n, d, shrink, g)) f = g;
}

// ---- drawing

bool CPWTextObject::IsPrintingCanvas(CPWCanvas& canvas) {
  auto* gdi = dynamic_cast<CPWGdiCanvas*>(&canvas);
  // A canvas of another class, such as a PDF one, answers false here, so callers ask IsPdf
  // separately.
  return gdi && gdi->m_bPrinting;
}

bool CPWTextObject::IsEditedInPlace() const {
  ObjectContext& app = GetObjectContext();
  CPWObjectDocument* doc = ActiveObjectDocument();
  // Compared by id, so an object of the same id in another document matches too; Draw checks the
  // object itself where that matters.
  if (!doc || !doc->EditingObject() || doc->EditingObject()->GetId() != m_id) return false;
  return app.activeView && app.activeView->editBox && app.activeView->editBox->IsVisible();
}

// Chooses in this order: the error text in red, a text marked by a leading quote, the formatted
// result or text, the result as it is, and last the text as typed. It works on a copy, so the
// stored text and attributes do not change.
EbFormatter CPWTextObject::MakeShownText() const {
  EbFormatter f(m_formatter);
  const icu::UnicodeString& s = m_solution;
  if (s == icu::UnicodeString(kErrorText)) {
    EbAttr a = f.getAttr();
    a.m_textColor = QXCommonNS::QXColor(kRed);
    f.clearSelect();
    f.setAttr(a, kColorKinds);
    f.setText(icu::UnicodeString(kErrorText));
    return f;
  }
  const icu::UnicodeString t = s.isEmpty() ? m_formatter.getText() : s;
  CTextFormatter& engine = ShownTextFormatter();
  icu::UnicodeString r;
  if (t.startsWith(u"'") && engine.GetStringData(r, t) && !r.isEmpty() && r != t) {
    // The text's own attributes, less the quote's.
    f.setText(r);
    // The shown text lost its first character, so attributes are taken from one place further on:
    // shown character 0 gets those of character 1 of the stored text.
    f.replaceAttr(0, m_formatter, 1);
    return f;
  }
  // The call gets a copy of the format, and whatever it does to it stays out of the object.
  icu::UnicodeString pattern(m_format);
  // If formatting changes nothing, a result still has to be put in below, whereas plain text is
  // already in f with its attributes.
  if (engine.GetAutoFormat(pattern, t, r) && r != t)
    f.setText(r);
  else if (!s.isEmpty())
    f.setText(s);
  return f;
}

void CPWTextObject::Draw(CPWCanvas& canvas) {
  ObjectContext& app = GetObjectContext();
  CPWObjectDocument* doc = ActiveObjectDocument();
  if (!m_bDraw || !doc || !app.activeView) return;
  CPWRectObject::Draw(canvas);
  const bool printing = IsPrintingCanvas(canvas);
  // On screen the edit box shows the text while it is edited; printed and
  // PDF pages always carry it, and other pictures of the page (thumbnails)
  // show what the box shows.
  if (!printing && !canvas.IsPdf() && IsEditedInPlace()) {
    const QxEditbox::EbFormatter* shown = app.activeView->editBox->ShownText();
    // (another document's object of the same id is not the one edited)
    if (canvas.DrawnAt().mapping == app.activeView || !shown || doc->EditingObject() != this) return;
    // Drawn from a copy, so that clearing the selection and changing the size do not reach the
    // text being edited.
    EbFormatter f(*shown);
    f.clearSelect();
    f.setSize(QXCommonNS::QXSizeT<int32_t>(fpbase::saturatedSub(m_rect.right, m_rect.left),
                                           fpbase::saturatedSub(m_rect.bottom, m_rect.top)));
    canvas.SaveState();
    canvas.DrawText(f, m_rect);
    canvas.RestoreState();
    DrawNameLabel(canvas, true);
    return;
  }
  if (DrawTextStandIn(canvas)) {
    DrawNameLabel(canvas, true);
    return;
  }

  // What the text is drawn from, as two independent keys: the second is kept
  // with the layout and checked.
  const LONG w = fpbase::saturatedSub(m_rect.right, m_rect.left), h = fpbase::saturatedSub(m_rect.bottom, m_rect.top);
  uint64_t generation = 0;
  // Called before the keys are made, because this call may renew the formatter and so raise the
  // generation that goes into them.
  ShownTextFormatter(&generation);
  // Covers all that decides the shown glyphs: formatter content, result, format, frame size,
  // automatic size and formatter generation. The position is left out, so a box that was only
  // moved finds its layout again.
  auto layoutKey = [&](uint64_t seed) {
    uint64_t k = m_formatter.contentKey(seed);
    for (const icu::UnicodeString* t : {&m_solution, &m_format})
      k = k * 0x100000001b3ull ^ (uint64_t(uint32_t(t->hashCode())) << 32 | uint32_t(t->length()));
    for (const int64_t v : {int64_t(w), int64_t(h), int64_t(m_autoFontSize), int64_t(generation)})
      k = (k ^ uint64_t(v)) * 0x9e3779b97f4a7c15ull + seed;
    return k;
  };
  const uint64_t key = layoutKey(1);
  const uint64_t check = layoutKey(2);
  std::shared_ptr<const KeptTextLayout> kept;
  const void* store = gdi::keptStoreOfThisThread();
  // The object's own weak reference saves the lookup in the store. It counts only for the same key
  // and the same thread's store, and the use is reported so that the store knows of it.
  if (m_keptKey == key && m_keptStore == store) {
    if (auto known = m_keptLayout.lock()) {
      gdi::markKeptUse(*known);
      kept = std::static_pointer_cast<const KeptTextLayout>(known);
    }
  }
  if (!kept) kept = std::static_pointer_cast<const KeptTextLayout>(gdi::findKeptAnswer(gdi::KeptKind::TextLayout, key));
  // Same first key but a different second one means another content, so the answer is treated as
  // not found.
  if (kept && kept->check != check) kept.reset();
  auto remember = [&](const std::shared_ptr<const KeptTextLayout>& answer) {
    m_keptLayout = answer;
    m_keptKey = key;
    m_keptStore = store;
  };
  if (kept) remember(kept);
  const bool overflowShown = !m_autoFontSize && (optionFlags() & 0x100);
  // The answer was made while the overflow mark was switched off and never asked the question. It
  // is laid out anew, or the mark would be missing.
  if (kept && overflowShown && kept->overflow < 0) kept.reset();

  // A PDF page's text saves and restores the writer's state itself: no second pair around it.
  const bool pdf = canvas.IsPdf();
  const bool saved = !pdf;
  if (saved) canvas.SaveState();
  // PDF pages need a laid-out text and other canvases a plan of glyphs. If the replay fails, kept
  // stays set, and the branch for a new layout can still take the fitted text from it.
  const bool replayed = kept && (pdf ? kept->laidOut != nullptr : canvas.ReplayText(kept->plan, m_rect));
  if (replayed && pdf) {
    canvas.DrawText(*kept->laidOut, m_rect);
    if (overflowShown) m_overflow = kept->overflow > 0;
  } else if (replayed) {
    // The state is restored first, so that the mark is drawn outside the text's saved state.
    if (saved) canvas.RestoreState();
    if (overflowShown) {
      m_overflow = kept->overflow > 0;
      DrawOverflowMark(canvas);
    }
  } else {
    EbFormatter f = MakeShownText();
    f.setSize(QXCommonNS::QXSizeT<int32_t>(w, h));
    // Apart from its control block: the box's weak reference outlives it by that block alone.
    std::shared_ptr<KeptTextLayout> fresh(new KeptTextLayout);
    fresh->check = check;
    // The same keys mean the same text and frame, so the earlier fit holds and the trial layouts
    // are skipped.
    if (m_autoFontSize && kept && kept->fitted) {
      f = *kept->fitted;
    } else if (m_autoFontSize && f.getCharCount() > 0) {
      FitFontSize(f);
      fresh->fitted = std::make_unique<EbFormatter>(f);
    }
    // The new answer goes in under the same key as the old one, so the fitted text is carried over
    // or it would have to be found again.
    if (kept && kept->fitted && !fresh->fitted) fresh->fitted = std::make_unique<EbFormatter>(*kept->fitted);
    f.setSize(QXCommonNS::QXSizeT<int32_t>(w, h));
    // Draws and at the same time fills the plan that later drawings replay.
    canvas.DrawTextRecorded(f, m_rect, fresh->plan);
    if (saved) canvas.RestoreState();
    if (overflowShown) {
      m_overflow = IsTextOverflowing(f);
      fresh->overflow = m_overflow ? 1 : 0;
      DrawOverflowMark(canvas);
    }
    // A PDF page keeps what the next record's page shows again (a box of fixed text), not
    // what shows once (a field box's value).
    if (pdf && gdi::askedBefore(gdi::KeptKind::TextLayout, key)) fresh->laidOut = std::make_unique<EbFormatter>(f);
    // An answer with nothing to reuse is not stored. The object refers to it only if the store
    // accepted it, since its own reference is weak and would expire at once otherwise.
    if ((fresh->plan.usable || fresh->fitted || fresh->laidOut) &&
        gdi::keepAnswer(gdi::KeptKind::TextLayout, key, fresh))
      remember(fresh);
  }
  DrawNameLabel(canvas, true);

  // The guide frame of text boxes, on screen only.
  if (m_type != PWOBJ_TEXT || canvas.IsPdf() || printing || !(optionFlags() & 0x20)) return;
  // The box being edited gets no guide frame.
  if (doc->EditingObject() && doc->EditingObject()->GetId() == m_id) return;
  const float lw = GetLineWidthPixels(m_lineWidth, *this);
  // In pixels of the drawing asked for.
  const PWDrawnAt& at = canvas.DrawnAt();
  const LONG d = tr(lw * at.zoom * 0.5 + 1.0) + 1;
  const ViewMapping* mapping = &DrawnMapping(at);
  // Widened in device pixels and converted back, so the gap looks the same at any zoom.
  const RECT guide = DeviceToLogicalRect(mapping, inflate(LogicalToDeviceRect(mapping, m_rect, true), d));
  canvas.SaveState();
  canvas.SetBrush(-1);
  canvas.SetPen(1, 15.0f, textBoxColor(), 0x2000);
  canvas.BeginPath();
  canvas.Rectangle(guide);
  canvas.EndPath();
  canvas.FillStrokePath(1.0f, nullptr);
  canvas.RestoreState();
}

// Paints tinted bars instead of glyphs when a picture of the page is so small that letters could
// not be read. True means the text is dealt with, even if nothing was visible; false sends Draw on
// to the real layout.
bool CPWTextObject::DrawTextStandIn(CPWCanvas& canvas) {
  auto* screen = dynamic_cast<CPWGdiCanvas*>(&canvas);
  if (!screen || screen->m_bPrinting || screen->m_picturePixel <= 0) return false;
  const double w = std::abs(double(m_rect.right) - m_rect.left), h = std::abs(double(m_rect.bottom) - m_rect.top);
  // A box up to three pixels each way with glyphs up to two high: they are
  // a blur over a pixel or two.
  const double px = screen->m_picturePixel;
  if (w > 3 * px || h > 3 * px || m_formatter.getCharCount() == 0) return false;
  // The first character's attributes stand for the whole text.
  const QxEditbox::EbAttr& attr = m_formatter.getAttr(0);
  if (attr.getFontSize() > 2 * px) return false;
  const icu::UnicodeString& text = m_solution.isEmpty() ? m_formatter.getText() : m_solution;
  // Nothing would be seen, so the real layout is spared as well.
  if (text.isEmpty() || attr.m_textColor.isTransparent()) return true;
  // The area inside the margins, across and down the lines (turned for vertical writing).
  const bool vertical = IsVerticalText();
  const double mx = QXCommonNS::QXLength(GetHorizontalMargin()).getPoints() * 20;
  const double my = QXCommonNS::QXLength(GetVerticalMargin()).getPoints() * 20;
  const double aw = w - 2 * mx, ah = h - 2 * my;
  const double along = vertical ? ah : aw, across = vertical ? aw : ah;
  // The floor of 1 keeps the later division by the em away from zero.
  const double em = std::max(1, attr.getFontSize()), lineHeight = em * 1.2;
  if (along <= 0 || across <= 0) return true;
  // Lines broken where the next character's cell (a full-width one an em,
  // another about half) would pass the area: each line's length and ink.
  struct Line {
    double length = 0, ink = 0;
  };
  std::vector<Line> lines(1);
  // Stops once the lines go past the area by a full line. With an em of 20, lines are 24 apart,
  // and an area of 50 is left at the fourth line. Stepping by code point counts a surrogate pair
  // as one character.
  for (int32_t i = 0; i < text.length() && lines.size() * lineHeight < across + lineHeight; i = text.moveIndex32(i, 1)) {
    const UChar32 c = text.char32At(i);
    if (c == '\n') {
      lines.emplace_back();
      continue;
    }
    // Skipped, so that a pair of carriage return and line feed makes one break.
    if (c == '\r') continue;
    const bool wide = c >= 0x1100;
    const double advance = c == ' ' ? em * 0.3 : wide ? em : em * 0.55;
    // A line breaks before a full-width character or a word (a run of others
    // after a space) that would pass the area; a longer word runs on.
    const bool breaks = wide || c == ' ' || i == 0 || text.char32At(text.moveIndex32(i, -1)) == ' ' ||
                        text.char32At(text.moveIndex32(i, -1)) >= 0x1100;
    // Measures the whole word at its first character. With an em of 20, three letters take 33, so
    // after a length of 40 they go to a new line in an area of 70.
    double word = advance;
    if (breaks && !wide && c != ' ')
      for (int32_t k = text.moveIndex32(i, 1); k < text.length(); k = text.moveIndex32(k, 1)) {
        const UChar32 d = text.char32At(k);
        if (d == ' ' || d == '\n' || d >= 0x1100) break;
        word += em * 0.55;
      }
    // A word longer than the area does not break off an empty line, as the current line must
    // already hold something.
    if (breaks && c != ' ' && lines.back().length > 0 && lines.back().length + word > along) lines.emplace_back();
    lines.back().length += advance;
    // The part of the cell glyphs cover.
    if (c != ' ' && c != 0x3000) lines.back().ink += advance * em * (wide ? 0.2 : 0.11);
  }
  // The last line counts its em alone, without the gap below: three lines of em 20 take 2 * 24 +
  // 20 = 68.
  const double block = (lines.size() - 1) * lineHeight + em;
  const int lineAlign = GetVerticalAlign(), textAlign = GetHorizontalAlign();
  // In vertical writing the two alignments change roles, because lines are then stacked across the
  // width.
  const int blockAlign = vertical ? textAlign : lineAlign, inLine = vertical ? lineAlign : textAlign;
  auto offset = [](int align, double room, double used) {
    return align == QxEditbox::ALIGN_CENTER ? (room - used) / 2 : align == QxEditbox::ALIGN_END ? room - used : 0;
  };
  const LONG left = std::min(m_rect.left, m_rect.right), top = std::min(m_rect.top, m_rect.bottom);
  const uint32_t rgb = attr.m_textColor.getRGB();
  const COLORREF colour = RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
  const double opacity = std::clamp(double(attr.getOpacity()), 0.0, 1.0);
  // Glyphs fill the line's band from about a sixth of the em down to the
  // baseline; in vertical writing its middle.
  const double inkFrom = vertical ? 0.1 : 0.15, inkTo = vertical ? 0.9 : 0.88;
  // Vertical lines run from the right.
  const double at = vertical ? across - block - offset(blockAlign, across, block) : offset(blockAlign, across, block);
  for (size_t n = 0; n < lines.size(); ++n) {
    // Positions run from left to right, so in vertical writing the last line comes first and the
    // first line ends up rightmost.
    const Line& line = lines[vertical ? lines.size() - 1 - n : n];
    const double lineStart = at + n * lineHeight;
    const double a0 = std::max(0.0, lineStart + inkFrom * em), a1 = std::min(across, lineStart + inkTo * em);
    const double s0 = std::max(0.0, offset(inLine, along, line.length)), s1 = std::min(along, s0 + line.length);
    // Also keeps the next line from dividing by a length of zero.
    if (a1 <= a0 || s1 <= s0 || line.ink <= 0) continue;
    // Ink spread evenly over the band. Narrow letters without spaces cover 0.11 / 0.73, about
    // 0.15, which at full opacity gives an alpha of 38.
    const double cover = std::clamp(line.ink / (line.length * (inkTo - inkFrom) * em), 0.0, 1.0) * opacity;
    const uint32_t a = static_cast<uint32_t>(std::lround(cover * 255));
    if (a == 0) continue;
    // That colour at that alpha over the line's ink.
    const RECT r = vertical ? RECT{LONG(std::lround(left + mx + a0)), LONG(std::lround(top + my + s0)),
                                   LONG(std::lround(left + mx + a1)), LONG(std::lround(top + my + s1))}
                            : RECT{LONG(std::lround(left + mx + s0)), LONG(std::lround(top + my + a0)),
                                   LONG(std::lround(left + mx + s1)), LONG(std::lround(top + my + a1))};
    gdi::alphaFillRect(screen->m_hDC, r, colour, static_cast<BYTE>(a));
  }
  return true;
}

// Relies on m_overflow, which Draw sets just before the call.
void CPWTextObject::DrawOverflowMark(CPWCanvas& canvas) {
  if (canvas.IsPdf() || IsPrintingCanvas(canvas) || !m_overflow) return;
  canvas.SaveState();
  canvas.SetBrush(textBoxColor());
  canvas.SetPen(0, 15.0f, -1, GetPenFlags());
  canvas.BeginPath();
  const RECT& r = m_rect;
  // A tenth of the shorter side, but at least 14 pixels on screen: a box of 3000 by 1000 gets 100
  // unless 14 pixels are more.
  LONG s = std::min(tr((r.right - r.left) / 10.0), tr((r.bottom - r.top) / 10.0));
  s = std::max<LONG>(s, DeviceToLogicalLength(14));
  POINT p[3];
  // The triangle sits in the corner where the text runs out, which depends on the writing mode:
  // vertical lines run from the right, so for mode 2 it is at the bottom left.
  switch (modeCode(m_formatter)) {
    case 2: p[0] = {r.left, r.bottom}, p[1] = {r.left, r.bottom - s}, p[2] = {r.left + s, r.bottom}; break;
    case 5: p[0] = {r.left, r.top}, p[1] = {r.left, r.top + s}, p[2] = {r.left + s, r.top}; break;
    case 7: p[0] = {r.right, r.top}, p[1] = {r.right, r.top + s}, p[2] = {r.right - s, r.top}; break;
    default: p[0] = {r.right, r.bottom}, p[1] = {r.right, r.bottom - s}, p[2] = {r.right - s, r.bottom}; break;
  }
  canvas.Polygon(p, 3);
  canvas.EndPath();
  canvas.FillStrokePath(0.5f, nullptr);
  canvas.RestoreState();
}

void CPWTextObject::DrawTracker(HDC dc) {
  CPWObjectDocument* doc = ActiveObjectDocument();
  if (!doc || !dc) return;
  SaveDC(dc);
  const LONG seven = DeviceToLogicalLength(7);
  const RECT band = inflate(m_rect, seven);
  // The hatched band: the pattern ANDed onto what is there, in four strips
  // around the frame, which itself stays untouched.
  SetTextColor(dc, 0x000000);
  SetBkColor(dc, 0xFFFFFF);
  if (doc->PatternBrush(1)) {
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(doc->PatternBrush(1)));
    const RECT& f = m_rect;
    const int bandWidth = band.right - band.left;
    // The upper and lower strips take the full width with the corners, the side strips just the
    // frame's height, so no part is covered twice.
    PatBlt(dc, band.left, band.top, bandWidth, f.top - band.top, PATAND);
    PatBlt(dc, band.left, f.bottom, bandWidth, band.bottom - f.bottom, PATAND);
    PatBlt(dc, band.left, f.top, f.left - band.left, f.bottom - f.top, PATAND);
    PatBlt(dc, f.right, f.top, band.right - f.right, f.bottom - f.top, PATAND);
  }
  // The handles sit on the middle of the band.
  const LONG halfBand = (band.right - band.left - (m_rect.right - m_rect.left)) / 2 / 2;
  const RECT hr = inflate(band, -halfBand);
  // A locked object gets grey handles instead of white ones with a coloured edge.
  HBRUSH brush = CreateSolidBrush(m_bLock ? 0x808080 : 0xFFFFFF);
  HPEN pen = CreatePen(PS_SOLID, 1, m_bLock ? 0x999999 : 0xA00000);
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(brush));
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
  const LONG cx = hr.left + tr((hr.right - hr.left) * 0.5), cy = hr.top + tr((hr.bottom - hr.top) * 0.5);
  for (POINT p : {POINT{hr.left, hr.top}, POINT{hr.right, hr.top}, POINT{hr.left, hr.bottom},
                  POINT{hr.right, hr.bottom}, POINT{cx, hr.top}, POINT{cx, hr.bottom}, POINT{hr.left, cy},
                  POINT{hr.right, cy}}) {
    RECT sq;
    GetTrackerHandleRect(p, sq);
    ::Rectangle(dc, sq.left, sq.top, sq.right, sq.bottom);
  }
  // The old objects must be selected back before the deletes, since GDI objects may not be deleted
  // while selected in a device context.
  RestoreDC(dc, -1);
  DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
  DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
}

bool CPWTextObject::GetTrackerKey(TrackerKey& key) const {
  // A derived class may draw its tracker differently, so the key is given for exactly this class.
  if (typeid(*this) != typeid(CPWTextObject)) return false;
  key = TrackerKey{2, m_rect, m_bLock};
  return true;
}

// ---- view

int CPWTextObject::HitTest(POINT p) {
  ObjectContext& app = GetObjectContext();
  if (!app.ActiveDocument() || !app.activeView) return PWHIT_NONE;
  // Three more pixels on each side make a thin frame easier to catch. The frame is tried first,
  // and code 9 stands for a point inside the box that missed it.
  const RECT widened = inflate(m_rect, DeviceToLogicalLength(3));
  int code = HitTestFrame(widened, *this, p, m_lineWidth, -1);
  if (code == PWHIT_NONE && ptIn(LogicalToDeviceRect(m_rect, true), p)) code = 9;
  return code == PWHIT_NONE ? PWHIT_NONE : GetHitCode(*this, code);
}

void CPWTextObject::Invalidate() {
  ObjectContext& app = GetObjectContext();
  CPWObjectDocument* doc = ActiveObjectDocument();
  if (!doc || !app.activeView) return;
  const double zoom = ActiveViewScale();
  double d = std::max(GetLineWidthPixels(m_lineWidth, *this) * zoom * 0.5 + 1.0, 7.0) + 1.0;
  // The same option bit turns on the guide frame, which lies outside the box's line.
  if (optionFlags() & 0x20) d += std::trunc(GetLineWidthPixels(1, *this) * zoom);
  doc->InvalidatePageRect(m_rect, tr(d));
  InvalidateLabelAreas(true, nullptr);
  InvalidateHandles();
}

void CPWTextObject::SetRect(const RECT& rect, bool redraw) {
  // The old place is invalidated before the frame changes and the new one after it, or the former
  // picture would remain on screen.
  if (redraw) Invalidate();
  if (m_bLock) return;
  // Corners given in any order are sorted, so left and top are the smaller ones from here on.
  m_rect = RECT{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
                std::max(rect.top, rect.bottom)};
  const LONG w = fpbase::saturatedSub(m_rect.right, m_rect.left), h = fpbase::saturatedSub(m_rect.bottom, m_rect.top);
  if (w != 0 && h != 0) {
    m_formatter.setSize(QXCommonNS::QXSizeT<int32_t>(w, h));
    ObjectContext& app = GetObjectContext();
    if (app.hasMainWindow && IsEditedInPlace()) {
      // An edit box open on this object follows at once, in its text size and in its window place.
      app.activeView->editBox->SetFormatSize(SIZE{w, h});
      app.activeView->editBox->MoveWindow(LogicalToDeviceRect(m_rect, true));
    }
  }
  if (redraw) Invalidate();
}

void CPWTextObject::SetSelect(bool select, bool redraw) {
  ObjectContext& app = GetObjectContext();
  CPWObjectDocument* doc = ActiveObjectDocument();
  if (!doc || !app.activeView) return;
  m_bSelect = select;
  SelectionChanged();
  if (redraw) Invalidate();
  if (!select && doc->EditingObject() == this) {
    // The edit is saved while the document still names this object as the edited one; after that
    // the link is cut.
    if (app.activeView->editBox) app.activeView->editBox->SaveEditBoxWnd(true);
    doc->SetEditingObject(nullptr);
  }
}

bool CPWTextObject::IsPropertySupported(int id, bool toolMode) const {
  // Tool mode, besides adding 0, leaves out 100 to 102, 105, 106, 108, 301, 700 and 701.
  if (toolMode) return inList(id, {0, 103, 104, 200, 201, 202, 300, 302, 303, 304, 305, 306, 308});
  return inList(id, {100, 101, 102, 103, 104, 105, 106, 108, 200, 201, 202, 300, 301, 302, 303, 304, 305, 306, 308,
                     700, 701});
}

// ---- XML form

bool CPWTextObject::SaveToXml(QXCommonNS::QXXmlSerializer* s) {
  if (!CPWRectObject::SaveToXml(s)) return false;
  using namespace pwxml;
  Write(s, "format", m_format);
  Write(s, "formula", m_formula);
  Write(s, "solution", m_solution);
  WriteSwitch(s, "vertical-text", IsVerticalText());
  WriteInt(s, "horizontal-align", GetHorizontalAlign());
  WriteInt(s, "vertical-align", GetVerticalAlign());
  Write(s, "horizontal-margin", m_horizontalMargin.GetValue().toString());
  Write(s, "vertical-margin", m_verticalMargin.GetValue().toString());
  WriteInt(s, "horizontal-pitch", GetHorizontalPitch());
  WriteInt(s, "vertical-pitch", GetVerticalPitch());
  WriteSwitch(s, "reversal-text", IsReversalText());
  WriteSwitch(s, "auto-font-size", m_autoFontSize);
  const QXCommonNS::QXName prefix(GetObjectContext().GetXmlPrefix());
  const QXCommonNS::QXName text("text");
  s->startTag(QXCommonNS::QXName(), prefix, text);
  EditBoxWnd::SaveToXml(*s, prefix, m_formatter);
  s->endTag(QXCommonNS::QXName(), text);
  // Saving works on the object's own formatter, so no selection is left in it afterwards.
  m_formatter.clearSelect();
  return true;
}

bool CPWTextObject::LoadFromXml(int32_t version, QXCommonNS::QXElement* e, CPWObjectDocument* doc) {
  if (!e) return false;
  if (!CPWRectObject::LoadFromXml(version, e, doc)) return false;
  using namespace pwxml;
  m_format = Text(e, name<"format">());
  m_formula = Text(e, name<"formula">());
  m_solution = Text(e, name<"solution">());
  const bool vertical = ToSwitch(Attr(e, name<"vertical-text">()));
  // The plain direction is set before the alignments are read. Reversal is added further down by a
  // call that keeps those alignments.
  m_formatter.setWritingMode(QXCommonNS::QXWritingMode(vertical ? 2 : 0));
  auto intOr = [e](const QXCommonNS::QXName& n, int32_t absent) {
    const QXValue& v = Attr(e, n);
    return IsAbsent(v) ? absent : ToInt(v);
  };
  SetHorizontalAlign(intOr(name<"horizontal-align">(), 0));
  SetVerticalAlign(intOr(name<"vertical-align">(), 0));
  auto margin = [e](const QXCommonNS::QXName& n) {
    const QXValue& v = Attr(e, n);
    // A missing margin becomes a null value, which the setters turn into 0 twips, not into the 1
    // mm of a new box.
    return IsAbsent(v) ? QXValue() : QXCommonNS::QXParser::parse(v.getStringValue());
  };
  SetHorizontalMargin(margin(name<"horizontal-margin">()));
  SetVerticalMargin(margin(name<"vertical-margin">()));
  const int32_t hp = intOr(name<"horizontal-pitch">(), 1), vp = intOr(name<"vertical-pitch">(), 1);
  // A pitch of 0 is read as 1, the same as a missing one.
  SetHorizontalPitch(hp == 0 ? 1 : hp);
  SetVerticalPitch(vp == 0 ? 1 : vp);
  const bool reversal = ToSwitch(Attr(e, name<"reversal-text">()));
  const int32_t mode = vertical ? (reversal ? 7 : 2) : (reversal ? 5 : 0);
  m_formatter.setWritingModeKeepAlign(QXCommonNS::QXWritingMode(mode));
  m_autoFontSize = ToSwitch(Attr(e, name<"auto-font-size">()));

  for (QXCommonNS::QXNode* n = e->getFirstChild(); n; n = n->getNextSibling()) {
    if (!n->isElementNode()) continue;
    if (n->getLocalName() == QXCommonNS::QXName("text")) {
      m_formatter.clearContents();
      EditBoxWnd::LoadFromXml(*static_cast<QXCommonNS::QXElement*>(n), m_formatter);
    }
    // Only the first child element is looked at, after any other nodes before it. If it is not the
    // text element, the text stays as it was.
    break;
  }
  // The frame decides the size, whatever the loaded text brought along.
  SizeFormatterToFrame();
  return true;
}

// ---- legacy archive form

namespace {

// The rich text's MFC archive form inside the record: read from a window of
// the unread bytes, widened while the form runs past its end.
void loadFormatter(CUXArchive& ar, EbFormatter& formatter) {
  // The length of the rich text is not written in front of it, so it has to be found by reading.
  // The window grows 4096, 16384, 65536 and so on, up to 2^30 bytes.
  size_t window = 4096;
  std::vector<uint8_t> bytes;
  for (;;) {
    const size_t got = ar.PeekBytes(bytes, window);
    // Each attempt reads into a new copy, so a half-read text never reaches the caller's
    // formatter.
    EbFormatter loaded(formatter);
    loaded.clearContents();
    try {
      CArchive in(bytes.data(), bytes.size());
      EditBoxWnd::SerializeText(in, loaded);
      // Moves the outer archive on by just what was used: with 4096 bytes peeked and 3000 left
      // over, 1096 are skipped, and the next tag follows there.
      ar.SkipBytes(bytes.size() - in.GetRemaining());
      formatter = loaded;
      return;
    } catch (const CArchiveException& ex) {
      // A larger window helps only if this one was filled completely. Fewer bytes than asked for
      // mean that the archive itself has ended.
      if (ex.m_cause == CArchiveException::endOfFile && got == window && window < (size_t(1) << 30)) {
        window *= 4;
        continue;
      }
      throw CUXArchiveException(CUXArchiveException::endOfFile, ar.GetFileName());
    }
  }
}

}  // namespace

// Writes pairs of a tag and its value up to an end marker, and reads them by tag. Tag numbers and
// value types must stay as they are for stored records to remain readable.
void CPWTextObject::Serialize(CUXArchive& ar) {
  CPWRectObject::Serialize(ar);
  if (ar.IsStoring()) {
    ar.WriteShort(1).WriteString(m_format);
    ar.WriteShort(2).WriteString(m_formula);
    ar.WriteShort(3).WriteString(m_solution);
    ar.WriteShort(10).WriteByte(IsVerticalText() ? 1 : 0);
    ar.WriteShort(11).WriteInt(GetHorizontalAlign());
    ar.WriteShort(12).WriteInt(GetVerticalAlign());
    ar.WriteShort(4);
    m_horizontalMargin.Serialize(ar);
    ar.WriteShort(5);
    m_verticalMargin.Serialize(ar);
    ar.WriteShort(15).WriteInt(GetHorizontalPitch());
    ar.WriteShort(16).WriteInt(GetVerticalPitch());
    // Written after tag 10, because reading tag 10 resets the mode to 0 or 2 and tag 24 then adds
    // the reversal.
    ar.WriteShort(24).WriteByte(IsReversalText() ? 1 : 0);
    ar.WriteShort(50);
    std::vector<uint8_t> bytes;
    CArchive out(bytes);
    EditBoxWnd::SerializeText(out, m_formatter);
    ar.WriteBytes(bytes.data(), bytes.size());
    ar.WriteShort(static_cast<int16_t>(CUXArchive::kEndMarker));
    m_formatter.clearSelect();
    return;
  }
  // This form has no tag for the automatic font size, so loading switches it off.
  m_autoFontSize = false;
  for (;;) {
    uint16_t tag = 0;
    ar.ReadShort(tag);
    if (tag == CUXArchive::kEndMarker) break;
    uint8_t b = 0;
    int32_t v = 0;
    switch (tag) {
      case 1: ar.ReadString(m_format); break;
      case 2: ar.ReadString(m_formula); break;
      case 3: ar.ReadString(m_solution); break;
      case 4: {
        // Read into a copy and handed to the setter, so that the formatter's twips change along
        // with the stored value.
        CUXValue m = m_horizontalMargin;
        m.Serialize(ar);
        SetHorizontalMargin(m.GetValue());
        break;
      }
      case 5: {
        CUXValue m = m_verticalMargin;
        m.Serialize(ar);
        SetVerticalMargin(m.GetValue());
        break;
      }
      case 10:
        ar.ReadByte(b);
        m_formatter.setWritingMode(QXCommonNS::QXWritingMode(b ? 2 : 0));
        break;
      case 11: ar.ReadInt(v); SetHorizontalAlign(v); break;
      case 12: ar.ReadInt(v); SetVerticalAlign(v); break;
      case 15: ar.ReadInt(v); SetHorizontalPitch(v == 0 ? 1 : v); break;
      case 16: ar.ReadInt(v); SetVerticalPitch(v == 0 ? 1 : v); break;
      case 24:
        ar.ReadByte(b);
        // Both bits add up to the four modes: reversed and vertical give 5 + 2 = 7.
        m_formatter.setWritingModeKeepAlign(QXCommonNS::QXWritingMode((b ? 5 : 0) + (IsVerticalText() ? 2 : 0)));
        break;
      case 50:
        loadFormatter(ar, m_formatter);
        // The text just read may carry another size, so the frame's size is put back.
        SizeFormatterToFrame();
        break;
      // An unknown tag is passed over with its value, and reading goes on at the next one.
      default: ar.SkipValue(); break;
    }
  }
}
