// The front's colours with the conversions of the settings, separation
// colour spaces, fill and stroke colours, patterns, widths and dashes.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "corelib/qxmemstream.h"
#include "corelib/qxuri.h"
#include "drawout/render_error.h"
#include "drawout/render_pdf.h"
#include "pdfmaker/pl_colour.h"

namespace QelRender {

namespace {

// Marks a fill or stroke by pattern in the state, so painting sees it as visible.
const char16_t kPatternMark[] = u"\x01pattern";

// Scales bytes to the range 0 to 1: 255 becomes 1 and 51 becomes 0.2. The fourth component stays
// 0.
PL_ColorTD rgbOf(uint32_t rgb) {
  PL_ColorTD c{};
  c.model = PL_CS_DEVICE_RGB;
  c.c[0] = static_cast<float>(QXColor::getR(rgb)) / 255.0f;
  c.c[1] = static_cast<float>(QXColor::getG(rgb)) / 255.0f;
  c.c[2] = static_cast<float>(QXColor::getB(rgb)) / 255.0f;
  return c;
}

}  // namespace

// Turns a colour into the model and components that the writer's operators take, after the
// conversions of the settings. CMYK, gray and named spot colours are settled first; the RGB
// conversion applies to what remains, including CMYK that was converted to RGB.
PL_ColorTD RenderPDF::PDFCreator::getPDFColor(const QXColor& color) const {
  PL_ColorTD c{};
  if (color.isCMYK()) {
    if (m_cmykConversion)
      return getPDFColor(QXColor(QXColor::RGBCOLOR(
          QXColor::cmyk2rgb(color.getCyan(), color.getMagenta(), color.getYellow(), color.getBlack()))));
    c.model = PL_CS_DEVICE_CMYK;
    c.c[0] = color.getCyan();
    c.c[1] = color.getMagenta();
    c.c[2] = color.getYellow();
    c.c[3] = color.getBlack();
    return c;
  }
  if (color.isGray()) {
    c.model = PL_CS_DEVICE_GRAY;
    c.c[0] = color.getGray();
    return c;
  }
  if (color.isSpot() && !color.getColorant().isEmpty()) {
    c.model = PL_CS_SEPARATION;
    // Only the tint is returned. The colorant belongs to the colour space, which loadColorSpace()
    // has to set up.
    c.c[0] = color.getTint();
    return c;
  }
  c = rgbOf(color.getRGB());
  switch (m_rgbConversion) {
    case 1:
      // Mode 1 turns only pure black into gray; mode 2 does so for any colour with equal
      // components, such as 51, 51, 51, which becomes gray 0.2.
      if (c.c[0] == 0 && c.c[1] == 0 && c.c[2] == 0) c.model = PL_CS_DEVICE_GRAY;
      break;
    case 2:
      if (c.c[0] == c.c[1] && c.c[1] == c.c[2]) c.model = PL_CS_DEVICE_GRAY;
      break;
    case 3: {
      // Weighted brightness: pure red gives 0.3 and pure green 0.59, while white stays 1 because
      // the weights add up to 1.
      const float g = 0.3f * c.c[0] + 0.59f * c.c[1] + 0.11f * c.c[2];
      c = PL_ColorTD{};
      c.model = PL_CS_DEVICE_GRAY;
      c.c[0] = g;
      break;
    }
    case 4:
      // With the CMYK conversion on, the colour made here would be turned back into RGB and come
      // here again without end.
      if (!m_cmykConversion) {
        float cy, m, y, k;
        QXColor::rgb2cmyk(color.getRGB(), cy, m, y, k);
        return getPDFColor(QXColor(cy, m, y, k));
      }
      break;
    default: break;
  }
  // Gray uses the first component only, and the copies left over from RGB are cleared.
  if (c.model == PL_CS_DEVICE_GRAY) c.c[1] = c.c[2] = 0;
  return c;
}

PL_ColorTD RenderPDF::PDFCreator::getPDFColorRGB(const QXColor& color) const { return rgbOf(color.getRGB()); }

// Returns the writer's number for the profile, or 0 for an empty location or when there is no
// writer. If the location is a map of names, its first entry is used.
uint32_t RenderPDF::PDFCreator::loadColorProfile(const QXValue& location) {
  QXValue v = location;
  const QXCommonNS::QXNamedValueMap& items = location.getNamedValueMap();
  if (!items.empty()) v = items.begin()->second;
  const UnicodeString text = v.isNull() ? UnicodeString() : v.getValueType() == QXCommonNS::QXValueTypeString ||
                                                                      v.getValueType() == QXCommonNS::QXValueTypeName
                                                                  ? v.getStringValue()
                                                                  : v.toString();
  if (text.isEmpty() || !m_pdf) return 0;
  const QXCommonNS::QXUri uri(text);
  const UnicodeString path = uri.getLocalPath();
  std::unique_ptr<std::istream> in(uri.getIStream());
  int32_t profile = 0;
  if (in) {
    QXCommonNS::QXMemStream bytes(nullptr, 8192);
    // The last block is usually short: read() then fails but gcount() is still above 0. A profile
    // of 20000 bytes arrives as 8192, 8192 and 3616, and the next read gives 0 and ends the loop.
    char block[8192];
    while (in->read(block, sizeof block) || in->gcount() > 0) bytes.write(block, in->gcount());
    bytes.seekg(0);
    profile = pl_LoadColorProfile_Stream(m_pdf, bytes);
  }
  if (profile == 0) onCreatorError(3352, path.isEmpty() ? text : path);
  return uint32_t(profile);
}

// Finds the profile by name in the root of the area tree. The writer is used without a test, which
// relies on loadColorSpace() having checked it.
bool RenderPDF::PDFCreator::loadICCColorSpace(const QXColor& color, int32_t& handle) {
  const Area* root = m_formatter && m_formatter->getAreaTree() ? m_formatter->getAreaTree()->getAreaRoot() : nullptr;
  const QXValue location = root ? root->getColorProfile(color.getProfileName()) : QXValue();
  const bool none = location.isNull() || location.isEmpty() ||
                    (location.getNamedValueMap().empty() && location.toString().isEmpty());
  if (none) {
    pushError(m_formatter, RENDER_NO_ICC, color.getProfileName());
    // False sends the callers back to the colour's device form, so the text or area is still
    // painted.
    return false;
  }
  PL_ColorSpaceTD cs{};
  cs.family = PL_CS_ICC_BASED;
  cs.profile = int32_t(loadColorProfile(location));
  onCreatorError(pl_LoadColorSpace(m_pdf, &cs, &handle));
  return true;
}

// Gives a handle for an ICC or separation colour. Device colours return false and leave handle
// untouched, since their own operators select the space.
bool RenderPDF::PDFCreator::loadColorSpace(const QXColor& color, int32_t& handle) {
  if (m_pdf && color.isICC()) return loadICCColorSpace(color, handle);
  if (!m_pdf || !color.isSpot() || color.getColorant().isEmpty()) return false;
  // Tint 0 is no ink, tint 1 the full alternate colour.
  const QXColor alternate(color.getCyan(), color.getMagenta(), color.getYellow(), color.getBlack());
  int32_t type = 0, space = 0;
  // This function calls loadColorSpace() in turn, but with a plain CMYK start colour, which
  // returns false at once, so the recursion ends there. type may come back as another model than
  // CMYK, as the conversions of the settings apply.
  const int32_t function = createShadingFunction(QXColor(0.0f, 0.0f, 0.0f, 0.0f), alternate, type, space);
  std::u16string colorant(reinterpret_cast<const char16_t*>(color.getColorant().getBuffer()),
                          static_cast<size_t>(color.getColorant().length()));
  PL_ColorSpaceTD cs{};
  cs.family = PL_CS_SEPARATION;
  cs.colorant = colorant.c_str();
  cs.alternateFamily = type;
  cs.alternateNumber = space;
  cs.tintFunction = function;
  onCreatorError(pl_LoadColorSpace(m_pdf, &cs, &handle));
  return true;
}

bool RenderPDF::PDFCreator::setColorSpace(const QXColor& color, bool fill) {
  int32_t handle = 0;
  if (!loadColorSpace(color, handle)) return false;
  onCreatorError(pl_SetColorSpace(m_pdf, handle, fill ? PL_OP_cs : PL_OP_CS));
  return true;
}

// Sends a colour only if it differs from the tracked one or a pattern was set since. The open path
// is ended first, because PDF allows no colour operators between building a path and painting it.
// A transparent colour sends nothing but is recorded.
void RenderPDF::PDFCreator::setFillColor(const QXColor& color) {
  if (color == m_state.getFillColor() && m_state.getFillName().isEmpty()) return;
  clearPath();
  if (m_pdf && !color.isTransparent()) {
    // An ICC colour set in its own space takes its RGB components with sc: rg would return
    // to the device space.
    const bool icc = setColorSpace(color, true) && color.isICC();
    // The components of an ICC colour belong to its profile, so the conversions of the settings
    // are left out.
    const PL_ColorTD c = icc ? getPDFColorRGB(color) : getPDFColor(color);
    const PL_OperatorE op = icc                            ? PL_OP_sc
                            : c.model == PL_CS_DEVICE_RGB    ? PL_OP_rg
                            : c.model == PL_CS_DEVICE_CMYK ? PL_OP_k
                            : c.model == PL_CS_DEVICE_GRAY ? PL_OP_g
                                                           : PL_OP_sc;
    onCreatorError(pl_SetColor(m_pdf, op, c.c[0], c.c[1], c.c[2], c.c[3]));
  }
  m_state.setFillColor(color);
}

// The pattern colour space has to be current before scn can name a pattern, hence the two calls
// before pl_SetPattern().
void RenderPDF::PDFCreator::setFillColor(int32_t pattern) {
  clearPath();
  if (m_pdf) {
    PL_ColorSpaceTD cs{};
    cs.family = PL_CS_PATTERN;
    int32_t handle = 0;
    onCreatorError(pl_LoadColorSpace(m_pdf, &cs, &handle));
    onCreatorError(pl_SetColorSpace(m_pdf, handle, PL_OP_cs));
    onCreatorError(pl_SetPattern(m_pdf, pattern, PL_OP_scn, nullptr));
  }
  // The colour is no longer the one last sent; the mark keeps the fill visible.
  m_state.setFillName(kPatternMark);
}

void RenderPDF::PDFCreator::setFillColor(const UnicodeString& pattern) {
  // An unregistered name leaves the present fill in force.
  auto it = m_patterns.find(pattern);
  if (it != m_patterns.end()) setFillColor(it->second);
}

// The width is recorded only once it has passed usable(); a rejected one leaves both the writer
// and the tracked state as they were.
void RenderPDF::PDFCreator::sendLineWidth(QXLength width) {
  if (width.getPoints() == m_state.getLineWidth().getPoints()) return;
  const float w = getLogLength(width);
  if (!usable({w})) return;
  if (m_pdf) onCreatorError(pl_SetLineWidth(m_pdf, w));
  m_state.setLineWidth(width);
}

// Sends the dash pattern, where a count of 0 means a solid line. With normalise, negative lengths
// lose their sign, so -3, 2 becomes 3, 2.
void RenderPDF::PDFCreator::sendDash(const QXLength* dashes, int count, QXLength offset, bool normalise) {
  if (!dashes || count < 0) count = 0;
  std::vector<float> lengths(static_cast<size_t>(count));
  float sum = 0;
  for (int i = 0; i < count; ++i) {
    float v = getLogLength(dashes[i]);
    if (normalise) v = std::fabs(v);
    // A length that is not a number draws as nothing.
    if (std::isnan(v)) v = 0;
    lengths[static_cast<size_t>(i)] = v;
    sum += v;
  }
  // PDF does not allow a dash array made up of zeros alone, so 0, 0 becomes a solid line.
  if (normalise && count != 0 && !(sum > 0)) count = 0;
  float phase = count != 0 ? getLogLength(offset) : 0;
  if (!std::isfinite(phase)) phase = 0;
  for (float v : lengths)
    if (!usable({v})) return;
  if (!usable({phase})) return;
  // Only the number of dashes is tracked, not their lengths. A solid line is therefore not sent
  // twice, but a dashed one is sent every time.
  if (count == 0 && m_state.getLinePatternCount() == 0) return;
  if (m_pdf) {
    PL_LinePatternTD p{};
    p.count = count;
    p.lengths = count ? lengths.data() : nullptr;
    p.phase = phase;
    onCreatorError(pl_SetLineType(m_pdf, &p));
  }
  m_state.setLinePatternCount(static_cast<unsigned>(count));
}

void RenderPDF::PDFCreator::setStrokeLine(const QXColor& color, QXLength width, const QXLength* dashes, int count,
                                          QXLength offset) {
  clearPath();
  if (color != m_state.getStrokeColor() || !m_state.getStrokeName().isEmpty()) {
    if (m_pdf && !color.isTransparent()) {
      // Same choice as in setFillColor(), with the capital operators that PDF uses for strokes.
      const bool icc = setColorSpace(color, false) && color.isICC();
      const PL_ColorTD c = icc ? getPDFColorRGB(color) : getPDFColor(color);
      const PL_OperatorE op = icc                            ? PL_OP_SC
                              : c.model == PL_CS_DEVICE_RGB    ? PL_OP_RG
                              : c.model == PL_CS_DEVICE_CMYK ? PL_OP_K
                              : c.model == PL_CS_DEVICE_GRAY ? PL_OP_G
                                                             : PL_OP_SC;
      onCreatorError(pl_SetColor(m_pdf, op, c.c[0], c.c[1], c.c[2], c.c[3]));
    }
    m_state.setStrokeColor(color);
  }
  sendLineWidth(width);
  sendDash(dashes, count, offset, true);
}

void RenderPDF::PDFCreator::setStrokeLine(const UnicodeString& pattern, QXLength width, const QXLength* dashes,
                                          int count, QXLength offset) {
  clearPath();
  auto it = m_patterns.find(pattern);
  // For an unknown pattern the stroke colour stays, but the width and dashes below still take
  // effect.
  if (it != m_patterns.end()) {
    if (m_pdf) {
      PL_ColorSpaceTD cs{};
      cs.family = PL_CS_PATTERN;
      int32_t handle = 0;
      onCreatorError(pl_LoadColorSpace(m_pdf, &cs, &handle));
      onCreatorError(pl_SetColorSpace(m_pdf, handle, PL_OP_CS));
      onCreatorError(pl_SetPattern(m_pdf, it->second, PL_OP_SCN, nullptr));
    }
    m_state.setStrokeName(kPatternMark);
  }
  sendLineWidth(width);
  sendDash(dashes, count, offset, false);
}

// Builds, or finds again, a function that runs from one colour to the other over 0 to 1. Both ends
// need the same model, so most of the work is bringing them together. The model and the colour
// space go back through the two references.
int32_t RenderPDF::PDFCreator::createShadingFunction(const QXColor& from, const QXColor& to, int32_t& colorType,
                                                     int32_t& colorSpace) {
  const PL_ColorTD startConverted = getPDFColor(from);
  PL_ColorTD s = startConverted, e = getPDFColor(to);
  const int32_t conversion = m_rgbConversion;
  // The RGB conversion can split two related colours: in mode 1 black turns gray while red stays
  // RGB. With the mode at 0 both are computed again below as RGB and match.
  m_rgbConversion = 0;
  auto rgb = [this](const QXColor& c) { return getPDFColor(QXColor(QXColor::RGBCOLOR(c.getRGB()))); };
  auto cmyk = [this](float c, float m, float y, float k) { return getPDFColor(QXColor(c, m, y, k)); };
  auto tinted = [&](const QXColor& c) {
    // Reduces a spot colour to CMYK by its tint: 0.5 of a colour with cyan 0.8 gives cyan 0.4.
    const float t = c.getTint();
    return cmyk(t * c.getCyan(), t * c.getMagenta(), t * c.getYellow(), t * c.getBlack());
  };
  if (s.model == e.model) {
    // Two different colorants cannot share one separation space, so both ends fall back to RGB.
    if (s.model == PL_CS_SEPARATION && from.getColorant() != to.getColorant()) {
      s = rgb(from);
      e = rgb(to);
    }
  } else {
    s = getPDFColor(from);
    e = getPDFColor(to);
    if (s.model != e.model) {
      const int32_t a = s.model, b = e.model;
      if (a == PL_CS_DEVICE_RGB) {
        e = rgb(to);
      } else if (a == PL_CS_DEVICE_GRAY && b == PL_CS_DEVICE_RGB) {
        // A neutral end colour, such as 0.4, 0.4, 0.4, becomes gray so that the cheaper model is
        // kept; otherwise the start moves to RGB.
        if (!(e.c[0] == e.c[1] && e.c[1] == e.c[2])) {
          s = rgb(from);
        } else {
          e = getPDFColor(QXColor(e.c[0]));
        }
      } else if (a == PL_CS_DEVICE_GRAY && b == PL_CS_DEVICE_CMYK) {
        if (e.c[0] != 0 || e.c[1] != 0 || e.c[2] != 0) {
          // Gray counts light and black counts ink, so gray 0.25 becomes black 0.75. The branch
          // below goes the other way for an end colour that is black only.
          s = cmyk(0, 0, 0, 1 - s.c[0]);
        } else {
          e = getPDFColor(QXColor(1 - e.c[3]));
        }
      } else if (a == PL_CS_DEVICE_CMYK && b == PL_CS_DEVICE_RGB) {
        s = rgb(from);
      } else if (a == PL_CS_DEVICE_CMYK && b == PL_CS_DEVICE_GRAY) {
        e = cmyk(0, 0, 0, 1 - e.c[0]);
      } else if (a == PL_CS_DEVICE_CMYK && b == PL_CS_SEPARATION) {
        e = tinted(to);
      } else if (a == PL_CS_SEPARATION && b == PL_CS_DEVICE_CMYK) {
        s = tinted(from);
      } else {
        s = rgb(from);
        e = rgb(to);
      }
    }
  }
  m_rgbConversion = conversion;
  colorSpace = 0;
  // The start colour's space is loaded only if its model survived the matching; otherwise
  // colorSpace stays 0.
  if (s.model == startConverted.model) loadColorSpace(from, colorSpace);
  colorType = s.model;
  const int n = colorType == PL_CS_DEVICE_RGB ? 3 : colorType == PL_CS_DEVICE_CMYK ? 4 : 1;
  // The key holds the model and both ends, and for a separation also its space, so equal tints of
  // two colorants stay apart. %g keeps six significant digits, so colours that agree that far
  // share a function.
  char key[512];
  if (colorType == PL_CS_SEPARATION)
    std::snprintf(key, sizeof key, "%d-%u:%g:%g", colorType, static_cast<unsigned>(colorSpace), s.c[0], e.c[0]);
  else if (n == 1)
    std::snprintf(key, sizeof key, "%d:%g:%g", colorType, s.c[0], e.c[0]);
  else if (n == 3)
    std::snprintf(key, sizeof key, "%d:%g:%g:%g:%g:%g:%g", colorType, s.c[0], s.c[1], s.c[2], e.c[0], e.c[1],
                  e.c[2]);
  else
    std::snprintf(key, sizeof key, "%d:%g:%g:%g:%g:%g:%g:%g:%g", colorType, s.c[0], s.c[1], s.c[2], s.c[3], e.c[0],
                  e.c[1], e.c[2], e.c[3]);
  auto it = m_shadingFunctions.find(key);
  if (it != m_shadingFunctions.end()) return it->second;
  if (!m_pdf) return 0;
  PL_FunctionTD* f = nullptr;
  onCreatorError(pl_InitFunction(m_pdf, static_cast<PL_FunTypeE>(0), 1, n, &f));
  // 16 samples of 4 bits for each output take 8 bytes: 24 for RGB and 32 for CMYK. The zero fill
  // matters, because the nibbles are added with OR.
  std::vector<uint8_t> samples(static_cast<size_t>(8 * n), 0);
  int32_t handle = 0;
  try {
    f->domain[0] = 0;
    f->domain[1] = 1;
    for (int i = 0; i < n; ++i) {
      // The range spans exactly the two end values, so 0 stands for the smaller and 15 for the
      // larger. Where both are equal, every sample gives that value.
      f->range[2 * i] = std::fmin(s.c[i], e.c[i]);
      f->range[2 * i + 1] = std::fmax(s.c[i], e.c[i]);
    }
    f->size[0] = 16;
    f->bitsPerSample = 4;
    // Sample j of output i, packed two to a byte, high nibble first.
    for (int j = 0; j < 16; ++j) {
      for (int i = 0; i < n; ++i) {
        // A falling component counts down. From 0.8 to 0.2 the range is 0.2 to 0.8: sample 0 is 15
        // and gives 0.8, sample 15 is 0 and gives 0.2.
        const int v = s.c[i] <= e.c[i] ? j : 15 - j;
        // Outputs of one sample lie side by side: with n = 3, sample 1 of output 2 is nibble 5,
        // the low half of byte 2.
        const int at = j * n + i;
        samples[static_cast<size_t>(at / 2)] |= static_cast<uint8_t>(at % 2 == 0 ? v << 4 : v);
      }
    }
    f->data = samples.data();
    f->dataLength = static_cast<int32_t>(samples.size());
    onCreatorError(pl_CreateFunction(m_pdf, f, &handle));
  } catch (...) {
    // The function data is released on failure as well, and nothing enters the cache.
    pl_FreeFunction(m_pdf, &f);
    throw;
  }
  pl_FreeFunction(m_pdf, &f);
  m_shadingFunctions[key] = handle;
  return handle;
}

// The matrix is kept along with the handle, because a pattern is made for the coordinates in force
// at that moment. Registering a name again replaces both.
void RenderPDF::PDFCreator::registerPattern(const UnicodeString& name, int32_t handle) {
  m_patterns[name] = handle;
  m_patternMatrices[name] = m_state.getMatrix();
}

// Tells whether a pattern can be used again as it is. If the matrix has changed since, the answer
// is false and the pattern has to be registered anew. Without a writer the answer is true, as
// there is nothing to build.
bool RenderPDF::PDFCreator::isPatternRegistered(const UnicodeString& name) const {
  if (!m_pdf) return true;
  if (m_patterns.find(name) == m_patterns.end()) return false;
  auto it = m_patternMatrices.find(name);
  if (it == m_patternMatrices.end()) return true;
  const QXTransMatrix& a = it->second;
  const QXTransMatrix& b = m_state.getMatrix();
  // The comparison is exact, so even a tiny difference in the matrix counts as a change.
  return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.e == b.e && a.f == b.f;
}

}  // namespace QelRender
