// Pages drawn by tools/pdfrender into PNG files at 96 and at 150 dpi (the text pages at 72 too),
// against pdftoppm and mutool drawing the same pages, one process a page on every side: a
// 50-page text document (text_document.ps through ps2pdf at run time, DejaVu and IPA Gothic
// embedded), a LibreOffice document with pictures (written at run time), a page of 30,000
// small paths, a scanned page,
// and the first page of each of the object library's corpus files; pages of very large JPEG 2000
// images and of a 16384-pixel stencil drawn twice at 150 dpi, with the peak memory. Ours smooths text, paths
// and images as its defaults say, so the like-for-like peers are pdftoppm and mutool draw at
// their default smoothing, all writing PNG, each file synced with its folder (ours by itself, the
// peers' by the bench as their process ends, in their time); pdftoppm unsmoothed (-aa no
// -aaVector no) is timed too, for scale. Whole processes, alternating, one round a pass over a set's pages. Prints
// the medians, the ratios ours / peer and the PSNR of our pages against pdftoppm's (and of
// the peers' against each other), and the size of our PNG files against pdftoppm's. First the
// start-up of one process drawing a blank page, against pdftoppm's, with the peak memory.
// Goals on every set at both resolutions: at most pdftoppm's time and 1.25 times mutool's (0.9 at
// 96 dpi), PNG files at most 1.25 times pdftoppm's, the largest peak memory of a page at most 1.5
// times pdftoppm's (the pictures at 96 dpi and the paths: 1.25 times pdftoppm's memory, the paths
// 0.8 of mutool's time at 150); the start-up's peak memory at most 1.5 times pdftoppm's.
// An argument keeps only the sets whose description holds it (e.g. "scanned").
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/bench_run.h"
#include "corpus_files.h"
#include "fptest/png_psnr.h"

