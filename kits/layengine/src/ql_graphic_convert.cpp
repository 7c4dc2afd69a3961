#include "layengine/ql_graphic_convert.h"

#include <cairo-pdf.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_mapping.h"
#include "graphic_vector.h"
#include "run_program.h"
#include "svg_library.h"

namespace QelGraphic {

namespace {

using QXCommonNS::QXError;

// Largest side of an SVG page in points (PDF readers take 14400).
constexpr double kMaxSvgSide = 14400;

// The conversion of a graphic kept on it: the PDF graphic, or the reasons there is none.
class PdfRendition : public QXRCObject {
  QX_DECLARE_TYPE_INFO(PdfRendition, QXRCObject, 0x5E9D31A7u)

public:
  QXPtr<QLGraphicImage> pdf;
  std::vector<QXError> errors;
};

PdfRendition* renditionOf(QLGraphicImage* graphic) {
  return static_cast<PdfRendition*>(graphic->getRenderObject(PdfRendition::getStaticTypeID()));
}

// The PostScript of the EPS into PDF by Ghostscript, cropped to its bounding box. Renditions are
// PDF 1.4, which the writer imports into its documents from 1.4 on.
std::vector<uint8_t> distil(QLGraphicLoader* loader, QLGraphicImage* eps, std::vector<QXError>& errors) {
  const std::vector<uint8_t>& bytes = eps->getBytes();
  size_t offset = 0, length = 0;
  if (!epsPostScriptSection(bytes.data(), bytes.size(), offset, length) || length == 0) {
    errors.push_back(conversionError(u"The EPS graphic holds no PostScript", eps->getOrgFileName()));
    return {};
  }
  WorkFolder work;
  const std::string in = work.file("in.eps"), out = work.file("out.pdf");
  if (!work.ok() || !writeWholeFile(in, bytes.data() + offset, length)) {
    errors.push_back(conversionError(u"Cannot write the temporary file of the EPS graphic", eps->getOrgFileName()));
    return {};
  }
  // PostScript is a program and may never end: the run has a time limit.
  std::vector<std::string> argv = ghostscriptCommand(loader, eps);
  for (const std::string& a : std::vector<std::string>{"-dEPSCrop", "-sDEVICE=pdfwrite", "-dCompatibilityLevel=1.4",
                                                      "-sOutputFile=" + out, "-f", in})
    argv.push_back(a);
  const ProgramResult r = runProgram(argv, conversionSeconds(loader));
  std::vector<uint8_t> pdf = r.ok() ? readWholeFile(out, QLGraphicLoader::kMaxBytes) : std::vector<uint8_t>();
  if (!r.started) {
    errors.push_back(conversionError(u"Cannot start Ghostscript", eps->getOrgFileName(), argv[0]));
  } else if (r.timedOut) {
    errors.push_back(conversionError(u"Ghostscript did not end in time", eps->getOrgFileName()));
  } else if (!r.ok() || pdf.empty()) {
    errors.push_back(conversionError(u"Ghostscript cannot convert the EPS graphic", eps->getOrgFileName(), r.output));
    pdf.clear();
  }
  return pdf;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// The SVG drawn by librsvg on a PDF page of its own size.
std::vector<uint8_t> drawSvg(QLGraphicImage* svg, std::vector<QXError>& errors) {
  const char* why = nullptr;
  const SvgLibrary* rsvg = svgLibrary(&why);
  if (!rsvg) {
    errors.push_back(conversionError(u"Cannot load the SVG library", svg->getOrgFileName(), why));
    return {};
  }
  const std::vector<uint8_t>& bytes = svg->getBytes();
  GError* error = nullptr;
  RsvgHandle* handle = rsvg->newFromData(bytes.data(), bytes.size(), &error);
  if (!handle) {
    errors.push_back(conversionError(u"Cannot read the SVG graphic", svg->getOrgFileName(),
                                     error && error->message ? error->message : ""));
    if (error) rsvg->errorFree(error);
    return {};
  }
  rsvg->setDpi(handle, 96);
  double w = 0, h = 0;
  // Pixels of 1/96 inch, in points.
  if (!rsvg->intrinsicSizeInPixels(handle, &w, &h)) w = h = 0;
  w *= 0.75, h *= 0.75;
  std::vector<uint8_t> pdf;
  if (!(w > 0 && h > 0 && w <= kMaxSvgSide && h <= kMaxSvgSide)) {
    errors.push_back(conversionError(u"The SVG graphic has no usable size", svg->getOrgFileName()));
  } else {
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendBytes, &pdf, w, h);
    cairo_pdf_surface_restrict_to_version(surface, CAIRO_PDF_VERSION_1_4);
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0, 0, w, h};
    const bool drawn = rsvg->renderDocument(handle, cr, &viewport, &error);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!drawn || !ok) {
      errors.push_back(conversionError(u"Cannot draw the SVG graphic", svg->getOrgFileName(),
                                       error && error->message ? error->message : ""));
      pdf.clear();
    }
    if (error) rsvg->errorFree(error);
  }
  rsvg->objectUnref(handle);
  return pdf;
}

