// svgscene SCENE.json OUT.svg OUT.png: one scene of the SVG creator's tests
// written through the creator as SVG and drawn by cairo as PNG (96 dpi).
#include <cstdio>
#include <exception>
#include <fstream>

#include "scene.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: svgscene SCENE.json OUT.svg OUT.png\n");
    return 2;
  }
  try {
    const jsonlite::Value scene = svgscene::LoadScene(argv[1]);
    std::ofstream svg(argv[2], std::ios::binary);
    svg << svgscene::WriteSvg(scene);
    svg.close();
    if (!svg) {
      std::fprintf(stderr, "svgscene: cannot write %s\n", argv[2]);
      return 1;
    }
    if (!svgscene::DrawPng(scene, argv[3])) {
      std::fprintf(stderr, "svgscene: cannot write %s\n", argv[3]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "svgscene: %s\n", e.what());
    return 1;
  }
  return 0;
}
