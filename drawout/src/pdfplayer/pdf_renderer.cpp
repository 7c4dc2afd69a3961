// The PDF page player: the document it reads through, loading the page, its geometry,
// the caches, the page manager and the replay loop.
#include "drawout/pdf_renderer.h"

#include <memory>
#include <utility>
#include <vector>

#include "corelib/qxmemstream.h"
#include "drawout/pdf_interact_obj.h"
#include "fpbase/scope_guard.h"
#include "drawout/render_error.h"
#include "pdf_image.h"
#include "pdf_operators.h"
#include "pdf_pattern.h"
#include "pdf_text.h"
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfcontent.h"
#include "pdfcore/qxpdferror.h"
#include "pdfcore/qxpdfpage.h"

namespace QelRender_PDF {

using namespace QXPDFNS;

// ---- the document ----

QxPdfLib::QxPdfLib(std::shared_ptr<const std::vector<uint8_t>> bytes, const UnicodeString& password)
    : m_bytes(bytes ? std::move(bytes) : std::make_shared<const std::vector<uint8_t>>()) {
  // The document reads the graphic's bytes in place (a string stream would hold a second copy).
  m_stream = std::make_unique<QXCommonNS::QXStrStream>(reinterpret_cast<const char*>(m_bytes->data()),
                                                       m_bytes->size(), false);
  // The document reports errors through the static relay with this object as its user data, so
  // whichever listener is set at that moment hears them.
  QXPtr<QXPDF> doc = new QXPDF(&QxPdfLib::relay, this);
  try {
    m_openStatus = int(doc->begin(*m_stream, true, int(m_bytes->size()), password));
    // Kept only on status 0; after a failed opening m_document stays null, isOpen() is false and
    // getPage() returns null.
    if (m_openStatus == 0) m_document = doc;
  } catch (const QXPDFError& e) {
    m_openStatus = int(e.getCode());
  } catch (const QXCommonNS::QXError& e) {
    m_openStatus = int(e.getErrorCode());
  }
  // An exception may itself carry code 0, which would read as success with no document behind it.
  if (m_openStatus == 0 && !m_document) m_openStatus = -1;
}

QxPdfLib::~QxPdfLib() = default;

// The library is stored on the graphic under its type identifier, so all players of one graphic
// share the open document, the load counts and the single error listener. The bare pointer
// returned is good for as long as the graphic holds the object.
QxPdfLib* QxPdfLib::forGraphic(QLGraphicImage* graphic) {
  if (!graphic) return nullptr;
  if (QXRCObject* o = graphic->getRenderObject(getStaticTypeID())) return static_cast<QxPdfLib*>(o);
  QXPtr<QxPdfLib> lib = new QxPdfLib(graphic->sharedBytes(), graphic->getPassword());
  graphic->setRenderObject(lib.get());
  return lib.get();
}

bool QxPdfLib::isOpen() const { return m_document; }
QXPDF* QxPdfLib::getDocument() const { return m_document.get(); }

// Page numbers start at 1. Numbers out of range and PDF errors give null; other exceptions pass
// through to the caller.
QXPtr<QXPDFPage> QxPdfLib::getPage(int number) {
  if (!m_document || number < 1) return nullptr;
  try {
    if (number > m_document->getPageCount()) return nullptr;
    return m_document->getPage(number);
  } catch (const QXPDFError&) {
    return nullptr;
  }
}

int QxPdfLib::getLoadContentsCount(int page) const {
  auto it = m_loadCounts.find(page);
  // One less than the stored count: a stored 1 gives 0, the same as a page not yet counted.
  // Loading takes 0 as the first time and reports warnings only then.
  return it == m_loadCounts.end() ? 0 : it->second - 1;
}

void QxPdfLib::setErrorListener(ErrorListener listener, void* user) {
  m_listener = listener;
  m_user = user;
}

bool QxPdfLib::relay(const QXPDFError& error, void* self) {
  auto* lib = static_cast<QxPdfLib*>(self);
  return lib->m_listener ? lib->m_listener(error, lib->m_user) : false;
}

// ---- the page manager ----

void PageManager::pushRenderer(PdfRenderer* player) {
  // The queue runs from the oldest player to the one drawn last, and holds a reference to each.
  std::lock_guard<std::mutex> guard(m_lock);
  // A player drawn again straight away is already last and keeps its image data.
  if (!m_queue.empty() && m_queue.back().get() == player) return;
  for (auto it = m_queue.begin(); it != m_queue.end();) {
    // Drops the player's old place, since it goes to the end below, and also players whose last
    // reference is the queue's own.
    if (it->get() == player || (*it)->getRefCount() == 1) {
      it = m_queue.erase(it);
    } else {
      ++it;
    }
  }
  if (m_queue.size() >= kKeptPlayers) {
    // The player leaving a full queue gives up everything abandonImage can release; the one that
    // was last until now, below, gives up less and stays queued.
    m_queue.front()->abandonImage(true);
    m_queue.pop_front();
  }
  if (!m_queue.empty()) m_queue.back()->abandonImage(false);
  m_queue.emplace_back(player);
}

size_t PageManager::size() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_queue.size();
}

