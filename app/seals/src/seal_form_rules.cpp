/*
 * Turns what is typed or spun in the seal form into checked numbers and the text to show. Lengths
 * are held as whole tenths of a millimetre whatever unit is displayed; unit 0 shows millimetres
 * and unit 1 inches. Edits pull a value into range, while the plain spin steps refuse a move that
 * would leave it. The label lists and the alignment codes are tied together by position.
 */
#include "seals/seal_form_rules.h"

#include <cmath>
#include <cstdio>

#include <unicode/stringoptions.h>

#include "pageobjects/object_context.h"
#include "pageobjects/object_settings.h"
#include "foundation/resource_strings.h"
#include "seals/seal_data.h"

namespace sealform {
namespace {

constexpr double kMmPerInch = 25.4;

// Millimetres per unit of the setting.
double MmPerUnit(int unit) { return unit == 1 ? kMmPerInch : 1.0; }

int TruncTenths(double v) {
  // Casting a NaN or an oversized double to int is undefined, so those cases are settled before
  // the cast.
  if (!std::isfinite(v)) return 0;
  if (v > 2e9) return 2000000000;
  if (v < -2e9) return -2000000000;
  return static_cast<int>(std::trunc(v));
}

icu::UnicodeString Printed(const char* format, double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, v);
  return icu::UnicodeString::fromUTF8(buffer);
}

int Clamped(int v, int limit, bool& clamped) {
  clamped = v < 0 || v > limit;
  return v < 0 ? 0 : v > limit ? limit : v;
}

}  // namespace

int LengthUnit() {
  const CPWObjectSettings* s = GetObjectContext().ObjectSettings();
  return s ? s->m_unitType : 0;
}

Limits LengthLimits(bool japanese) { return japanese ? Limits{20, 2000} : Limits{25, 2032}; }
Limits LengthLimits() { return LengthLimits(SealLocaleIsJapanese()); }

double LeadingNumber(const icu::UnicodeString& text) {
  int32_t i = 0;
  const int32_t n = text.length();
  while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
  // Collects one sign, digits and a single point, then stops: "10.5pt" gives 10.5, "1e5" gives 1,
  // and a text without digits gives 0. Exponents therefore never reach strtod.
  std::string number;
  if (i < n && (text[i] == u'-' || text[i] == u'+')) number += char(text[i++]);
  bool digits = false, point = false;
  for (; i < n; ++i) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      number += char(c);
      digits = true;
    } else if (c == u'.' && !point) {
      number += '.';
      point = true;
    } else {
      break;
    }
  }
  return digits ? std::strtod(number.c_str(), nullptr) : 0.0;
}

int32_t LeadingInteger(const icu::UnicodeString& text) {
  const double v = LeadingNumber(text);
  return TruncTenths(v);
}

int TenthsOfText(const icu::UnicodeString& text, int unit) {
  const double v = LeadingNumber(text);
  // The added 0.1 keeps a product that lands a hair under a whole tenth from being truncated to
  // the one below. "1" in inches gives 254.1, hence 254.
  return TruncTenths(v * MmPerUnit(unit) * 10.0 + 0.1);
}

icu::UnicodeString TextOfTenths(double tenths, int unit) {
  if (unit == 0) return Printed("%.1f", tenths / 10.0);
  return Printed("%.2f", tenths / 10.0 / MmPerUnit(unit));
}

icu::UnicodeString FormatLength(double millimetres, int unit, bool roundUp) {
  if (unit == 0) return Printed("%.1f", millimetres);
  double v = millimetres / MmPerUnit(unit);
  // Rounding up keeps a lower bound from being shown as less than it is: 10 mm is 0.3937 inch and
  // prints as 0.40 instead of 0.39. Millimetres ignore roundUp.
  if (roundUp) v = std::ceil(100.0 * v) / 100.0;
  return Printed("%.2f", v);
}

LengthEdit ApplyLengthEdit(const icu::UnicodeString& text, int limit, int unit) {
  LengthEdit r;
  r.tenths = Clamped(TenthsOfText(text, unit), limit, r.rewrite);
  // Text in range stays exactly as typed, so that it isn't reformatted under the user's hands.
  // With a limit of 2000, "250" in millimetres becomes 2000 and "200.0".
  r.text = r.rewrite ? TextOfTenths(r.tenths, unit) : text;
  return r;
}

SpinStep StepLengthSpin(const icu::UnicodeString& text, int delta, double perClickMm, double perClickInch, int limit,
                        bool inchRounding, int unit) {
  SpinStep r;
  const int s = TruncTenths(delta * (unit == 0 ? perClickMm : perClickInch));
  // A positive delta lowers the value. With perClickMm 10 and delta -1, "20.0" goes from 200 to
  // 210 tenths and shows "21.0".
  const int d = TenthsOfText(text, unit) - s;
  if (d < 0 || d > limit) {
    r.tenths = TenthsOfText(text, unit);
    r.text = text;
    return r;
  }
  r.moved = true;
  r.tenths = d;
  if (unit == 0) {
    r.text = TextOfTenths(d, unit);
  } else {
    // Every click moves the shown hundredth of an inch at least once.
    double shown = d;
    // Only the shown text is nudged, by a tenth of a millimetre in the direction of the step;
    // r.tenths keeps d. With 2.54 per click, "1.07" reads as 271 and steps to 273, which would
    // print "1.07" again; 274 prints "1.08".
    if (inchRounding && d != 0) shown = s <= 0 ? d + 1 : d - 1;
    r.text = TextOfTenths(shown, unit);
  }
  return r;
}

