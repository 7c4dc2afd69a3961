// Saves a document of 10,000 objects on 50 pages with 20 pictures of about
// 1 MB as a project package and opens it again into a new document; the peer
// zips the same entries with Info-ZIP's "zip -6" and unzips them again, its
// start-up taken off (the empty runs of both, measured in the same round). The
// two sides alternate; prints the medians and the ratio ours / peer.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <cairo.h>

#include "document/penwick_doc.h"
#include "document/project_package.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_object.h"
#include "foundation/cux_error.h"
#include "../common/bench_run.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSide = 580;

// A PNG of noise, about 1 MB: pixels that deflate cannot shrink, as in photographs.
void MakePicture(const std::string& path, uint32_t seed) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  std::mt19937 rng(seed);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide * 4; ++x) data[y * stride + x] = static_cast<unsigned char>(rng() >> 8);
  cairo_surface_mark_dirty(s);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int Run(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using fpbench::Median;

}  // namespace

int main(int argc, char** argv) {
  const int roundCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  char tmpl[] = "/tmp/project-save-bench-XXXXXX";
  const char* d = mkdtemp(tmpl);
  if (!d) return 1;
  const std::string dir = d;
  if (Run("command -v zip >/dev/null && command -v unzip >/dev/null") != 0) {
    std::fprintf(stderr, "zip and unzip are needed\n");
    return 1;
  }

  CPenwickDoc doc;
  doc.m_internalFile.setFileName(nullptr, u"wbk", u".pdf");
  {
    std::string paper;
    doc.m_internalFile.getFileName().toUTF8String(paper);
    FILE* f = std::fopen(paper.c_str(), "wb");
    std::string bytes = "%PDF-1.4\n" + std::string(200000, 'x');
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::vector<int32_t> pictures;
  uint64_t pictureBytes = 0;
  for (int i = 0; i < 20; ++i) {
    std::string p = dir + "/pic" + std::to_string(i) + ".png";
    MakePicture(p, 1000 + i);
    pictureBytes += fs::file_size(p);
    pictures.push_back(doc.m_imageList.AddImage(&doc, icu::UnicodeString::fromUTF8(p)));
  }
  for (int page = 0; page < 50; ++page) doc.AddPage();
  for (int i = 0; i < 10000; ++i) {
    int32_t page = i % 50 + 1;
    RECT r{(i * 37) % 10000, (i * 53) % 14000, 0, 0};
    r.right = r.left + 500;
    r.bottom = r.top + 300;
    const int32_t type = i % 500 == 0 ? PWOBJ_IMAGE : i % 3 == 0 ? PWOBJ_ELLIPSE : PWOBJ_RECT;
    CPWObject* o = doc.NewPWObject2(-1, type, r, {}, 0, 0);
    if (type == PWOBJ_IMAGE) o->SetImageId(pictures[(i / 500) % 20]);
    doc.GetPage(page).push_back(o);
  }

  const std::string package = dir + "/bench.fpjx";
  const icu::UnicodeString upackage = icu::UnicodeString::fromUTF8(package);
  if (!doc.SaveToXml(upackage)) return 1;
  // The peer's input: the same entries as files.
  const std::string tree = dir + "/tree";
  {
    CPWPackageReader r;
    if (!r.Open(package)) return 1;
    for (const std::string& name : r.GetEntryNames()) {
      fs::create_directories(fs::path(tree + "/" + name).parent_path());
      if (!r.Extract(name, tree + "/" + name)) return 1;
    }
  }
  const std::string zipCommand = "cd " + tree + " && rm -f ../peer.zip && zip -6 -q -r ../peer.zip Formpen";
  const std::string unzipCommand = "rm -rf " + dir + "/out && unzip -q -o " + dir + "/peer.zip -d " + dir + "/out";

  // The peer's start-up: the same two commands with nothing to do.
  const std::string emptyCommand = "zip -h >/dev/null && unzip -h >/dev/null";
  std::vector<double> saves;
  size_t objects = 0;
  fpbench::Rounds rounds;
  const bool ok = rounds.Run(
      roundCount, [&](bool& good) {
        auto t0 = std::chrono::steady_clock::now();
        if (!doc.SaveToXml(upackage)) return good = false, 0.0;
        saves.push_back(Seconds(t0));
        CPenwickDoc reopened;
        try {
          reopened.LoadFromXml(upackage, 4);
        } catch (const CUXError& e) {
          std::fprintf(stderr, "reopening failed: %d\n", e.GetCode());
          return good = false, 0.0;
        }
        const double s = Seconds(t0);
        objects = 0;
        for (int p = 1; p <= reopened.GetPageCount(); ++p) objects += reopened.GetPage(p).size();
        return s;
      },
      [&](bool& good) {
        auto t0 = std::chrono::steady_clock::now();
        if (Run(emptyCommand) != 0) return good = false, 0.0;
        const double empty = Seconds(t0);
        t0 = std::chrono::steady_clock::now();
        if (Run(zipCommand) != 0 || Run(unzipCommand) != 0) return good = false, 0.0;
        return Seconds(t0) - empty;
      });
  if (!ok) return 1;
  const double o = rounds.Ours();
  std::printf("project save and reopen: %zu objects, 20 pictures (%.1f MB), package %.1f MB, peer zip %.1f MB\n",
              objects, pictureBytes / 1e6, fs::file_size(package) / 1e6, fs::file_size(dir + "/peer.zip") / 1e6);
  std::printf("ours: save %.3f s, reopen %.3f s\n", Median(saves), o - Median(saves));
  fpbench::Report("project save and reopen:", "zip -6 + unzip of the same entries", rounds,
                  fpbench::Footing::kNoStartUp, 1.5);
  std::printf("  size ratio ours/zip %.3f\n",
              static_cast<double>(fs::file_size(package)) / fs::file_size(dir + "/peer.zip"));
  fs::remove_all(dir);
  return 0;
}
