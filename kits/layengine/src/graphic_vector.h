// Vector graphics turned into what the devices draw: EPS (Ghostscript), SVG
// (librsvg) and WMF (the metafile player) into pixels, CGM (an office suite's
// import) into EMF. Results of outside programs are kept on the graphic, so a
// program runs once per graphic, also when it fails.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "corelib/qxerror.h"
#include "layengine/ql_graphic_image.h"
#include "layengine/ql_graphic_loader.h"

namespace QelGraphic {

// Conversion errors: the graphic's name, then a line of detail.
constexpr uint16_t kConversionError = 4202;
QXCommonNS::QXError conversionError(const char16_t* what, const icu::UnicodeString& name,
                                    const std::string& detail = {});
std::string utf8(const icu::UnicodeString& s);

// The Ghostscript command line up to the device options: the program (the graphic's EPS
// options, else the loader's), -dSAFER and batch mode, then the added options of the EPS
// options without those that would lift -dSAFER or redirect output.
std::vector<std::string> ghostscriptCommand(QLGraphicLoader* loader, const QLGraphicImage* eps);
int conversionSeconds(QLGraphicLoader* loader);

// Natural pixel size of an EPS or SVG drawn at this many pixels an inch.
constexpr double kVectorDpi = 200;
// Largest side of a drawn vector graphic in pixels.
constexpr int kMaxVectorSide = 5000;

// An EPS, SVG or WMF drawn at width x height pixels (0 x 0: its natural size, both set to the
// size drawn), premultiplied ARGB rows top down over transparency. False with the
// reasons in errors.
bool drawVectorGraphic(QLGraphicLoader* loader, QLGraphicImage* graphic, int& width, int& height,
                       std::vector<uint32_t>& pixels, std::vector<QXCommonNS::QXError>& errors);

// The metafile the player reads for the graphic: an EMF or a WMF as it is, a CGM's EMF
// from the office suite's import. Empty with the reasons in errors.
std::vector<uint8_t> metafileOf(QLGraphicLoader* loader, QLGraphicImage* graphic,
                                std::vector<QXCommonNS::QXError>& errors);

// The picture size a binary CGM asks for: its VDC extent's width over height; false
// when the bytes give none.
bool cgmAspect(const uint8_t* data, size_t size, double& aspect);

}  // namespace QelGraphic