namespace {

constexpr int kRounds = 5;

// What the sides do beyond drawing and encoding a page (tools/pdfrender replaces a file whole).
// Every side's file ends on the disk: ours syncs its own, the peers' (written in place
// without a sync) the bench syncs with their folder as their process ends, timed with it.
constexpr const char* kSynced = "  every PNG synced with its folder: ours by itself (a temporary renamed into place), "
                                "pdftoppm's and mutool's by the bench right after their process, in their time\n";

// Syncs a file a peer wrote and its folder, as ours does its own; the seconds it took (0 when
// the file is missing: the page was not drawn).
double syncWritten(const std::string& path) {
  const auto t0 = std::chrono::steady_clock::now();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ::fsync(fd);
  ::close(fd);
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (const int d = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
    ::fsync(d);
    ::close(d);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

enum Side { kOurs, kPoppler, kMupdf, kPopplerAliased, kSides };
const char* const kSideNames[] = {"ours", "poppler", "mupdf", "poppler_aliased"};

struct Page {
  std::string pdf;
  int number;
};

std::string outPath(const std::string& dir, Side side, size_t index, const char* dpi) {
  return dir + "/" + kSideNames[side] + "_" + dpi + "_" + std::to_string(index);
}

// One pass over the pages on one side. A page one side cannot draw still counts its time
// (some corpus files are broken on purpose); ok is cleared when a tool cannot be started.
double pass(Side side, const std::vector<Page>& pages, const std::string& dir, const char* dpi, bool& ok,
            double& peakMb, double& synced) {
  double total = 0;
  for (size_t i = 0; i < pages.size() && ok; ++i) {
    const std::string n = std::to_string(pages[i].number), out = outPath(dir, side, i, dpi), & pdf = pages[i].pdf;
    // A page not drawn must not leave an earlier set's file of the same name to be compared.
    std::error_code ec;
    std::filesystem::remove(out + ".png", ec);
    std::vector<std::string> args;
    switch (side) {
      case kOurs: args = {PDFRENDER_PATH, pdf, n, dpi, out + ".png"}; break;
      case kPoppler: args = {"pdftoppm", "-r", dpi, "-f", n, "-l", n, "-png", "-singlefile", pdf, out}; break;
      case kPopplerAliased:
        args = {"pdftoppm", "-r", dpi, "-aa", "no", "-aaVector", "no", "-f", n, "-l", n, "-png", "-singlefile",
                pdf, out};
        break;
      default: args = {"mutool", "draw", "-q", "-r", dpi, "-o", out + ".png", pdf, n}; break;
    }
    const fpbench::Outcome o = fpbench::Spawn(args, fpbench::kNoOutput);
    ok = o.status != -1 && ok;
    const double sync = side == kOurs ? 0 : syncWritten(out + ".png");
    synced += sync;
    total += o.seconds + sync;
    peakMb = std::max(peakMb, double(o.maxRssKb) / 1024);
  }
  return total;
}

// The pages a side drew no PNG for in the last round, by file and page number.
void notDrawnLine(const std::vector<Page>& pages, const std::string& dir, const char* dpi, Side side) {
  std::string list;
  size_t count = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    std::error_code ec;
    if (std::filesystem::exists(outPath(dir, side, i, dpi) + ".png", ec)) continue;
    if (count++ < 8)
      list += std::string(list.empty() ? "" : ", ") + std::filesystem::path(pages[i].pdf).filename().string() +
              " page " + std::to_string(pages[i].number);
  }
  if (count == 0) return;
  std::printf("  not drawn by %s: %zu page%s (%s%s)\n", kSideNames[side], count, count == 1 ? "" : "s", list.c_str(),
              count > 8 ? ", ..." : "");
}

// The mean and the worst PSNR of side a's pages against side b's, over the pages both drew.
template <class F>
void psnrLine(const char* what, const std::vector<Page>& pages, const std::string& dir, const char* dpi, Side a,
              Side b, F psnr) {
  double sum = 0, worst = 99;
  size_t worstPage = 0, counted = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    const fptest::RgbImage pa = fptest::ReadPng(outPath(dir, a, i, dpi) + ".png");
    const fptest::RgbImage pb = fptest::ReadPng(outPath(dir, b, i, dpi) + ".png");
    if (pa.rgb.empty() || pb.rgb.empty()) continue;
    const double p = psnr(pa, pb);
    sum += p, ++counted;
    if (p < worst) worst = p, worstPage = i;
  }
  if (counted == 0) return;
  std::printf("  PSNR %s: mean %.1f dB, worst %.1f (%s page %d), over %zu pages\n", what, sum / double(counted),
              worst, std::filesystem::path(pages[worstPage].pdf).filename().c_str(), pages[worstPage].number,
              counted);
}

// The total size of our PNG files against those of pdftoppm drawing as we now do (smoothed
// text and vectors, its defaults; not timed), over the pages it drew.
void sizeLine(const std::vector<Page>& pages, const std::string& dir, const char* dpi, double goal) {
  uintmax_t ours = 0, peer = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::string n = std::to_string(pages[i].number), out = dir + "/poppler_default_" + dpi + "_" + std::to_string(i);
    if (fpbench::Run({"pdftoppm", "-r", dpi, "-f", n, "-l", n, "-png", "-singlefile", pages[i].pdf, out},
                     fpbench::kNoOutput) != 0)
      continue;
    std::error_code ea, eb;
    const uintmax_t fa = std::filesystem::file_size(outPath(dir, kOurs, i, dpi) + ".png", ea);
    const uintmax_t fb = std::filesystem::file_size(out + ".png", eb);
    if (ea || eb) continue;
    ours += fa, peer += fb;
  }
  if (peer == 0) return;
  const double ratio = double(ours) / double(peer);
  std::printf("  PNG size ours/pdftoppm -r %s (smoothed, as ours): %.3g MB against %.3g MB, ratio %.2f, goal <= %.2f: "
              "%s\n",
              dpi, double(ours) / 1e6, double(peer) / 1e6, ratio, goal, ratio <= goal ? "met" : "missed");
}

// Start-up: a blank page into a PNG at 150 dpi, whole processes, against pdftoppm; the
// medians of the times and of the peak memory.
bool startUp(const std::string& dir) {
  const std::string blank = dir + "/blank.pdf";
  {
    const std::string content;
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> >>"};
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
      offsets.push_back(pdf.size());
      pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    char line[32];
    for (size_t o : offsets) std::snprintf(line, sizeof line, "%010zu 00000 n \n", o), pdf += line;
    pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    FILE* f = std::fopen(blank.c_str(), "wb");
    if (!f) return false;
    std::fwrite(pdf.data(), 1, pdf.size(), f);
    std::fclose(f);
  }
  constexpr int kStarts = 11;
  std::vector<double> times[2], memory[2];
  bool ok = true;
  for (int round = 0; round < kStarts && ok; ++round)
    for (int k = 0; k < 2 && ok; ++k) {
      const int side = (round + k) % 2;
      const fpbench::Outcome o =
          side == 0 ? fpbench::Spawn({PDFRENDER_PATH, blank, "1", "150", dir + "/blank_ours.png"}, fpbench::kNoOutput)
                    : fpbench::Spawn({"pdftoppm", "-r", "150", "-png", "-singlefile", blank, dir + "/blank_poppler"},
                                     fpbench::kNoOutput);
      ok = o.ok();
      times[side].push_back(o.seconds + (side == 0 ? 0 : syncWritten(dir + "/blank_poppler.png")));
      memory[side].push_back(double(o.maxRssKb) / 1024);
    }
  if (!ok) return false;
  fpbench::Report("Start-up: a blank page into a PNG at 150 dpi, one process", "pdftoppm -r 150",
                  fpbench::Median(times[0]), fpbench::Median(times[1]), kStarts, fpbench::Footing::kProcesses, 2.0);
  std::printf("%s", kSynced);
  const double mo = fpbench::Median(memory[0]), mp = fpbench::Median(memory[1]);
  const double ratio = mp > 0 ? mo / mp : 0;
  std::printf("  peak memory ours %.1f MB, pdftoppm %.1f MB, ratio %.2f, goal <= 1.50: %s\n", mo, mp, ratio,
              ratio <= 1.5 ? "met" : "missed");
  std::fflush(stdout);
  return true;
}

