/*
 * Draws EPS, SVG and WMF graphics into premultiplied ARGB pixels and supplies metafile bytes for
 * EMF, WMF and CGM. SVG goes through librsvg and WMF through the metafile player, both onto a
 * cairo surface, while EPS and CGM are converted by outside programs working on temporary files.
 * Because those runs are costly, a CGM's result, an EPS drawn at its natural size and the reasons
 * for a failure are kept on the graphic and looked up before a program is started again.
 * Conversion failures are appended to the caller's error list. A width or height of zero or less
 * asks for the natural size, and the size used is written back.
 */
#include "graphic_vector.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_emf.h"
#include "run_program.h"
#include "svg_library.h"

namespace QelGraphic {

using QXCommonNS::QXError;

// Only the first line of the detail is added, so that a program's long output does not swamp the
// message.
QXError conversionError(const char16_t* what, const icu::UnicodeString& name, const std::string& detail) {
  icu::UnicodeString m(what);
  m += u": ";
  m += name;
  if (!detail.empty()) m += u"\n" + icu::UnicodeString::fromUTF8(detail.substr(0, detail.find('\n')));
  return QXError(kConversionError, m);
}

std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

namespace {

// What an outside program made of a graphic, kept on it: the pixels of an EPS drawn at its
// natural size, or a CGM's EMF; or the reasons there is none.
class ProgramRendition : public QXRCObject {
  // The type ID is the key under which the graphic files this object and programRenditionOf finds
  // it again.
  QX_DECLARE_TYPE_INFO(ProgramRendition, QXRCObject, 0x2C7E51D9u)

public:
  // Size of the pixels below; both stay 0 when there are none.
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> emf;
  // For an EPS, a non-empty list marks a failed run and keeps drawVectorGraphic from starting
  // another.
  std::vector<QXError> errors;
};

// Null when nothing has been kept yet. The cast relies on only ProgramRendition objects being
// filed under this type ID.
ProgramRendition* programRenditionOf(QLGraphicImage* graphic) {
  return static_cast<ProgramRendition*>(graphic->getRenderObject(ProgramRendition::getStaticTypeID()));
}

std::string upper(std::string s) {
  // toupper is undefined for negative values, which a plain char above 127 may be, hence the step
  // through unsigned char.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// An added Ghostscript option that may stay: a -d, -s, -r or -g switch that neither lifts
// the file system restrictions nor names an output file.
bool harmlessGhostscriptOption(const std::string& option) {
  if (option.size() < 3 || option[0] != '-' || !std::strchr("dsrg", option[1])) return false;
  // The banned words are sought anywhere in an upper-case copy, so spelling and prefixes do not
  // matter: -dNoSafer is refused because it contains SAFER, while -r300 passes.
  const std::string u = upper(option);
  for (const char* banned : {"SAFER", "OUTPUTFILE", "PERMIT", "NOPLATFONTS=FALSE"})
    if (u.find(banned) != std::string::npos) return false;
  return true;
}

// Sizes of a vector graphic in pixels, aspect kept, at most kMaxVectorSide a side.
void naturalPixels(double widthInches, double heightInches, int& width, int& height) {
  double w = widthInches * kVectorDpi, h = heightInches * kVectorDpi;
  // One factor serves both sides, which keeps the aspect: a graphic twice the limit wide and half
  // the limit high gets 0.5 and ends at the limit by a quarter of it.
  const double s = std::max(w, h) > kMaxVectorSide ? kMaxVectorSide / std::max(w, h) : 1.0;
  // At least one pixel a side, since a very thin graphic would otherwise round to nothing.
  width = std::max(1, static_cast<int>(std::lround(w * s)));
  height = std::max(1, static_cast<int>(std::lround(h * s)));
}

std::string fileUrl(const std::string& path) {
  std::string out = "file://";
  // Works on the bytes of the UTF-8 path: a space becomes %20, and a two-byte letter becomes two
  // escapes. The slash stays, as it separates the folders.
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      out += static_cast<char>(c);
    } else {
      char esc[4];
      std::snprintf(esc, sizeof esc, "%%%02X", c);
      out += esc;
    }
  }
  return out;
}

// The EPS drawn by Ghostscript at width x height pixels over transparency.
bool drawEps(QLGraphicLoader* loader, QLGraphicImage* eps, int& width, int& height, std::vector<uint32_t>& pixels,
             std::vector<QXError>& errors) {
  float l = 0, b = 0, r = 0, t = 0;
  // The corners may come in either order, hence the absolute values. Written as a negated "greater
  // than", the test also turns away NaN.
  if (!eps->getEpsBoundingBox(l, b, r, t) || !(std::fabs(r - l) > 0 && std::fabs(t - b) > 0)) {
    errors.push_back(conversionError(u"The EPS graphic has no bounding box", eps->getOrgFileName()));
    return false;
  }
  const double bw = std::fabs(r - l), bh = std::fabs(t - b);
  // Bounding box units are points, 72 to the inch. One missing side is enough for both to be
  // replaced by the natural size.
  if (width <= 0 || height <= 0) naturalPixels(bw / 72, bh / 72, width, height);
  // A size asked for by the caller may go up to twice the natural limit; each side is capped by
  // itself.
  width = std::min(width, kMaxVectorSide * 2), height = std::min(height, kMaxVectorSide * 2);
  const std::vector<uint8_t>& bytes = eps->getBytes();
  size_t offset = 0, length = 0;
  // An EPS file can wrap its PostScript in a binary header with a preview image; only the
  // PostScript section is passed on.
  if (!epsPostScriptSection(bytes.data(), bytes.size(), offset, length) || length == 0) {
    errors.push_back(conversionError(u"The EPS graphic holds no PostScript", eps->getOrgFileName()));
    return false;
  }
  WorkFolder work;
  const std::string in = work.file("in.eps"), out = work.file("out.png");
  if (!work.ok() || !writeWholeFile(in, bytes.data() + offset, length)) {
    errors.push_back(conversionError(u"Cannot write the temporary file of the EPS graphic", eps->getOrgFileName()));
    return false;
  }
  char resolution[64];
  // Resolution is set per axis so that the box fills the size exactly, even when the aspect
  // differs. A box of 144 x 72 points at 300 x 300 pixels gives 300 * 72 / 144 = 150 across and
  // 300 * 72 / 72 = 300 down.
  std::snprintf(resolution, sizeof resolution, "-r%.4fx%.4f", width * 72.0 / bw, height * 72.0 / bh);
  std::vector<std::string> argv = ghostscriptCommand(loader, eps);
  // EPSCrop makes the page the bounding box, which the resolution above counts on; pngalpha leaves
  // unpainted parts transparent.
  for (const char* a : {"-dEPSCrop", "-sDEVICE=pngalpha", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4"})
    argv.emplace_back(a);
  argv.emplace_back(resolution);
  argv.push_back("-sOutputFile=" + out);
  argv.emplace_back("-f");
  argv.push_back(in);
  const ProgramResult run = runProgram(argv, conversionSeconds(loader));
  std::vector<uint8_t> png = run.ok() ? readWholeFile(out, QLGraphicLoader::kMaxBytes) : std::vector<uint8_t>();
  // The checks go from the most specific reason to the least: a program that never started or ran
  // out of time would also fail the general test further down and get a misleading message.
  if (!run.started) {
    errors.push_back(conversionError(u"Cannot start Ghostscript", eps->getOrgFileName(), argv[0]));
    return false;
  }
  if (run.timedOut) {
    errors.push_back(conversionError(u"Ghostscript did not end in time", eps->getOrgFileName()));
    return false;
  }
  if (!run.ok() || png.empty()) {
    errors.push_back(conversionError(u"Ghostscript cannot convert the EPS graphic", eps->getOrgFileName(), run.output));
    return false;
  }
  try {
    // Stands in when the caller has no loader, as decoding the PNG needs one.
    QLGraphicLoader own;
    QXPtr<QLGraphicImage> drawn = (loader ? loader : &own)->loadFromMemory(std::move(png), eps->getOrgFileName(), nullptr);
    QXError error;
    // The PNG can differ from the wanted size by rounding; getPixels resamples it to exactly width
    // x height.
    if (drawn && drawn->getPixels(width, height, true, pixels, &error)) return true;
    errors.push_back(error);
  } catch (const QXError& e) {
    errors.push_back(e);
  }
  return false;
}

// The SVG drawn by librsvg at width x height pixels over transparency.
bool drawSvg(QLGraphicImage* svg, int& width, int& height, std::vector<uint32_t>& pixels,
             std::vector<QXError>& errors) {
  const char* why = nullptr;
  const SvgLibrary* rsvg = svgLibrary(&why);
  if (!rsvg) {
    errors.push_back(conversionError(u"Cannot load the SVG library", svg->getOrgFileName(), why));
    return false;
  }
  const std::vector<uint8_t>& bytes = svg->getBytes();
  GError* error = nullptr;
  RsvgHandle* handle = rsvg->newFromData(bytes.data(), bytes.size(), &error);
  // Holds error by reference, so it gives the message of whichever library call set it last. It
  // must be called before the error is freed.
  auto detail = [&error] { return std::string(error && error->message ? error->message : ""); };
  if (!handle) {
    errors.push_back(conversionError(u"Cannot read the SVG graphic", svg->getOrgFileName(), detail()));
    if (error) rsvg->errorFree(error);
    return false;
  }
  // Must come before the size is asked for: lengths in inches or millimetres become pixels at this
  // resolution, and the division by 96 below turns them back into inches.
  rsvg->setDpi(handle, 96);
  double w = 0, h = 0;
  // The comparisons are false for NaN, and the upper bound keeps absurd sizes out of the pixel
  // arithmetic.
  if (!rsvg->intrinsicSizeInPixels(handle, &w, &h) || !(w > 0 && h > 0 && w < 1e6 && h < 1e6)) {
    errors.push_back(conversionError(u"The SVG graphic has no usable size", svg->getOrgFileName()));
    rsvg->objectUnref(handle);
    return false;
  }
  if (width <= 0 || height <= 0) naturalPixels(w / 96, h / 96, width, height);
  width = std::min(width, kMaxVectorSide * 2), height = std::min(height, kMaxVectorSide * 2);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  // The document is scaled into this rectangle, so the requested size applies whatever size the
  // SVG declares.
  const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
  const bool drawn = rsvg->renderDocument(handle, cr, &viewport, &error);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  // cairo returns a surface in an error state instead of null when it cannot create one, so the
  // status is asked as well.
  const bool ok = drawn && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    // cairo's ARGB32 is premultiplied 0xAARRGGBB in native order, as the pixels are kept.
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // The pixel vector has no padding between rows, while cairo's rows lie a stride apart, so they
    // are copied one by one.
    pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      std::memcpy(pixels.data() + static_cast<size_t>(y) * width, data + static_cast<size_t>(y) * stride,
                  static_cast<size_t>(width) * 4);
  } else {
    errors.push_back(conversionError(u"Cannot draw the SVG graphic", svg->getOrgFileName(), detail()));
  }
  if (error) rsvg->errorFree(error);
  cairo_surface_destroy(surface);
  rsvg->objectUnref(handle);
  return ok;
}

// A WMF played by the metafile player at width x height pixels over transparency.
bool drawWmf(QLGraphicImage* wmf, int& width, int& height, std::vector<uint32_t>& pixels,
             std::vector<QXError>& errors) {
  const std::vector<uint8_t>& bytes = wmf->getBytes();
  gdi::MetafileInfo info;
  std::string why;
  // An EMF is refused here although the player's inspection can read it, because the size below is
  // worked out from a WMF's units per inch.
  if (!gdi::inspectMetafile(bytes.data(), bytes.size(), &info, &why) || info.kind == gdi::MetafileKind::kEmf) {
    errors.push_back(conversionError(u"Cannot read the WMF graphic", wmf->getOrgFileName(), why));
    return false;
  }
  // Without a placeable header the units are taken as twips.
  const double units = info.unitsPerInch > 0 ? info.unitsPerInch : 1440;
  // Widened to double before subtracting, so that extreme coordinates cannot overflow. Without a
  // placeable header, a frame 2880 units wide gives 2880 / 1440 = 2 inches.
  const double wIn = std::abs(double(info.frame.right) - info.frame.left) / units;
  const double hIn = std::abs(double(info.frame.bottom) - info.frame.top) / units;
  if (!(wIn > 0 && hIn > 0)) {
    errors.push_back(conversionError(u"The WMF graphic has no usable size", wmf->getOrgFileName()));
    return false;
  }
  if (width <= 0 || height <= 0) naturalPixels(wIn, hIn, width, height);
  width = std::min(width, kMaxVectorSide * 2), height = std::min(height, kMaxVectorSide * 2);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  bool played = false;
  // Without a context played stays false, and the failure is reported below like one of the
  // player.
  if (HDC dc = gdi::createContextForSurface(surface, 96)) {
    played = gdi::playMetafile(dc, bytes.data(), bytes.size(), RECT{0, 0, width, height}, &why);
    DeleteDC(dc);
  }
  cairo_surface_flush(surface);
  if (played) {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      std::memcpy(pixels.data() + static_cast<size_t>(y) * width, data + static_cast<size_t>(y) * stride,
                  static_cast<size_t>(width) * 4);
  } else {
    errors.push_back(conversionError(u"Cannot play the WMF graphic", wmf->getOrgFileName(), why));
  }
  cairo_surface_destroy(surface);
  return played;
}

// The page size the office suite's CGM import fills: the picture is fitted into a
// 28 x 21 cm canvas at its top-left corner, and the page is given that size so that
// nothing of it is cut off.
std::string fitPageToPicture(std::string fodp, double aspect) {
  double w = 28, h = 21;
  // The picture touches the canvas on one side only and the other side shrinks. Aspect 2 is wider
  // than 28 / 21, so the page becomes 28 x 14 cm; aspect 1 is narrower and gives 21 x 21 cm.
  if (aspect >= w / h) h = w / aspect;
  else w = h * aspect;
  const std::string master = "<style:master-page style:name=\"Default\"";
  size_t at = fodp.find(master);
  // Where an expected piece of the XML is not found, the text goes back as it came, and the
  // conversion continues with the page size of the import.
  if (at == std::string::npos) return fodp;
  const std::string key = "style:page-layout-name=\"";
  size_t k = fodp.find(key, at);
  const size_t tagEnd = fodp.find('>', at);
  // The attribute has to lie inside the master page's own tag; one found past its end belongs to
  // another element.
  if (k == std::string::npos || k > tagEnd) return fodp;
  k += key.size();
  const std::string layout = fodp.substr(k, fodp.find('"', k) - k);
  // The master page only names its layout; the page size stands in the properties of the layout
  // with that name.
  at = fodp.find("<style:page-layout style:name=\"" + layout + "\"");
  if (at == std::string::npos) return fodp;
  at = fodp.find("<style:page-layout-properties", at);
  const size_t end = at == std::string::npos ? at : fodp.find('>', at);
  if (end == std::string::npos) return fodp;
  char value[32];
  for (const auto& [attribute, cm] : {std::pair<const char*, double>{"fo:page-width=\"", w}, {"fo:page-height=\"", h}}) {
    const size_t a = fodp.find(attribute, at);
    if (a == std::string::npos || a > end) continue;
    // Only the value between the quotes is exchanged, so the attribute's name and its neighbours
    // stay as they are.
    const size_t from = a + std::strlen(attribute), to = fodp.find('"', from);
    std::snprintf(value, sizeof value, "%.4fcm", cm);
    fodp.replace(from, to - from, value);
  }
  return fodp;
}

// The CGM read by the office suite's import, written again as EMF: first into a flat
// presentation, whose page is fitted to the picture, then from it into EMF.
std::vector<uint8_t> convertCgm(QLGraphicLoader* loader, QLGraphicImage* cgm, std::vector<QXError>& errors) {
  const std::vector<uint8_t>& bytes = cgm->getBytes();
  WorkFolder work;
  const std::string in = work.file("in.cgm");
  if (!work.ok() || !writeWholeFile(in, bytes.data(), bytes.size())) {
    errors.push_back(conversionError(u"Cannot write the temporary file of the CGM graphic", cgm->getOrgFileName()));
    return {};
  }
  // The program set on the loader comes first; without one the plain command name is used.
  const std::string program = loader && !loader->getOfficeProgram().isEmpty() ? utf8(loader->getOfficeProgram())
                                                                              : std::string("soffice");
  // A profile of its own: no settings of the user's, and no hand-over to a running instance.
  const std::string profile = "-env:UserInstallation=" + fileUrl(work.file("profile"));
  // The office program names its output after the input with the new extension, so in.cgm yields
  // in.fodp and page.fodp yields page.emf. The reads below depend on these names.
  auto convert = [&](const char* format, const std::string& input, const std::string& outdir) {
    return runProgram({program, profile, "--headless", "--invisible", "--norestore", "--nologo", "--nolockcheck",
                       "--nodefault", "--convert-to", format, "--outdir", outdir, input},
                      conversionSeconds(loader));
  };
  // Appends one reason, the most specific first. The program's own output is preferred to the
  // short text given by the caller.
  auto failed = [&](const ProgramResult& run, const char* what) {
    if (!run.started)
      errors.push_back(conversionError(u"Cannot start the office program that reads CGM", cgm->getOrgFileName(), program));
    else if (run.timedOut)
      errors.push_back(conversionError(u"The office program did not end in time", cgm->getOrgFileName()));
    else
      errors.push_back(conversionError(u"The office program cannot convert the CGM graphic", cgm->getOrgFileName(),
                                       run.output.empty() ? std::string(what) : run.output));
  };
  ProgramResult run = convert("fodp", in, work.path());
  std::vector<uint8_t> flat = run.ok() ? readWholeFile(work.file("in.fodp"), QLGraphicLoader::kMaxBytes)
                                       : std::vector<uint8_t>();
  // Covers both a failed run and one that ended well but left no file.
  if (flat.empty()) {
    failed(run, "no presentation");
    return {};
  }
  std::string text(flat.begin(), flat.end());
  double aspect = 0;
  // When the aspect cannot be read from the CGM, the page is left as imported and the conversion
  // still goes on.
  if (cgmAspect(bytes.data(), bytes.size(), aspect)) text = fitPageToPicture(std::move(text), aspect);
  const std::string page = work.file("page.fodp"), outdir = work.file("emf");
  if (!writeWholeFile(page, reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
    errors.push_back(conversionError(u"Cannot write the temporary file of the CGM graphic", cgm->getOrgFileName()));
    return {};
  }
  run = convert("emf", page, outdir);
  std::vector<uint8_t> emf = run.ok() ? readWholeFile(outdir + "/page.emf", QLGraphicLoader::kMaxBytes)
                                      : std::vector<uint8_t>();
  gdi::MetafileInfo info;
  std::string why;
  // The file has to prove to be an EMF; its extension and the program's exit are not enough.
  if (emf.empty() || !gdi::inspectMetafile(emf.data(), emf.size(), &info, &why) ||
      info.kind != gdi::MetafileKind::kEmf) {
    failed(run, why.empty() ? "no EMF" : why.c_str());
    return {};
  }
  return emf;
}

}  // namespace

std::vector<std::string> ghostscriptCommand(QLGraphicLoader* loader, const QLGraphicImage* eps) {
  const QLEpsOptions& options = eps->getEpsOptions();
  // The EPS's own options come before the loader's setting, and the bare command name is the last
  // resort.
  icu::UnicodeString program = options.ghostscript;
  if (program.isEmpty() && loader) program = loader->getGhostscript();
  if (program.isEmpty()) program = u"gs";
  // SAFER keeps the PostScript from the file system beyond its own input and output.
  std::vector<std::string> argv{utf8(program), "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE"};
  const std::string added = utf8(options.gsAddOptions);
  size_t at = 0;
  // Splits at white space with no regard to quotes, and leaves out options that do not pass the
  // check without reporting them. From "-r300 -dNOSAFER" the first option, at 0 to 5, is kept; the
  // second, at 6 to 15, is dropped.
  while ((at = added.find_first_not_of(" \t\r\n", at)) != std::string::npos) {
    // For the last option no further space is found, and min turns that "not found" value into the
    // end of the text.
    const size_t end = std::min(added.find_first_of(" \t\r\n", at), added.size());
    const std::string option = added.substr(at, end - at);
    if (harmlessGhostscriptOption(option)) argv.push_back(option);
    at = end;
  }
  return argv;
}

// Two minutes for each program run when there is no loader to ask.
int conversionSeconds(QLGraphicLoader* loader) { return loader ? loader->getConversionSeconds() : 120; }

bool drawVectorGraphic(QLGraphicLoader* loader, QLGraphicImage* graphic, int& width, int& height,
                       std::vector<uint32_t>& pixels, std::vector<QXError>& errors) {
  // A null graphic fails without an entry in the list.
  if (!graphic) return false;
  if (graphic->getType() == GRAPHIC_SVG) return drawSvg(graphic, width, height, pixels, errors);
  if (graphic->getType() == GRAPHIC_WMF) return drawWmf(graphic, width, height, pixels, errors);
  if (graphic->getType() != GRAPHIC_EPS) {
    errors.push_back(conversionError(u"The graphic cannot be drawn", graphic->getOrgFileName()));
    return false;
  }
  // Ghostscript runs once for the natural size, and never again once it failed.
  const bool natural = width <= 0 || height <= 0;
  if (ProgramRendition* done = programRenditionOf(graphic)) {
    // A failure kept from one size answers for every size, and its reasons are repeated to each
    // caller.
    if (!done->errors.empty()) {
      errors.insert(errors.end(), done->errors.begin(), done->errors.end());
      return false;
    }
    if (natural && !done->pixels.empty()) {
      width = done->width, height = done->height, pixels = done->pixels;
      return true;
    }
  }
  // Collected apart from the caller's list, which may already hold errors of other graphics that
  // must not be kept on this one.
  std::vector<QXError> made;
  const bool ok = drawEps(loader, graphic, width, height, pixels, made);
  // A success at a requested size is not kept, so the same request runs Ghostscript again.
  if (!ok || natural) {
    QXPtr<ProgramRendition> keep = new ProgramRendition;
    keep->errors = made;
    if (ok) keep->width = width, keep->height = height, keep->pixels = pixels;
    graphic->setRenderObject(keep.get());
  }
  errors.insert(errors.end(), made.begin(), made.end());
  return ok;
}

// An EMF or WMF gives its own bytes back; a CGM gives the EMF made from it, or nothing with the
// reasons appended to errors.
std::vector<uint8_t> metafileOf(QLGraphicLoader* loader, QLGraphicImage* graphic, std::vector<QXError>& errors) {
  if (!graphic) return {};
  switch (graphic->getType()) {
    case GRAPHIC_EMF:
    case GRAPHIC_WMF: return graphic->getBytes();
    case GRAPHIC_CGM: break;
    default:
      errors.push_back(conversionError(u"The graphic is no metafile", graphic->getOrgFileName()));
      return {};
  }
  ProgramRendition* done = programRenditionOf(graphic);
  // A CGM is converted on the first call only. A failed conversion is kept too, as empty bytes
  // with its errors, and later calls repeat those.
  if (!done) {
    QXPtr<ProgramRendition> keep = new ProgramRendition;
    keep->emf = convertCgm(loader, graphic, keep->errors);
    graphic->setRenderObject(keep.get());
    // Used after keep has gone out of scope, so it relies on the graphic holding the object from
    // setRenderObject on.
    done = keep.get();
  }
  errors.insert(errors.end(), done->errors.begin(), done->errors.end());
  return done->emf;
}

// Reads width divided by height from the first VDC extent of a binary CGM, walking its elements in
// order because earlier ones set how later numbers are coded. False means damaged or unusable
// data, and aspect is then left untouched.
bool cgmAspect(const uint8_t* data, size_t size, double& aspect) {
  // Precisions as the metafile descriptor sets them: integers, VDC integers, VDC reals.
  int intBits = 16, vdcIntBits = 16, vdcType = 0, realForm = 1, realWhole = 16, realFraction = 16;
  size_t at = 0;
  auto word = [&](size_t p) { return static_cast<unsigned>(data[p]) << 8 | data[p + 1]; };
  auto readInt = [&](const uint8_t* p, int bits) {
    int64_t v = 0;
    for (int i = 0; i < bits / 8; ++i) v = v << 8 | p[i];
    // Numbers are two's complement, high byte first. The 16-bit value FF FE reads as 65534, has
    // its top bit set and becomes 65534 - 65536 = -2.
    if (v & (int64_t(1) << (bits - 1))) v -= int64_t(1) << bits;
    return v;
  };
  // The cap on commands bounds the work on data that holds a great many tiny elements.
  for (int commands = 0; commands < 10000 && at + 2 <= size; ++commands) {
    const unsigned head = word(at);
    at += 2;
    // The header word packs 4 bits of class, 7 of element number and 5 of length: 0x20C8 is class
    // 2, element 6, with 8 bytes of parameters.
    const unsigned cls = head >> 12, id = (head >> 5) & 0x7F;
    size_t length = head & 0x1F;
    // Length 31 marks the long form, whose real length is in the next word.
    if (length == 31) {
      if (at + 2 > size) return false;
      length = word(at) & 0x7FFF;  // a partitioned element's first part carries what is read here
      at += 2;
    }
    // at never exceeds size here, so the subtraction cannot wrap round. After this test, p may be
    // read for length bytes.
    if (length > size - at) return false;
    const uint8_t* p = data + at;
    // Elements start on even offsets; an odd length is followed by a padding byte that the length
    // does not count.
    at += length + (length & 1);
    if (cls == 1 && id == 3 && length >= 2) vdcType = static_cast<int>(readInt(p, 16));
    // The new integer precision is itself written in the old one, so it is read with the current
    // intBits.
    if (cls == 1 && id == 4 && length >= static_cast<size_t>(intBits / 8)) intBits = static_cast<int>(readInt(p, intBits));
    if (cls == 3 && id == 1 && length >= static_cast<size_t>(intBits / 8))
      vdcIntBits = static_cast<int>(readInt(p, intBits));
    // A 16-bit form number is followed by two integers in the current integer precision, which is
    // what the length test adds up.
    if (cls == 3 && id == 2 && length >= 2 + 2 * static_cast<size_t>(intBits / 8)) {
      realForm = static_cast<int>(readInt(p, 16));
      realWhole = static_cast<int>(readInt(p + 2, intBits));
      realFraction = static_cast<int>(readInt(p + 2 + intBits / 8, intBits));
    }
    // Checked after each element, before the values serve again as byte counts and shift widths.
    for (int* bits : {&intBits, &vdcIntBits})
      if (*bits != 8 && *bits != 16 && *bits != 24 && *bits != 32) return false;
    if (cls == 2 && id == 6) {
      double v[4];
      const uint8_t* q = p;
      // The extent is two opposite corners, in the order x, y, x, y. Each number is tested against
      // the end of the element before it is read.
      for (double& x : v) {
        size_t n = 0;
        if (vdcType == 0) {
          n = vdcIntBits / 8;
          if (q + n > p + length) return false;
          x = static_cast<double>(readInt(q, vdcIntBits));
        } else if (realForm == 0) {  // floating point, 32 or 64 bits
          n = realWhole + realFraction == 64 ? 8 : 4;
          if (q + n > p + length) return false;
          uint64_t bitsValue = static_cast<uint64_t>(readInt(q, static_cast<int>(n * 8)));
          if (n == 4) {
            float f;
            const uint32_t b32 = static_cast<uint32_t>(bitsValue);
            // The bit pattern is copied, not converted: the integer read above holds the float's
            // bytes.
            std::memcpy(&f, &b32, 4);
            x = f;
          } else {
            std::memcpy(&x, &bitsValue, 8);
          }
        } else {  // fixed point: whole part, then the fraction
          const int wholeBits = realWhole == 32 ? 32 : 16;
          n = static_cast<size_t>(wholeBits / 8) * 2;
          if (q + n > p + length) return false;
          // The whole part is signed and the fraction is not, so the mask takes back the sign that
          // readInt may have given it. Bytes FF FE 80 00 give -2 + 32768 / 65536 = -1.5.
          x = static_cast<double>(readInt(q, wholeBits)) +
              static_cast<double>(static_cast<uint64_t>(readInt(q + wholeBits / 8, wholeBits)) &
                                  ((uint64_t(1) << wholeBits) - 1)) / std::ldexp(1.0, wholeBits);
        }
        q += n;
      }
      // The corners may be mirrored, hence the absolute values: (0, 0) and (4000, 3000) give 4000
      // / 3000, about 1.33.
      const double w = std::fabs(v[2] - v[0]), h = std::fabs(v[3] - v[1]);
      if (!(w > 0 && h > 0) || !std::isfinite(w / h)) return false;
      aspect = w / h;
      return true;
    }
    if (cls == 0 && (id == 4 || id == 2)) break;  // the picture body, or the end: the default extent
  }
  // Only a missing padding byte after an odd last element can bring at past the end.
  if (at > size) return false;
  aspect = 1;  // the default VDC extent is square
  return true;
}

}  // namespace QelGraphic
