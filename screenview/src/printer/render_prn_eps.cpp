// EPS graphics on PostScript printers: the file's own PostScript goes to the
// printer, placed on the graphic's rectangle, without a DOS header or preview.
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "corelib/qxlock.h"
#include "screenview/render_prn.h"

namespace QelGdiCtl {

namespace {

// Where a DSC comment starts a line of the data, or npos.
size_t findComment(std::string_view data, std::string_view comment, size_t from = 0) {
  for (size_t at = from; (at = data.find(comment, at)) != std::string_view::npos; ++at)
    if (at == 0 || data[at - 1] == '\n' || data[at - 1] == '\r') return at;
  return std::string_view::npos;
}

}  // namespace

std::string RenderPRN::epsWithoutPreview(std::string_view data) {
  const size_t begin = findComment(data, "%%BeginPreview");
  if (begin == std::string_view::npos) return std::string(data);
  std::string out(data.substr(0, begin));
  size_t end = findComment(data, "%%EndPreview", begin);
  if (end == std::string_view::npos) return out;
  end = data.find_first_of("\r\n", end);
  while (end < data.size() && static_cast<unsigned char>(data[end]) < 33) ++end;
  if (end < data.size()) out.append(data.substr(end));
  return out;
}

void RenderPRN::drawGraphic(QLGraphicImage* graphic, const QXPointT& position, QXLength width, QXLength height,
                            const QXRectT* clip, bool repeatX, bool repeatY, const UnicodeString& family,
                            QXLength size, int weight, QXName style, QelCommon::QLLang lang) {
  if (m_psPassThrough && graphic && graphic->getType() == QelGraphic::GRAPHIC_EPS &&
      drawGraphicEps(graphic, position, width, height, clip, repeatX, repeatY))
    return;
  RenderWIN::drawGraphic(graphic, position, width, height, clip, repeatX, repeatY, family, size, weight, style, lang);
}

bool RenderPRN::drawGraphicEps(QLGraphicImage* graphic, const QXPointT& position, QXLength width, QXLength height,
                               const QXRectT* clip, bool repeatX, bool repeatY) {
  float left = 0, bottom = 0, right = 0, top = 0;
  if (!graphic->getEpsBoundingBox(left, bottom, right, top)) return false;
  if (right < left) std::swap(left, right);
  if (top < bottom) std::swap(bottom, top);
  const double boxW = right - left, boxH = top - bottom;
  if (boxW <= 0 || boxH <= 0) return false;

  // The placement of one copy at (x, y); false when it would be too small.
  struct Place {
    int rotation;
    double tx, ty, sx, sy;
  };
  auto place = [&](QXLength x, QXLength y, Place& p) {
    const auto [x1, y1] = psPoint(QXPointT(x, y));
    const auto [x2, y2] = psPoint(QXPointT(x + width, y + height));
    if (x2 > x1)
      p.rotation = y1 < y2 ? 90 : 0;
    else
      p.rotation = y1 > y2 ? 270 : 180;
    double ex = std::fabs(x2 - x1), ey = std::fabs(y1 - y2);
    if (p.rotation == 90 || p.rotation == 270) std::swap(ex, ey);
    p.sx = ex / boxW;
    p.sy = ey / boxH;
    const bool atY1 = p.rotation == 90 || p.rotation == 270;
    p.tx = atY1 ? x2 : x1;
    p.ty = atY1 ? y1 : y2;
    return p.sx >= 0.01 && p.sy >= 0.01;
  };
  Place first{};
  if (!place(position.x, position.y, first)) return false;

  // The copies: rows down from the position, each to the right, within the
  // clip. No more than the clip has device dots across (and down): copies
  // thinner than a dot show nothing more and each one repeats the whole EPS.
  std::vector<QXLength> xs{position.x}, ys{position.y};
  auto walk = [](std::vector<QXLength>& at, QXLength step, QXLength end, double most) {
    for (QXLength next = at.back() + step; next < end && next > at.back() && at.size() < most; next = next + step)
      at.push_back(next);
  };
  if (clip) {
    const auto [cx1, cy1] = psPoint(QXPointT(clip->left, clip->top));
    const auto [cx2, cy2] = psPoint(QXPointT(clip->right, clip->bottom));
    const double dotsX = std::fabs(cx2 - cx1) * GetDeviceCaps(m_hdc, LOGPIXELSX) / 72.0 + 1;
    const double dotsY = std::fabs(cy2 - cy1) * GetDeviceCaps(m_hdc, LOGPIXELSY) / 72.0 + 1;
    if (repeatX && width > 0) walk(xs, width, clip->right, dotsX);
    if (repeatY && height > 0) walk(ys, height, clip->bottom, dotsY);
  }

  QXCommonNS::QXMutex hold(graphic->getLocalStreamLock());
  std::istream* in = graphic->getLocalStream();
  std::string bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>());
  const bool read = in && !in->bad();
  graphic->releaseLocalStream();
  if (!read) return false;
  size_t offset = 0, length = 0;
  if (!QelGraphic::epsPostScriptSection(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), offset, length))
    return false;
  const std::string eps = epsWithoutPreview(std::string_view(bytes).substr(offset, length));

  char buf[160];
  std::string clipLine;
  if (clip) {
    const auto [cx1, cy1] = psPoint(QXPointT(clip->left, clip->top));
    const auto [cx2, cy2] = psPoint(QXPointT(clip->right, clip->bottom));
    std::snprintf(buf, sizeof buf, "%f %f %f %f rectclip", std::min(cx1, cx2), std::min(cy1, cy2),
                  std::fabs(cx2 - cx1), std::fabs(cy2 - cy1));
    clipLine = buf;
  }
  static const char* const kHead[] = {
      "/b4_Inc_state save def", "/dict_count countdictstack def", "/op_count count 1 sub def", "userdict begin",
      "/showpage {}def", "0 setgray 0 setlinecap", "1 setlinewidth 0 setlinejoin", "10 setmiterlimit [] 0 setdash",
      "newpath", "/languagelevel where", "{pop languagelevel", "  1 ne", "    {false setstrokeadjust",
      "     false setoverprint", "    }if", "}if", "initmatrix"};
  for (QXLength y : ys)
    for (QXLength x : xs) {
      Place p{};
      if (!place(x, y, p)) continue;
      for (const char* line : kHead) psEscapeLF(line);
      putLandscapeRotation();
      if (!clipLine.empty()) psEscapeLF(clipLine.c_str());
      if (p.rotation == 0)
        std::snprintf(buf, sizeof buf, "%f %f translate", p.tx, p.ty);
      else
        std::snprintf(buf, sizeof buf, "%f %f translate %d rotate", p.tx, p.ty, p.rotation);
      psEscapeLF(buf);
      std::snprintf(buf, sizeof buf, "%f %f scale", p.sx, p.sy);
      psEscapeLF(buf);
      if (left != 0 || bottom != 0) {
        std::snprintf(buf, sizeof buf, "%f %f translate", -static_cast<double>(left), -static_cast<double>(bottom));
        psEscapeLF(buf);
      }
      std::snprintf(buf, sizeof buf, "%f %f %f %f rectclip", static_cast<double>(left), static_cast<double>(bottom),
                    boxW, boxH);
      psEscapeLF(buf);
      psEscapeLF("%%BeginDocument: EmbeddedEPSFile");
      psEscapeRaw(eps.data(), eps.size());
      if (!eps.empty() && eps.back() != '\n' && eps.back() != '\r') psEscape("\n");
      psEscapeLF("%%EndDocument");
      psEscapeLF("count op_count sub {pop}repeat");
      psEscapeLF("countdictstack");
      psEscapeLF("dict_count sub {end}repeat");
      psEscapeLF("b4_Inc_state restore");
    }
  return true;
}

}  // namespace QelGdiCtl
