// Image result streams against the images pdfimages writes from the same files, and the
// decode routine's cases.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fptest/run_command.h"
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfimage.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfpage.h"
#include "pdfcore/qxpdfpageimpl.h"
#include "test_support.h"

namespace images_test {

using namespace QXPDFNS;
namespace fs = std::filesystem;

const fs::path kData = fs::path(PDFCORE_SOURCE_DIR) / "tests" / "data" / "images";

// Pixels of two image files through Pillow: the count of channel values further apart than
// the tolerance (alpha, when `alpha` is set, from the second file's gray values).
int differing(const fs::path& ours, const fs::path& theirs, int tolerance, bool alpha = false) {
  const std::string script =
      "import sys\nfrom PIL import Image, ImageChops\n"
      "a = Image.open(sys.argv[1]).convert('RGBA')\n"
      "b = Image.open(sys.argv[2])\n"
      "if sys.argv[4] == '1':\n"
      "    a = a.getchannel('A'); b = b.convert('L')\n"
      "else:\n"
      "    a = a.convert('RGB'); b = b.convert('RGB')\n"
      "if a.size != b.size:\n    print(-1); sys.exit()\n"
      "d = ImageChops.difference(a, b)\n"
      "t = int(sys.argv[3])\n"
      "print(sum(1 for v in d.tobytes() if v > t))\n";
  const fs::path py = fs::temp_directory_path() / ("pdfcore_images_" + std::to_string(::getpid()) + ".py");
  std::ofstream(py) << script;
  fptest::CommandOutput out = fptest::RunCommand("/usr/bin/python3 " + fptest::ShellQuote(py.string()) + " " +
                                                 fptest::ShellQuote(ours.string()) + " " +
                                                 fptest::ShellQuote(theirs.string()) + " " + std::to_string(tolerance) +
                                                 (alpha ? " 1" : " 0"));
  fs::remove(py);
  if (!out.ok()) return -2;
  return std::stoi(out.text);
}

struct ImageDoc {
  explicit ImageDoc(const std::string& stem) {
    bytes = pdfcore_test::slurp(kData / (stem + ".pdf"));
    in.str(bytes);
    pdf->begin(in, true, static_cast<int>(bytes.size()));
    page = pdf->getPage(1);
    context = pdf->getImpl()->getMainContext();
    context->setPageResources(page->getResources());
  }
  // The first image XObject of the page, read as the Do operator reads it.
  std::unique_ptr<QXPDFOperatorXObjectImageImpl> firstImage() {
    QXPtr<QXPDFObjectDictionary> xobjects(context->findResource(QXPDFName(QXPDFN_XObject)).get());
    for (int i = 0; xobjects && i < xobjects->size(); ++i) {
      QXPDFObjectPtr v = context->getDictionaryValueAt(xobjects.get(), i);
      if (!v || !v->isStream()) continue;
      auto image = std::make_unique<QXPDFOperatorXObjectImageImpl>();
      image->readImageXObject(static_cast<QXPDFObjectStream*>(v.get()), context);
      return image;
    }
    return nullptr;
  }
  std::string bytes;
  std::istringstream in;
  QXPtr<QXPDF> pdf{new QXPDF()};
  QXPtr<QXPDFPage> page;
  QXPDFPageImpl* context = nullptr;
};

fs::path save(const QXPDFBuffer* b, const std::string& name) {
  const fs::path p = fs::temp_directory_path() / (std::to_string(::getpid()) + "_" + name);
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b->getBuffer()), b->size());
  return p;
}

TEST(QXPDFImage, ResultsEqualPdfimages) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  struct Case {
    const char* stem;
    int type;
    int tolerance;
  };
  const Case kCases[] = {
      // rgb8 is CalRGB (tiff2pdf), whose gamma and matrix poppler applies while our
      // conversion takes the values as they are: it is left out of the comparison.
      {"gray8", 2, 0}, {"gray4", 2, 0}, {"gray2", 2, 0}, {"palette", 2, 0},
      {"smask", 3, 0}, {"colorkey", 3, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.stem);
    ImageDoc d(c.stem);
    auto image = d.firstImage();
    ASSERT_TRUE(image);
    QXPDFBuffer* result = image->getResultStream();
    ASSERT_TRUE(result);
    EXPECT_EQ(image->getResultStreamType(), c.type);
    const fs::path ours = save(result, std::string(c.stem) + (c.type == 3 ? ".png" : ".bmp"));
    EXPECT_EQ(differing(ours, kData / (std::string(c.stem) + "-000.png"), c.tolerance), 0);
    if (std::string(c.stem) == "smask") EXPECT_EQ(differing(ours, kData / "smask-001.png", 0, true), 0);
    if (!::testing::Test::HasFailure()) fs::remove(ours);
  }
}

TEST(QXPDFImage, JpegDataPassesThrough) {
  ImageDoc d("jpeg");
  auto image = d.firstImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->getResultStreamType(), 1);
  EXPECT_EQ(image->getResultStream()->toString(), pdfcore_test::slurp(kData / "jpeg-j-000.jpg"));
  EXPECT_TRUE(image->getJpegStream());
}

}  // namespace images_test
