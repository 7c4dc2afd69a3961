// The images of a generated 100-page scanned PDF (JPEG and G4 pages, by img2pdf) as result
// streams written to files, against "pdfimages -j" on the same file into the same folder:
// both keep JPEG data as JPEG files and write the fax pages decoded (ours as BMP, the peer
// as PBM). Both sides run as whole processes (ours: this program again, with --images FILE
// FOLDER), alternately; prints the medians and the time ratio ours / pdfimages.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfimage.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfpage.h"
#include "pdfcore/qxpdfpageimpl.h"
#include "../common/bench_run.h"
#include "pdf_file.h"

using namespace QXPDFNS;

namespace {

constexpr int kPages = 100;

const std::string& Folder() { return fpbench::TempFolder("pdfcore_images_bench"); }

int Images(const char* path, const char* folder) {
  fpbench::PdfFile file(path);
  QXPtr<QXPDF>& pdf = file.pdf;
  int written = 0;
  try {
    if (file.begin() != 0) return 1;
    QXPDFPageImpl* context = pdf->getImpl()->getMainContext();
    for (int p = 1; p <= pdf->getPageCount(); ++p) {
      QXPtr<QXPDFPage> page = pdf->getPage(p);
      if (!page) return 1;
      context->setPageResources(page->getResources());
      QXPtr<QXPDFObjectDictionary> xobjects = context->findResource(QXPDFName(QXPDFN_XObject));
      for (int i = 0; xobjects && i < xobjects->size(); ++i) {
        QXPDFObjectPtr v = context->getDictionaryValueAt(xobjects.get(), i);
        if (!v || !v->isStream()) continue;
        QXPDFOperatorXObjectImageImpl image;
        image.readImageXObject(static_cast<QXPDFObjectStream*>(v.get()), context);
        QXPDFBuffer* result = image.getResultStream();
        if (!result) return 1;
        static const char* kExt[] = {"", ".jpg", ".bmp", ".png"};
        const std::string name = std::string(folder) + "/ours-" + std::to_string(written++) +
                                 kExt[image.getResultStreamType() & 3];
        std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(result->getBuffer()), result->size());
      }
    }
  } catch (const QXPDFError&) {
    return 1;
  }
  std::printf("%d images\n", written);
  return written == kPages ? 0 : 1;
}

// JPEG pages and G4 pages of noise-free scans, made by Pillow and joined by img2pdf.
bool MakeFile(const std::string& folder, const std::string& pdf) {
  const std::string script =
      "import sys, random\nfrom PIL import Image, ImageDraw\n"
      "folder, n = sys.argv[1], int(sys.argv[2]); r = random.Random(5); names = []\n"
      "for i in range(n):\n"
      "    im = Image.new('L', (1240, 1754), 255); d = ImageDraw.Draw(im)\n"
      "    for k in range(300):\n"
      "        x, y = r.randrange(1100), r.randrange(1650); d.rectangle([x, y, x + r.randrange(120), y + 12], fill=0)\n"
      "    if i % 2:\n"
      "        name = '%s/p%03d.tif' % (folder, i); im.convert('1').save(name, compression='group4')\n"
      "    else:\n"
      "        name = '%s/p%03d.jpg' % (folder, i); im.convert('RGB').save(name, quality=80)\n"
      "    names.append(name)\n"
      "open(folder + '/list.txt', 'w').write('\\n'.join(names))\n";
  const std::string py = folder + "/make.py";
  std::ofstream(py) << script;
  bool ok = true;
  fpbench::Seconds({fpbench::kPython, py, folder, std::to_string(kPages)}, ok, fpbench::kNoStdout);
  if (!ok) return false;
  std::vector<std::string> args = {"img2pdf", "-o", pdf};
  std::ifstream list(folder + "/list.txt");
  for (std::string line; std::getline(list, line);) args.push_back(line);
  fpbench::Seconds(args, ok, fpbench::kNoStdout);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--images") == 0) return Images(argv[2], argv[3]);
  const std::string folder = Folder();
  const std::string file = folder + "/scan.pdf";
  if (!MakeFile(folder, file)) {
    std::fprintf(stderr, "the scanned file could not be made (python3-pil, img2pdf)\n");
    return 1;
  }
  const std::string out = folder + "/out";
  std::filesystem::create_directories(out);
  const std::string self = fpbench::Self();
  constexpr int kRounds = 5;
  fpbench::Rounds rounds;
  const bool ok = rounds.Run(
      kRounds, [&](bool& k) { return fpbench::Seconds({self, "--images", file, out}, k, fpbench::kNoStdout); },
      [&](bool& k) { return fpbench::Seconds({"pdfimages", "-j", file, out + "/peer"}, k, fpbench::kNoStdout); });
  if (ok) {
    const std::string what = std::to_string(kPages) + " scanned pages (JPEG and G4) as image files:";
    fpbench::Report(what.c_str(), "pdfimages -j", rounds, fpbench::Footing::kProcesses, 1.0);
  } else {
    std::fprintf(stderr, "the library or pdfimages failed\n");
  }
  fpbench::RemoveTempFolder(folder);
  return ok ? 0 : 1;
}
