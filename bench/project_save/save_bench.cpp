// A project of 10,000 objects on 50 pages with 20 pictures of about 1 MB: ours
// opens the package into a new document and saves it again as a package (this
// program again with --resave); the peer unzips the same entries with Info-ZIP's
// unzip and zips them again with "zip -6". Both sides are whole processes, start-up
// included, alternating; prints the medians and the ratio ours / peer. Ours writes
// pictures unchanged since opening back as the deflated bytes they came as (zip
// deflates them again: it cannot know), read from the package it opened; no
// picture is written to a file of its own or opened.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

int Run(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using fpbench::Median;

// Opens a package and saves it as another: what a user's open and save do.
int Resave(const char* from, const char* to) {
  CPenwickDoc doc;
  try {
    doc.LoadFromXml(icu::UnicodeString::fromUTF8(from), 4);
  } catch (const CUXError& e) {
    std::fprintf(stderr, "reopening failed: %d\n", e.GetCode());
    return 1;
  }
  size_t objects = 0;
  for (int p = 1; p <= doc.GetPageCount(); ++p) objects += doc.GetPage(p).size();
  if (objects != 10000) return 1;
  return doc.SaveToXml(icu::UnicodeString::fromUTF8(to)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--resave") return Resave(argv[2], argv[3]);
  const int roundCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string dir = fpbench::MakeTempFolder("project-save-bench");
  if (dir.empty()) return 1;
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
  // The peer: the same entries, unzipped and zipped again.
  const std::string zipped = dir + "/peer.zip";
  if (Run("cd " + tree + " && zip -6 -q -r " + zipped + " Formpen") != 0) return 1;
  const std::string peerCommand = "rm -rf " + dir + "/out && unzip -q -o " + zipped + " -d " + dir + "/out && cd " +
                                  dir + "/out && rm -f ../again.zip && zip -6 -q -r ../again.zip Formpen";
  const std::string self = fpbench::Self(), resaved = dir + "/resaved.fpjx";
  fpbench::Rounds rounds;
  const bool ok = rounds.Run(
      roundCount, [&](bool& good) { return fpbench::Seconds({self, "--resave", package, resaved}, good); },
      [&](bool& good) { return fpbench::Seconds({"/bin/sh", "-c", peerCommand}, good); });
  if (!ok) return 1;
  std::printf("project open and save: 10000 objects, 20 pictures (%.1f MB), package %.1f MB, peer zip %.1f MB\n",
              pictureBytes / 1e6, fs::file_size(resaved) / 1e6, fs::file_size(dir + "/again.zip") / 1e6);
  fpbench::Report("project open and save again:", "unzip + zip -6 of the same entries", rounds,
                  fpbench::Footing::kProcesses, 0.5);
  std::printf("  size ratio ours/zip %.3f\n",
              static_cast<double>(fs::file_size(resaved)) / fs::file_size(dir + "/again.zip"));
  fs::remove_all(dir);
  return 0;
}