LengthEdit ApplyPitchEdit(const icu::UnicodeString& text) {
  LengthEdit r;
  // The pitch has no unit conversion; it is kept in tenths of the number typed.
  r.tenths = Clamped(TruncTenths(LeadingNumber(text) * 10.0 + 0.1), kPitchLimit, r.rewrite);
  r.text = r.rewrite ? Printed("%.1f", r.tenths / 10.0) : text;
  return r;
}

SpinStep StepPitchSpin(const icu::UnicodeString& text, int delta) {
  SpinStep r;
  const int d = TruncTenths(LeadingNumber(text) * 10.0 + 0.1) - delta;
  if (d < 0 || d > kPitchLimit) {
    r.text = text;
    return r;
  }
  r.moved = true;
  r.tenths = d;
  r.text = Printed("%.1f", d / 10.0);
  return r;
}

LinkedEdit ApplyLinkedLengthEdit(const icu::UnicodeString& text, float ratio, int limit, int unit) {
  LinkedEdit r;
  r.tenths = Clamped(TenthsOfText(text, unit), limit, r.rewrite);
  r.text = r.rewrite ? TextOfTenths(r.tenths, unit) : text;
  // The other side follows the clamped value, not the typed one, and is truncated: 300 at ratio
  // 0.5 gives 150. The limit applies to the edited side alone.
  r.other = TruncTenths(r.tenths * static_cast<double>(ratio));
  r.otherText = TextOfTenths(r.other, unit);
  return r;
}

LinkedEdit StepLinkedLengthSpin(const icu::UnicodeString& text, int delta, float ratio, int limit, int unit) {
  LinkedEdit r;
  const int s = TruncTenths(delta * (unit == 0 ? 10.0 : 25.4));
  bool clamped = false;
  // Unlike StepLengthSpin, a step past the limit stops at the limit, and the text is rewritten
  // every time. An inch click is 25.4 truncated to 25 tenths.
  r.tenths = Clamped(TenthsOfText(text, unit) - s, limit, clamped);
  r.rewrite = true;
  r.text = TextOfTenths(r.tenths, unit);
  r.other = TruncTenths(r.tenths * static_cast<double>(ratio));
  r.otherText = TextOfTenths(r.other, unit);
  return r;
}

float ZoomOfSlider(int position) {
  const float z = static_cast<float>(position) / 100.0f;
  // The slider counts percent. The floor of 0.1 also catches zero and negative positions, so the
  // zoom stays positive.
  return z < 0.1f ? 0.1f : z;
}

const std::vector<icu::UnicodeString>& DateFormatLabels() {
  // Loaded on the first call and kept, so the labels don't follow a later change of language.
  static const std::vector<icu::UnicodeString> labels = {FormpenLoadString(23810), FormpenLoadString(23811),
                                                         FormpenLoadString(23812), FormpenLoadString(23813),
                                                         FormpenLoadString(23814)};
  return labels;
}

const std::vector<icu::UnicodeString>& FontSizes() {
  static const std::vector<icu::UnicodeString> sizes = {u"6",  u"8",  u"9",  u"10", u"10.5", u"11",
                                                        u"12", u"14", u"16", u"18", u"20",   u"22",
                                                        u"24", u"26", u"28", u"36", u"48",   u"72"};
  return sizes;
}

bool IsStandardFontSize(const icu::UnicodeString& text) {
  // Compares text, not numbers: "10.5" matches, "10.50" doesn't.
  for (const icu::UnicodeString& s : FontSizes())
    if (s.caseCompare(text, U_FOLD_CASE_DEFAULT) == 0) return true;
  return false;
}

const std::vector<icu::UnicodeString>& AlignLabels() {
  static const std::vector<icu::UnicodeString> labels = {FormpenLoadString(23160), FormpenLoadString(23161),
                                                         FormpenLoadString(23162)};
  return labels;
}

namespace {
// The alignment code for each position in AlignLabels, so both must keep the same order.
// DrawTextLine treats 1 as left, 0 as centred and 2 as right.
constexpr int kAlignCodes[3] = {1, 0, 2};
}

int AlignFromText(const icu::UnicodeString& label) {
  const auto& labels = AlignLabels();
  for (size_t i = 0; i < labels.size(); ++i)
    if (labels[i].caseCompare(label, U_FOLD_CASE_DEFAULT) == 0) return kAlignCodes[i];
  return -1;
}

int AlignIndex(int code) {
  // The reverse of the table: code 0 gives position 1, an unknown code -1.
  for (int i = 0; i < 3; ++i)
    if (kAlignCodes[i] == code) return i;
  return -1;
}

}  // namespace sealform