bool PageManager::contains(const PdfRenderer* player) const {
  std::lock_guard<std::mutex> guard(m_lock);
  for (const auto& p : m_queue)
    if (p.get() == player) return true;
  return false;
}

// ---- the player ----

PdfRenderer::PdfRenderer(QLGraphicImage* graphic, Formatter* formatter)
    : GraphicRenderer(graphic, formatter, UnicodeString(), QXLength(0.0f), 0, QXName()) {}

PdfRenderer::~PdfRenderer() {
  // The operators go first, so that this player's own list no longer holds glyphs when the holder
  // clears them.
  m_operators.clear();
  // The document's Type 3 glyphs go with a player that used them (operators still holding one
  // keep it).
  if (m_glyphHolder) static_cast<PdfGlyphHolder*>(m_glyphHolder.get())->clearType3Glyph();
  delete m_interactObjects;
}

namespace {

// Whole turns are taken off until r lies in 0 to 360, then it is cut to a quarter turn: -90 gives
// 270, 450 gives 90 and 95 gives 90. 360 itself is kept, which is why getInitialMatrix takes the
// remainder.
int normaliseRotation(int r) {
  while (r < 0) r += 360;
  while (r > 360) r -= 360;
  return r / 90 * 90;
}

}  // namespace

int PdfRenderer::setPageRotation(int angle) {
  // Negative angles are counted back from 359: -90 gives 359 - 89 = 270 and -360 gives 0. Widening
  // to 64 bits lets even the smallest int be negated.
  const int r = angle < 0 ? 359 - int((-(int64_t(angle)) - 1) % 360) : angle % 360;
  m_pageRotation = r / 90 * 90;
  return m_pageRotation;
}

QelRender::QXRectT PdfRenderer::getCropBox() const {
  // In PDF coordinates y grows upwards, so the top of the rectangle is the larger y2.
  return QelRender::QXRectT(m_pageBox.x1, m_pageBox.y2, m_pageBox.x2, m_pageBox.y1);
}

QXTransMatrix PdfRenderer::getInitialMatrix() const {
  const float x1 = m_pageBox.x1, y1 = m_pageBox.y1, w = m_pageWidth, h = m_pageHeight;
  // Each matrix turns the page and brings it to an origin at the top left with y growing
  // downwards. For a box 0 0 612 792, no rotation sends (0, 792) to (0, 0); 90 sends the lower
  // left corner (0, 0) there instead, and the page becomes 792 wide and 612 high.
  switch (m_pageRotation % 360) {
    case 90:
      return QXTransMatrix(0, 1, 1, 0, -y1, -x1);
    case 180:
      return QXTransMatrix(-1, 0, 0, 1, x1 + w, -y1);
    case 270:
      return QXTransMatrix(0, -1, -1, 0, y1 + h, x1 + w);
    default:
      return QXTransMatrix(1, 0, 0, -1, -x1, y1 + h);
  }
}

QelRender::QXRectT PdfRenderer::transTargetArea(const QelRender::QXRectT& r) const {
  const PdfBox b = PdfBox{r.left, r.top, r.right, r.bottom}.transformed(getInitialMatrix());
  return b.toRect();
}

UnicodeString PdfRenderer::makeErrorPageNo() const {
  if (!m_loadingPage) return UnicodeString();
  return UnicodeString(u" : page ") + UnicodeString::fromUTF8(std::to_string(m_loadingPage->getPageNumber()));
}

bool PdfRenderer::listener(const QXPDFError& error, void* user) {
  // A null user comes from a page that was loaded before, so its messages are not reported a
  // second time.
  if (!user) return false;
  auto* self = static_cast<PdfRenderer*>(user);
  UnicodeString text = error.getMessage() + self->makeErrorPageNo();
  QelRender::pushError(self->getFormatter(),
                       error.getCode() < 2048 ? QelRender::RENDER_QXPDF_WARNING : QelRender::RENDER_QXPDF_INFO, text,
                       error.getCode());
  return false;
}

void PdfRenderer::warningBlendMode(const std::string& mode) {
  if (mode.empty() || mode == "Normal" || !m_loadingPage || !m_lib) return;
  // Reported only during the first load of the page, and below only once for each mode, however
  // many objects use it.
  if (m_lib->getLoadContentsCount(m_loadingPage->getPageNumber()) != 0) return;
  for (const std::string& m : m_warnedBlendModes)
    if (m == mode) return;
  m_warnedBlendModes.push_back(mode);
  QelRender::pushError(getFormatter(), QelRender::RENDER_BLEND_MODE,
                       UnicodeString::fromUTF8(mode) + makeErrorPageNo());
}

