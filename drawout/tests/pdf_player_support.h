// What the page player's tests share: small PDF documents built in place, a loaded player, and
// a page played into the PDF device and compared with pdftoppm's rendering of the original.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "drawout/pdf_renderer.h"
#include "drawout/render_pdf.h"
#include "drawout_test/recording_device.h"
#include "fptest/run_command.h"

namespace pdf_player_support {

inline std::string stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A one-page document: catalog 1, pages 2, page 3, content 4, further objects from 5.
inline std::vector<uint8_t> makePdf(const std::string& content, const std::string& resources = "<< >>",
                                    const std::string& pageExtra = "/MediaBox [0 0 200 200]",
                                    const std::vector<std::string>& extra = {}, const std::string& catalog = "") {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R " + catalog + " >>",
                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R " + pageExtra + " /Resources " + resources +
                                       " /Contents 4 0 R >>",
                                   stream("", content)};
  objs.insert(objs.end(), extra.begin(), extra.end());
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return std::vector<uint8_t>(out.begin(), out.end());
}

// A type 4 shading's stream of triangles (coordinates 16 bits over 0..200, colours 8 bits) or
// a type 6 one's stream of patches.
inline std::string meshShading(int type, const std::vector<std::vector<double>>& records) {
  std::string data;
  for (const std::vector<double>& r : records) {
    data += '\0';  // flag
    const size_t points = type == 4 ? 1 : 12;
    for (size_t i = 0; i < 2 * points; ++i) {
      const unsigned v = unsigned(std::lround(r[i] / 200 * 65535));
      data += char(v >> 8), data += char(v & 0xFF);
    }
    for (size_t i = 2 * points; i < r.size(); ++i) data += char(int(r[i]));
  }
  return stream("/ShadingType " + std::to_string(type) +
                    " /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 "
                    "/Decode [0 200 0 200 0 1 0 1 0 1]",
                data);
}

inline std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The recorded lines that start with the head.
inline std::vector<std::string> linesStarting(const drawout_test::RecordingDevice& d, const std::string& head) {
  std::vector<std::string> out;
  for (const std::string& line : d.lines())
    if (line.rfind(head, 0) == 0) out.push_back(line);
  return out;
}

// A page of the bytes loaded by a player of its own.
struct Loaded {
  QXCommonNS::QXPtr<QelRender::Formatter> formatter = new QelRender::Formatter();
  QXCommonNS::QXPtr<QelRender::QLGraphicImage> graphic;
  QXCommonNS::QXPtr<QelRender_PDF::PdfRenderer> player;
  explicit Loaded(const std::vector<uint8_t>& bytes, int page = 1) {
    graphic = new QelRender::QLGraphicImage(bytes, "t.pdf", QelGraphic::GRAPHIC_PDF);
    graphic->setPageNumber(page);
    player = new QelRender_PDF::PdfRenderer(graphic.get(), formatter.get());
    player->loaddata(nullptr);
  }
  std::string ops() const { return player->describeOperators(); }
  int count(int code) const {
    int n = 0;
    for (const auto& e : formatter->getErrors()) n += e.getCode() == code;
    return n;
  }
};

// The loaded page played into the PDF device at stem + ".ours.pdf", checked by qpdf, and both it
// and the original read by pdftoppm at 96 dpi: the PSNR of the two (100 for identical), or -1
// when a step fails.
inline double playedPsnr(Loaded& l, const std::string& original, const std::string& stem) {
  const float w = l.player->getPageRotation() % 180 ? l.player->getPageHeight() : l.player->getPageWidth();
  const float h = l.player->getPageRotation() % 180 ? l.player->getPageWidth() : l.player->getPageHeight();
  auto root = std::make_unique<QelEngine::Area>(QXCommonNS::QXName("root"));
  QelEngine::Area* page = root->appendChild(std::make_unique<QelEngine::Area>(QXCommonNS::QXName("page-viewport")));
  using QelEngine::LRect;
  page->setRects(LRect(0, 0, w, h), LRect(0, 0, w, h), LRect(0, 0, w, h));
  l.formatter->getAreaTree()->setAreaRoot(std::move(root));
  const std::string ours = stem + ".ours.pdf";
  {
    QelRender::RenderPDF device(l.formatter.get());
    device.open(ours.c_str());
    device.startPage(l.formatter->getPage(1));
    l.player->render(&device, QelRender::QXSizeT(w, h), QelCommon::QLLang());
    device.endPage(l.formatter->getPage(1));
    device.finish();
  }
  if (!fptest::RunCommand("qpdf --check " + fptest::ShellQuote(ours) + " >/dev/null").ok()) return -1;
  if (!fptest::RunCommand("pdftoppm -r 96 -png -singlefile " + fptest::ShellQuote(ours) + " " +
                          fptest::ShellQuote(stem + ".ours")).ok())
    return -1;
  if (!fptest::RunCommand("pdftoppm -r 96 -png -singlefile " + fptest::ShellQuote(original) + " " +
                          fptest::ShellQuote(stem + ".ref")).ok())
    return -1;
  return fptest::ComparePsnr(stem + ".ours.png", stem + ".ref.png");
}

}  // namespace pdf_player_support
