// A metafile of 10,000 records (pens, brushes, fonts, rectangles, polylines,
// Béziers, paths, clips and text, recorded through a metafile context) played
// onto a 1000 x 1000 cairo surface and written as a PNG, against the peer that
// turns the same file into the same PNG: emf2svg-conv to SVG, piped (no file)
// into rsvg-convert. Both as whole processes (ours: this program again with
// --play EMF PNG), alternating; prints the medians and the ratio ours / peer.
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_text.h"
#include "../common/bench_run.h"
#include "bench_drawing.h"

namespace {

using Clock = std::chrono::steady_clock;

// Plays the metafile file onto 1000 x 1000 pixels and writes them as a PNG; 0 when done.
int Play(const char* emf, const char* png) {
  std::ifstream in(emf, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1000, 1000);
  HDC dc = gdi::createContextForSurface(s, 96);
  std::string error;
  const bool played = gdi::playMetafile(dc, bytes.data(), bytes.size(), RECT{0, 0, 1000, 1000}, &error);
  if (!played) std::fprintf(stderr, "playing failed: %s\n", error.c_str());
  DeleteDC(dc);
  const bool written = played && cairo_surface_write_to_png(s, png) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--play") return Play(argv[2], argv[3]);
  uint32_t records = 0;
  const std::vector<uint8_t> bytes = fpbench::makeMetafile(&records);
  const std::string dir = fpbench::MakeTempFolder("metafile bench");
  if (dir.empty()) return 1;
  const std::string emf = dir + "/bench.emf", png = dir + "/bench.png", peerPng = dir + "/peer.png";
  std::ofstream(emf, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  const std::string peer = "emf2svg-conv -i '" + emf + "' -o /dev/stdout | rsvg-convert -w 1000 -h 1000 -o '" +
                           peerPng + "'";
  const std::string self = fpbench::Self();
  fpbench::Rounds rounds;
  const bool ok = rounds.Run(
      7, [&](bool& good) { return fpbench::Seconds({self, "--play", emf, png}, good); },
      [&](bool& good) { return fpbench::Seconds({"/bin/sh", "-c", peer}, good); });
  std::filesystem::remove_all(dir);
  if (!ok) {
    std::fprintf(stderr, "ours or the peer failed (emf2svg and librsvg2-bin installed?)\n");
    return 1;
  }
  char what[128];
  std::snprintf(what, sizeof what, "metafile of %u records, %zu bytes, onto 1000 x 1000 pixels written as a PNG:",
                records, bytes.size());
  fpbench::Report(what, "emf2svg-conv | rsvg-convert", rounds, fpbench::Footing::kProcesses, 1.0);
  return 0;
}
