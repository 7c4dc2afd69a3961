// The image items of a generated 100-page scanned PDF (img2pdf: 50 gray JPEG pages at
// 150 dpi and 50 G4 fax pages at 300 dpi, alternating) written as files, against
// `pdfimages -j` on the same file into the same folder: both pass the JPEGs through and
// write the fax pages as uncompressed rasters (ours BMPs, pdfimages PBMs). Both sides run as
// whole processes (ours: this program again, with --images FILE FOLDER), alternately; prints
// the medians, the time ratio ours / pdfimages and the bytes written, then removes its folder.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "pagescan/pdf_api.h"
#include "pagescan/pdf_items.h"
#include "../common/bench_run.h"

using fpbench::Median;

namespace {

constexpr int kPages = 100;

fpbench::Outcome Run(const std::vector<std::string>& args) { return fpbench::Spawn(args, fpbench::kNoOutput); }

const std::string& Folder() { return fpbench::TempFolder("pagescan_image_bench"); }

// Scans with a few ruled boxes and text lines each; every page differs a little.
const char* kMaker = R"py(
import io, sys
import img2pdf
from PIL import Image, ImageDraw
pages = []
for p in range(int(sys.argv[2])):
    g4 = p % 2 == 1
    w, h = (2480, 3508) if g4 else (1240, 1754)
    im = Image.new("L", (w, h), 255)
    d = ImageDraw.Draw(im)
    s = w / 1240
    for row in range(20):
        y = int((120 + row * 80 + p) * s)
        d.rectangle([int(80 * s), y, int(1160 * s), y + int(60 * s)], outline=0, width=max(1, int(2 * s)))
        for k in range(12):
            d.text((int((100 + k * 85) * s), y + int(20 * s)), "%03d-%02d" % (p, row + k), fill=40)
    if not g4:
        for y in range(0, h, 7):
            d.line([0, y, w, y], fill=235)
    b = io.BytesIO()
    if g4:
        im.convert("1").save(b, "TIFF", compression="group4", dpi=(300, 300))
    else:
        im.save(b, "JPEG", quality=85, dpi=(150, 150))
    pages.append(b.getvalue())
with open(sys.argv[1], "wb") as f:
    f.write(img2pdf.convert(pages))
)py";

// Every page's image items, each written to its own file in the folder.
int Images(const char* path, const std::string& folder) {
  std::ifstream file(path, std::ios::binary);
  PdfOpenOptTD options{};
  std::strcpy(options.codeSetName, "UTF-16");
  std::strcpy(options.languageName, "Japanese");
  PdfDocTD* doc = nullptr;
  int32_t encrypted = 0, count = 0;
  int rc = Pdf_FileOpen(&file, &doc, &options, &encrypted);
  if (rc == 0) rc = Pdf_FileBegin(doc, nullptr);
  if (rc == 0) rc = Pdf_GetPageCount(doc, &count);
  int written = 0;
  auto item = std::make_unique<PdfItemTD>();
  static const char* const kExtension[] = {"", ".bmp", ".jpg", ".png", ".png"};
  for (int32_t p = 1; rc == 0 && p <= count; ++p) {
    int32_t number = p;
    if ((rc = Pdf_PageBegin(doc, &number, 0))) break;
    int32_t index = 0;
    for (int guard = 0; guard < 100000; ++guard) {
      if ((rc = Pdf_GetContent(doc, item.get(), &index))) break;
      if (item->kind == PDF_ITEM_PAGE_END || item->kind == PDF_ITEM_LAST_END) break;
      if (item->kind != PDF_ITEM_IMAGE) continue;
      const PdfImageTD& im = item->body.image;
      const int kind = im.kind >= 1 && im.kind <= 4 ? im.kind : 0;
      char name[64];
      std::snprintf(name, sizeof name, "/ours-%03d%s", written++, kExtension[kind]);
      std::ofstream out(folder + name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(im.data.data), im.data.length);
      if (!out) rc = 1;
    }
    Pdf_PageEnd(doc);
  }
  if (doc) {
    Pdf_FileEnd(doc);
    Pdf_FileClose(doc);
  }
  return rc == 0 && count == kPages && written == kPages ? 0 : 1;
}

// The bytes of the files written by one side, removed after.
uintmax_t RemoveOutputs() {
  uintmax_t bytes = 0;
  for (const auto& e : std::filesystem::directory_iterator(Folder())) {
    const std::string n = e.path().filename().string();
    if (n.rfind("ours-", 0) == 0 || n.rfind("peer-", 0) == 0) {
      bytes += e.file_size();
      std::filesystem::remove(e.path());
    }
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--images") == 0) return Images(argv[2], argv[3]);
  const std::string pdf = Folder() + "/scans.pdf", maker = Folder() + "/make.py";
  std::ofstream(maker) << kMaker;
  bool ok = Run({fpbench::kPython, maker, pdf, std::to_string(kPages)}).ok();
  const std::string self = fpbench::Self();
  constexpr int kRounds = 5;
  fpbench::Rounds rounds;
  uintmax_t oursBytes = 0, peerBytes = 0;
  ok = ok && rounds.Run(
                 kRounds,
                 [&](bool& good) {
                   const fpbench::Outcome o = Run({self, "--images", pdf, Folder()});
                   good = o.ok() && good;
                   oursBytes = RemoveOutputs();
                   return o.seconds;
                 },
                 [&](bool& good) {
                   const fpbench::Outcome o = Run({"pdfimages", "-j", pdf, Folder() + "/peer"});
                   good = o.ok() && good;
                   peerBytes = RemoveOutputs();
                   return o.seconds;
                 });
  if (ok) {
    char what[160];
    std::snprintf(what, sizeof what, "%d scanned pages (JPEG and G4), image items written as files:", kPages);
    fpbench::Report(what, "pdfimages -j", rounds, fpbench::Footing::kProcesses, 1.0);
    std::printf("  bytes written: ours %.1f MB, pdfimages %.1f MB, size ratio %.2f\n", oursBytes / 1e6,
                peerBytes / 1e6, peerBytes ? static_cast<double>(oursBytes) / peerBytes : 0.0);
  } else {
    std::fprintf(stderr, "the generator, the engine or pdfimages failed\n");
  }
  fpbench::RemoveTempFolder(Folder());
  return ok ? 0 : 1;
}
