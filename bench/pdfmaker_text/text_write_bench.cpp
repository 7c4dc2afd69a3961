// 100 pages of mixed Japanese and Latin text (IPAexGothic and DejaVu Sans, subset embedded),
// written by pdfmaker and by cairo's PDF surface to a file. Goal: pdfmaker at least twice as fast,
// with a smaller file.
//
// Both write the same 45 lines of eight runs per page (four Japanese, four Latin, alternating
// fonts) at 10.5 points, compress their streams and embed subsets of the same two faces; both font
// systems scan the installed fonts once before any timing. pdfmaker: two decimal places, Flate for
// text (its level 9), embedding mode 1 (every font that may be embedded, as a subset), both fonts
// written in two-byte codes numbered in the order glyphs are first shown (the one-byte WinAnsi
// option for Latin text gives a larger file here: its TrueType subset keeps a character map).
// cairo: toy font faces of the same families. Both are calls in this process, alternating
// from round to round; the medians are compared.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "../common/median_reporter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "glyphsvc/font_info.h"
#include "pdfmaker/pl_api.h"
#include "pdfmaker/pl_text.h"
#ifdef HAVE_CAIRO
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#endif

namespace {

constexpr int kPages = 100;
constexpr int kLines = 45;

// One run of a line: its font (0 Japanese, 1 Latin) and its text.
struct Run {
  int font;
  std::u16string text;
};

const char16_t kKana[] =
    u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
    u"日本語文書作成出力確認印刷帳票様式項目金額合計請求書納品書見積書住所氏名電話番号年月日";
const char* kWords[] = {"invoice", "total", "amount", "Formpen", "page", "layout", "merge",
                        "record", "PDF", "output", "2026", "No.", "draft", "field", "table"};

// The same pseudo-random lines for every writer.
const std::vector<std::vector<Run>>& pageRuns(int p) {
  static std::map<int, std::vector<std::vector<Run>>> cache;
  auto& lines = cache[p % 8];
  if (!lines.empty()) return lines;
  unsigned seed = 777u + static_cast<unsigned>(p % 8) * 131u;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  const unsigned kanaCount = static_cast<unsigned>(std::char_traits<char16_t>::length(kKana));
  for (int l = 0; l < kLines; ++l) {
    std::vector<Run> line;
    for (int r = 0; r < 4; ++r) {
      Run jp{0, {}};
      for (unsigned i = 0, n = 4 + next(8); i < n; ++i) jp.text.push_back(kKana[next(kanaCount)]);
      line.push_back(jp);
      Run latin{1, u" "};
      const char* w = kWords[next(15)];
      for (const char* c = w; *c; ++c) latin.text.push_back(static_cast<char16_t>(*c));
      latin.text.push_back(u' ');
      line.push_back(latin);
    }
    lines.push_back(line);
  }
  return lines;
}

std::string outPath(const char* name) {
  return (std::filesystem::temp_directory_path() /
          (std::string(name) + std::to_string(getpid()) + ".pdf"))
      .string();
}

std::map<std::string, uintmax_t> sizes;

PL_FontTD fontRecord(const char16_t* face) {
  PL_FontTD td;
  std::memset(&td, 0, sizeof td);
  for (int i = 0; face[i]; ++i) td.face[i] = face[i];
  td.weight = 400;
  td.size = 10.5f;
  td.color = PL_ColorTD{-99, {0, 0, 0, 0}};
  return td;
}

void BM_Pdfmaker(benchmark::State& state) {
  std::string path = outPath("bench_pdfmaker_text_");
  const PL_FontTD fonts[2] = {fontRecord(u"IPAexGothic"), fontRecord(u"DejaVu Sans")};
  for (auto _ : state) {
    C_Pdf* pdf = nullptr;
    pl_Initial(&pdf, 2);
    PL_CompressOptionTD c{0, 1, 80};
    pl_PutCompressOpt(pdf, &c);
    PL_EmbedOptionTD embed{};
    embed.embedMode = 1;  // every font that may be embedded is, as a subset
    embed.errorIfNotEmbeddable = 1;
    embed.selectOption = 1;
    pl_PutEmbOpt(pdf, &embed);
    pl_OpenPdf(pdf, path.c_str(), PL_COORD_PDF, 595, 842);
    pl_CreatePages(pdf);
    bool ok = true;
    for (int p = 0; p < kPages && ok; ++p) {
      pl_CreatePage(pdf);
      float y = 800;
      for (const auto& line : pageRuns(p)) {
        ok = ok && pl_TextTo(pdf, 40, y) == 0;
        for (const Run& r : line) {
          ok = ok && pl_SetFont(pdf, &fonts[r.font]) == 0;
          ok = ok && pl_ShowTextU(pdf, reinterpret_cast<const char16_t*>(r.text.c_str())) == 0;
        }
        y -= 17;
      }
      pl_ClosePage(pdf, false, false);
    }
    pl_ClosePages(pdf);
    if (!ok || pl_ClosePdf(pdf) != 0 || pl_Finish(&pdf) != 0)
      state.SkipWithError("writing failed");
  }
  sizes["pdfmaker"] = std::filesystem::file_size(path);
  if (!std::getenv("BENCH_KEEP_OUTPUT")) std::filesystem::remove(path);
}
BENCHMARK(BM_Pdfmaker)->Unit(benchmark::kMillisecond)->MinTime(3);

#ifdef HAVE_CAIRO
void BM_Cairo(benchmark::State& state) {
  std::string path = outPath("bench_cairo_text_");
  std::vector<std::vector<std::vector<std::string>>> utf8;  // page, line, run
  for (int p = 0; p < 8; ++p) {
    utf8.emplace_back();
    for (const auto& line : pageRuns(p)) {
      utf8.back().emplace_back();
      for (const Run& r : line) {
        std::string s;
        icu::UnicodeString(r.text.data(), static_cast<int32_t>(r.text.size())).toUTF8String(s);
        utf8.back().back().push_back(s);
      }
    }
  }
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_t* cr = cairo_create(surface);
    cairo_font_face_t* faces[2] = {
        cairo_toy_font_face_create("IPAexGothic", CAIRO_FONT_SLANT_NORMAL,
                                   CAIRO_FONT_WEIGHT_NORMAL),
        cairo_toy_font_face_create("DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                                   CAIRO_FONT_WEIGHT_NORMAL)};
    for (int p = 0; p < kPages; ++p) {
      double y = 842 - 800;
      const auto& lines = pageRuns(p);
      for (size_t l = 0; l < lines.size(); ++l) {
        cairo_move_to(cr, 40, y);
        for (size_t r = 0; r < lines[l].size(); ++r) {
          cairo_set_font_face(cr, faces[lines[l][r].font]);
          cairo_set_font_size(cr, 10.5);
          cairo_show_text(cr, utf8[p % 8][l][r].c_str());
        }
        y += 17;
      }
      cairo_show_page(cr);
    }
    cairo_font_face_destroy(faces[0]);
    cairo_font_face_destroy(faces[1]);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) state.SkipWithError("cairo failed");
    cairo_surface_destroy(surface);
  }
  sizes["cairo"] = std::filesystem::file_size(path);
  if (!std::getenv("BENCH_KEEP_OUTPUT")) std::filesystem::remove(path);
}
BENCHMARK(BM_Cairo)->Unit(benchmark::kMillisecond)->MinTime(3);
#endif

}  // namespace