// Follows the same rules as warningBlendMode: first load only, once for each type.
void PdfRenderer::warningShadingType(int type) {
  if (!m_loadingPage || !m_lib) return;
  if (m_lib->getLoadContentsCount(m_loadingPage->getPageNumber()) != 0) return;
  for (int t : m_warnedShadingTypes)
    if (t == type) return;
  m_warnedShadingTypes.push_back(type);
  static const char16_t* const kPhrases[] = {u"",
                                             u" function-based shadings",
                                             u" axial shadings",
                                             u" radial shadings",
                                             u" free-form gouraud-shaded triangle meshes",
                                             u" lattice-form gouraud-shaded triangle meshes",
                                             u" coons patch meshes",
                                             u" tensor-product patch meshes"};
  UnicodeString text = UnicodeString::fromUTF8(std::to_string(type));
  // Types outside 1 to 7 have no phrase and must not index the table; they are reported by their
  // number alone.
  if (type >= 1 && type <= 7) text += kPhrases[type];
  QelRender::pushError(getFormatter(), QelRender::RENDER_SHADING_TYPE, text + makeErrorPageNo());
}

// Reads the page's boxes, rotation and blending space, then either reads the content or leaves it
// to the first render. The interactive objects are loaded on the failing paths too, once a page
// has been found.
void PdfRenderer::loaddata(PdfInteractObjPages* pageObjects) {
  QLGraphicImage* graphic = getImage();
  m_lib = QxPdfLib::forGraphic(graphic);
  if (!m_lib) return;
  const int number = graphic->getPageNumber();
  m_loadingPage = m_lib->getPage(number);
  if (!m_loadingPage) return;
  m_lib->beginLoadContents(number);
  // The listener must be set after beginLoadContents, because the count it depends on includes
  // this load.
  m_lib->setErrorListener(&PdfRenderer::listener, m_lib->getLoadContentsCount(number) == 0 ? this : nullptr);
  // Has to run on every way out below: the shared library would otherwise keep a pointer to this
  // player, and render() draws nothing while m_loadingPage is set.
  auto cleanUp = [&] {
    m_lib->setErrorListener(nullptr, nullptr);
    m_loadingPage = nullptr;
  };
  try {
    QXPDFRect media, crop;
    if (m_loadingPage->getMediaBox(media)) {
      // The corners may come in any order, so both boxes are normalised before they are
      // intersected. A media box 0 0 612 792 with a crop box -10 0 300 900 gives 0 0 300 792.
      PdfBox box = PdfBox{media.left, media.bottom, media.right, media.top}.normalised();
      if (m_loadingPage->getCropBox(crop))
        box = box.intersect(PdfBox{crop.left, crop.bottom, crop.right, crop.top}.normalised());
      if (box.isEmpty()) box = PdfBox();
      m_pageBox = box;
    } else {
      m_pageBox = PdfBox{0, 0, 612, 792};
    }
    m_pageWidth = m_pageBox.x2 - m_pageBox.x1;
    m_pageHeight = m_pageBox.y2 - m_pageBox.y1;
    // A new load also discards a rotation set earlier with setPageRotation.
    m_pageOrgRotation = m_pageRotation = normaliseRotation(m_loadingPage->getRotate());
    const QXPDFName cs = m_loadingPage->getTransparencyColorSpaceName();
    m_transparencyCS = cs == QXPDFName() ? std::string("DeviceCMYK") : std::string(cs.toString());
    // Remembers whether the page named its space, since the name alone cannot tell a DeviceCMYK
    // from the page from the one filled in here.
    m_transparencyCSNamed = !(cs == QXPDFName());
    {
      std::lock_guard<std::mutex> guard(m_textFontsLock);
      m_textsWaiting.clear();
      m_textsWaitingByFont.clear();
      // Nothing waits for fonts until content is read; readPageContent sets this back to false.
      m_textFontsSettled = true;
      m_deviceTextOnPage = false;
    }
    m_operators.clear();
    m_formChain.clear();
    m_contentWaiting = false;
    // Assumed true, so that a failing count leads to reading the content now rather than later.
    bool annotated = true;
    if (m_drawnOnce) {
      try {
        annotated = m_loadingPage->getAnnotationCount() != 0;
      } catch (...) {
      }
    }
    // The annotations' appearances load after the page's content (their texts choose their
    // fonts after the page's): a page drawn once waits for its render only without them.
    if (m_drawnOnce && !annotated) {
      m_contentWaiting = true;
      m_waitingPage = number;
    } else {
      readPageContent();
    }
  } catch (const QXPDFError& e) {
    // The text is built before cleanUp, because the page number in it is read from m_loadingPage.
    UnicodeString text = e.getMessage() + makeErrorPageNo();
    cleanUp();
    loadInteractObjData(pageObjects);
    QelRender::throwError(QelRender::RENDER_QXPDF, text, e.getCode());
  } catch (const QXCommonNS::QXError&) {
    // Other library errors travel on unchanged, after the same tidying.
    cleanUp();
    loadInteractObjData(pageObjects);
    throw;
  } catch (...) {
    UnicodeString text = UnicodeString(u"System error") + makeErrorPageNo();
    cleanUp();
    loadInteractObjData(pageObjects);
    QelRender::throwError(QelRender::RENDER_QXPDF, text);
  }
  cleanUp();
  loadInteractObjData(pageObjects);
}

