// Plays pages of a PDF file, opened by the object library and wrapped in a graphic as the
// renderer's hosts wrap a placed PDF page, through the renderer's PDF page player. Two forms:
//   pdfrender IN.pdf OUT.pdf [PAGE]        every page (or one) into the renderer's PDF device,
//                                          one output page per page, of the page box's size as
//                                          the page shows it (rotation applied)
//   pdfrender IN.pdf PAGE DPI OUT.png      one page through the bitmap device into a PNG at DPI
// The forms differ by their number of arguments. A protected file is opened with the password
// in the environment variable FORMPEN_PASSWORD; with -q first, a file the variable does not
// open takes its password from the first line of standard input. Passwords are never taken
// from the command line. Messages of the player go to standard error; the status is 0 when the
// output was written, 1 when it could not be, 2 for wrong arguments, 3 when the file needs a
// password that was not given or is wrong.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corelib/qxerror.h"
#include "drawout/pdf_renderer.h"
#include "drawout/render_pdf_module.h"
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfpage.h"
#include "screenview/gdiplus.h"
#include "screenview/rasterizer.h"

// GCC says so by a macro, clang (before 16) only by a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define PDFRENDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PDFRENDER_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef PDFRENDER_ADDRESS_SANITIZER
#define PDFRENDER_ADDRESS_SANITIZER 0
#endif

namespace {

using namespace QelRender;
using QXCommonNS::QXPtr;

constexpr const char* kUsage =
    "usage: pdfrender [-q] IN.pdf OUT.pdf [PAGE]\n"
    "       pdfrender [-q] IN.pdf PAGE DPI OUT.png\n"
    "A protected file's password: FORMPEN_PASSWORD, or with -q a line on standard input.\n";
constexpr const char* kPasswordVariable = "FORMPEN_PASSWORD";
constexpr int kNeedsPassword = 3;
// Whether -q was given: a password the environment does not give is read from standard input.
bool g_askPassword = false;
// The bitmap device renders at no more than this.
constexpr int kMaxDpi = 1440;
// Annotations as a viewer shows them: every kind, but not those flagged Hidden or NoView.
constexpr int kViewerDrawMode = 256 | 1024;

std::string utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// A whole decimal number in [low, high], or false.
bool parseNumber(const char* text, long low, long high, int& out) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  out = int(v);
  return true;
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The first line of standard input, without its line end; false at the end of the input.
bool readPasswordLine(std::string& out) {
  out.clear();
  int c;
  while ((c = std::getchar()) != EOF && c != '\n') out += char(c);
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return c != EOF || !out.empty();
}

bool needsPassword(int status) { return status == 2049 || status == 2050; }

// The file, its graphic and the document the players read it through.
struct Source {
  QXPtr<Formatter> formatter = new Formatter();
  QXPtr<QLGraphicImage> graphic;
  int pages = 0;
  // Why open failed: 1 for an unreadable file, kNeedsPassword for a missing or wrong password.
  int failure = 1;

  bool open(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "pdfrender: cannot read %s\n", path);
      return false;
    }
    // Read whole in one call where the length is known (a file), else as it comes (a pipe).
    std::vector<uint8_t> bytes;
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    in.seekg(0, std::ios::beg);
    if (length > 0 && in) {
      bytes.resize(size_t(length));
      if (!in.read(reinterpret_cast<char*>(bytes.data()), length)) {
        std::fprintf(stderr, "pdfrender: cannot read %s\n", path);
        return false;
      }
    } else {
      in.clear();
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    graphic = new QLGraphicImage(std::move(bytes), path, QelGraphic::GRAPHIC_PDF);
    const char* given = std::getenv(kPasswordVariable);
    if (given) graphic->setPassword(UnicodeString::fromUTF8(given));
    QelRender_PDF::QxPdfLib* lib = QelRender_PDF::QxPdfLib::forGraphic(graphic.get());
    std::string line;
    if (needsPassword(lib->getOpenStatus()) && g_askPassword && readPasswordLine(line)) {
      given = "";
      graphic->clearRenderObject(QelRender_PDF::QxPdfLib::getStaticTypeID());
      graphic->setPassword(UnicodeString::fromUTF8(line));
      lib = QelRender_PDF::QxPdfLib::forGraphic(graphic.get());
    }
    if (needsPassword(lib->getOpenStatus())) {
      failure = kNeedsPassword;
      if (!given && line.empty())
        std::fprintf(stderr,
                     "pdfrender: %s is protected by a password; give it in %s, or with -q on standard input\n",
                     path, kPasswordVariable);
      else
        std::fprintf(stderr, "pdfrender: the password given does not open %s\n", path);
      return false;
    }
    try {
      pages = lib->isOpen() ? lib->getDocument()->getPageCount() : 0;
    } catch (...) {
      pages = 0;
    }
    if (pages <= 0) {
      std::fprintf(stderr, "pdfrender: %s has no pages that can be read\n", path);
      return false;
    }
    return true;
  }