int main(int argc, char** argv) {
  // Both font systems scan the installed fonts once per process, before any timing.
  QXFontService_NS::FontServiceOpen(nullptr);
#ifdef HAVE_CAIRO
  FcInit();
  FcConfigBuildFonts(FcConfigGetCurrent());
#endif
  benchmark::Initialize(&argc, argv);
#ifdef HAVE_CAIRO
  fpbench::Rounds rounds;
  if (!fpbench::AlternateBenchmarks(5, "BM_Pdfmaker", "BM_Cairo", rounds)) {
    std::fprintf(stderr, "a writer failed\n");
    return 1;
  }
  char what[96];
  std::snprintf(what, sizeof what, "%d pages of mixed Japanese and Latin text written to a file:", kPages);
  fpbench::Report(what, "cairo's PDF surface", rounds, fpbench::Footing::kCalls, 0.5);
#else
  benchmark::RunSpecifiedBenchmarks();
#endif
  for (const auto& [name, size] : sizes) std::printf("%s: %ju bytes\n", name.c_str(), size);
  if (sizes.count("pdfmaker") && sizes.count("cairo"))
    std::printf("size ratio pdfmaker / cairo: %.3f\n",
                static_cast<double>(sizes["pdfmaker"]) / static_cast<double>(sizes["cairo"]));
  benchmark::Shutdown();
  return 0;
}
