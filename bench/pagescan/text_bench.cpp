// The page pass with text on a generated 2,000-page document (reportlab: Japanese and
// Latin text in an embedded IPA font and rules on every page; plain and with object
// streams): open, then every page's Pdf_PageBegin, Pdf_GetContent loop and Pdf_PageEnd
// with the analyser's options, against `pdftotext -bbox-layout` and `mutool draw -F
// stext` on the same file. All sides run as whole processes, alternately; prints the
// median times, the time ratios and the peak memory (max RSS) of each.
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


namespace {

constexpr int kPages = 2000;

fpbench::Outcome Run(const std::vector<std::string>& args) { return fpbench::Spawn(args, fpbench::kNoOutput); }

const std::string& Folder() { return fpbench::TempFolder("pagescan_text_bench"); }

const char* kMaker = R"py(
import sys
from reportlab.pdfgen import canvas
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
pdfmetrics.registerFont(TTFont("IPAMincho", "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf"))
c = canvas.Canvas(sys.argv[1], pagesize=(595, 842), invariant=1)
for p in range(int(sys.argv[2])):
    c.setFont("IPAMincho", 10.5)
    for line in range(30):
        y = 800 - line * 24
        c.drawString(50, y, "第%d頁 %d行目：日本語の文章と Latin words, numbers %d." % (p + 1, line + 1, p * 30 + line))
        c.line(50, y - 4, 545, y - 4)
    c.showPage()
c.save()
)py";

// Every page's pass, as the layout analyser runs it, over the file stream.
int Pages(const char* path) {
  std::ifstream in(path, std::ios::binary);
  PdfOpenOptTD options{};
  std::strcpy(options.codeSetName, "UTF-16");
  std::strcpy(options.languageName, "Japanese");
  PdfDocTD* doc = nullptr;
  int32_t encrypted = 0, count = 0;
  int rc = Pdf_FileOpen(&in, &doc, &options, &encrypted);
  if (rc == 0) rc = Pdf_FileBegin(doc, nullptr);
  if (rc == 0) rc = Pdf_GetPageCount(doc, &count);
  long texts = 0;
  auto item = std::make_unique<PdfItemTD>();
  for (int32_t p = 1; rc == 0 && p <= count; ++p) {
    int32_t number = p;
    if ((rc = Pdf_PageBegin(doc, &number, 0x100))) break;
    int32_t index = 0;
    for (int guard = 0; guard < 1000000; ++guard) {
      if ((rc = Pdf_GetContent(doc, item.get(), &index))) break;
      if (item->kind == PDF_ITEM_PAGE_END || item->kind == PDF_ITEM_LAST_END) break;
      texts += item->kind == PDF_ITEM_TEXT;
    }
    Pdf_PageEnd(doc);
  }
  PdfFontTableTD fonts{};
  if (doc) {
    Pdf_MakeFontTblData(doc, &fonts);
    Pdf_FileEnd(doc);
    Pdf_FileClose(doc);
  }
  std::printf("%ld\n", texts);
  return rc == 0 && count == kPages && texts >= kPages * 30 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--pages") == 0) return Pages(argv[2]);
  const std::string plain = Folder() + "/plain.pdf", objstm = Folder() + "/objstm.pdf", maker = Folder() + "/make.py";
  std::ofstream(maker) << kMaker;
  bool ok = Run({"/usr/bin/python3", maker, plain, std::to_string(kPages)}).ok() &&
            Run({"qpdf", "--object-streams=generate", plain, objstm}).ok();
  const std::string self = fpbench::Self();
  constexpr int kRounds = 5;
  for (const std::string& file : {plain, objstm}) {
    const char* name = file == plain ? "plain" : "with object streams";
    long rssOurs = 0, rssPeer = 0;
    auto side = [&](std::vector<std::string> args, long& rss) {
      return [args, &rss](bool& good) {
        const fpbench::Outcome o = Run(args);
        good = good && o.ok();
        rss = std::max(rss, o.maxRssKb);
        return o.seconds;
      };
    };
    struct Peer {
      const char* name;
      std::vector<std::string> args;
      double goal;
    } peers[] = {{"pdftotext -bbox-layout", {"pdftotext", "-bbox-layout", file, "/dev/null"}, 1.0},
                 {"mutool draw -F stext", {"mutool", "draw", "-F", "stext", "-o", "/dev/null", file}, 1.0}};
    for (const Peer& peer : peers) {
      fpbench::Rounds rounds;
      rssOurs = rssPeer = 0;
      ok = ok && rounds.Run(kRounds, side({self, "--pages", file}, rssOurs), side(peer.args, rssPeer));
      if (!ok) break;
      const std::string what = std::to_string(kPages) + " pages of text and rules (" + name + "), every item:";
      fpbench::Report(what.c_str(), peer.name, rounds, fpbench::Footing::kProcesses, peer.goal);
      std::printf("  peak memory ours %ld KB, %s %ld KB\n", rssOurs, peer.name, rssPeer);
    }
  }
  if (!ok) std::fprintf(stderr, "the engine, mutool or pdftotext failed\n");
  fpbench::RemoveTempFolder(Folder());
  return ok ? 0 : 1;
}