// Reads the loading page's content into m_operators, for loaddata at once or for
// renderWaitingContent with a device at hand. It needs m_loadingPage set and lets exceptions
// through to the caller.
void PdfRenderer::readPageContent() {
  QXPtr<QXPDFContent> content = m_loadingPage->beginContent();
  {
    // The scope guard restores the baseline steps on an exception as well, so those of a page that
    // failed do not carry over to the next.
    const auto pageSteps = fpbase::onScopeExit([this] { restoreBaselineSteps(nullptr); });
    m_baselineSteps = std::make_shared<QelRender::TextBaselineSteps>();
    loadContents(content.get(), m_operators, PdfBox());
  }
  // Runs over the complete list, as it folds and merges neighbours. Where runs were drawn during
  // reading, only the operators still held are left to it.
  optimizeImageMatrix(m_operators);
  // Marking the text (optimizeVerticalText) waits with the device fonts: settleTextFonts.
  m_textFontsSettled = false;
  // The list stays with the player between renders, so the spare capacity left from growing is
  // given back.
  m_operators.shrink_to_fit();
}

// Errors of content read during a render are kept rather than thrown, and are fetched here. Each
// is handed out once: a second call answers false until another error is kept.
bool PdfRenderer::takeLoadError(UnicodeString& message) {
  if (!m_hasLoadError) return false;
  message = m_loadError;
  m_hasLoadError = false;
  return true;
}

// The waiting content read with the device at hand: runs of plain paths are drawn as they are
// read (drawWhileLoading), the rest once the content is read, as render draws a loaded page.
void PdfRenderer::renderWaitingContent(RenderDevice* device) {
  // Cleared before reading, so content that fails is not read again at the next render.
  m_contentWaiting = false;
  // Asked before drawing, as of a loaded page.
  const bool characters = device->isCharacterDevice();
  // Saved before anything can fail: render restores it whatever this draws.
  device->saveDevice(false);
  device->transform(getInitialMatrix());
  device->setClipRect(m_pageBox.toRect(), false);
  const int number = m_waitingPage;
  m_loadingPage = m_lib ? m_lib->getPage(number) : nullptr;
  // Returning here leaves one save open, which the restore at the end of render() closes, as it
  // does on the normal path.
  if (!m_loadingPage) return;
  m_lib->setErrorListener(&PdfRenderer::listener, m_lib->getLoadContentsCount(number) == 0 ? this : nullptr);
  // With this bit set the contents are not drawn, but they are still read, so the operators are
  // there for a later render.
  const bool drawContents = !(getInteractObjectDrawMode() & 0x10);
  if (drawContents) {
    device->saveDevice(false);
    // The playing state is kept in a member because the content is drawn in several pieces:
    // matrices, open saves, visibility and a stop request must carry over from one piece to the
    // next.
    m_drawing = std::make_unique<Playing>();
    m_drawing->base = getInitialRenderMatrix();
    m_drawing->colour = QXColor::getTransparent();
    // Setting the device is what switches drawWhileLoading on.
    m_drawingDevice = device;
  }
  m_operatorsLetGo = 0;
  {
    // Ends drawing during the load, even after an exception, and drops the listener and page.
    // m_drawing is left alone, as the remaining operators are played with it below.
    const auto done = fpbase::onScopeExit([this] {
      m_drawingDevice = nullptr;
      m_lib->setErrorListener(nullptr, nullptr);
      m_loadingPage = nullptr;
    });
    // Runs inside the guarded scope, while m_loadingPage is still set and the messages can name
    // the page.
    auto keep = [this](const UnicodeString& message) {
      m_loadError = message;
      m_hasLoadError = true;
    };
    try {
      readPageContent();
    } catch (const QXPDFError& e) {
      keep(QelRender::makeErrorMessage(QelRender::RENDER_QXPDF, e.getMessage() + makeErrorPageNo(), e.getCode()));
    } catch (const QXCommonNS::QXError& e) {
      keep(e.getMessage());
    } catch (...) {
      keep(QelRender::makeErrorMessage(QelRender::RENDER_QXPDF, UnicodeString(u"System error") + makeErrorPageNo()));
    }
  }
  bool more = true;
  // Done here as well as in render(), because reading the content may have added stencils that
  // were not cached when render() went through them.
  for (auto& byKey : m_stencilCache)
    for (auto& byColour : byKey.second)
      if (more) more = device->preprocessGraphic(byColour.second.get());
  if (!m_textFontsSettled && (m_deviceTextOnPage || characters)) settleTextFonts();
  if (drawContents) {
    playOperators(device, m_operators, *m_drawing, nullptr);
    // The first loop closes the saves that the content left open; the restore after it closes the
    // one made before reading.
    for (size_t k = 0; k < m_drawing->contentStack.size(); ++k) device->restoreDevice(false);
    device->restoreDevice(false);
    m_drawing.reset();
    reverseText(device);
  }
}

