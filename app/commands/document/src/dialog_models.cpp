#include "commands/dialog_models.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/resource_strings.h"
#include "pageview/view_printing.h"
#include "uicommon/qxm_text.h"

namespace fpdlg {

namespace {

// The text as bytes from its first non-blank character.
std::string TrimmedUtf8(const icu::UnicodeString& text) {
  std::string s;
  text.toUTF8String(s);
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

bool StartsLikeNumber(const std::string& s) { return !s.empty() && (s[0] == '-' || (s[0] >= '0' && s[0] <= '9')); }

bool IsBlank(const icu::UnicodeString& text) { return TrimmedUtf8(text).empty(); }

pwprintfield::Unit UnitOfScale(int32_t scale, double lower, double upper) {
  pwprintfield::Unit u;
  u.factor = scale;
  u.decimals = scale == 10 ? 1 : 2;
  u.minimum = static_cast<int32_t>(std::clamp(lower * scale, -2147483647.0, 2147483647.0));
  u.maximum = static_cast<int32_t>(std::clamp(upper * scale, -2147483647.0, 2147483647.0));
  return u;
}

// Bounds as the dialogs hold them: whole numbers of the unit.
double WholeBound(double v) {
  if (!std::isfinite(v)) return 0.0;
  return std::trunc(std::clamp(v, -2147483647.0, 2147483647.0));
}

}  // namespace

icu::UnicodeString RangeMessage(double lower, double upper) {
  std::string pattern;
  FormpenLoadString(22330).toUTF8String(pattern);
  char text[512];
  std::snprintf(text, sizeof text, pattern.c_str(), lower, upper);
  return icu::UnicodeString::fromUTF8(text);
}

icu::UnicodeString NotNumberMessage() { return FormpenLoadString(22338); }

std::optional<double> LeadingNumber(const icu::UnicodeString& text) {
  const std::string s = TrimmedUtf8(text);
  if (!StartsLikeNumber(s)) return std::nullopt;
  // Hexadecimal and "inf"/"nan" forms are no numbers here.
  size_t n = s[0] == '-' ? 1 : 0;
  if (n >= s.size() || !((s[n] >= '0' && s[n] <= '9') || s[n] == '.')) return std::nullopt;
  if (s.compare(n, 2, "0x") == 0 || s.compare(n, 2, "0X") == 0) return 0.0;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str()) return std::nullopt;
  return v;  // may be infinite ("1e400"): the range check refuses it
}

std::optional<int64_t> LeadingInteger(const icu::UnicodeString& text) {
  const std::string s = TrimmedUtf8(text);
  if (!StartsLikeNumber(s)) return std::nullopt;
  size_t i = s[0] == '-' ? 1 : 0;
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return std::nullopt;
  int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    // Saturate: a 10^5-digit text stays far outside every bound.
    if (v < INT64_C(100000000000)) v = v * 10 + (s[i] - '0');
  }
  return s[0] == '-' ? -v : v;
}

// --- number edit ---------------------------------------------------------

NumberEditModel::NumberEditModel(const CPWNumberRequest& request) : m_request(request) {
  if (request.mode == CPWNumberRequest::kDecimal) {
    m_decimals = request.decimals >= 2 ? 2 : 1;
    m_scale = m_decimals == 2 ? 100 : 10;
  }
}

icu::UnicodeString NumberEditModel::Format(double value) const {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", static_cast<int>(m_decimals), value);
  return icu::UnicodeString::fromUTF8(text);
}

icu::UnicodeString NumberEditModel::Step(const icu::UnicodeString& text, int32_t steps) const {
  if (m_request.mode == CPWNumberRequest::kColor) return text;
  if (m_request.mode == CPWNumberRequest::kInteger) {
    const int64_t v = LeadingInteger(text).value_or(0);
    const int64_t next = std::clamp<int64_t>(v + steps, m_request.lower, m_request.upper);
    return Format(static_cast<double>(next));
  }
  pwprintfield::Unit u = UnitOfScale(m_scale, 0, 0);
  u.minimum = m_request.lower;
  u.maximum = m_request.upper;
  return pwprintfield::StepLengthText(text, steps, u);
}