// A metafile (a CGM through its EMF) replayed by the metafile player on a PDF page of the
// metafile's own size.
std::vector<uint8_t> drawMetafile(QLGraphicLoader* loader, QLGraphicImage* graphic, std::vector<QXError>& errors) {
  const std::vector<uint8_t> emf = metafileOf(loader, graphic, errors);
  if (emf.empty()) return {};
  gdi::MetafileInfo info;
  std::string why;
  if (!gdi::inspectMetafile(emf.data(), emf.size(), &info, &why)) {
    errors.push_back(conversionError(u"Cannot read the metafile", graphic->getOrgFileName(), why));
    return {};
  }
  // The frame is in hundredths of a millimetre.
  const double w = std::abs(info.frame.right - info.frame.left) * 72 / 2540.0;
  const double h = std::abs(info.frame.bottom - info.frame.top) * 72 / 2540.0;
  if (!(w >= 0.01 && h >= 0.01 && w <= kMaxSvgSide && h <= kMaxSvgSide)) {
    errors.push_back(conversionError(u"The metafile has no usable size", graphic->getOrgFileName()));
    return {};
  }
  std::vector<uint8_t> pdf;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendBytes, &pdf, w, h);
  cairo_pdf_surface_restrict_to_version(surface, CAIRO_PDF_VERSION_1_4);
  bool played = false;
  if (HDC dc = gdi::createContextForSurface(surface, 72)) {
    // Logical units of a tenth of a point.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 10, 10, nullptr);
    SetViewportExtEx(dc, 1, 1, nullptr);
    played = gdi::playMetafile(dc, emf.data(), emf.size(),
                               RECT{0, 0, static_cast<LONG>(std::lround(w * 10)), static_cast<LONG>(std::lround(h * 10))},
                               &why);
    DeleteDC(dc);
  }
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!played || !ok) {
    errors.push_back(conversionError(u"Cannot draw the metafile", graphic->getOrgFileName(), why));
    pdf.clear();
  }
  return pdf;
}

}  // namespace

QXPtr<QLGraphicImage> QLGraphicPDFEmbed::convertFrom(QLGraphicLoader* loader, QLGraphicImage* graphic, int, int,
                                                     std::vector<QXError>& errors) {
  if (!graphic) return nullptr;
  if (PdfRendition* done = renditionOf(graphic)) {
    errors.insert(errors.end(), done->errors.begin(), done->errors.end());
    return done->pdf;
  }
  QXPtr<PdfRendition> made = new PdfRendition;
  std::vector<uint8_t> pdf;
  switch (graphic->getType()) {
    case GRAPHIC_EPS: pdf = distil(loader, graphic, made->errors); break;
    case GRAPHIC_SVG: pdf = drawSvg(graphic, made->errors); break;
    case GRAPHIC_CGM:
    case GRAPHIC_WMF:
    case GRAPHIC_EMF: pdf = drawMetafile(loader, graphic, made->errors); break;
    default:
      made->errors.push_back(conversionError(u"The graphic cannot be converted to PDF", graphic->getOrgFileName()));
      break;
  }
  if (!pdf.empty()) {
    try {
      QLGraphicLoader own;
      made->pdf = (loader ? loader : &own)->loadFromMemory(std::move(pdf), graphic->getOrgFileName(), nullptr);
      if (made->pdf && made->pdf->getType() != GRAPHIC_PDF) made->pdf = nullptr;
    } catch (const QXError& e) {
      made->errors.push_back(e);
    }
    if (!made->pdf && made->errors.empty())
      made->errors.push_back(conversionError(u"The converted graphic is no PDF", graphic->getOrgFileName()));
  }
  graphic->setRenderObject(made.get());
  errors.insert(errors.end(), made->errors.begin(), made->errors.end());
  return made->pdf;
}

QXPtr<QLGraphicImage> QLGraphicEPS::getPDFImage(QLGraphicImage* eps, QLGraphicLoader*) {
  PdfRendition* done = eps ? renditionOf(eps) : nullptr;
  return done ? done->pdf : nullptr;
}

QXPtr<QLGraphicImage> QLGraphicEPS::getPreviewImage(QLGraphicImage* eps, QLGraphicLoader* loader) {
  if (!eps || !loader) return nullptr;
  const std::vector<uint8_t>& b = eps->getBytes();
  if (b.size() < 30 || b[0] != 0xC5 || b[1] != 0xD0 || b[2] != 0xD3 || b[3] != 0xC6) return nullptr;
  auto word = [&](size_t at) {
    return static_cast<size_t>(b[at]) | static_cast<size_t>(b[at + 1]) << 8 | static_cast<size_t>(b[at + 2]) << 16 |
           static_cast<size_t>(b[at + 3]) << 24;
  };
  // The header names a WMF preview at 12 and a TIFF one at 20 (offset, then length); the
  // TIFF is taken when there are both.
  for (const auto& [at, kind] : {std::pair<size_t, int32_t>{20, GRAPHIC_TIFF}, {12, GRAPHIC_WMF}}) {
    const size_t offset = word(at), length = word(at + 4);
    if (offset == 0 || length == 0 || offset > b.size() || length > b.size() - offset) continue;
    try {
      QXPtr<QLGraphicImage> preview = loader->loadFromMemory(
          std::vector<uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(offset),
                               b.begin() + static_cast<std::ptrdiff_t>(offset + length)),
          eps->getOrgFileName(), nullptr);
      if (preview && preview->getType() == kind) return preview;
    } catch (const QXError&) {
      // an unreadable preview is no preview
    }
  }
  return nullptr;
}

}  // namespace QelGraphic