void PdfRenderer::drawWhileLoading(PdfOperatorList& ops) {
  // Only the page's own list is drawn early. Lists of forms and pattern cells also pass through
  // loading but are played later, by what contains them.
  if (!m_drawingDevice || &ops != &m_operators || !m_drawing) return;
  // Long enough to be worth it, and not after a painting that the next one may join.
  constexpr size_t kRun = 512;
  if (ops.size() < kRun || ops.back()->isA(PdfRenderPainting::getStaticTypeID())) return;
  for (const auto& held : ops) {
    const PdfRenderOperator* op = held.get();
    // PdfRenderEndForm derives from PdfRenderRestore and so has to be excluded by name. A single
    // operator outside this set ends early drawing for the whole page, and nothing of the current
    // run is drawn yet.
    const bool plain = op->isA(PdfRenderSave::getStaticTypeID()) || op->isA(PdfRenderMatrix::getStaticTypeID()) ||
                       ((op->isA(PdfRenderRestore::getStaticTypeID()) && !op->isA(PdfRenderEndForm::getStaticTypeID()))) ||
                       op->isA(PdfRenderClip::getStaticTypeID()) ||
                       (op->isA(PdfRenderPainting::getStaticTypeID()) && !op->hasBlending());
    if (!plain) {
      // Something else from here on: the rest of the page is held and drawn as it ends.
      m_drawingDevice = nullptr;
      return;
    }
  }
  // The same folding and merging that readPageContent does at the end, here for this run before it
  // is played and dropped.
  optimizeImageMatrix(ops);
  for (auto& op : ops)
    if (!op->isPrepared()) op->prepare(this, m_lib);
  // The operator that will follow is not known yet, so the last one's finish() is given a save
  // rather than the null that marks the end of the content.
  playOperators(m_drawingDevice, ops, *m_drawing, PdfRenderSave::shared());
  m_operatorsLetGo += ops.size();
  // The operators drawn must leave the list, or the final replay in renderWaitingContent would
  // draw them again.
  ops.clear();
}

std::string PdfRenderer::describeOperators() const {
  settleTextFonts();
  std::string s;
  for (const auto& op : m_operators) s += op->describe() + "\n";
  return s;
}

void PdfRenderer::render(RenderDevice* device, const QXSizeT&, QelCommon::QLLang) {
  // A page still loading is not drawn; this also stops a render started from within a load.
  if (!device || m_loadingPage) return;
  // A thousandth of a millimetre in points, about 0.0028: a page narrower or lower than that draws
  // nothing.
  constexpr float kZero = 0.001f * 72 / 25.4f;
  if (m_pageWidth < kZero || m_pageHeight < kZero) return;
  m_lib = QxPdfLib::forGraphic(getImage());
  if (m_lib) {
    // The cache slot of the library is untyped, so its type is checked before the cast, and
    // anything but a page manager is replaced.
    QXPtr<QXRCObject> cache = m_lib->getPagesCache();
    if (!cache || !cache->isA(PageManager::getStaticTypeID())) {
      m_lib->setPagesCache(new PageManager);
      cache = m_lib->getPagesCache();
    }
    // Marks this player as the one drawn last. The queue keeps it alive, and earlier players
    // release image data to make room.
    static_cast<PageManager*>(cache.get())->pushRenderer(this);
  }
  // Stencil masks handed to the device before drawing, until it declines one.
  bool more = true;
  for (auto& byKey : m_stencilCache)
    for (auto& byColour : byKey.second)
      if (more) more = device->preprocessGraphic(byColour.second.get());
  // Outlines and Type 3 glyphs draw without device fonts where the device draws no characters.
  if (m_contentWaiting) {
    // Makes the save, page transform and clip itself, as the other branch does, so that a single
    // restore below serves both.
    renderWaitingContent(device);
  } else {
    if (!m_textFontsSettled && (m_deviceTextOnPage || device->isCharacterDevice())) settleTextFonts();
    device->saveDevice(false);
    device->transform(getInitialMatrix());
    device->setClipRect(m_pageBox.toRect(), false);
    if (!(getInteractObjectDrawMode() & 0x10)) {
      renderContents(device, m_operators, QXTransMatrix());
      reverseText(device);
    }
  }
  // Drawn over the contents and still within the page's transform and clip.
  renderInteractObjs(device);
  device->restoreDevice(false);
  // Device objects of small stencils, or of all of them when more than 30 are cached, and of
  // inline images go back after every play.
  size_t stencils = 0;
  for (auto& byKey : m_stencilCache) stencils += byKey.second.size();
  for (auto& byKey : m_stencilCache)
    for (auto& byColour : byKey.second) {
      QLGraphicImage* image = byColour.second.get();
      // With at most 30 stencils, one of 200 by 100 (20000 pixels) keeps its device objects, while
      // one of 128 by 128 (16384) gives them back. The product is taken in 64 bits so that large
      // sizes cannot overflow.
      if (stencils <= 30 && int64_t(image->getPixelWidth()) * image->getPixelHeight() > 16384) continue;
      device->clearGraphicObjects(image);
    }
  for (auto& entry : m_inlineImageCache) device->clearGraphicObjects(entry.second.get());
  for (auto& byKey : m_inlineStencilCache)
    for (auto& byColour : byKey.second) device->clearGraphicObjects(byColour.second.get());
}

