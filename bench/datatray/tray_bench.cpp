// A generated tray of 1,000 entries saved by the shell's writer, then read
// back with the tray's own classes (every picture and thumbnail extracted
// into its work file); the peer is Python's zipfile extracting the same
// package. Both sides run as whole processes (ours: this program again, with
// --load PACKAGE), alternately; as ours removes its work files when it ends,
// the peer's time takes in the removal of what it extracted. Then the rows of the largest folder are made
// as the dialog's list makes them. Prints the medians, the ratio ours / peer
// and the row time.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <cairo.h>

#include "datatray/tool_data_tray.h"
#include "gdi/gdi_dc.h"
#include "datatray/tray_package.h"
#include "uicommon/qxm_bitmap.h"
#include "../common/bench_run.h"

namespace fs = std::filesystem;

namespace {

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void MakePicture(const std::string& path, uint32_t seed) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 150);
  cairo_t* cr = cairo_create(s);
  std::mt19937 rng(seed);
  for (int i = 0; i < 20; ++i) {
    cairo_set_source_rgb(cr, (rng() % 256) / 255.0, (rng() % 256) / 255.0, (rng() % 256) / 255.0);
    cairo_rectangle(cr, rng() % 200, rng() % 150, 40, 30);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

// Reads the package back, as the tray window does; 0 when it loads.
int Load(const char* package) {
  CToolDataTrayFolder loaded(u"$", 0);
  CPWDataTrayCounters read;
  return ReadDataTrayPackage(loaded, icu::UnicodeString::fromUTF8(package), read, true) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--load") return Load(argv[2]);
  const std::string dir = fpbench::MakeTempFolder("tray-bench");
  if (dir.empty()) return 1;
  std::vector<std::string> pictures;
  for (int i = 0; i < 20; ++i) {
    pictures.push_back(dir + "/p" + std::to_string(i) + ".png");
    MakePicture(pictures.back(), i);
  }

  CToolDataTrayFolder root(u"$", 0);
  const std::pair<int32_t, const char16_t*> standing[] = {{1, u"テキスト"}, {2, u"画像"}, {3, u"印影"}, {4, u"図形"}};
  for (const auto& s : standing) root.AddChild(static_cast<CToolDataTrayInfo*>(new CToolDataTrayFolder(s.second, s.first)));
  CToolDataTrayFolder* images = root.FindFolderByKind(2);
  CToolDataTrayFolder* texts = root.FindFolderByKind(1);
  for (int i = 0; i < 600; ++i) {
    CToolDataTrayItem* item = CToolDataTrayItem::CreateItem(2, icu::UnicodeString::fromUTF8("画像 " + std::to_string(i)), nullptr);
    images->AddChild(item);
    root.ChangeImageFile(item, icu::UnicodeString::fromUTF8(pictures[i % pictures.size()]), nullptr);
    root.ChangeContent(item, u"*");
  }
  for (int i = 0; i < 400; ++i) {
    CToolDataTrayItem* item = CToolDataTrayItem::CreateItem(1, icu::UnicodeString::fromUTF8("テキスト " + std::to_string(i)), nullptr);
    texts->AddChild(item);
    root.ChangeContent(item, icu::UnicodeString::fromUTF8("一行目\r\n二行目 " + std::to_string(i)));
  }
  const std::string package = dir + "/datatray.dat";
  CPWDataTrayCounters counters;
  counters.nextItemId = 2000;
  if (!WriteDataTrayPackage(root, icu::UnicodeString::fromUTF8(package), counters)) return 1;

  const std::string self = fpbench::Self(), out = dir + "/peer";
  const std::string extract = "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])";
  fpbench::Rounds rounds;
  if (!rounds.Run(
          5, [&](bool& ok) { return fpbench::Seconds({self, "--load", package}, ok, fpbench::kNoOutput); },
          [&](bool& ok) {
            // Ours removes its work files when it ends; the peer's files are removed in its time too.
            const auto t0 = std::chrono::steady_clock::now();
            if (fpbench::Run({fpbench::kPython, "-c", extract, package, out}, fpbench::kNoOutput) != 0) ok = false;
            fs::remove_all(out);
            return Seconds(t0);
          }))
    return 1;
  CToolDataTrayFolder loaded(u"$", 0);
  CPWDataTrayCounters read;
  if (!ReadDataTrayPackage(loaded, icu::UnicodeString::fromUTF8(package), read, true)) return 1;

  // The largest folder's rows: texts, and each thumbnail loaded as a bitmap.
  CToolDataTrayFolder* largest = nullptr;
  for (CToolDataTrayInfo* c : *loaded.GetChildren())
    if (auto* f = dynamic_cast<CToolDataTrayFolder*>(c); f && (!largest || f->GetChildren()->size() > largest->GetChildren()->size()))
      largest = f;
  const auto t0 = std::chrono::steady_clock::now();
  size_t rows = 0, bitmaps = 0;
  for (CToolDataTrayInfo* c : *largest->GetChildren()) {
    std::string text;
    (c->GetLabel() + c->GetContent() + c->GetUpdatedText() + c->GetMemo()).toUTF8String(text);
    if (HBITMAP b = QXMFCCommon::qxm_LoadBitmapFile(c->GetThumbnailFile())) {
      ++bitmaps;
      DeleteObject(reinterpret_cast<HGDIOBJ>(b));
    }
    rows += !text.empty();
  }
  const double fill = Seconds(t0);
  fpbench::Report("data tray load, 1,000 entries (600 pictures with thumbnails, 400 texts):",
                  "python3 zipfile extractall", rounds, fpbench::Footing::kProcesses, 2.0);
  std::printf("rows of the largest folder: %zu (%zu thumbnails) in %.1f ms (goal <= 100 ms)\n", rows, bitmaps, fill * 1000);
  fs::remove_all(dir);
  return 0;
}