  // The pages the document has now: a linearized file's first count is its hint's, the page
  // tree's count once a page is looked up.
  int pageCount() const {
    QelRender_PDF::QxPdfLib* lib = QelRender_PDF::QxPdfLib::forGraphic(graphic.get());
    try {
      return lib->getDocument()->getPageCount();
    } catch (...) {
      return 0;
    }
  }

  // Whether the page tree holds the page (a /Count may claim more pages than there are).
  bool hasPage(int number) const {
    QelRender_PDF::QxPdfLib* lib = QelRender_PDF::QxPdfLib::forGraphic(graphic.get());
    try {
      return lib->getDocument()->getPage(number) != nullptr;
    } catch (...) {
      return false;
    }
  }

  // The page's player, loaded; a page that fails to load keeps what was read and is reported.
  // A page drawn once has its content read as it is drawn (reported by reportLoadError).
  QXPtr<QelRender_PDF::PdfRenderer> load(int number, bool drawnOnce = false) {
    graphic->setPageNumber(number);
    QXPtr<QelRender_PDF::PdfRenderer> p = new QelRender_PDF::PdfRenderer(graphic.get(), formatter.get());
    p->setInteractObjectDrawMode(kViewerDrawMode);
    p->setDrawnOnce(drawnOnce);
    try {
      p->loaddata();
    } catch (const QXCommonNS::QXError& e) {
      std::fprintf(stderr, "pdfrender: page %d: %s\n", number, utf8(e.getMessage()).c_str());
    }
    return p;
  }

  static void reportLoadError(QelRender_PDF::PdfRenderer& p, int number) {
    UnicodeString message;
    if (p.takeLoadError(message)) std::fprintf(stderr, "pdfrender: page %d: %s\n", number, utf8(message).c_str());
  }

  void reportErrors() const {
    for (const auto& e : formatter->getErrors())
      std::fprintf(stderr, "pdfrender: %d %s\n", int(e.getCode()), utf8(e.getMessage()).c_str());
  }
};

// The page as it shows (rotation applied), in points; a page without a usable box is letter size.
void shownSize(const QelRender_PDF::PdfRenderer& p, float& w, float& h) {
  const bool turned = p.getPageRotation() % 180 != 0;
  w = turned ? p.getPageHeight() : p.getPageWidth();
  h = turned ? p.getPageWidth() : p.getPageHeight();
  if (!(w > 0 && h > 0)) w = 612, h = 792;
}

using Players = std::vector<QXPtr<QelRender_PDF::PdfRenderer>>;

// The area tree: one page for each player, as large as its page shows.
void setPages(Source& src, const Players& players) {
  auto root = std::make_unique<Area>(QXName("root"));
  for (const auto& player : players) {
    float w, h;
    shownSize(*player, w, h);
    Area* page = root->appendChild(std::make_unique<Area>(QXName("page-viewport")));
    page->setRects(QelEngine::LRect(0, 0, w, h), QelEngine::LRect(0, 0, w, h), QelEngine::LRect(0, 0, w, h));
  }
  src.formatter->getAreaTree()->setAreaRoot(std::move(root));
}

// Each player's page played into the device as a page of its own.
void playPages(RenderDevice& device, Source& src, const Players& players) {
  for (size_t i = 0; i < players.size(); ++i) {
    const Area* page = src.formatter->getPage(int(i) + 1);
    device.startPage(page);
    players[i]->render(&device, QXSizeT(players[i]->getPageWidth(), players[i]->getPageHeight()), QelCommon::QLLang());
    device.endPage(page);
  }
}

