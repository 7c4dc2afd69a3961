// Helpers of the colour tests: small pages rendered by outside tools, profiles made with Little CMS.
#pragma once
#include <lcms2.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace colour_test {

// A 100 x 100 page without an inner page-tree node.
inline DocOptions Small() {
  DocOptions o;
  o.width = 100;
  o.height = 100;
  o.innerNode = false;
  return o;
}

// A rendered page as RGB rows from the top.
struct Raster {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  std::array<int, 3> at(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * width + x) * 3;
    if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

inline Raster ReadPpm(const std::string& path) {
  Raster r;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> r.width >> r.height >> maxval;
  in.get();
  if (magic != "P6" || r.width <= 0 || r.height <= 0) return Raster{};
  r.rgb.resize(static_cast<size_t>(r.width) * r.height * 3);
  in.read(reinterpret_cast<char*>(r.rgb.data()), static_cast<std::streamsize>(r.rgb.size()));
  return r;
}

// Page 1 at 72 dpi by poppler ("pdftoppm") or MuPDF ("mutool").
inline Raster RenderPage(const std::string& pdf, const std::string& tool) {
  TempDir dir;
  std::string path = dir.path("in.pdf");
  std::ofstream(path, std::ios::binary) << pdf;
  if (tool == "mutool") {
    RunTool({"mutool", "draw", "-q", "-r", "72", "-F", "ppm", "-o", dir.path("out.ppm"), path, "1"});
    return ReadPpm(dir.path("out.ppm"));
  }
  RunTool({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", path, dir.path("out")});
  return ReadPpm(dir.path("out.ppm"));
}

inline bool Near(const std::array<int, 3>& got, const std::array<int, 3>& want, int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (got[i] < want[i] - tolerance || got[i] > want[i] + tolerance) return false;
  return true;
}

inline std::string PixelText(const std::array<int, 3>& p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

inline ToolResult QpdfCheck(const std::string& pdf) {
  TempDir dir;
  std::string path = dir.path("c.pdf");
  std::ofstream(path, std::ios::binary) << pdf;
  return RunTool({"qpdf", "--check", path});
}

// The bytes of a Little CMS profile; the profile is closed.
inline std::string ProfileBytes(cmsHPROFILE h) {
  cmsUInt32Number n = 0;
  std::string out;
  if (h && cmsSaveProfileToMem(h, nullptr, &n) && n > 0) {
    out.resize(n);
    cmsSaveProfileToMem(h, out.data(), &n);
  }
  if (h) cmsCloseProfile(h);
  return out;
}

inline int Count(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// An exponential function from c0 to c1 with one input.
inline int32_t Exponential(C_Pdf* p, std::vector<float> c0, std::vector<float> c1) {
  PL_FunctionTD* f = nullptr;
  int32_t n = static_cast<int32_t>(c1.size());
  EXPECT_EQ(pl_InitFunction(p, PL_FUN_EXPONENTIAL, 1, n, &f), 0);
  f->domain[0] = 0;
  f->domain[1] = 1;
  f->exponent = 1;
  f->flags = 0x18;
  for (int32_t i = 0; i < n; ++i) {
    f->c0[i] = c0[i];
    f->c1[i] = c1[i];
  }
  int32_t number = 0;
  EXPECT_EQ(pl_CreateFunction(p, f, &number), 0);
  pl_FreeFunction(p, &f);
  return number;
}

}  // namespace colour_test
