// The front's document and page life cycle, its error funnel and the
// document options.
#include <cstring>
#include <sstream>
#include <vector>

#include "drawout/render_error.h"
#include "drawout/render_pdf.h"

#include "pdfmaker/pl_import.h"
#include "pdfmaker/pl_text.h"
#include "pdfmaker/pl_annot.h"

namespace QelRender {

namespace {

// A4 in points, worked out from 210 by 297 mm: 210 / 25.4 * 72 = 595.2756 and 297 / 25.4 * 72 =
// 841.8898. The open methods fall back on it for each side separately when the given length is 0.
constexpr float kA4Width = 595.2756f;
constexpr float kA4Height = 841.8898f;

icu::UnicodeString trimmed(const icu::UnicodeString& s) {
  icu::UnicodeString t(s);
  return t.trim();
}

// A writer handle that is freed on every path out of a failing block.
void abortHandle(C_Pdf*& pdf) {
  // The caller's handle is nulled before the writer is freed, so a second call finds null and does
  // nothing. That lets initial(), abort() and the destructor call this without asking whether a
  // handle is still there.
  C_Pdf* p = pdf;
  pdf = nullptr;
  if (p) pl_Abort(&p);
}

}  // namespace

// The conversion mode is read from the settings here; createShadingFunction() sets it to 0 while
// it works and then puts it back. A null formatter skips the read.
RenderPDF::PDFCreator::PDFCreator(Formatter* formatter) : m_formatter(formatter) {
  if (formatter) m_rgbConversion = formatter->getSettings()->getPDFSettings()->getRGBConversion();
}

// The owner finishes or aborts first; a handle still held here is freed
// without output, so the writer never leaks and never keeps a partial file.
RenderPDF::PDFCreator::~PDFCreator() {
  // The import is ended while the writer handle still exists; initial(), finish() and abort() keep
  // the same order.
  finishImport();
  abortHandle(m_pdf);
}

// Writer results pass through here even when the call succeeded, because the writer may have
// queued messages. With a code other than 0 the first message is reported once, as a warning or an
// error by warningOnly. With code 0 each queued message becomes a warning. The code comes back
// unchanged.
PL_ERROR RenderPDF::PDFCreator::onCreatorError(PL_ERROR code, const UnicodeString& detail, bool warningOnly) {
  // Without a handle the text stays empty, so the loop for code 0 is not entered and the writer is
  // not asked through a null handle.
  UnicodeString message = m_pdf ? trimmed(pl_GetErrorMessage2(m_pdf, 0)) : UnicodeString();
  if (code != 0) {
    if (message.isEmpty()) message = u"No message";
    if (!detail.isEmpty()) message += UnicodeString(u":\n") + detail;
    if (warningOnly) {
      pushError(m_formatter, RENDER_PDF_WARNING, message, code);
    } else {
      issueError(RENDER_PDF_OUTPUT, message, code);
    }
  } else {
    // Messages are numbered from 0 and an empty one ends the list. With two queued, message 0 is
    // pushed first, n = 1 fetches the second, and n = 2 returns an empty text that stops the loop.
    for (int32_t n = 1; !message.isEmpty(); ++n) {
      if (!detail.isEmpty()) message += UnicodeString(u":\n") + detail;
      pushError(m_formatter, RENDER_PDF_WARNING, message, 0);
      message = trimmed(pl_GetErrorMessage2(m_pdf, n));
    }
  }
  // Without this the next call would report the same messages again.
  if (m_pdf) pl_ClearErrorMessage(m_pdf);
  return code;
}

// Brings the creator back to the state before a document, dropping a writer that is still held.
// With create false there is no handle, and methods such as open() and initPage() then only record
// sizes and state.
void RenderPDF::PDFCreator::initial(bool create) {
  finishImport();
  abortHandle(m_pdf);
  m_pathOpen = false;
  m_outlineDepth = 0;
  if (create) {
    C_Pdf* pdf = nullptr;
    const PL_ERROR rc = pl_Initial(&pdf, 5);
    // The handle is stored before the result is checked, because onCreatorError() reads the
    // message text through m_pdf.
    m_pdf = pdf;
    onCreatorError(rc);
  }
  m_state.init();
  // These maps hold numbers given out for the previous document. Kept across a restart, they would
  // be sent to a writer that did not create them.
  m_patterns.clear();
  m_patternMatrices.clear();
  m_shadingFunctions.clear();
  // The same code that setPdfVersion() gives for version 1. setEncrypt() and
  // parseAnnotationFlags() decide by it.
  m_versionCode = 4;
}

// Needs initial(true) first: without a handle the paper size is recorded, but nothing is opened
// and the two options keep their former values.
void RenderPDF::PDFCreator::open(const UnicodeString& path, QXLength width, QXLength height, bool option1,
                                 bool option2) {
  m_paperWidth = width.getPoints() == 0 ? kA4Width : getLogLength(width);
  m_paperHeight = height.getPoints() == 0 ? kA4Height : getLogLength(height);
  if (!m_pdf) return;
  onCreatorError(pl_OpenPdf(m_pdf, path, PL_COORD_PDF, m_paperWidth, m_paperHeight));
  // openPages() and closePages() read these two. The file is closed and reopened between runs of
  // pages only while both are false.
  m_openOptions[0] = option1;
  m_openOptions[1] = option2;
}

void RenderPDF::PDFCreator::open(const char* path, QXLength width, QXLength height, bool option1, bool option2) {
  open(path ? UnicodeString::fromUTF8(path) : UnicodeString(), width, height, option1, option2);
}

// The document goes to a buffer of ours; the caller's stream gets it whole at
// finish, never a part of a failed document.
void RenderPDF::PDFCreator::open(std::ostream& out, QXLength width, QXLength height, bool option1, bool option2) {
  m_paperWidth = width.getPoints() == 0 ? kA4Width : getLogLength(width);
  m_paperHeight = height.getPoints() == 0 ? kA4Height : getLogLength(height);
  if (!m_pdf) return;
  // The writer gets a plain pointer to this buffer, so the buffer has to outlive the handle's last
  // use in finish() or abort().
  m_buffer = std::make_unique<std::stringstream>(std::ios::in | std::ios::out | std::ios::binary);
  m_callerStream = &out;
  onCreatorError(pl_OpenPdf_Stream(m_pdf, m_buffer.get(), PL_COORD_PDF, m_paperWidth, m_paperHeight));
  m_openOptions[0] = option1;
  m_openOptions[1] = option2;
}

void RenderPDF::PDFCreator::createPages() {
  if (m_pdf) onCreatorError(pl_CreatePages(m_pdf));
}

// Counterpart of closePages(true): with either option set the file is not closed there, so there
// is nothing to reopen here. Both tests have to change together.
void RenderPDF::PDFCreator::openPages() {
  if (m_pdf && !m_openOptions[0] && !m_openOptions[1]) onCreatorError(pl_ReOpenPdf(m_pdf));
}

void RenderPDF::PDFCreator::closePages(bool closeFile) {
  clearPath();
  if (!m_pdf) return;
  onCreatorError(pl_ClosePages(m_pdf));
  if (closeFile && !m_openOptions[0] && !m_openOptions[1]) onCreatorError(pl_ClosePdf_Temp(m_pdf));
}

// Starts a page and sets up its coordinates. The media size may differ from the paper size, in
// which case the content and the crop and bleed offsets are scaled to fit. Paper 600 wide with a
// media width of 50% gives mw = 300 and sx = 0.5, so a left offset of 10 becomes 5.
void RenderPDF::PDFCreator::initPage(QXLength paperWidth, QXLength paperHeight, QXLength offLeft, QXLength offTop,
                                     QXLength offRight, QXLength offBottom, QXLength bleedLeft, QXLength bleedTop,
                                     QXLength bleedRight, QXLength bleedBottom, const QXValue& mediaWidth,
                                     const QXValue& mediaHeight) {
  if (m_pdf) onCreatorError(pl_CreatePage(m_pdf));
  const float pw = getLogLength(paperWidth);
  const float ph = getLogLength(paperHeight);
  m_paperWidth = pw;
  m_paperHeight = ph;
  // A percentage is taken of the paper side and an absolute length as it is; a value of another
  // kind leaves the paper size.
  auto media = [this](const QXValue& v, float paper) {
    float m = paper;
    if (v.isPercentage()) {
      m = static_cast<float>(v.getRealValue(QXCommonNS::QXUnitNumber)) * paper;
    } else if (v.isAbsoluteLength()) {
      m = getLogLength(v.getLengthValue());
    }
    // Not greater than 0 (NaN included): the paper size.
    return m > 0 ? m : paper;
  };
  const float mw = media(mediaWidth, pw);
  const float mh = media(mediaHeight, ph);
  // A paper side of 0 would divide by zero, so that axis is left unscaled.
  const float sx = pw != 0 ? mw / pw : 1.0f;
  const float sy = ph != 0 ? mh / ph : 1.0f;
  const float left = getLogLength(offLeft) * sx, right = getLogLength(offRight) * sx;
  const float top = getLogLength(offTop) * sy, bottom = getLogLength(offBottom) * sy;
  // Kept as left, top, right, bottom with the media corner at 0, so positive offsets widen the box
  // on all sides. With mw = 300 and offsets of 5 left and right it runs from -5 to 305.
  // getCropBox() turns it into lengths.
  m_cropBox[0] = 0 - left;
  m_cropBox[1] = 0 - top;
  m_cropBox[2] = mw + right;
  m_cropBox[3] = mh + bottom;
  if (m_pdf) {
    onCreatorError(pl_SetPagePaper(m_pdf, mw, mh));
    if (left != 0 || top != 0 || right != 0 || bottom != 0) {
      // The writer takes the sides as top, right, bottom, left, which is not the order of
      // m_cropBox. Bleed is sent only for a page that also has a crop offset.
      onCreatorError(pl_SetCropOffset(m_pdf, top, right, bottom, left, PL_BOXOBJ_PAGE));
      const float bl = getLogLength(bleedLeft) * sx, br = getLogLength(bleedRight) * sx;
      const float bt = getLogLength(bleedTop) * sy, bb = getLogLength(bleedBottom) * sy;
      if (bl != 0 || bt != 0 || br != 0 || bb != 0)
        onCreatorError(pl_SetBleedOffset(m_pdf, bt, br, bb, bl, PL_BOXOBJ_PAGE));
    }
  }
  // The tracked state and the writer's state are reset and saved side by side. A push on one side
  // alone would leave them at different depths.
  m_state.init();
  if (m_pdf) onCreatorError(pl_PushState(m_pdf));
  m_state.save();
  m_state.setYCoordinate(true);
  m_state.setTextDirection(-1);
  // Layout runs down from the top left and PDF up from the bottom left, hence the negative y
  // scale. The layout origin lands on (-left, mh + top), the corner of the crop box. With mh =
  // 800, no offsets and a scale of 1, a point 100 down is placed at y = 700.
  concatMatrix(QXTransMatrix(sx, 0, 0, -sy, -left, mh + top));
  ++m_pageCount;
}

// The state is unwound before the page is closed. The writer's flag says whether to keep the page,
// so discard is passed inverted.
void RenderPDF::PDFCreator::closePage(bool discard) {
  restoreDevice();
  if (m_pdf) onCreatorError(pl_ClosePage(m_pdf, !discard, false));
}

// Completes the document and gives up the handle on success and on failure alike. A second call
// returns at once.
void RenderPDF::PDFCreator::finish(bool /*objectStreams*/) {
  if (!m_pdf) return;
  try {
    clearPath();
    finishImport();
    // Outline levels still open are closed while the document can still be written to, before
    // pl_ClosePdf().
    while (m_outlineDepth > 0) {
      onCreatorError(pl_CloseOutlineLevel(m_pdf));
      --m_outlineDepth;
    }
    onCreatorError(pl_PutViewPreferences(m_pdf, &m_viewPrefs));
    onCreatorError(pl_ClosePdf(m_pdf));
    onCreatorError(pl_FinishFonts(m_pdf));
  } catch (...) {
    // A failure in the closing steps frees the writer without output, then goes on to the caller.
    abortHandle(m_pdf);
    throw;
  }
  // The member is cleared first, so an error raised below cannot lead the destructor to free the
  // same handle again.
  C_Pdf* pdf = m_pdf;
  m_pdf = nullptr;
  const PL_ERROR rc = pl_Finish(&pdf);
  if (rc != 0) issueError(RENDER_PDF_OUTPUT, u"The PDF file cannot be put in place", rc);
  // Only a document opened on a stream has both. The bytes are copied after pl_Finish() has
  // reported success.
  if (m_callerStream && m_buffer) {
    const std::string bytes = m_buffer->str();
    m_callerStream->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    m_buffer.reset();
    m_callerStream = nullptr;
  }
}

// Drops the document and its buffer; the caller's stream receives nothing.
void RenderPDF::PDFCreator::abort() {
  finishImport();
  abortHandle(m_pdf);
  m_buffer.reset();
  m_callerStream = nullptr;
}

// The stored box is in logical units, so each side is multiplied by the points per unit.
QXRectT RenderPDF::PDFCreator::getCropBox() const {
  const float u = m_state.getCoordsUnit().getPoints();
  return QXRectT(QXLength(m_cropBox[0] * u), QXLength(m_cropBox[1] * u), QXLength(m_cropBox[2] * u),
                 QXLength(m_cropBox[3] * u));
}

// --- Document options ---

void RenderPDF::PDFCreator::setPdfVersion(int32_t version, bool) {
  // Versions 0 to 4 become codes 3 to 7. A number outside that range keeps the present code, which
  // is still sent to the writer.
  if (version >= 0 && version <= 4) m_versionCode = 3 + version;
  if (m_pdf) onCreatorError(pl_SetPdfVersion(m_pdf, m_versionCode));
}

// Fills m_encrypt without touching the writer. The result depends on m_versionCode, so
// setPdfVersion() has to come first. The fields are cleared beforehand so that nothing of an
// earlier, longer password remains.
void RenderPDF::PDFCreator::setEncrypt(const UnicodeString& user, const UnicodeString& owner, int32_t permissions,
                                       int32_t level) {
  std::memset(m_encrypt.userPassword, 0, sizeof m_encrypt.userPassword);
  std::memset(m_encrypt.masterPassword, 0, sizeof m_encrypt.masterPassword);
  m_encrypt.permissions = 0;
  m_encrypt.keyLength = 0;
  m_encrypt.algorithm = 0;
  m_encrypt.encryptMetadata = true;
  m_encrypt.useAES = true;
  auto copy = [](const UnicodeString& p, char* field) {
    if (p.isEmpty()) return;
    std::string utf8;
    p.toUTF8String(utf8);
    // The limit counts UTF-8 bytes, not characters: eleven characters of three bytes each make 33
    // and exceed it.
    if (utf8.size() > 32) issueError(RENDER_PDF_ENCRYPTION);
    std::memcpy(field, utf8.data(), utf8.size());
  };
  copy(user, m_encrypt.userPassword);
  copy(owner, m_encrypt.masterPassword);
  m_encrypt.permissions = permissions;
  switch (level) {
    case 1:
      m_encrypt.keyLength = 128;
      // Level 1 follows the version: code 4 selects algorithm 3, while code 5 selects algorithm 4
      // with AES switched off.
      if (m_versionCode < 5) {
        m_encrypt.algorithm = 3;
      } else {
        m_encrypt.algorithm = 4;
        m_encrypt.useAES = false;
      }
      break;
    case 2:
    case 3:
      m_encrypt.keyLength = 128;
      m_encrypt.algorithm = 4;
      m_encrypt.useAES = true;
      break;
    default:
      m_encrypt.keyLength = 40;
      m_encrypt.algorithm = 2;
      break;
  }
}

void RenderPDF::PDFCreator::putEncrypt(const UnicodeString& user, const UnicodeString& owner, int32_t permissions,
                                       int32_t level) {
  setEncrypt(user, owner, permissions, level);
  if (m_pdf) onCreatorError(pl_PutEncryptOpt(m_pdf, &m_encrypt));
}

// The list owns its nodes through next, and the object called on is its first entry. The walk to
// the end keeps the names in the order they were added.
void RenderPDF::PDFCreator::EmbedFont::append(const UnicodeString& name) {
  EmbedFont* last = this;
  while (last->next) last = last->next.get();
  last->next = std::make_unique<EmbedFont>();
  last->next->family = name;
}

// Kinds 1 and 2 need no list, and 2 adds the standard fonts. Any other kind sends the names in
// fonts, where the head counts as an entry too.
void RenderPDF::PDFCreator::putEmbedOption(bool flag, int32_t kind, const UnicodeString& encoding,
                                           const EmbedFont* fonts, int32_t) {
  if (!m_pdf) return;
  PL_EmbedOptionTD option{};
  option.errorIfNotEmbeddable = flag ? 1 : 0;
  constexpr size_t kEntry = 260;
  // Declared outside the branch because option.fontNames points into it until pl_PutEmbOpt() has
  // run.
  std::vector<char16_t> names;
  if (kind == 1 || kind == 2) {
    option.embedMode = 1;
    if (kind == 2) option.embedStandardFonts = 1;
  } else {
    option.embedMode = 0;
    option.selectOption = 1;
    option.symbolicAsTrueType = 1;
    int32_t count = 0;
    for (const EmbedFont* f = fonts; f; f = f->next.get()) ++count;
    // One flat block of zeroed entries, 260 units each: the third name starts at 520. Names are
    // shorter than 256 units, so a zero always follows them.
    names.assign(static_cast<size_t>(count) * kEntry, 0);
    size_t i = 0;
    for (const EmbedFont* f = fonts; f; f = f->next.get(), ++i) {
      // A name the entry cannot hold leaves it empty.
      if (f->family.length() >= 256) continue;
      for (int32_t k = 0; k < f->family.length(); ++k) names[i * kEntry + static_cast<size_t>(k)] = f->family.charAt(k);
    }
    option.fontCount = count;
    option.fontNames = names.empty() ? nullptr : names.data();
  }
  UnicodeString e(encoding);
  if (e.toLower() == u"winansiencoding") option.singleByteCodes = 1;
  onCreatorError(pl_PutEmbOpt(m_pdf, &option));
}

void RenderPDF::PDFCreator::readFonts() {
  if (m_pdf) onCreatorError(pl_InitFonts(m_pdf));
}

void RenderPDF::PDFCreator::putCompressOpt(int32_t kind, bool compressText, int32_t quality) {
  const PL_CompressOptionTD option{kind, compressText ? 1 : 0, quality};
  if (m_pdf) pl_PutCompressOpt(m_pdf, &option);
}

void RenderPDF::PDFCreator::putCompressOpt2(const PL_CompressOption2TD& option) {
  if (m_pdf) pl_PutCompressOpt2(m_pdf, option);
}

void RenderPDF::PDFCreator::putDownSamplingOpt(const PL_ImgDownSampleTD& option) {
  if (m_pdf) pl_PutDownSampling(m_pdf, option);
}

void RenderPDF::PDFCreator::putMissingGlyphOpt(bool on) {
  if (m_pdf) pl_PutMissGlyphOpt(m_pdf, on ? 1 : 0);
}

void RenderPDF::PDFCreator::putGifPassThrough(bool on) {
  // The writer's option is the negative one, so on is sent as 0.
  if (m_pdf) pl_SetNoPassOpt(m_pdf, on ? 0 : 1);
}

void RenderPDF::PDFCreator::putImport3DAnnotation(bool keep, bool activate) {
  if (m_pdf) pl_SetAnnotsEnableOpt(m_pdf, (keep ? 0x800000 : 0) | (activate ? 0x8700 : 0));
}

void RenderPDF::PDFCreator::putImageColorProfileOpt(bool on) {
  if (m_pdf) onCreatorError(pl_SetImageColorProfileOpt(m_pdf, on ? 0 : 2, 0, 0));
}

void RenderPDF::PDFCreator::setCompressObjectStream(bool on) {
  if (m_pdf) pl_SetObjOpt(m_pdf, on);
}

void RenderPDF::PDFCreator::putPageOrder(bool reversed) {
  if (m_pdf) onCreatorError(pl_SetPageOrder(m_pdf, reversed));
}

void RenderPDF::PDFCreator::putViewDirection(const QXWritingMode& mode) {
  const UnicodeString m = mode.getName().toString();
  // Only these four modes change the direction; the others leave it as it is. The value reaches
  // the writer in finish(), with the other view preferences.
  if (m == u"bt-rl" || m == u"rl-bt" || m == u"rl-tb" || m == u"tb-rl") m_viewPrefs.direction = 1;
}

void RenderPDF::PDFCreator::setPageMode(PL_PageModeE mode) {
  if (m_pdf) pl_PutPageModeOpt(m_pdf, mode);
}

void RenderPDF::PDFCreator::setPageLayout(PL_PageLayoutE layout) {
  if (m_pdf) pl_PutPageLayoutOpt(m_pdf, layout);
}

void RenderPDF::PDFCreator::setOpenAction(const char* name) {
  if (m_pdf && name) pl_PutOpenActionByName(m_pdf, name);
}

void RenderPDF::PDFCreator::setDocInfo(const PL_InfoTD* info) {
  if (m_pdf) onCreatorError(pl_SetDocInfo(m_pdf, info));
}

void RenderPDF::PDFCreator::setDocumentLang(const char* lang) {
  if (m_pdf) onCreatorError(pl_SetDocumentLang(m_pdf, lang));
}

void RenderPDF::PDFCreator::setBaseUri(const UnicodeString& uri) {
  if (m_pdf) onCreatorError(pl_SetBaseUri(m_pdf, uri));
}

void RenderPDF::PDFCreator::putPageLabelOpt(int32_t pageIndex, PL_PageLabelE style, const UnicodeString& prefix,
                                            int32_t first) {
  if (!m_pdf) return;
  // An ICU buffer need not end in a zero, so the prefix is copied into a string whose c_str()
  // does.
  std::u16string p(reinterpret_cast<const char16_t*>(prefix.getBuffer()), static_cast<size_t>(prefix.length()));
  onCreatorError(pl_PutPageLabelOpt(m_pdf, pageIndex, style, p.c_str(), first));
}

void RenderPDF::PDFCreator::setTransparencyColorSpace(const UnicodeString& name) {
  if (!m_pdf) return;
  UnicodeString n(name);
  n.toLower();
  // Only the end of the lowercased name counts: "DeviceRGB" selects 2 and "DeviceCMYK" 3. Another
  // name leaves the writer's mode alone.
  if (n.endsWith(u"rgb")) {
    pl_SetDocumentDealTransparenceModeType(m_pdf, 2);
  } else if (n.endsWith(u"cmyk")) {
    pl_SetDocumentDealTransparenceModeType(m_pdf, 3);
  }
}

}  // namespace QelRender
