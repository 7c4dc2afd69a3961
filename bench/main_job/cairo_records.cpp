// The main job's text-only peer: cairo's PDF surface writing each record's texts onto a blank
// A4 page, one page per record, in the faces the sample form's boxes show (the cost of the texts
// alone, without a paper).
//   cairo_records TEXTS OUT.pdf
// TEXTS holds one record a line, its shown texts separated by tabs, in box order.
#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cairo_records TEXTS OUT.pdf\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  cairo_surface_t* surface = cairo_pdf_surface_create(argv[2], 595, 842);
  cairo_t* cr = cairo_create(surface);
  // Where the form's five field boxes and its fixed text box put their first baselines (from the
  // top of the page), in the face and size they show (the font service gives IPAMincho for the
  // face they name).
  struct Box {
    double x, y;
  };
  const Box boxes[] = {{186.8, 140.75}, {186.8, 180.75}, {186.8, 220.75},
                       {186.8, 260.75}, {186.8, 300.75}, {302.8, 396.15}};
  cairo_font_face_t* face =
      cairo_toy_font_face_create("IPAMincho", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, 11);
  std::string line;
  while (std::getline(in, line)) {
    size_t start = 0;
    for (const Box& b : boxes) {
      if (start > line.size()) break;
      size_t end = line.find('\t', start);
      if (end == std::string::npos) end = line.size();
      const std::string text = line.substr(start, end - start);
      cairo_move_to(cr, b.x, b.y);
      cairo_show_text(cr, text.c_str());
      start = end + 1;
    }
    cairo_show_page(cr);
  }
  cairo_font_face_destroy(face);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok ? 0 : 1;
}
