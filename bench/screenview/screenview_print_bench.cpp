// Fifty pages made of the painter's fixture pages printed as PostScript:
// ours through the printer device on a PostScript file printer with
// pass-through (this program again with --print XML FOLDER), the peer
// pdftops on the PDF device's file of the same pages. Whole processes,
// alternately; prints the medians and the ratio ours / pdftops.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "../common/bench_run.h"
#include "fixture_pages.h"
#include "drawout/render_page.h"
#include "drawout/render_pdf.h"
#include "drawout_test/fixture_loader.h"
#include "gdi/gdi_dc.h"
#include "screenview/render_prn.h"

namespace {

constexpr int kPages = 50, kRounds = 7;

std::string document() { return screenview_bench::document(kPages); }

struct FilePrinter : fpwin32::PrinterSource {
  std::vector<fpwin32::PrinterDestination> destinations() const override {
    fpwin32::PrinterDestination d;
    d.name = u"PS File";
    d.postScript = true;
    d.landscapeAngle = 0;
    return {d};
  }
};

int Print(const char* xmlPath, const std::string& folder) {
  std::ifstream in(xmlPath);
  std::stringstream s;
  s << in.rdbuf();
  auto f = drawout_test::loadFixtureText(s.str(), folder);
  f->getSettings()->setPscriptPassThrough(true);
  FilePrinter printer;
  fpwin32::SetPrinterSource(&printer);
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_PAPERSIZE | DM_PRINTQUALITY | DM_DEFAULTSOURCE | DM_DUPLEX;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmPrintQuality = 300;
  std::u16string name(u"PS File");
  std::copy(name.begin(), name.end(), dm.dmDeviceName);
  HDC dc = CreateDCW(nullptr, u"PS File", nullptr, &dm);
  if (!dc) return 1;
  const icu::UnicodeString out = icu::UnicodeString::fromUTF8(folder + "/ours.ps");
  {
    QelGdiCtl::RenderPRN device(f.get(), dc, &dm);
    DOCINFOW info{sizeof(DOCINFOW), u"Bench", reinterpret_cast<LPCWSTR>(out.getBuffer()), nullptr, 0};
    device.startDocument(&info);
    for (int n = 1; QelEngine::Area* p = f->getPage(n); ++n) {
      p->setPageNumbers(n, n);
      QelRender::renderPage(&device, p);
    }
    device.endDocument();
  }
  DeleteDC(dc);
  fpwin32::SetPrinterSource(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--print") == 0) return Print(argv[2], argv[3]);
  const std::string& folder = fpbench::TempFolder("screenview_print_bench");
  const std::string xml = folder + "/pages.xml", pdf = folder + "/pages.pdf";
  screenview_bench::writeDocumentFiles(document(), folder, xml, pdf);
  fpbench::Rounds r;
  const bool ok = r.Run(
      kRounds, [&](bool& k) { return fpbench::Seconds({fpbench::Self(), "--print", xml, folder}, k); },
      [&](bool& k) { return fpbench::Seconds({"pdftops", pdf, folder + "/peer.ps"}, k); });
  if (!ok) {
    std::fprintf(stderr, "printing failed\n");
    fpbench::RemoveTempFolder(folder);
    return 1;
  }
  fpbench::Report("50 vector pages printed as PostScript", "pdftops", r, fpbench::Footing::kProcesses, 0,
                  "ours prints the pages' area tree through the printer device, the peer converts the PDF the PDF "
                  "device wrote of the same pages: no outside program prints the area tree");
  fpbench::RemoveTempFolder(folder);
  return 0;
}
