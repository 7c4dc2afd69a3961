/*
 * Turns numbers into the short texts that go into SVG attributes and path data. A failed
 * conversion gives "0" in both routes, so a caller always gets some text.
 */
#include "dom_util.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace SVGCreatorNS {

UnicodeString svgNumber(float v) {
  if (v != v) return UnicodeString(u"0");
  char buf[64];
  const float a = std::fabs(v);
  // Fixed notation is kept to magnitudes that stay short: 0.25 gives 0.25, while 1e20 takes the
  // shorter of the two notations.
  const bool plain = a == 0 || (a >= 1e-6f && a < 1e15f);
  auto r = plain ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                 : std::to_chars(buf, buf + sizeof buf, v);
  if (r.ec != std::errc()) return UnicodeString(u"0");
  return UnicodeString(buf, static_cast<int32_t>(r.ptr - buf), UnicodeString::kInvariant);
}

void appendPathNumber(std::string& out, double v) {
  constexpr double kTiny = 0.0028346;  // 0.001 mm in points
  // What passes this test rounds to at least 0.003 in size, so "-0.000" cannot come out below.
  if (!(v == v) || (v > -kTiny && v < kTiny)) {
    out.push_back('0');
    return;
  }
  // Room for every finite double in fixed notation.
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.3f", v);
  if (n <= 0 || n >= static_cast<int>(sizeof buf)) {
    out.push_back('0');
    return;
  }
  std::string_view s(buf, static_cast<size_t>(n));
  // Three decimals guarantee a point, which stops the stripping before whole digits: 100.000
  // becomes 100.
  if (s[s.size() - 1] == '0') {
    while (!s.empty() && s.back() == '0') s.remove_suffix(1);
    if (!s.empty() && s.back() == '.') s.remove_suffix(1);
  }
  if (s.size() > 1 && s[0] == '0' && s[1] == '.') s.remove_prefix(1);
  // The sign stays and only the zero goes: -0.500 became -0.5 and now -.5.
  if (s.size() > 2 && s[0] == '-' && s[1] == '0' && s[2] == '.') {
    out.push_back('-');
    s.remove_prefix(2);
  }
  out.append(s);
}

std::string formatPathNumber(double points) {
  std::string s;
  appendPathNumber(s, points);
  return s;
}

}  // namespace SVGCreatorNS
