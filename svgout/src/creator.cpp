/*
 * Drives the writing of SVG documents, from opening a root element to placing the finished files.
 * The order is initRootSvg, startPage, drawing calls, endPage, finishRootSvg, repeated for further
 * documents, then finish once. Drawing calls are passed to the profile object made by initRootSvg,
 * which builds the document tree. The page tables filled by startPage and endPage let links
 * between pages be resolved; a document whose links are not yet solvable waits in pageDocuments_
 * until finish. Errors in the two finishing calls go to the handler, while those of other calls
 * are thrown to the caller.
 */
#include "svgout/svg_creator.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "corelib/qxstring.h"
#include "corelib/qxxml.h"
#include "messages.h"
#include "profile.h"
#include "svgout/svg_zip_stream.h"

namespace SVGCreatorNS {

using namespace QXCommonNS;

namespace {

// One handler, built at first use, is shared by the creators that have none of their own.
SVGCDefaultErrHandler& defaultHandler() {
  static SVGCDefaultErrHandler handler;
  return handler;
}

// Asks twice, once through the URI and once with its local path.
bool locationExists(const QXUri& uri) {
  return uri.isFileExists() || QXUri::isFileExists(uri.getLocalPath());
}

}  // namespace

SVGCreator::SVGCreator(SVGConfig* config, SVGPageUri* pageUri)
    : config_(config), pageUri_(pageUri), handler_(&defaultHandler()) {}

SVGCreator::~SVGCreator() = default;

// The caller takes ownership. A type other than the three listed gives the full profile.
SVGCImpl* SVGCreator::createImplInstance(int type, SVGConfig* config) {
  switch (type) {
    case SVGConfig::SVG_BASIC: return new SVGBasicImpl(config);
    case SVGConfig::SVG_TINY: return new SVGTinyImpl(config);
    case SVGConfig::SVG_MOBILE: return new SVGPlazmicImpl(config);
    default: return new SVGFullImpl(config);
  }
}

// The gate for the drawing calls: it throws when no root is open, which is the case before
// initRootSvg and again after finishRootSvg has dropped the profile.
SVGCImpl& SVGCreator::profile() {
  if (!profile_) throwCreatorError(MSG_NULL_TREE);
  return *profile_;
}

UnicodeString SVGCreator::getErrorMessage(int code, const UnicodeString& inserted) {
  return messageText(code, inserted);
}

// Opens a document that is to end in a file. The settings are checked first, so a failed check
// throws before the profile is replaced. Folders are tested for existence just when output is
// local and not streamed.
void SVGCreator::initRootSvg(const UnicodeString& path) {
  outputPath_ = path;
  const bool checkLocal = config_->isLocalOut() && !config_->isStreamOut();
  UnicodeString folder;
  if (checkLocal) {
    folder = pageUri_->getInitialUri().getBaseString();
    if (!folder.isEmpty() && !QXUri::isFileExists(folder)) throwCreatorError(MSG_OUTPUT_PATH, folder);
  }
  const int proc = config_->getImageProcType();
  const UnicodeString& copyPath = config_->getImageCopyPath();
  // Both copying modes need a place to put the images, whatever the kind of output.
  if ((proc == SVGConfig::IMG_COPY_ALL || proc == SVGConfig::IMG_COPY) && copyPath.isEmpty())
    throwCreatorError(MSG_COPY_URI);
  if (!copyPath.isEmpty()) {
    QXUri copy(copyPath, QXUri::AUTO_STRING);
    // A relative copy path is taken from the output folder, so "./" means that folder itself. The
    // folder is filled in above for checked local output and is otherwise empty.
    if (!copy.isAbsolute()) copy = QXUri(QXUri(folder, QXUri::AUTO_STRING), copyPath, QXUri::AUTO_STRING);
    if (checkLocal && !locationExists(copy)) throwCreatorError(MSG_COPY_URI_MISSING, copyPath);
  }
  profile_.reset(createImplInstance(config_->getSVGType(), config_));
  // With no stream set, finishSteps writes streamed output to outputPath_ instead.
  outputStream_ = nullptr;
  profile_->setOutputFolder(pageUri_->getInitialUri().getBaseString());
  profile_->initRootSvg();
}

// Opens a document that ends in a stream of the caller's, which must stay alive until finish has
// written to it. No folder is known here, so locally streamed output with copied images needs an
// absolute copy path.
void SVGCreator::initRootSvg(std::ostream* stream) {
  profile_.reset(createImplInstance(config_->getSVGType(), config_));
  outputPath_.remove();
  outputStream_ = stream;
  profile_->initRootSvg();
  const int proc = config_->getImageProcType();
  if (proc == SVGConfig::IMG_COPY_ALL || proc == SVGConfig::IMG_COPY) {
    const UnicodeString& copyPath = config_->getImageCopyPath();
    if (copyPath.isEmpty()) throwCreatorError(MSG_COPY_URI);
    if (config_->isLocalOut() && config_->isStreamOut() && !QXUri(copyPath, QXUri::AUTO_STRING).isAbsolute())
      throwCreatorError(MSG_COPY_URI_ABSOLUTE);
  }
}

void SVGCreator::setCanvasSize(QXLength width, QXLength height) { profile().setCanvasSize(width, height); }

void SVGCreator::setCanvasSize(QXLength width, QXLength height, QXUnitType unit) {
  profile().setCanvasSize(width, height, unit);
}

// Registers the page's file name, needed to resolve links to this page, and gives the page a view
// of its own. The box's edges become position and size: left 10 and right 110 give x 10 and width
// 100.
void SVGCreator::startPage(int page, const QXLengthRect& box) {
  SVGCImpl& p = profile();
  currentPage_ = page;
  // The first page seen, not the lowest number, is the one that may end under the caller's name.
  if (pageCount_ == 0) firstPage_ = page;
  ++pageCount_;
  pageViews_.clear();
  pageFiles_.emplace(page, pageUri_->getPageFile(page));
  const float left = box.left, top = box.top, right = box.right, bottom = box.bottom;
  // Calls the profile directly, so the page's own mark does not enter pageViews_.
  p.setInternalView(SVGReferenceId::getPageReferenceMark(page), left, top, right - left, bottom - top);
}

// Ties the views named on this page to its number. The resolver reads these tables, so endPage
// must come before finishRootSvg for the page's views to be known there.
void SVGCreator::endPage() {
  for (const UnicodeString& id : pageViews_) {
    viewPages_.emplace(id, currentPage_);
    allViews_.insert(id);
  }
  pageViews_.clear();
}

// A null document or stream is ignored without an error.
void SVGCreator::saveDocument(QXDocument* document, std::ostream* stream) {
  if (!document || !stream) return;
  if (config_->isGzipCompression()) {
    // The zip stream lives in this block alone, so it is destroyed before the caller commits or
    // flushes the stream beneath it.
    SVGZipStream zip(stream);
    document->save(config_->getCreatorInfo(), UnicodeString(), zip, nullptr, config_->getEncoding());
  } else {
    document->save(config_->getCreatorInfo(), UnicodeString(), *stream, nullptr, config_->getEncoding());
  }
}

// Writes one document to one file, in place whole or not at all. Both ways out release all streams
// of the config, not just this one, so no other stream from createOStream may be in use across the
// call.
void SVGCreator::writeDocument(QXDocument* document, const UnicodeString& target) {
  std::ostream* out = config_->createOStream(target);
  if (!out) throwCreatorError(MSG_OUTPUT_CREATE, target);
  try {
    saveDocument(document, out);
  } catch (...) {
    // Abandoned before the release, which would otherwise commit a stream that is still good.
    config_->abandonOStream(out);
    config_->releaseOStream();
    throw;
  }
  const bool written = config_->commitOStream(out);
  config_->releaseOStream();
  // A file that could not be written whole is reported, never taken for done; the file that
  // was there before stays.
  if (!written) throwCreatorError(MSG_OUTPUT_CREATE, target);
}

// Runs one of the two finishing methods and turns exceptions into handler calls: a QXError is
// passed on with its contents, anything else is reported as unknown.
void SVGCreator::underHandler(void (SVGCreator::*steps)()) {
  try {
    (this->*steps)();
  } catch (const QXError& e) {
    handler_->onError(e);
  } catch (...) {
    handler_->onUnknownError();
  }
}

void SVGCreator::finishRootSvg() { underHandler(&SVGCreator::finishRootSvgSteps); }

// Closes the current document and decides when it is written. With one file per page, a document
// whose references can be resolved is written at once and need not be kept in memory; otherwise it
// waits for finishSteps. Streamed and multiple-page output waits in any case.
void SVGCreator::finishRootSvgSteps() {
  SVGCImpl& p = profile();
  p.finishDocument();
  // This reference keeps the document alive after the profile is dropped below.
  QXPtr<QXDocument> document = p.getDocument();
  if (!config_->isStreamOut() && !config_->isMultiplePage()) {
    SVGReferenceId resolver;
    resolver.setRefernceIdInfo(false, allViews_, viewPages_, pageFiles_);
    QXElement* root = document->getDocumentElement();
    // Asked before solving: a link to a page not yet started has no entry in the tables, so such a
    // document must wait.
    if (resolver.isSolvedReferenceId(currentPage_, root)) {
      // Written now, so resolved now: its view ids and links are final.
      resolver.solveReferenceId(currentPage_, root);
      const QXUri target = pageUri_->getPageUri(currentPage_);
      std::error_code ec;
      // While this is the sole page, it may still end under the caller's name. If a file with the
      // numbered name already exists, writing now would replace it for nothing, so the page is
      // held until the number of pages is known.
      if (pageCount_ == 1 && !config_->isSinglePageNumber() &&
          std::filesystem::exists(QXCStr::toBytes(target.getLocalPath()), ec))
        heldFirstPage_ = document;
      else
        writeDocument(document, target.toString());
    } else {
      pageDocuments_[currentPage_] = document;
    }
  } else {
    pageDocuments_[currentPage_] = document;
  }
  // From here on drawing calls throw until the next initRootSvg.
  profile_.reset();
}

void SVGCreator::finish() { underHandler(&SVGCreator::finishSteps); }

// Resolves the waiting documents and writes them, then settles the name of a run of one page. It
// must come after the last finishRootSvg, when the tables hold all pages. Documents already
// written are not touched again.
void SVGCreator::finishSteps() {
  SVGReferenceId resolver;
  resolver.setRefernceIdInfo(config_->isMultiplePage(), allViews_, viewPages_, pageFiles_);
  for (auto& [page, document] : pageDocuments_) resolver.solveReferenceId(page, document->getDocumentElement());

  if (config_->isStreamOut() || config_->isMultiplePage()) {
    if (pageDocuments_.empty()) return;
    // Streamed and multiple-page output end in a single document, taken from the front of the
    // waiting ones.
    QXDocument* lowest = pageDocuments_.begin()->second;
    if (config_->isStreamOut() && outputStream_) {
      saveDocument(lowest, outputStream_);
      // The stream belongs to the caller, so it is flushed but neither committed nor released.
      outputStream_->flush();
      return;
    }
    // One document into the file named at initRootSvg (also for stream
    // output when the root document was opened with a path).
    writeDocument(lowest, outputPath_);
    return;
  }
  // A run of one page ends under the caller's name. A page not written yet goes there at once,
  // so that no file of the page's numbered name is replaced on the way.
  const bool single = pageCount_ == 1 && !config_->isSinglePageNumber();
  // Tells whether the page has already been written under the caller's name, in which case the
  // renaming at the end is skipped.
  bool direct = false;
  for (auto& [page, document] : pageDocuments_) {
    // For a run of just page 1 this is true and the document goes to the initial URI; with three
    // pages it is false for all of them and they get numbered names.
    const bool toInitial = single && page == firstPage_;
    writeDocument(document, (toInitial ? pageUri_->getInitialUri() : pageUri_->getPageUri(page)).toString());
    direct = direct || toInitial;
  }
  if (heldFirstPage_) {
    QXPtr<QXDocument> held = heldFirstPage_;
    // Cleared before the write, so a failure does not leave the page held for another finish.
    heldFirstPage_ = nullptr;
    // If more pages followed, the held page takes its numbered name after all, replacing the file
    // that was there.
    writeDocument(held, (single ? pageUri_->getInitialUri() : pageUri_->getPageUri(firstPage_)).toString());
    direct = direct || single;
  }
  // Reached when the single page was written early by finishRootSvgSteps, because no file had its
  // numbered name. That file is now moved to the caller's name.
  if (single && !direct) {
    const std::string from = QXCStr::toBytes(pageUri_->getPageUri(firstPage_).getLocalPath());
    const std::string to = QXCStr::toBytes(pageUri_->getInitialUri().getLocalPath());
    if (!from.empty() && !to.empty()) std::rename(from.c_str(), to.c_str());
  }
}

bool SVGCreator::hasError() const { return config_->hasError(); }
QXError SVGCreator::popError() { return config_->popError(); }

// Null brings back the shared default, so handler_ can be called without a check. An open profile
// is told as well.
void SVGCreator::setErrorHandler(SVGCErrHandler* handler) {
  handler_ = handler ? handler : &defaultHandler();
  if (profile_) profile_->setErrorHandler(handler_);
}

// Builds the error for the caller to use; it is neither thrown nor put in the config's list.
QXError SVGCreator::getSingleFileMaxHeightError() const {
  return QXError(MSG_HEIGHT_EXCEEDED, messageText(MSG_HEIGHT_EXCEEDED), UnicodeString(), -1, -1);
}

QXError SVGCreator::getSingleFileMaxPagesError() const {
  return QXError(MSG_PAGES_EXCEEDED, messageText(MSG_PAGES_EXCEEDED), UnicodeString(), -1, -1);
}

// Must be paired with popState, which names the same kind of state.
void SVGCreator::pushState() { profile().pushState(GROUP_STATE); }
void SVGCreator::popState() { profile().popState(GROUP_STATE); }
void SVGCreator::setScale(float scale) { profile().setScale(scale); }
void SVGCreator::setTransMatrix(const SVGMatrix& matrix) { profile().context()->setTransform(matrix); }

void SVGCreator::setFillColor(const QXColor& color) { profile().context()->setFillPaint(color.toString(true)); }
void SVGCreator::setFillColorId(const UnicodeString& id) { profile().context()->setFillPaintId(id); }
void SVGCreator::setFillColorName(const UnicodeString& name) { profile().context()->setFillPaint(name); }
void SVGCreator::setStrokeColor(const QXColor& color) {
  profile().context()->setStrokePaint(color.toString(true));
}
void SVGCreator::setStrokeColorId(const UnicodeString& id) { profile().context()->setStrokePaintId(id); }
void SVGCreator::setStrokeColorName(const UnicodeString& name) { profile().context()->setStrokePaint(name); }
// Like the setters around it, this changes the requested style in the profile's context and draws
// nothing itself.
void SVGCreator::setStrokeWidth(QXLength width) { profile().context()->requested().strokeWidth = width; }
void SVGCreator::setLineCap(LINECAP cap) { profile().context()->requested().lineCap = cap; }
void SVGCreator::setLineJoin(LINEJOIN join) { profile().context()->requested().lineJoin = join; }
void SVGCreator::setMiterLimit(float limit) { profile().context()->requested().miterLimit = limit; }

// Replaces the whole pattern. A null array or a count of 0 leaves it empty, while the offset is
// stored in any case.
void SVGCreator::setDashLine(const QXLength* lengths, int count, QXLength offset) {
  SVGStyleSet& s = profile().context()->requested();
  s.dashArray.clear();
  for (int i = 0; lengths && i < count; ++i) s.dashArray.push_back(lengths[i]);
  s.dashOffset = offset;
}

void SVGCreator::setFillRule(FILLRULE rule) { profile().context()->setFillRule(rule); }
void SVGCreator::setClipRuleAttrVal(CLIPRULE rule) { profile().context()->requested().clipRule = rule; }
void SVGCreator::setOpacity(float value, OPACITYDEST target) { profile().context()->setOpacity(value, target); }
void SVGCreator::setMaskReference(const UnicodeString& id) { profile().context()->setMaskReference(id); }

// The font is both input and output: the caller's object is overwritten with the one now in the
// requested style. A null font is ignored, even with no document open.
void SVGCreator::setFont(SVGFont* font, QXFontService_NS::FS_ExtraFonts* extras) {
  if (!font) return;
  SVGCImpl& p = profile();
  p.setFont(*font, extras);
  // The registry may have given the font a reference name of its own.
  *font = p.context()->requested().styleFont;
}
void SVGCreator::drawImage(QelGraphic::QLGraphicImage* image, int, const QXLength& width, const QXLength& height,
                           const QXLength& x, const QXLength& y) {
  profile().drawImage(image, width, height, x, y);
}
void SVGCreator::setGlyph(uint16_t glyph, const char16_t* chars, int count) { profile().setGlyph(glyph, chars, count); }
void SVGCreator::setTextAnchor(TEXTANCHOR anchor) { profile().context()->requested().textAnchor = anchor; }
void SVGCreator::setTextDecoration(TEXTDECORATION decoration) {
  profile().context()->requested().textDecoration = decoration;
}
void SVGCreator::setLetterSpacing(QXLength spacing) { profile().context()->requested().letterSpacing = spacing; }
void SVGCreator::setWordSpacing(QXLength spacing) { profile().context()->requested().wordSpacing = spacing; }
void SVGCreator::setWritingMode(const QXName& mode) { profile().context()->requested().writingMode = mode; }

void SVGCreator::drawText(const UnicodeString& text, const std::vector<QXLength>& xs,
                          const std::vector<QXLength>& ys, const std::vector<float>& rotations, PAINTMODE paint,
                          QelFont::QLStringWithGlyphInfo* glyphs, bool first, bool second) {
  profile().drawText(text, xs, ys, rotations, paint, glyphs, first, second);
}

// The form for one position: it wraps x, y and a rotation of 0 in lists of one item each and uses
// the same profile call as the form above.
void SVGCreator::drawText(const UnicodeString& text, QXLength x, QXLength y, PAINTMODE paint,
                          QelFont::QLStringWithGlyphInfo* glyphs, bool first, bool second) {
  profile().drawText(text, std::vector<QXLength>{x}, std::vector<QXLength>{y}, std::vector<float>{0.0f}, paint,
                     glyphs, first, second);
}

void SVGCreator::drawRect(QXLength x, QXLength y, QXLength width, QXLength height, QXLength rx, QXLength ry,
                          PAINTMODE paint) {
  profile().drawRect(x, y, width, height, rx, ry, paint);
}
void SVGCreator::drawCircle(QXLength cx, QXLength cy, QXLength r, PAINTMODE paint) {
  profile().drawCircle(cx, cy, r, paint);
}
void SVGCreator::drawEllipse(QXLength cx, QXLength cy, QXLength rx, QXLength ry, PAINTMODE paint) {
  profile().drawEllipse(cx, cy, rx, ry, paint);
}
void SVGCreator::drawLine(QXLength x1, QXLength y1, QXLength x2, QXLength y2, PAINTMODE paint) {
  profile().drawLine(x1, y1, x2, y2, paint);
}
// Differs from drawPolygon just in the flag, true here and false there; both use the same profile
// method.
void SVGCreator::drawPolyline(float* coordinates, int count, PAINTMODE paint) {
  profile().drawPolyline(coordinates, count, true, paint);
}
void SVGCreator::drawPolygon(float* coordinates, int count, PAINTMODE paint) {
  profile().drawPolyline(coordinates, count, false, paint);
}

void SVGCreator::startPathData() { profile().startPathData(); }
void SVGCreator::setPathMoveTo(const QXLengthPoint& p) { profile().setPathMoveTo(p); }
void SVGCreator::setPathLineTo(const QXLengthPoint& p) { profile().setPathLineTo(p); }
void SVGCreator::setPathCubicBezierCurveTo(const QXLengthPoint& c1, const QXLengthPoint& c2,
                                           const QXLengthPoint& p) {
  profile().setPathCubicBezierCurveTo(c1, c2, p);
}
void SVGCreator::setPathQuadraticBezierCurveTo(const QXLengthPoint& c, const QXLengthPoint& p) {
  profile().setPathQuadraticBezierCurveTo(c, p);
}
void SVGCreator::setPathClosepath() { profile().setPathClosepath(); }
void SVGCreator::endPathData(PAINTMODE paint) { profile().endPathData(paint); }

// The units passed in are ignored, here and in startClipRect: clip shapes are set in user space.
void SVGCreator::startClipDef(UNITSTYPE) { profile().startClipDef(UNITS_USER_SPACE); }
void SVGCreator::startClipRect(UNITSTYPE) { profile().startClipRect(UNITS_USER_SPACE); }
void SVGCreator::endClipDef() { profile().endClipDef(); }
void SVGCreator::doClip() { profile().doClip(); }

UnicodeString SVGCreator::startMask(QXLength x, QXLength y, QXLength width, QXLength height, UNITSTYPE units,
                                    UNITSTYPE contentUnits) {
  return profile().startMask(x, y, width, height, units, contentUnits);
}
void SVGCreator::endMask() { profile().endMask(); }

UnicodeString SVGCreator::startLinearGradient(QXLength x1, QXLength y1, QXLength x2, QXLength y2, SVGMatrix matrix,
                                              UNITSTYPE units, GRADSPERADMOD spread) {
  return profile().startLinearGradient(x1, y1, x2, y2, matrix, units, spread);
}
UnicodeString SVGCreator::startLinearGradient(const QXLengthPoint& start, const QXLengthPoint& end,
                                              const SVGMatrix& matrix, UNITSTYPE units, GRADSPERADMOD spread) {
  return profile().startLinearGradient(start.x, start.y, end.x, end.y, matrix, units, spread);
}
UnicodeString SVGCreator::startRadialGradient(QXLength cx, QXLength cy, QXLength r, QXLength fx, QXLength fy,
                                              SVGMatrix matrix, UNITSTYPE units, GRADSPERADMOD spread) {
  return profile().startRadialGradient(cx, cy, r, fx, fy, matrix, units, spread);
}
void SVGCreator::setStopColor(const QXColor& color, float offset, float opacity) {
  profile().setStopColor(color, offset, opacity);
}
void SVGCreator::endGradiant() { profile().endGradiant(); }

UnicodeString SVGCreator::startPattern(const QXLengthRect& tile, const QXLengthRect& view, SVGMatrix matrix,
                                       UNITSTYPE units, UNITSTYPE contentUnits) {
  return profile().startPattern(tile, view, matrix, units, contentUnits);
}
void SVGCreator::endPattern() { profile().endPattern(); }

void SVGCreator::startLink(const UnicodeString& href, const QXName& show) { profile().startLink(href, show); }

// Turns a link value into an href. An internal destination wins over an external one. Within it a
// page number comes first and gives "#" with that page's mark, the same mark startPage gives the
// page's view, so the two meet.
void SVGCreator::startLink(const QXValue& link) {
  UnicodeString href;
  const QXValue internal = link.getNamedItem(QXName(QXN_internal_destination));
  if (!internal.isNull()) {
    const QXNamedValueMap& map = internal.getNamedValueMap();
    if (map.hasNamedItem(QXName(QXN_page))) {
      // A link to a page's own view, rewritten once the page's place is known.
      href = UnicodeString(u"#").append(
          SVGReferenceId::getPageReferenceMark(map.getNamedItem(QXName(QXN_page)).getIntegerValue()));
    } else {
      href = u"#";
      // The order is the priority: the first key present supplies the name and the rest are not
      // looked at. With none of them the href stays a bare "#".
      for (QXNameEnum n : {QXN_nameddest, QXN_uri, QXN_ref_id}) {
        if (map.hasNamedItem(QXName(n))) {
          href.append(map.getNamedItem(QXName(n)).getStringValue());
          break;
        }
      }
    }
  } else {
    href = link.getNamedItem(QXName(QXN_external_destination)).getStringValue();
  }
  const QXName show = link.getNamedItem(QXName(QXN_show_destination)).getNameValue();
  profile().startLink(href, show);
}

void SVGCreator::endLink() { profile().endLink(); }

// Also notes the id for endPage, which ties it to the current page. It must therefore be called
// between startPage, which clears the notes, and endPage.
void SVGCreator::setInternalView(const UnicodeString& id, float x, float y, float width, float height) {
  profile().setInternalView(id, x, y, width, height);
  pageViews_.insert(id);
}

}  // namespace SVGCreatorNS
