// Matrix arithmetic, page coordinates with the origin at the top left of the visible
// page, the page information of an item, and small tests on operators.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine.h"

void Pdf_MatrixMultiply(float r[6], const float m1[6], const float m2[6]) {
  const float a = m1[0] * m2[0] + m1[1] * m2[2];
  const float b = m1[0] * m2[1] + m1[1] * m2[3];
  const float c = m1[2] * m2[0] + m1[3] * m2[2];
  const float d = m1[2] * m2[1] + m1[3] * m2[3];
  const float e = m1[4] * m2[0] + m1[5] * m2[2] + m2[4];
  const float f = m1[4] * m2[1] + m1[5] * m2[3] + m2[5];
  r[0] = a, r[1] = b, r[2] = c, r[3] = d, r[4] = e, r[5] = f;
}

void Pdf_Translate(float m[6], float tx, float ty) {
  const float t[6] = {1, 0, 0, 1, tx, ty};
  Pdf_MatrixMultiply(m, t, m);
}

void Pdf_TransformPoint(const float m[6], float& x, float& y) {
  const float t[6] = {1, 0, 0, 1, x, y};
  float r[6];
  Pdf_MatrixMultiply(r, t, m);
  x = r[4];
  y = r[5];
}

void Pdf_ToPageCoordinates(const PdfDocTD* doc, float& x, float& y) {
  const float* c = doc->pageInfo.cropBox;
  const float x1 = c[0], y1 = c[1], x2 = c[2], y2 = c[3];
  float nx = 0, ny = 0;
  switch (doc->pageInfo.rotation) {
    case 0: nx = x - x1, ny = y2 - y; break;
    case 90: case -270: nx = y - y1, ny = x - x1; break;
    case 180: case -180: nx = x2 - x, ny = y - y1; break;
    case 270: case -90: nx = y2 - y, ny = x2 - x; break;
    default: break;
  }
  x = nx;
  y = ny;
}

float Pdf_ApproxLength(float a, float b) {
  a = std::fabs(a);
  b = std::fabs(b);
  if (b < 0.01f) return a;
  if (a < 0.01f) return b;
  const int m = static_cast<int>(std::min(a, b));
  return a + b - static_cast<float>((m >> 1) + (m >> 2) - (m >> 4));
}

float Pdf_MaxFloat(float a, float b) { return a > b ? a : b; }

void Pdf_FillItemPageInfo(const PdfDocTD* doc, PdfPageInfoTD& item) {
  item = doc->pageInfo;
  item.rotation = ((item.rotation % 360) + 360) % 360;
  if (doc->options.flags >= 0x10000000u) return;
  float* v = item.visibleBox;
  if (item.rotation == 90 || item.rotation == 270) {
    std::swap(v[0], v[1]);
    std::swap(v[2], v[3]);
  }
  if (std::fabs(v[0]) > 0.1f || std::fabs(v[1]) > 0.1f) {
    const float w = std::fabs(v[2] - v[0]), h = std::fabs(v[3] - v[1]);
    v[0] = v[1] = 0;
    v[2] = w;
    v[3] = h;
  }
}

bool Pdf_IsStrokeColorOperator(const std::string& op) {
  return op == "RG" || op == "SCN" || op == "SC" || op == "G" || op == "K" || op == "CS";
}

bool Pdf_IsFillColorOperator(const std::string& op) {
  return op == "rg" || op == "scn" || op == "sc" || op == "g" || op == "k" || op == "cs" || op == "sh";
}

uint16_t Pdf_ReadUInt16(int order, const unsigned char bytes[2]) {
  return order == 1 ? static_cast<uint16_t>(bytes[0] << 8 | bytes[1]) : static_cast<uint16_t>(bytes[1] << 8 | bytes[0]);
}