// Runs draw (the device made, the pages played into it, the device finished) and reports the
// formatter's errors; 1, with the message, when it threw.
template <class Draw>
int drawReported(Source& src, const Draw& draw) {
  try {
    draw();
  } catch (const QXCommonNS::QXError& e) {
    std::fprintf(stderr, "pdfrender: %s\n", utf8(e.getMessage()).c_str());
    return 1;
  }
  src.reportErrors();
  return 0;
}

int renderPdf(const char* in, const char* out, const char* pageArg) {
  Source src;
  if (!src.open(in)) return src.failure;
  std::vector<int> numbers;
  if (pageArg) {
    int number = 0;
    if (!parseNumber(pageArg, 1, src.pages, number)) {
      std::fprintf(stderr, "pdfrender: no page %s\n", pageArg);
      return 2;
    }
    numbers.push_back(number);
  } else {
    // Every page the tree holds; one it cannot give is passed over, not the end.
    for (int n = 1; n <= std::min(src.pages, src.pageCount()); ++n) {
      if (src.hasPage(n)) numbers.push_back(n);
      else std::fprintf(stderr, "pdfrender: %s claims %d pages; page %d is not in its page tree\n", in, src.pages, n);
    }
    if (numbers.empty()) return 1;
  }
  // The players first, so the page sizes are known when the area tree is made.
  Players players;
  for (int n : numbers) players.push_back(src.load(n));
  setPages(src, players);
  struct Play {
    Source* src;
    const Players* players;
  } play{&src, &players};
  return drawReported(src, [&] {
    drawout_pdf_write(
        src.formatter.get(), out,
        [](RenderDevice& device, void* context) {
          const auto* p = static_cast<const Play*>(context);
          playPages(device, *p->src, *p->players);
        },
        &play);
  });
}

int renderPng(const char* in, const char* pageArg, const char* dpiArg, const char* out) {
  int dpi = 0, number = 0;
  if (!parseNumber(dpiArg, 1, kMaxDpi, dpi)) {
    std::fprintf(stderr, "pdfrender: the resolution %s is not a whole number from 1 to %d\n", dpiArg, kMaxDpi);
    return 2;
  }
  if (!endsWith(out, ".png")) {
    std::fprintf(stderr, "pdfrender: %s does not end in .png\n", out);
    return 2;
  }
  Source src;
  if (!src.open(in)) return src.failure;
  if (!parseNumber(pageArg, 1, src.pages, number)) {
    std::fprintf(stderr, "pdfrender: no page %s\n", pageArg);
    return 2;
  }
  // The one page is drawn once: its paths need not all be held.
  const Players players{src.load(number, true)};
  setPages(src, players);
  return drawReported(src, [&] {
    QelGdiCtl::RenderPNG device(src.formatter.get());
    device.setRenderDPI(dpi);
    // The page bitmap goes to the anti-aliasing library's PNG encoder as it is, rather than
    // as a BMP file that the graphic service reads back.
    device.setUseGdiPlus(true);
    device.setOutputFile(UnicodeString::fromUTF8(out), UnicodeString(), false);
    playPages(device, src, players);
    Source::reportLoadError(*players.front(), number);
    device.finish();
  });
}

}  // namespace

int main(int argc, char** argv) {
  // Large buffers (a page's bitmap, decoded images, the encoded file) kept on the heap: a
  // freed one is reused by the next instead of being mapped afresh and faulted in page by page.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  if (argc > 1 && std::strcmp(argv[1], "-q") == 0) {
    g_askPassword = true;
    --argc, ++argv;
  }
  int status = 2;
  {
    // The host starts the anti-aliasing library, so the devices draw smoothed as by default.
    QelGdiCtl::GdiPlusDllLoader gdiPlus;
    if (argc == 5) status = renderPng(argv[1], argv[2], argv[3], argv[4]);
    else if (argc == 3 || argc == 4) status = renderPdf(argv[1], argv[2], argc == 4 ? argv[3] : nullptr);
    else std::fprintf(stderr, "%s", kUsage);
  }
#if PDFRENDER_ADDRESS_SANITIZER
  return status;  // the leak check runs at exit
#else
  // The output is complete and its file in place. The libraries' own teardown at exit would
  // only free what the system frees anyway, and paging in the code that does it raises the
  // process's peak memory by more than a megabyte.
  std::fflush(nullptr);
  _exit(status);
#endif
}