// The set to compare, when the command line names it.
std::string g_only;

// Pages of JPEG 2000 images of 11584 pixels a side (one image, three), of a stencil mask of
// 16384 pixels a side drawn twice and of twenty turned groups nested in one another, each into a
// PNG at 150 dpi, whole processes alternating with pdftoppm: the medians of the times and of the
// peak memory, both against a goal of twice pdftoppm's (the stencil's memory: at most 400 MB).
bool largeImages(const std::string& dir) {
  const std::string seeds = std::string(SOURCE_ROOT) + "/drawout/fuzz/";
  for (const char* name : {"slow/pdf_player/pdf-jpx-11584-one-image", "slow/pdf_player/pdf-jpx-11584-three-images",
                           "slow/pdf_player/pdf-imagemask-16384-twice", "corpus/pdf_player/grp-nested-20-turned"}) {
    const std::string what =
        std::string("A page of ") + std::filesystem::path(name).filename().string() + ", into a PNG at 150 dpi, one process";
    if (!g_only.empty() && what.find(g_only) == std::string::npos) continue;
    const std::string pdf = seeds + name + ".pdf";
    constexpr int kLargeRounds = 3;
    std::vector<double> times[2], memory[2];
    for (int round = 0; round < kLargeRounds; ++round)
      for (int k = 0; k < 2; ++k) {
        const int side = (round + k) % 2;
        const fpbench::Outcome o =
            side == 0 ? fpbench::Spawn({PDFRENDER_PATH, pdf, "1", "150", dir + "/large_ours.png"}, fpbench::kNoOutput)
                      : fpbench::Spawn({"pdftoppm", "-r", "150", "-png", "-singlefile", pdf, dir + "/large_poppler"},
                                       fpbench::kNoOutput);
        if (!o.ok()) {
          std::fprintf(stderr, "%s could not draw %s\n", side == 0 ? "pdfrender" : "pdftoppm", pdf.c_str());
          return false;
        }
        times[side].push_back(o.seconds + (side == 0 ? 0 : syncWritten(dir + "/large_poppler.png")));
        memory[side].push_back(double(o.maxRssKb) / 1024);
      }
    fpbench::Report(what.c_str(), "pdftoppm -r 150", fpbench::Median(times[0]), fpbench::Median(times[1]), kLargeRounds,
                    fpbench::Footing::kProcesses, 2.0);
    std::printf("%s", kSynced);
    const double mo = fpbench::Median(memory[0]), mp = fpbench::Median(memory[1]), ratio = mp > 0 ? mo / mp : 0;
    if (std::string(name).find("imagemask") != std::string::npos)
      std::printf("  peak memory ours %.1f MB, pdftoppm %.1f MB, goal <= 400 MB: %s\n", mo, mp,
                  mo <= 400 ? "met" : "missed");
    else
      std::printf("  peak memory ours %.1f MB, pdftoppm %.1f MB, ratio %.2f, goal <= 2.00: %s\n", mo, mp, ratio,
                  ratio <= 2.0 ? "met" : "missed");
    std::fflush(stdout);
  }
  return true;
}

// The goals of a set at one resolution: time against pdftoppm and against mutool, the largest
// peak memory of a page against pdftoppm's.
struct Goals {
  double poppler = 1.0, mupdf = 1.25, memory = 1.5;
};

