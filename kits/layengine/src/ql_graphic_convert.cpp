#include "layengine/ql_graphic_convert.h"

#include <cairo-pdf.h>
#include <librsvg/rsvg.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "run_program.h"

namespace QelGraphic {

namespace {

using QXCommonNS::QXError;

constexpr uint16_t kConversionError = 4202;
// Longest a distillation may take: PostScript is a program and may never end.
constexpr int kDistillSeconds = 120;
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

std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

QXError conversionError(const char16_t* what, const icu::UnicodeString& name, const std::string& detail = {}) {
  icu::UnicodeString m(what);
  m += u": ";
  m += name;
  if (!detail.empty()) m += u"\n" + icu::UnicodeString::fromUTF8(detail.substr(0, detail.find('\n')));
  return QXError(kConversionError, m);
}

// A private folder for the files of one run, removed with its contents at the end.
class WorkFolder {
public:
  WorkFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/formpen-graphic-XXXXXX";
    if (::mkdtemp(pattern.data())) m_path = pattern;
  }
  ~WorkFolder() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  bool ok() const { return !m_path.empty(); }
  std::string file(const char* name) const { return m_path + "/" + name; }

private:
  std::string m_path;
};

std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
  {
    std::ofstream f(in, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data() + offset), static_cast<std::streamsize>(length));
    if (!work.ok() || !f.flush()) {
      errors.push_back(conversionError(u"Cannot write the temporary file of the EPS graphic", eps->getOrgFileName()));
      return {};
    }
  }
  const icu::UnicodeString program = loader && !loader->getGhostscript().isEmpty() ? loader->getGhostscript()
                                                                                  : icu::UnicodeString(u"gs");
  // SAFER keeps the PostScript from the file system beyond its own input and output.
  const ProgramResult r = runProgram({utf8(program), "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop",
                                      "-sDEVICE=pdfwrite", "-dCompatibilityLevel=1.4", "-sOutputFile=" + out, "-f",
                                      in},
                                     kDistillSeconds);
  std::vector<uint8_t> pdf = r.ok() ? readAll(out) : std::vector<uint8_t>();
  if (!r.started) {
    errors.push_back(conversionError(u"Cannot start Ghostscript", eps->getOrgFileName(), utf8(program)));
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
  const std::vector<uint8_t>& bytes = svg->getBytes();
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error);
  if (!handle) {
    errors.push_back(conversionError(u"Cannot read the SVG graphic", svg->getOrgFileName(),
                                     error && error->message ? error->message : ""));
    if (error) g_error_free(error);
    return {};
  }
  rsvg_handle_set_dpi(handle, 96);
  double w = 0, h = 0;
  // Pixels of 1/96 inch, in points.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) w = h = 0;
  w *= 0.75, h *= 0.75;
  std::vector<uint8_t> pdf;
  if (!(w > 0 && h > 0 && w <= kMaxSvgSide && h <= kMaxSvgSide)) {
    errors.push_back(conversionError(u"The SVG graphic has no usable size", svg->getOrgFileName()));
  } else {
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendBytes, &pdf, w, h);
    cairo_pdf_surface_restrict_to_version(surface, CAIRO_PDF_VERSION_1_4);
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0, 0, w, h};
    const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!drawn || !ok) {
      errors.push_back(conversionError(u"Cannot draw the SVG graphic", svg->getOrgFileName(),
                                       error && error->message ? error->message : ""));
      pdf.clear();
    }
    if (error) g_error_free(error);
  }
  g_object_unref(handle);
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
  const size_t offset = word(20), length = word(24);
  if (offset == 0 || length == 0 || offset > b.size() || length > b.size() - offset) return nullptr;
  try {
    QXPtr<QLGraphicImage> preview = loader->loadFromMemory(
        std::vector<uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(offset),
                             b.begin() + static_cast<std::ptrdiff_t>(offset + length)),
        eps->getOrgFileName(), nullptr);
    return preview && preview->getType() == GRAPHIC_TIFF ? preview : nullptr;
  } catch (const QXError&) {
    return nullptr;
  }
}

}  // namespace QelGraphic