bool NumberEditModel::CheckValue(double value, Refusal& why) const {
  why = Refusal();
  if (m_request.mode == CPWNumberRequest::kColor) {
    if (value == -1.0 || (value >= 0.0 && value <= 0xFFFFFF && value == std::floor(value))) return true;
    why.text = NotNumberMessage();
    why.id = 22338;
    return false;
  }
  const double cut = std::isfinite(value) ? std::trunc(value * m_scale) : value;
  // A whole-number field never gives a fraction.
  const bool fraction = m_request.mode == CPWNumberRequest::kInteger && value != std::floor(value);
  if (!std::isfinite(cut) || fraction || cut < m_request.lower || cut > m_request.upper) {
    why.id = 22330;
    why.text = RangeMessage(static_cast<double>(m_request.lower) / m_scale,
                            static_cast<double>(m_request.upper) / m_scale);
    why.field = 0;
    return false;
  }
  return true;
}

bool NumberEditModel::Check(const icu::UnicodeString& text, double& value, Refusal& why) const {
  std::optional<double> v;
  if (m_request.mode == CPWNumberRequest::kInteger) {
    if (auto i = LeadingInteger(text)) v = static_cast<double>(*i);
  } else {
    v = LeadingNumber(text);
  }
  if (!v) {
    why = Refusal();
    why.id = 22338;
    why.text = NotNumberMessage();
    why.field = 0;
    return false;
  }
  if (!CheckValue(*v, why)) return false;
  value = *v;
  return true;
}

// --- geometry --------------------------------------------------------------

GeometryModel::GeometryModel(Kind kind, const CPWLengthField* fields, int32_t decimals)
    : m_kind(kind), m_decimals(decimals == 1 ? 1 : 2) {
  for (int i = 0; i < 4; ++i) {
    m_lower[i] = WholeBound(fields[i].lower);
    m_upper[i] = WholeBound(fields[i].upper);
  }
  if (kind != kTrimming) {
    // Sizes and end points run from 0 to the x and y maximum.
    m_lower[2] = 0.0;
    m_upper[2] = m_upper[0];
    m_lower[3] = 0.0;
    m_upper[3] = m_upper[1];
  } else {
    // Left and right share one pair of limits, top and bottom the other.
    m_lower[1] = m_lower[0];
    m_upper[1] = m_upper[0];
    m_lower[3] = m_lower[2];
    m_upper[3] = m_upper[2];
  }
  for (int i = 0; i < 4; ++i) m_opening[i] = Format(fields[i].value);
}

GeometryModel::GeometryModel(const CPWTrimmingRequest& r) : GeometryModel(kTrimming, r.fields, r.decimals) {
  m_imageTwips[0] = r.imageWidthTwips;
  m_imageTwips[1] = r.imageHeightTwips;
}

icu::UnicodeString GeometryModel::Format(double value) const {
  pwprintfield::Unit u;
  u.decimals = m_decimals;
  return pwprintfield::Format(value, u);
}

icu::UnicodeString GeometryModel::Step(int field, const icu::UnicodeString& text, int32_t steps) const {
  return pwprintfield::StepLengthText(text, steps, UnitOfScale(Scale(), m_lower[field], m_upper[field]));
}

bool GeometryModel::Check(const icu::UnicodeString* texts, Refusal& why) const {
  why = Refusal();
  double values[4]{};
  for (int i = 0; i < 4; ++i) {
    if (IsBlank(texts[i])) continue;
    const std::optional<double> v = LeadingNumber(texts[i]);
    why.field = i;
    if (!v) {
      why.id = 22338;
      why.text = NotNumberMessage();
      return false;
    }
    if (!std::isfinite(*v) || *v < m_lower[i] || *v > m_upper[i]) {
      why.id = 22330;
      why.text = RangeMessage(m_lower[i], m_upper[i]);
      return false;
    }
    values[i] = *v;
  }
  why.field = -1;
  if (m_kind != kTrimming) return true;
  const double twipsPerUnit = m_decimals == 1 ? 1440.0 / 25.4 : 1440.0;
  static const char* const kTooWide[2] = {"トリミングサイズ（左右）が画像サイズ幅を超えています。",
                                          "トリミングサイズ（上下）が画像サイズ高さを超えています。"};
  for (int k = 0; k < 2; ++k) {
    // Blank edges keep their value.
    const double a = IsBlank(texts[2 * k]) ? LeadingNumber(m_opening[2 * k]).value_or(0) : values[2 * k];
    const double b = IsBlank(texts[2 * k + 1]) ? LeadingNumber(m_opening[2 * k + 1]).value_or(0) : values[2 * k + 1];
    const double cut = std::trunc((a + b) * twipsPerUnit) + 56.0;
    if (!(cut < m_imageTwips[k])) {
      why.text = icu::UnicodeString::fromUTF8(kTooWide[k]);
      why.field = 2 * k;
      return false;
    }
  }
  return true;
}