// The pages of one set at one resolution on every side; false when a tool could not be run.
bool compare(const char* what, const std::vector<Page>& pages, const std::string& dir, const char* dpi,
             const Goals& goals = Goals()) {
  const double goal = goals.poppler;
  if (!g_only.empty() && std::string(what).find(g_only) == std::string::npos) return true;
  // The side that goes first turns from round to round.
  std::vector<double> times[kSides], syncs[kSides];
  double peakMb[kSides] = {};
  bool ok = true;
  for (int round = 0; round < kRounds && ok; ++round)
    for (int k = 0; k < kSides && ok; ++k) {
      const Side side = Side((round + k) % kSides);
      double synced = 0;
      times[side].push_back(pass(side, pages, dir, dpi, ok, peakMb[side], synced));
      syncs[side].push_back(synced);
    }
  if (!ok) {
    std::fprintf(stderr, "pdfrender, pdftoppm or mutool could not be run\n");
    return false;
  }
  double median[kSides];
  for (int s = 0; s < kSides; ++s) median[s] = fpbench::Median(times[s]);
  char line[160];
  std::snprintf(line, sizeof line, "%s, each into a PNG at %s dpi, one process a page:", what, dpi);
  const std::string peer = std::string("pdftoppm -r ") + dpi;
  fpbench::Report(line, peer.c_str(), median[kOurs], median[kPoppler], kRounds, fpbench::Footing::kProcesses, goal);
  std::printf("%s", kSynced);
  auto ratio = [&](Side s) { return median[s] > 0 ? median[kOurs] / median[s] : 0; };
  std::printf("  mutool draw -r %s %.4g s, ratio ours/mutool %.2f, goal <= %.2f: %s\n", dpi, median[kMupdf],
              ratio(kMupdf), goals.mupdf, ratio(kMupdf) <= goals.mupdf ? "met" : "missed");
  std::printf("  pdftoppm -r %s -aa no -aaVector no (unsmoothed, less work) %.4g s, ratio %.2f\n", dpi,
              median[kPopplerAliased], ratio(kPopplerAliased));
  std::printf("  of the peers' times, the bench's syncs of their files (medians a pass): pdftoppm %.4g s, "
              "mutool %.4g s\n",
              fpbench::Median(syncs[kPoppler]), fpbench::Median(syncs[kMupdf]));
  const double memory = peakMb[kPoppler] > 0 ? peakMb[kOurs] / peakMb[kPoppler] : 0;
  std::printf("  peak memory of a page ours %.1f MB, pdftoppm %.1f MB, mutool %.1f MB, ratio ours/pdftoppm %.2f, "
              "goal <= %.2f: %s\n",
              peakMb[kOurs], peakMb[kPoppler], peakMb[kMupdf], memory, goals.memory,
              memory <= goals.memory ? "met" : "missed");
  for (int s = 0; s < kSides; ++s) notDrawnLine(pages, dir, dpi, Side(s));
  // The pixels of the last round's pages.
  psnrLine("ours/pdftoppm", pages, dir, dpi, kOurs, kPoppler, fptest::Psnr);
  psnrLine("mutool/pdftoppm", pages, dir, dpi, kMupdf, kPoppler, fptest::Psnr);
  psnrLine("ours/pdftoppm within a pixel", pages, dir, dpi, kOurs, kPoppler, fptest::PsnrWithinPixel);
  psnrLine("ours/mutool within a pixel", pages, dir, dpi, kOurs, kMupdf, fptest::PsnrWithinPixel);
  psnrLine("pdftoppm/mutool within a pixel", pages, dir, dpi, kPoppler, kMupdf, fptest::PsnrWithinPixel);
  sizeLine(pages, dir, dpi, 1.25);
  std::fflush(stdout);
  return true;
}