void PdfRenderer::renderContents(RenderDevice* device, const PdfOperatorList& ops, const QXTransMatrix& m) const {
  renderContents(device, ops, getInitialRenderMatrix(), m, QXColor::getTransparent(), 1.0f, 0);
}

namespace {

// These operators are left out while marked content is hidden, and a stop request is looked for
// before each. The others are played even then, so that saves, matrices and clips stay in step.
bool isDrawing(const PdfRenderOperator* op) {
  return op->isA(PdfRenderPainting::getStaticTypeID()) || op->isA(0x8A2782B6u) || op->isA(0xDD047F4Au) ||
         op->isA(0xE7E99367u);
}

// The index of the EndForm of the form starting at i (or the end).
size_t endOfForm(const PdfOperatorList& ops, size_t i) {
  // The end is matched by the form's number rather than by counting, so forms nested inside are
  // passed over. The operator at i must be a StartForm, as the cast is not checked.
  const int number = static_cast<const PdfRenderStartForm*>(ops[i].get())->number;
  for (size_t j = i + 1; j < ops.size(); ++j)
    if (ops[j]->isA(PdfRenderEndForm::getStaticTypeID()) && static_cast<const PdfRenderEndForm*>(ops[j].get())->number == number)
      return j;
  // Without a matching end the last operator is returned, so a caller stepping past the result
  // finishes the list.
  return ops.size() - 1;
}

}  // namespace

// Plays a list on its own, such as a pattern cell, with a fresh state. Here base and content only
// track the matrices: the device must already be in the space they describe.
void PdfRenderer::renderContents(RenderDevice* device, const PdfOperatorList& ops, QXTransMatrix base,
                                 QXTransMatrix content, QXColor colour, float alpha, int) {
  device->saveDevice(false);
  Playing state;
  state.base = base;
  state.content = content;
  state.colour = colour;
  state.alpha = alpha;
  playOperators(device, ops, state, nullptr);
  // contentStack holds one entry for each save still open. A list with two saves and one restore
  // leaves one entry, which is closed here before the outer save.
  for (size_t k = 0; k < state.contentStack.size(); ++k) device->restoreDevice(false);
  device->restoreDevice(false);
}