void GeometryModel::Store(const icu::UnicodeString* texts, CPWLengthField* fields) const {
  for (int i = 0; i < 4; ++i) {
    fields[i].changed = false;
    if (IsBlank(texts[i]) || texts[i] == m_opening[i]) continue;
    const std::optional<double> v = LeadingNumber(texts[i]);
    if (!v || !std::isfinite(*v)) continue;
    fields[i].value = *v;
    fields[i].changed = true;
  }
}

bool GeometryModel::CheckValues(const std::optional<double>* values, int count, Refusal& why) const {
  icu::UnicodeString texts[4];
  for (int i = 0; i < 4; ++i) {
    texts[i] = m_opening[i];
    if (i < count && values[i]) {
      char b[64];
      std::snprintf(b, sizeof b, "%.17g", *values[i]);
      texts[i] = icu::UnicodeString::fromUTF8(b);
    }
  }
  return Check(texts, why);
}

// --- page choice -----------------------------------------------------------

bool CheckOutPages(int32_t type, const icu::UnicodeString& area, int32_t pageCount, Refusal& why) {
  why = Refusal();
  if (type != 2) return true;
  for (int32_t p = 1; p <= pageCount; ++p)
    if (QXMFCCommon::qxm_IsExistInNumberArea(area, p)) return true;
  why.text = icu::UnicodeString::fromUTF8("ページ番号の指定に誤りがあります。");
  why.field = 0;
  return false;
}

namespace {
double g_pdfPageZoom = 2.0;
bool g_pdfPageFill = false;
}  // namespace

PdfPageChoiceModel::PdfPageChoiceModel(int32_t pageCount) : m_count(std::max(pageCount, 1)) {}

icu::UnicodeString PdfPageChoiceModel::PageText() const {
  char b[64];
  std::snprintf(b, sizeof b, "%d / %d", static_cast<int>(m_page), static_cast<int>(m_count));
  return icu::UnicodeString::fromUTF8(b);
}

void PdfPageChoiceModel::ApplyPageText(const icu::UnicodeString& text) {
  // Leading digits only: a sign or any other start gives 0, clamped to 1.
  const std::string s = TrimmedUtf8(text);
  int64_t v = 0;
  for (size_t i = 0; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    if (v < INT64_C(100000000000)) v = v * 10 + (s[i] - '0');
  m_page = static_cast<int32_t>(std::clamp<int64_t>(v, 1, m_count));
}

bool PdfPageChoiceModel::SetSliderPosition(int32_t position) {
  const double zoom = std::clamp(position, 100, 500) / 100.0;
  if (std::fabs(zoom - g_pdfPageZoom) <= 1.1920929e-7) return false;
  g_pdfPageZoom = zoom;
  return true;
}

int32_t PdfPageChoiceModel::SliderPosition() { return static_cast<int32_t>(std::lround(g_pdfPageZoom * 100.0)); }
double PdfPageChoiceModel::Zoom() { return g_pdfPageZoom; }
bool PdfPageChoiceModel::FillBackground() { return g_pdfPageFill; }

int32_t PdfPageChoiceModel::Accept(const icu::UnicodeString& pageText, bool fillBackground) {
  ApplyPageText(pageText);
  g_pdfPageFill = fillBackground;
  return m_page;
}

void PdfPageChoiceModel::ResetRemembered() {
  g_pdfPageZoom = 2.0;
  g_pdfPageFill = false;
}

}  // namespace fpdlg

bool CPWNumberRequest::Accepts(double value) const {
  fpdlg::Refusal why;
  return fpdlg::NumberEditModel(*this).CheckValue(value, why);
}