// A LibreOffice text document with two pictures per page, three pages; empty when soffice
// cannot write it.
std::string officeDocument(const std::string& dir) {
  const std::string root(SOURCE_ROOT);
  auto base64 = [](const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string in, out;
    if (!f) return out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) in.append(buf, n);
    std::fclose(f);
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < in.size(); i += 3) {
      const uint32_t v = uint32_t(uint8_t(in[i])) << 16 | (i + 1 < in.size() ? uint8_t(in[i + 1]) << 8 : 0) |
                         (i + 2 < in.size() ? uint8_t(in[i + 2]) : 0);
      out += k[v >> 18 & 63];
      out += k[v >> 12 & 63];
      out += i + 1 < in.size() ? k[v >> 6 & 63] : '=';
      out += i + 2 < in.size() ? k[v & 63] : '=';
    }
    return out;
  };
  const std::string photo = base64(root + "/svgout/tests/data/images/photo.jpg");
  const std::string chart = base64(root + "/pdfmaker/tests/data/images/kind_rgb16.png");
  if (photo.empty() || chart.empty()) return {};
  std::string body;
  for (int page = 0; page < 3; ++page) {
    for (const std::string* image : {&photo, &chart}) {
      body += "<text:p><draw:frame svg:width=\"14cm\" svg:height=\"9cm\" text:anchor-type=\"as-char\">"
              "<draw:image><office:binary-data>" + *image + "</office:binary-data></draw:image></draw:frame></text:p>";
      for (int k = 0; k < 3; ++k)
        body += "<text:p>A paragraph of running text beside the pictures, set in the default font of the "
                "office suite, long enough to wrap over a few lines of the page.</text:p>";
    }
  }
  const std::string fodt = dir + "/pictures.fodt";
  FILE* f = std::fopen(fodt.c_str(), "wb");
  if (!f) return {};
  const std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
      "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
      "office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.text\">"
      "<office:body><office:text>" + body + "</office:text></office:body></office:document>";
  std::fwrite(doc.data(), 1, doc.size(), f);
  std::fclose(f);
  if (fpbench::Run({"soffice", "-env:UserInstallation=file://" + dir + "/profile", "--headless", "--convert-to",
                    "pdf", "--outdir", dir, fodt},
                   fpbench::kNoOutput) != 0)
    return {};
  const std::string pdf = dir + "/pictures.pdf";
  return std::filesystem::exists(pdf) ? pdf : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) g_only = argv[1];
  const std::string& dir = fpbench::TempFolder("pdfrender_png");
  std::vector<Page> corpus;
  for (const std::string& f : fpbench::PdfCorpusFiles(SOURCE_ROOT)) corpus.push_back({f, 1});
  const std::string here = std::string(SOURCE_ROOT) + "/bench/pdfrender/";
  const std::string text = dir + "/text_document.pdf";
  if (fpbench::Run({"ps2pdf", "-sFONTMAP=" + here + "text_document.Fontmap", here + "text_document.ps", text},
                   fpbench::kNoOutput) != 0) {
    std::fprintf(stderr, "ps2pdf could not write the text document (ghostscript, DejaVu and IPA fonts needed)\n");
    fpbench::RemoveTempFolder(dir);
    return 1;
  }
  std::vector<Page> textPages;
  for (int n = 1; n <= 50; ++n) textPages.push_back({text, n});
  std::vector<Page> pictures;
  const std::string office = officeDocument(dir);
  for (int n = 1; n <= 3 && !office.empty(); ++n) pictures.push_back({office, n});
  const std::string fixtures = std::string(SOURCE_ROOT) + "/drawout/tests/data/pdfplayer/";
  const std::vector<Page> paths{{fixtures + "smooth_paths30k.pdf", 1}}, scan{{fixtures + "scan_dct.pdf", 1}};
  char corpusWhat[96];
  std::snprintf(corpusWhat, sizeof corpusWhat, "The first pages of %zu PDF files", corpus.size());
  bool ok = startUp(dir) && largeImages(dir);
  // The text pages at 72 dpi too, for where their lines and glyphs lie (the PSNR lines: at
  // least 33 dB from pdftoppm at 72, 96 and 150).
  ok = ok && compare("50 text pages (ps2pdf)", textPages, dir, "72");
  // Every set at both resolutions: at most pdftoppm's time, 1.25 times mutool's (0.9 at 96 dpi),
  // 1.25 times pdftoppm's PNG files, a page's peak memory at most 1.5 times pdftoppm's; the
  // pictures and the paths closer: the paths 0.8 of mutool's time at 150 dpi, 1.25 times
  // pdftoppm's memory.
  for (const char* dpi : {"96", "150"}) {
    const bool at96 = std::string(dpi) == "96";
    Goals goals, pictureGoals, pathGoals;
    goals.mupdf = at96 ? 0.9 : 1.25;
    pictureGoals.mupdf = at96 ? 0.9 : 1.25;
    pictureGoals.memory = at96 ? 1.25 : 1.5;
    pathGoals.mupdf = at96 ? 0.9 : 0.8;
    pathGoals.memory = 1.25;
    ok = ok && compare("50 text pages (ps2pdf)", textPages, dir, dpi, goals);
    ok = ok && (pictures.empty() || compare("3 pages of a LibreOffice document with pictures", pictures, dir, dpi, pictureGoals));
    ok = ok && compare("A page of 30,000 paths", paths, dir, dpi, pathGoals);
    ok = ok && compare("A scanned page", scan, dir, dpi, goals);
    ok = ok && (corpus.empty() || compare(corpusWhat, corpus, dir, dpi, goals));
  }
  fpbench::RemoveTempFolder(dir);
  return ok ? 0 : 1;
}