// Plays the operators while keeping the matrices, open saves and visibility in state, so that a
// list may be played in pieces. The next argument is the operator after the list, for finish() of
// the last one, or null.
void PdfRenderer::playOperators(RenderDevice* device, const PdfOperatorList& ops, Playing& state,
                                const PdfRenderOperator* next) {
  // A stop request holds for the pieces that follow as well.
  if (state.stopped) return;
  if (!state.asked) {
    state.display = device->isDisplayDevice();
    state.printer = device->isPrinterDevice();
    state.asked = true;
  }
  const bool display = state.display, printer = state.printer;
  // These are references, so that what the loop changes is there for the next piece.
  QXTransMatrix& base = state.base;
  QXTransMatrix& content = state.content;
  std::vector<QXTransMatrix>& contentStack = state.contentStack;
  std::vector<QXTransMatrix>& baseStack = state.baseStack;
  std::vector<bool>& visibleStack = state.visibleStack;
  bool& visible = state.visible;
  const QXColor colour = state.colour;
  const float alpha = state.alpha;
  auto hiddenForm = [&](const PdfRenderOperator* op) {
    if (!op->isA(PdfRenderStartForm::getStaticTypeID())) return false;
    auto* f = static_cast<const PdfRenderStartForm*>(op);
    return printer ? !f->printVisible : !f->viewVisible;
  };
  size_t i = 0;
  // Several hidden forms may stand side by side, hence a loop. It runs before the first operator
  // and after each step, so the body below never meets the start of a hidden form.
  auto skipHidden = [&] {
    while (i < ops.size() && hiddenForm(ops[i].get())) i = endOfForm(ops, i) + 1;
  };
  skipHidden();
  bool& stopped = state.stopped;
  for (; i < ops.size() && !stopped; ++i, skipHidden()) {
    PdfRenderOperator* op = ops[i].get();
    bool play = true;
    if (isDrawing(op)) {
      if (!visible) {
        play = false;
      } else {
        // The one place where a stop is asked about: just before something is drawn, not at each
        // matrix or save.
        device->renderingIdle();
        if (device->isStopRendering()) {
          stopped = true;
          break;
        }
      }
    } else if (op->isA(PdfRenderStartMarkedContent::getStaticTypeID())) {
      // Pushed even inside hidden content, so that each end finds its own start. Content nested in
      // a hidden part stays hidden whatever its own state.
      visibleStack.push_back(visible);
      if (visible) visible = static_cast<PdfRenderStartMarkedContent*>(op)->isVisible(printer);
      play = false;
    } else if (op->isA(PdfRenderEndMarkedContent::getStaticTypeID())) {
      // An end without a start leaves the visibility as it is.
      if (!visibleStack.empty()) {
        visible = visibleStack.back();
        visibleStack.pop_back();
      }
      play = false;
    } else if (op->isA(PdfRenderStartForm::getStaticTypeID())) {
      auto* f = static_cast<PdfRenderStartForm*>(op);
      const QXTransMatrix placed = QXTransMatrix::multiply(QXTransMatrix::multiply(f->matrix, content), base);
      // On a display, a form whose placed box lies outside the visible area is skipped whole. An
      // empty box says nothing about the extent, so such a form is played.
      if (!visible || (display && !f->bbox.isEmpty() && !device->isVisible(f->bbox.transformed(placed).toRect()))) {
        // Stops on the EndForm and lets the loop step past it. Neither the start nor the end
        // touches the stacks, so they stay balanced.
        i = endOfForm(ops, i);
        continue;
      }
    } else if (display && op->isA(PdfRenderSave::getStaticTypeID()) && i + 1 < ops.size()) {
      // Looks ahead for a save, an optional matrix and then a clip. When the clip's box is out of
      // view on a display, nothing up to the matching restore can show, and the whole bracket is
      // skipped.
      size_t j = i + 1;
      QXTransMatrix m;
      if (ops[j]->isA(PdfRenderMatrix::getStaticTypeID())) {
        m = static_cast<PdfRenderMatrix*>(ops[j].get())->getMatrix();
        ++j;
      }
      if (j < ops.size() && ops[j]->isA(PdfRenderClip::getStaticTypeID())) {
        // The save and the matrix have not been played yet, so m is applied by hand ahead of
        // content and base.
        const QXTransMatrix placed =
            QXTransMatrix::multiply(QXTransMatrix::multiply(m, content), base);
        const PdfBox b = static_cast<PdfRenderClip*>(ops[j].get())->box.transformed(placed);
        if (!device->isVisible(b.toRect())) {
          // Counting begins with the save at i itself: save, save, restore, restore gives 1, 2, 1,
          // 0 and ends on the last. Ends of forms are not counted, although they derive from the
          // restore.
          int level = 0;
          for (; i < ops.size(); ++i) {
            const PdfRenderOperator* k = ops[i].get();
            if (k->isA(PdfRenderSave::getStaticTypeID())) {
              ++level;
            } else if (k->isA(PdfRenderRestore::getStaticTypeID()) && !k->isA(PdfRenderEndForm::getStaticTypeID())) {
              if (--level == 0) break;
            } else if (k->isA(PdfRenderStartMarkedContent::getStaticTypeID())) {
              // Marked content need not nest within saves, so its starts and ends are followed
              // even through the skipped operators.
              visibleStack.push_back(visible);
              if (visible) visible = static_cast<const PdfRenderStartMarkedContent*>(k)->isVisible(printer);
            } else if (k->isA(PdfRenderEndMarkedContent::getStaticTypeID()) && !visibleStack.empty()) {
              visible = visibleStack.back();
              visibleStack.pop_back();
            }
          }
          continue;
        }
      }
    }
    if (play) {
      // Made before the matrices are updated below, so a matrix or form operator sees the space it
      // is placed in, not the one it creates.
      PdfRenderOperator::Context ctx{base, content, colour, alpha};
      op->render(device, ctx);
      op->renderClip(device, ctx);
      op->finish(device, i + 1 < ops.size() ? ops[i + 1].get() : next);
    }
    // The matrices the operators leave.
    if (op->isA(PdfRenderEndForm::getStaticTypeID())) {
      // Tested ahead of the plain restore, from which it derives: a form's end must bring back
      // base as well as content.
      if (!baseStack.empty()) {
        base = baseStack.back();
        baseStack.pop_back();
      }
      if (!contentStack.empty()) {
        content = contentStack.back();
        contentStack.pop_back();
      }
    } else if (op->isA(PdfRenderSave::getStaticTypeID())) {
      contentStack.push_back(content);
    } else if (op->isA(PdfRenderRestore::getStaticTypeID())) {
      if (!contentStack.empty()) {
        content = contentStack.back();
        contentStack.pop_back();
      } else if (play) {
        // A restore below the start was played: balance it.
        device->saveDevice(false);
      }
    } else if (op->isA(PdfRenderMatrix::getStaticTypeID())) {
      // The new matrix applies first and the earlier ones after it, as cm does in PDF.
      content = QXTransMatrix::multiply(static_cast<PdfRenderMatrix*>(op)->getMatrix(), content);
    } else if (op->isA(PdfRenderStartForm::getStaticTypeID())) {
      auto* f = static_cast<PdfRenderStartForm*>(op);
      contentStack.push_back(content);
      content = QXTransMatrix::multiply(f->matrix, content);
      baseStack.push_back(base);
      // Inside a form, base takes in the content matrix and content starts again from the
      // identity, so patterns there are placed from the form's space. With content shifting x by
      // 10 and a form matrix scaling by 2, the new base sends x = 1 to 12, before the outer base.
      base = QXTransMatrix::multiply(content, base);
      content = QXTransMatrix();
    }
  }
}

// ---- caches ----

