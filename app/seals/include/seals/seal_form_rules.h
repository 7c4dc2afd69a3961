// The number rules of the seal designer's pages, apart from their windows:
// length texts in the settings unit read as tenths of a millimetre, clamped
// to the locale's limits, stepped by the spin buttons and written back; the
// pitch in tenths of a point; the image page's width and height linked by
// the picture's aspect ratio; and the pages' fixed lists.
#pragma once
#include <cstdint>
#include <vector>

#include <unicode/unistr.h>

namespace sealform {

// The length unit setting: 0 millimetres, 1 inches, any other value lengths
// without unit (taken as millimetre numbers).
int LengthUnit();
// The locale's limits in tenths of a millimetre.
struct Limits {
  int lineWidth;
  int size;
};
Limits LengthLimits(bool japanese);
Limits LengthLimits();  // for the user's locale
constexpr int kPitchLimit = 1000;

// The leading decimal number of a text (none: 0).
double LeadingNumber(const icu::UnicodeString& text);
// The leading integer of a text (none: 0).
int32_t LeadingInteger(const icu::UnicodeString& text);
// A text in the unit as tenths of a millimetre: trunc(mm x 10 + 0.1).
int TenthsOfText(const icu::UnicodeString& text, int unit);
// Tenths of a millimetre as the edits show them: "%.1f" millimetres, else
// "%.2f" in the unit.
icu::UnicodeString TextOfTenths(double tenths, int unit);
// A stored length (millimetres) as the edits show it; the line width is
// rounded up to the next hundredth in inches.
icu::UnicodeString FormatLength(double millimetres, int unit, bool roundUp);

// An edit's text read, clamped to 0..limit; the text is rewritten only
// when clamped.
struct LengthEdit {
  int tenths = 0;
  bool rewrite = false;
  icu::UnicodeString text;
};
LengthEdit ApplyLengthEdit(const icu::UnicodeString& text, int limit, int unit);

// One spin step: delta is the spin's proposed change (-1 for the up arrow),
// perClick the tenths one click moves in millimetres (1 or 10; in inches
// 2.54 or 25.4). A step that would leave 0..limit does nothing.
struct SpinStep {
  bool moved = false;
  int tenths = 0;
  icu::UnicodeString text;
};
SpinStep StepLengthSpin(const icu::UnicodeString& text, int delta, double perClickMm, double perClickInch, int limit,
                        bool inchRounding, int unit);

// The pitch edit (tenths of a point, 0..1000): the text rewritten only when clamped.
LengthEdit ApplyPitchEdit(const icu::UnicodeString& text);
SpinStep StepPitchSpin(const icu::UnicodeString& text, int delta);

// The image page's linked sizes: the edited dimension clamped (its text
// rewritten when clamped), the other trunc(d x ratio), always rewritten.
struct LinkedEdit {
  int tenths = 0;
  bool rewrite = false;
  icu::UnicodeString text;
  int other = 0;
  icu::UnicodeString otherText;
};
LinkedEdit ApplyLinkedLengthEdit(const icu::UnicodeString& text, float ratio, int limit, int unit);
// A linked spin step lands on a limit instead of refusing.
LinkedEdit StepLinkedLengthSpin(const icu::UnicodeString& text, int delta, float ratio, int limit, int unit);

// The zoom of a slider position: position / 100, at least 0.1.
float ZoomOfSlider(int position);

// The pages' lists.
const std::vector<icu::UnicodeString>& DateFormatLabels();
const std::vector<icu::UnicodeString>& FontSizes();
bool IsStandardFontSize(const icu::UnicodeString& text);
// "左寄せ" 1, "中央" 0, "右寄せ" 2, in that list order.
const std::vector<icu::UnicodeString>& AlignLabels();
int AlignFromText(const icu::UnicodeString& label);
int AlignIndex(int code);

}  // namespace sealform
