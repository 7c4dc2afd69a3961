// The 10,000-record metafile of the metafile bench, and a WMF of the same drawing
// (LibreOffice's conversion of it, made before the rounds), replayed by the
// renderer's EMF and WMF players into its PDF device and written as a PDF,
// against emf2svg-conv turning the EMF into SVG and rsvg-convert that SVG into a PDF
// (the same output kind), and wmf2svg turning the WMF into SVG (its SVG of this file
// is not valid XML text, so it goes no further: not like for like). Both as whole processes (ours: this
// program again with --play FILE PDF), alternating; prints the medians and the ratio
// ours / peer for each kind. --write FILE writes the drawing alone.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../common/bench_run.h"
#include "bench_drawing.h"
#include "drawout/emf_renderer.h"
#include "drawout/render_pdf.h"
#include "drawout/wmf_renderer.h"

namespace {

using namespace QelRender;

uint32_t le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n && at + size_t(i) < b.size(); ++i) v |= uint32_t(b[at + size_t(i)]) << (8 * i);
  return v;
}

// Plays an EMF or a placeable WMF onto one PDF page of its picture's size; 0 when written.
int Play(const std::string& file, const char* pdf) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const bool wmf = file.size() > 4 && file.compare(file.size() - 4, 4, ".wmf") == 0;
  float w = 0, h = 0;
  if (wmf) {
    const double inch = le(bytes, 14, 2);
    if (inch > 0) {
      w = float((int16_t(le(bytes, 10, 2)) - int16_t(le(bytes, 6, 2))) * 72 / inch);
      h = float((int16_t(le(bytes, 12, 2)) - int16_t(le(bytes, 8, 2))) * 72 / inch);
    }
  } else {
    w = float((int32_t(le(bytes, 32, 4)) - int32_t(le(bytes, 24, 4))) * 72 / 2540.0);
    h = float((int32_t(le(bytes, 36, 4)) - int32_t(le(bytes, 28, 4))) * 72 / 2540.0);
  }
  if (!(w > 0 && h > 0)) return 1;
  QXCommonNS::QXPtr<Formatter> f = new Formatter();
  auto root = std::make_unique<Area>(QXName("root"));
  Area* page = root->appendChild(std::make_unique<Area>(QXName("page-viewport")));
  const QelEngine::LRect box(0, 0, w, h);
  page->setRects(box, box, box);
  f->getAreaTree()->setAreaRoot(std::move(root));
  QXCommonNS::QXPtr<QLGraphicImage> g =
      new QLGraphicImage(bytes, file.c_str(), wmf ? QelGraphic::GRAPHIC_WMF : QelGraphic::GRAPHIC_EMF);
  QXCommonNS::QXPtr<GraphicRenderer> player;
  if (wmf) {
    auto* p = new QelRender_WMF::WmfRenderer(g, f.get(), UnicodeString(), QXLength(0.0f), 0, QXName());
    player = p;
    p->loaddata();
  } else {
    auto* p = new QelRender_EMF::EmfRenderer(g, f.get(), UnicodeString(), QXLength(0.0f), 0, QXName());
    player = p;
    p->loaddata();
  }
  try {
    RenderPDF device(f.get());
    device.open(pdf);
    device.startPage(f->getPage(1));
    player->render(&device, QXSizeT(w, h), QelCommon::QLLang());
    device.endPage(f->getPage(1));
    device.finish();
  } catch (...) {
    return 1;
  }
  return std::filesystem::file_size(pdf) > 0 ? 0 : 1;
}

void Compare(const char* kind, const std::string& file, const std::string& pdf, const std::string& peer,
             const char* peerName, const char* unlike = nullptr) {
  const std::string self = fpbench::Self();
  fpbench::Rounds rounds;
  const bool ok = rounds.Run(
      7, [&](bool& good) { return fpbench::Seconds({self, "--play", file, pdf}, good); },
      [&](bool& good) { return fpbench::Seconds({"/bin/sh", "-c", peer}, good, fpbench::kNoOutput); });
  if (!ok) {
    std::fprintf(stderr, "%s: ours or the peer failed\n", kind);
    return;
  }
  char what[160];
  std::snprintf(what, sizeof what, "%s of %ju bytes replayed into a PDF:", kind,
                std::uintmax_t(std::filesystem::file_size(file)));
  fpbench::Report(what, peerName, rounds, fpbench::Footing::kProcesses, unlike ? 0 : 1.0, unlike);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--play") return Play(argv[2], argv[3]);
  uint32_t records = 0;
  const std::vector<uint8_t> bytes = fpbench::makeMetafile(&records);
  // --write FILE: the drawing alone, for a profiler.
  if (argc == 3 && std::string(argv[1]) == "--write") {
    std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return 0;
  }
  const std::string& dir = fpbench::TempFolder("metafile_pdf");
  const std::string emf = dir + "/bench.emf", wmf = dir + "/bench.wmf";
  std::ofstream(emf, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::printf("metafile of %u records\n", records);
  auto toPdf = [&](const std::string& svg) {
    return " && rsvg-convert -f pdf -o '" + svg + ".pdf' '" + svg + "'";
  };
  Compare("EMF", emf, dir + "/emf.pdf", "emf2svg-conv -i '" + emf + "' -o '" + dir + "/emf.svg'" + toPdf(dir + "/emf.svg"),
          "emf2svg-conv + rsvg-convert -f pdf");
  // The WMF of the same drawing, by LibreOffice (not timed).
  const std::string convert = "cd '" + dir + "' && soffice -env:UserInstallation=file://" + dir +
                              "/profile --headless --convert-to wmf bench.emf >/dev/null 2>&1";
  bool converted = true;
  fpbench::Seconds({"/bin/sh", "-c", convert}, converted);
  if (converted && std::filesystem::exists(wmf))
    Compare("WMF", wmf, dir + "/wmf.pdf", "wmf2svg -o '" + dir + "/wmf.svg' '" + wmf + "'", "wmf2svg",
            "ours writes PDF, the peer SVG: wmf2svg writes this file's texts in a byte code no SVG reader takes, "
            "so no converter can make its SVG a PDF");
  else
    std::fprintf(stderr, "no WMF of the drawing (libreoffice-draw-nogui installed?)\n");
  fpbench::RemoveTempFolder(dir);
  return 0;
}
