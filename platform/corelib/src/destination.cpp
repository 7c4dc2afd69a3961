// Parsers of link targets: PDF open parameters and destinations.
#include <cmath>

#include <unicode/locid.h>

#include "corelib/qxvalue.h"

namespace QXCommonNS {

namespace {

UnicodeString lower(const UnicodeString& s) {
  UnicodeString l(s);
  l.toLower(icu::Locale::getRoot());
  return l;
}

std::vector<UnicodeString> splitList(const UnicodeString& text, UChar sep) {
  std::vector<UnicodeString> parts;
  QXTokenizer t(text);
  for (;;) {
    UnicodeString p = t.nextSeparatedValue(sep);
    if (p.isEmpty()) break;
    parts.push_back(p);
  }
  return parts;
}

// A coordinate in points: a length, a bare number as points, a percentage as
// its fraction; false when missing.
bool readCoordinate(const std::vector<UnicodeString>& parts, size_t i, double& out) {
  if (i >= parts.size()) return false;
  QXValue v = QXParser::parse(parts[i]);
  if (!v.isNumeric()) return false;
  double pts = v.isPercentage() ? v.getRealValue(QXUnitNumber) : v.getRealValue(QXUnitPt);
  if (!std::isfinite(pts)) return false;
  out = pts;
  return true;
}

QXValue pointsValue(double pts) { return QXValue(QXLength(static_cast<float>(pts))); }

double zoomOf(const QXValue& v) {
  if (!v.isNumeric()) return NAN;
  return v.isPercentage() ? v.getRealValue(QXUnitPercent) : v.getRealValue(QXUnitNumber);
}

QXValue parseOpenParameterList(const UnicodeString& params, const QXValue& base, int32_t defaultPage) {
  QXValue w = base;
  for (const UnicodeString& chunk : splitList(params, u'&')) {
    int32_t eq = chunk.indexOf(u'=');
    if (eq <= 0) continue;
    UnicodeString key = lower(chunk.tempSubString(0, eq));
    UnicodeString val = chunk.tempSubString(eq + 1);
    if (key == u"page") {
      int32_t dash = chunk.indexOf(u'-');
      if (dash > eq) {
        int32_t first = QXParser::parse(chunk.tempSubString(eq + 1, dash - eq - 1)).getIntegerValue();
        int32_t second = QXParser::parse(chunk.tempSubString(dash + 1)).getIntegerValue();
        if (first > 0) w.setNamedItem(QXName(QXN_page), QXValue(first));
        if (second > 0) w.setNamedItem(QXName(QXN_last_page), QXValue(second > first ? second : first));
      } else {
        int32_t p = QXParser::parse(val).getIntegerValue();
        if (p > 0) {
          w.setNamedItem(QXName(QXN_page), QXValue(p));
          w.setNamedItem(QXName(QXN_last_page), QXValue(p));
        }
      }
    } else if (key == u"nameddest") {
      QXName n(QXParser::parse(val).getStringValue());
      if (n.isEmpty()) continue;
      QXValue r = base;
      r.setNamedItem(QXName(QXN_nameddest), QXValue(n));
      return r;
    } else if (key == u"view") {
      std::vector<UnicodeString> parts = splitList(val, u',');
      if (parts.empty()) continue;
      UnicodeString kind = lower(parts[0]);
      static const QXNameEnum kViews[] = {QXN_fit, QXN_fitb, QXN_fitbh, QXN_fitbv, QXN_fith, QXN_fitv};
      QXName view;
      for (QXNameEnum n : kViews)
        if (kind == QXName(n).toString()) view = QXName(n);
      if (view.isEmpty()) continue;
      w.setNamedItem(QXName(QXN_view), QXValue(view));
      double c = 0;
      readCoordinate(parts, 1, c);
      if (view == QXN_fith || view == QXN_fitbh) w.setNamedItem(QXName(QXN_top), pointsValue(c));
      if (view == QXN_fitv || view == QXN_fitbv) w.setNamedItem(QXName(QXN_left), pointsValue(c));
    } else if (key == u"viewrect") {
      std::vector<UnicodeString> parts = splitList(val, u',');
      double l = 0, t = 0, wd = 0, h = 0;
      readCoordinate(parts, 0, l);
      readCoordinate(parts, 1, t);
      if (readCoordinate(parts, 2, wd) && readCoordinate(parts, 3, h) && wd > 0 && h > 0) {
        w.setNamedItem(QXName(QXN_view), QXValue(QXName(QXN_viewrect)));
        w.setNamedItem(QXName(QXN_left), pointsValue(l));
        w.setNamedItem(QXName(QXN_top), pointsValue(t));
        w.setNamedItem(QXName(QXN_width), pointsValue(wd));
        w.setNamedItem(QXName(QXN_height), pointsValue(h));
      }
    } else if (key == u"zoom") {
      std::vector<UnicodeString> parts = splitList(val, u',');
      if (!parts.empty()) {
        double z = QXParser::parse(parts[0]).getRealValue(QXUnitNumber);
        if (std::isfinite(z) && z > 0) w.setNamedItem(QXName(QXN_zoom), QXValue(z));
      }
      double c;
      if (readCoordinate(parts, 1, c)) w.setNamedItem(QXName(QXN_left), pointsValue(c));
      if (readCoordinate(parts, 2, c)) w.setNamedItem(QXName(QXN_top), pointsValue(c));
      if (!w.hasNamedItem(QXName(QXN_zoom))) w.setNamedItem(QXName(QXN_zoom), QXValue(0));
      w.setNamedItem(QXName(QXN_view), QXValue(QXName(QXN_xyz)));
    } else {
      std::vector<UnicodeString> parts = splitList(val, u',');
      if (parts.empty()) continue;
      QXValue r = base;
      r.setNamedItem(QXName(key), QXValue(parts[0]));
      return r;
    }
  }
  if (!w.hasNamedItem(QXName(QXN_page)))
    w.setNamedItem(QXName(QXN_page), QXValue(defaultPage));
  return w;
}

}  // namespace

QXValue QXParser::parsePDFOpenParameters(const UnicodeString& text, bool /*flag*/) {
  int32_t hash = text.indexOf(u'#');
  if (hash == 0) return QXValue();
  QXValue r;
  if (hash < 0) {
    r.setNamedItem(QXName(QXN_uri), QXValue(text));
  } else {
    r.setNamedItem(QXName(QXN_uri), QXValue(text.tempSubString(0, hash)));
    r = parseOpenParameterList(text.tempSubString(hash + 1), r, 1);
  }
  if (r.getNamedItem(QXName(QXN_nameddest)).getNameValue().isEmpty()) {
    if (!r.hasNamedItem(QXName(QXN_page))) r.setNamedItem(QXName(QXN_page), QXValue(1));
    if (!r.hasNamedItem(QXName(QXN_view))) r.setNamedItem(QXName(QXN_view), QXValue(QXName(QXN_xyz)));
  }
  return r;
}

QXValue QXParser::parseDestinationType(const UnicodeString& text) {
  const QXValue kDefault{QXName(QXN_xyz_top)};
  QXTokenizer words(text);
  UnicodeString first = words.nextSeparatedValue(u' ');
  if (first.isEmpty()) return kDefault;
  QXValue v = parse(lower(first));
  if (v.isNumeric()) {
    double z = zoomOf(v);
    if (!(std::isfinite(z) && z > 0)) return kDefault;
    QXValue r{QXName(QXN_xyz_top)};
    r.setNamedItem(QXName(QXN_zoom), QXValue(z));
    return r;
  }
  if (!v.isName()) return kDefault;
  QXName n = v.getNameValue();
  static const QXNameEnum kPlain[] = {QXN_fit, QXN_fitb, QXN_fitbh, QXN_fitbv, QXN_fith, QXN_fitr, QXN_fitv};
  for (QXNameEnum p : kPlain)
    if (n == p) return QXValue(n);
  static const QXNameEnum kZoomed[] = {QXN_xyz, QXN_xyz_left, QXN_xyz_left_top, QXN_xyz_top};
  for (QXNameEnum p : kZoomed) {
    if (n != p) continue;
    QXValue r(n);
    QXValue next = parse(words.nextSeparatedValue(u' '));
    double z = zoomOf(next);
    if (std::isfinite(z) && z > 0) r.setNamedItem(QXName(QXN_zoom), QXValue(z));
    return r;
  }
  return kDefault;
}

QXValue QXParser::parseInternalDestination(const UnicodeString& text, int32_t defaultPage) {
  QXTokenizer t(text);
  QXValue first = t.nextTokenValue();
  int32_t kind = t.getTokenType();
  if (kind == QXTokenizer::QXTokenEnd) return QXValue();
  int32_t pos = t.getPosition();
  while (pos < text.length() && (text.charAt(pos) == ' ' || text.charAt(pos) == '\t' ||
                                 text.charAt(pos) == '\r' || text.charAt(pos) == '\n'))
    ++pos;
  const bool hashNext = pos < text.length() && text.charAt(pos) == '#';
  if (kind == QXTokenizer::QXTokenIdentifier || kind == QXTokenizer::QXTokenNumber) {
    QXValue r = first;
    if (kind == QXTokenizer::QXTokenIdentifier)
      r.setNamedItem(QXName(QXN_nameddest), first);
    else
      r.setNamedItem(QXName(QXN_page), QXValue(first.getIntegerValue()));
    if (hashNext) r = parseOpenParameterList(text.tempSubString(pos + 1), r, 1);
    return r;
  }
  UnicodeString trimmed(text);
  trimmed.trim();
  if (trimmed.startsWith(u"#")) return parseOpenParameterList(trimmed.tempSubString(1), QXValue(), defaultPage);
  return QXValue();
}

}  // namespace QXCommonNS