namespace {

QLGraphicImage* find(const std::map<int, QXPtr<QLGraphicImage>>& cache, int key) {
  auto it = cache.find(key);
  return it == cache.end() ? nullptr : it->second.get();
}

QLGraphicImage* findStencil(const std::map<int, std::map<uint32_t, QXPtr<QLGraphicImage>>>& cache, int key,
                            const QXColor& colour) {
  auto it = cache.find(key);
  if (it == cache.end() || it->second.empty()) return nullptr;
  // A transparent colour asks for the mask in whatever colour is cached; the lowest RGB key is
  // taken.
  if (colour.getRGB() == QXColor::TRANSPARENT_RGB) return it->second.begin()->second.get();
  auto jt = it->second.find(colour.getRGB());
  return jt == it->second.end() ? nullptr : jt->second.get();
}

}  // namespace

QLGraphicImage* PdfRenderer::getRenderImage(int key) const { return find(m_imageCache, key); }
// emplace does not replace: the image stored first under a key stays, and a later one is ignored.
// The setters below behave the same way.
void PdfRenderer::setRenderImage(int key, QLGraphicImage* image) { m_imageCache.emplace(key, image); }
QLGraphicImage* PdfRenderer::getRenderInlineImage(int key) const { return find(m_inlineImageCache, key); }
void PdfRenderer::setRenderInlineImage(int key, QLGraphicImage* image) { m_inlineImageCache.emplace(key, image); }
QLGraphicImage* PdfRenderer::getStencilImage(int key, const QXColor& colour) const {
  return findStencil(m_stencilCache, key, colour);
}
void PdfRenderer::setStencilImage(int key, const QXColor& colour, QLGraphicImage* image) {
  // One mask painted in red and in black makes two images under the same key, told apart by their
  // RGB value.
  m_stencilCache[key].emplace(colour.getRGB(), image);
}
QLGraphicImage* PdfRenderer::getInlineStencilImage(int key, const QXColor& colour) const {
  return findStencil(m_inlineStencilCache, key, colour);
}
void PdfRenderer::setInlineStencilImage(int key, const QXColor& colour, QLGraphicImage* image) {
  m_inlineStencilCache[key].emplace(colour.getRGB(), image);
}

PdfPattern* PdfRenderer::getRenderPattern(int key) const {
  auto it = m_patternCache.find(key);
  return it == m_patternCache.end() ? nullptr : it->second.get();
}
void PdfRenderer::setRenderPattern(int key, PdfPattern* pattern) { m_patternCache.emplace(key, pattern); }

const std::shared_ptr<PdfDrawnImages>& PdfRenderer::drawnImages() {
  // Created on first use under the lock, so that threads asking together get the same object.
  std::lock_guard<std::mutex> guard(m_threadLock);
  if (!m_drawnImages) m_drawnImages = std::make_shared<PdfDrawnImages>();
  return m_drawnImages;
}

void PdfRenderer::abandonImage(bool all) {
  // Drops what can be made again from the PDF. PageManager calls this when another player is
  // drawn, with all set only for a player leaving the queue.
  if (m_drawnImages) m_drawnImages->clear();
  for (auto& op : m_operators) {
    if (!op->isA(PdfRenderImage::getStaticTypeID())) continue;
    QLGraphicImage* image = static_cast<PdfRenderImage*>(op.get())->image.get();
    if (!image) continue;
    image->clearRenderObject(0xF9533BEFu);
    // Kept for a player that stays in the queue; released only for one pushed out of it.
    if (all) image->clearRenderObject(0xA357FB73u);
    image->releaseData();
  }
}

// ---- per-thread registrations ----

void PdfRenderer::setRenderingListner(void* listener) {
  // Listeners are kept per thread, so renders running side by side do not see each other's. A
  // thread should pass null before it ends, since its identifier may later be given to a new
  // thread.
  std::lock_guard<std::mutex> guard(m_threadLock);
  if (listener) {
    m_renderingListeners[std::this_thread::get_id()] = listener;
  } else {
    m_renderingListeners.erase(std::this_thread::get_id());
  }
}

void* PdfRenderer::getRenderingListner() const {
  std::lock_guard<std::mutex> guard(m_threadLock);
  auto it = m_renderingListeners.find(std::this_thread::get_id());
  return it == m_renderingListeners.end() ? nullptr : it->second;
}

void PdfRenderer::setInteractObjectDrawMode(int mode) {
  std::lock_guard<std::mutex> guard(m_threadLock);
  // Mode 1 is the default and is stored as no entry, so the map holds only threads that asked for
  // something else; getInteractObjectDrawMode answers 1 for the rest.
  if (mode == 1) {
    m_interactDrawModes.erase(std::this_thread::get_id());
  } else {
    m_interactDrawModes[std::this_thread::get_id()] = mode;
  }
}

int PdfRenderer::getInteractObjectDrawMode() const {
  std::lock_guard<std::mutex> guard(m_threadLock);
  auto it = m_interactDrawModes.find(std::this_thread::get_id());
  return it == m_interactDrawModes.end() ? 1 : it->second;
}

}  // namespace QelRender_PDF
