// The PDF device: output, volumes, document options, pages and page labels.
#include <algorithm>
#include <filesystem>
#include <ostream>

#include "corelib/qxutil.h"

#include "drawout/render_error.h"
#include "drawout/render_pdf.h"

namespace QelRender {

using QelEngine::PDFSettings;

namespace {

const char16_t kCreator[] = u"Formpen Drawout 1.0 (1,0,0,0) for Linux";

// True when either the line or the block progression runs from right to left, so vertical tb-rl
// counts as well.
bool isRightToLeft(const QXWritingMode& mode) {
  const UnicodeString& m = mode.toString();
  return m == u"bt-rl" || m == u"rl-bt" || m == u"rl-tb" || m == u"tb-rl";
}

// The returned pointer looks into keep, so keep must outlive its use and stay unchanged until
// then. Empty text gives null.
const char16_t* textOrNull(const UnicodeString& s, std::u16string& keep) {
  if (s.isEmpty()) return nullptr;
  keep.assign(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<size_t>(s.length()));
  return keep.c_str();
}

}  // namespace

RenderPDF::RenderPDF(Formatter* formatter) : RenderDevice(formatter) {}
RenderPDF::RenderPDF(const RenderPDF& other) = default;
RenderPDF& RenderPDF::operator=(const RenderPDF& other) = default;

// Fronts still open are aborted: a device dropped after a failure keeps no
// handle and leaves no file.
RenderPDF::~RenderPDF() { abort(); }

PDFSettings* RenderPDF::getPDFSettings() const { return getSettings()->getPDFSettings(); }

// Object streams need both settings; turning off text compression turns them off too.
bool RenderPDF::objectStreams() const {
  return getPDFSettings()->isTextCompression() && getPDFSettings()->isObjectCompression();
}

// Gives the newest front or, before one is opened, an idle front with output off, so that queries
// such as getCropBox have something to ask. The idle front is kept apart from m_creators, and the
// loops in finish and abort do not meet it.
RenderPDF::PDFCreator& RenderPDF::creator() const {
  if (!m_creators.empty()) return *m_creators.back();
  if (!m_idle) {
    m_idle = new PDFCreator(getFormatter());
    m_idle->initial(false);
  }
  return *m_idle;
}

// Depends on the version that openVolume took from the settings, so the answer belongs to the
// volume opened last.
bool RenderPDF::isEnableTransparency() const { return PDFSettings::isSupportTransparency(m_pdfVersion); }

void* RenderPDF::getCreatorHandle() { return m_creators.empty() ? nullptr : m_creators.back()->getHandle(); }

QXRectT RenderPDF::getCropBox() const { return creator().getCropBox(); }

QXLength RenderPDF::getAdjustLength() { return QXLength(0.05f); }

// Has to run before open, which decides by m_separateVolumes whether to open a file at once.
// Separation also needs volume information on the area root. Volume numbers count from 1, and a
// last volume of 0 means no upper end.
void RenderPDF::separateVolume(bool separate, int firstOutput, int lastOutput, bool finishEach) {
  const Area* root = getFormatter()->getAreaTree()->getAreaRoot();
  m_volumeInfo = root ? root->getOutputVolumeInfo() : QXValue();
  m_separateVolumes = separate && !m_volumeInfo.isNull();
  m_firstOutputVolume = m_separateVolumes ? std::max(1, firstOutput) : 1;
  m_lastOutputVolume = m_separateVolumes ? std::max(0, lastOutput) : 0;
  m_finishEachVolume = m_separateVolumes && finishEach;
  m_totalVolumeCount = 0;
  m_outputVolumeCount = 0;
}

// Folder, stem and extension are split as paths, not by searching for
// separators, so a full stop in a folder name is no extension.
UnicodeString RenderPDF::makeVolumeFileName(int index, bool withFolder) const {
  std::string base;
  m_volumeBasePath.toUTF8String(base);
  const std::filesystem::path path(base);
  const QXValue start = m_volumeInfo.getNamedItem(QXName("initial-number"));
  const UnicodeString format = m_volumeInfo.getNamedItem(QXName("number-format")).getStringValue();
  const int64_t number = static_cast<int64_t>(index) + (start.isNull() ? 1 : start.getIntegerValue());
  const UnicodeString digits = format.isEmpty() ? UnicodeString()
                                                : QXCommonNS::QXUtil::formatNumber(number, format, UnicodeString());
  std::string numberText;
  digits.toUTF8String(numberText);
  std::filesystem::path file = path.stem();
  file += numberText;
  file += path.extension();
  const std::filesystem::path result = withFolder ? path.parent_path() / file : file;
  return UnicodeString::fromUTF8(result.string());
}

// A volume name from the document must name a file beside the others: no
// folder, no "..", no drive or scheme.
UnicodeString RenderPDF::namedVolumePath(const UnicodeString& name) const {
  if (name.isEmpty() || name == u"." || name == u".." || name.indexOf(u'/') >= 0 || name.indexOf(u'\\') >= 0 ||
      name.indexOf(u':') >= 0 || name.indexOf(static_cast<UChar>(0)) >= 0)
    return UnicodeString();
  std::string base, file;
  m_volumeBasePath.toUTF8String(base);
  name.toUTF8String(file);
  return UnicodeString::fromUTF8((std::filesystem::path(base).parent_path() / file).string());
}

// With two volumes begun, a page that starts a new one belongs to index 2, and another page to
// index 1.
UnicodeString RenderPDF::getVolumeName(const Area* page) const {
  const int n = static_cast<int>(m_volumes.size());
  const int index = n == 0 ? 0 : (page && page->isNewVolume() ? n : n - 1);
  return makeVolumeFileName(index, false);
}

UnicodeString RenderPDF::getFirstVolume(bool noDefault) const {
  const Area* first = getFormatter()->getPage(1);
  if (first && !namedVolumePath(first->getVolumeFileName()).isEmpty()) return namedVolumePath(first->getVolumeFileName());
  if (noDefault) return UnicodeString();
  return makeVolumeFileName(m_firstOutputVolume - 1, true);
}

void RenderPDF::open(const UnicodeString& path, QXLength width, QXLength height) {
  // Only the path is kept here. startPage opens the volumes one by one with the size of their
  // first page, so width and height go unused.
  if (m_separateVolumes) {
    m_volumeBasePath = path;
    return;
  }
  // A front and its volume record are added together, because finish pairs m_creators[i] with
  // m_volumes[i].
  m_creators.push_back(QXCommonNS::QXPtr<PDFCreator>(new PDFCreator(getFormatter())));
  m_volumes.push_back(QXCommonNS::QXPtr<PDFVolume>(new PDFVolume()));
  m_creators.back()->initial(true);
  ++m_totalVolumeCount;
  ++m_outputVolumeCount;
  openVolume(path, nullptr, width, height, nullptr);
}

void RenderPDF::open(const char* path, QXLength width, QXLength height) {
  open(path ? UnicodeString::fromUTF8(path) : UnicodeString(), width, height);
}

void RenderPDF::open(std::ostream& out, QXLength width, QXLength height) {
  m_creators.push_back(QXCommonNS::QXPtr<PDFCreator>(new PDFCreator(getFormatter())));
  m_volumes.push_back(QXCommonNS::QXPtr<PDFVolume>(new PDFVolume()));
  m_creators.back()->initial(true);
  ++m_totalVolumeCount;
  ++m_outputVolumeCount;
  openVolume(UnicodeString(), &out, width, height, nullptr);
}

void RenderPDF::setOutputScale(const QXValue& width, const QXValue& height) {
  m_outputScaleX = width;
  // A lone percentage scales both directions alike. A lone length leaves the height null.
  m_outputScaleY = width.isPercentage() && height.isNull() ? width : height;
}

// Sets up the newest front from the settings, opens it, and then gives it fonts, document
// information and pages. first is the page that begins a separate volume, or null for a single
// output, in which case document information comes from the root alone.
void RenderPDF::openVolume(const UnicodeString& path, std::ostream* out, QXLength width, QXLength height,
                           const Area* first) {
  PDFCreator& front = *m_creators.back();
  const PDFSettings& s = *getPDFSettings();
  m_pdfVersion = s.getPDFVersion();
  front.setPdfVersion(m_pdfVersion, true);

  const int32_t base = PDFSettings::getPDFBaseVersion(m_pdfVersion);
  // Passwords count only where the version allows permission control; otherwise both stay empty
  // and the encryption step is passed over.
  const UnicodeString user = PDFSettings::isControlPermission(m_pdfVersion) ? s.getUserPassword() : UnicodeString();
  const UnicodeString owner =
      PDFSettings::isControlPermission(m_pdfVersion) ? s.getOwnerPassword() : UnicodeString();
  if (front.isEnable() && (!user.isEmpty() || !owner.isEmpty())) {
    const int32_t asked = s.getEncryptLevel();
    // An unknown level is refused rather than written as the weakest.
    if (asked < 0 || asked > 3)
      issueError(RENDER_PDF_ENCRYPTION, UnicodeString(), asked);
    // Level 3 is taken down to 2 first, and the base version may lower it further. Asked 3 at base
    // 1 ends at 1; at base 0 it goes through 2 and 1 to 0. The warning below reads kNames by the
    // asked level and so relies on the refusal above ending the call.
    int32_t level = asked == 3 ? 2 : asked;
    if (level == 2 && base < 2) level = 1;
    if (level == 1 && base < 1) level = 0;
    if (level != asked) {
      static const char16_t* const kNames[] = {u"RC4 40-bit", u"RC4 128-bit", u"AES 128-bit", u"AES 256-bit"};
      pushError(getFormatter(), RENDER_PDF_WARNING,
                UnicodeString(u"The encryption asked (") + kNames[asked] +
                    u") is not available at this PDF version; written with " + kNames[level]);
    }
    int32_t permissions = 0;
    if (level >= 1) {
      if (owner.isEmpty()) {
        // The sum of all the bits used below: 2052 for full printing and 1848 for the six others.
        // Without an owner password nothing is withheld.
        permissions = 3900;
      } else {
        if (s.getPrintAllowed() == 1) permissions += 4;
        // 2052 is the print bit 4 plus 2048, which PDF uses for printing at full quality.
        if (s.getPrintAllowed() == 2) permissions += 2052;
        // The position in the table is the PROHIBITION value, so the two orders must stay in step.
        // A bit is set for what is allowed, not for what is prohibited.
        static const int32_t kBits[] = {8, 16, 32, 256, 512, 1024};
        for (int i = 0; i < 6; ++i)
          if (!s.getProhibition(static_cast<PDFSettings::PROHIBITION>(i))) permissions += kBits[i];
      }
    } else if (owner.isEmpty()) {
      // 4 + 8 + 16 + 32, the four permissions that this level distinguishes.
      permissions = 60;
    } else {
      if (s.getPrintAllowed() != 0) permissions += 4;
      static const int32_t kBits[] = {8, 16, 32};
      for (int i = 0; i < 3; ++i)
        if (!s.getProhibition(static_cast<PDFSettings::PROHIBITION>(i))) permissions += kBits[i];
    }
    front.putEncrypt(user, owner, permissions, level);
  }

  {
    using C = PDFSettings::IMAGECLASS;
    // Settings 0 to 2 pass through and 3 becomes 4; other values fall back to 0. Gray images use
    // this mapping as well, while mono images have their own, with 4 becoming 5.
    auto colourKind = [](int32_t v) { return v >= 0 && v <= 2 ? v : v == 3 ? 4 : 0; };
    auto monoKind = [](int32_t v) { return v >= 0 && v <= 3 ? v : v == 4 ? 5 : 0; };
    PL_CompressOption2TD compress{};
    compress.colorMode = colourKind(s.getImageCompression(C::IMAGE_COLOR));
    compress.colorQuality = s.getImageQuality(C::IMAGE_COLOR);
    compress.grayMode = colourKind(s.getImageCompression(C::IMAGE_GRAY));
    compress.grayQuality = s.getImageQuality(C::IMAGE_GRAY);
    compress.monoMode = monoKind(s.getImageCompression(C::IMAGE_MONO));
    compress.compressText = s.isTextCompression() ? 1 : 0;
    front.putCompressOpt2(compress);
    front.setCompressObjectStream(objectStreams());
    int32_t sampling[9];
    for (int c = 0; c < 3; ++c) {
      const C k = static_cast<C>(c);
      const int32_t method = s.getDownSamplingMethod(k);
      int32_t threshold = s.getDownSamplingThreshold(k), target = s.getDownSamplingResolution(k);
      // A target outside 9 to 2400 replaces both numbers by 72 and 108. Otherwise the threshold is
      // held between the target and ten times the target: for target 300 a threshold of 200
      // becomes 300, and for target 150 a threshold of 2000 becomes 1500.
      if (target < 9 || target > 2400) {
        target = 72, threshold = 108;
      } else if (threshold < target) {
        threshold = target;
      } else if (int64_t(threshold) > int64_t(target) * 10) {
        threshold = target * 10;
      }
      // Each image class fills three slots in a row: method, threshold and target. An unknown
      // method becomes 0.
      sampling[c * 3] = method >= 0 && method <= 3 ? method : 0;
      sampling[c * 3 + 1] = threshold;
      sampling[c * 3 + 2] = target;
    }
    const PL_ImgDownSampleTD down{sampling[0], sampling[1], sampling[2], sampling[3], sampling[4],
                                  sampling[5], sampling[6], sampling[7], sampling[8]};
    front.putDownSamplingOpt(down);
    front.putImageColorProfileOpt(s.isImageColorProfile());
    front.putMissingGlyphOpt(s.getMissingGlyph() == 1);
    front.putGifPassThrough(s.isGifPassThrough());
    front.putImport3DAnnotation(s.isImport3DAnnotation(), s.isActivate3DAnnotation());
  }
  front.putPageOrder(s.isPageOrder());

  m_launchRelativeLinks = s.isLaunchRelativeLinks();
  m_pageLabelStarted = false;
  m_pageLabelOffset = 0;
  // A bogus prefix differs from every real one, so the first page labelled in a volume always
  // writes its label.
  m_pageLabelPrefix.setToBogus();
  m_pageLabelStyle = 1;

  if (isEnableTransparency()) front.setTransparencyColorSpace(s.getTransparencyColorSpace());
  if (out) {
    front.open(*out, width, height, false, false);
  } else {
    front.open(path, width, height, false, false);
  }
  {
    // The list stops at its first empty item.
    PDFCreator::EmbedFont head;
    const UnicodeString& list = s.getEmbedFont();
    // The bound includes the length itself. The last item sets start to length + 1 and ends the
    // loop, and an empty list stops at its first, empty item. "A, B,,C" yields A and B.
    for (int32_t start = 0; start <= list.length();) {
      int32_t comma = list.indexOf(u',', start);
      if (comma < 0) comma = list.length();
      UnicodeString item(list, start, comma - start);
      item.trim();
      if (item.isEmpty()) break;
      head.append(item);
      start = comma + 1;
    }
    const bool pdfx = PDFSettings::isPDFX(m_pdfVersion);
    // PDF/X has its own setting for embedding faults and always passes 2, whatever the embed-all
    // setting says.
    front.putEmbedOption(pdfx ? s.getErrorOnEmbedFaultPDFX() : s.getErrorOnEmbedFault(),
                         pdfx ? 2 : s.getEmbedAllFont(), s.getStandardFontEncoding(), head.next.get(), 0);
  }
  front.readFonts();

  const Area* root = getFormatter()->getAreaTree()->getAreaRoot();
  if (root) {
    if (root->isBaseUriSpecified()) front.setBaseUri(root->getBaseUri());
    const Area* info = first ? first : root;
    // A volume's first page may carry its own information; what it lacks is taken from the root.
    auto item = [&](const char16_t* name) {
      QXValue v = info->getDocumentInfo(QXName(UnicodeString(name)));
      if (v.isNull() && info != root) v = root->getDocumentInfo(QXName(UnicodeString(name)));
      return v.isNull() ? UnicodeString() : v.getStringValue();
    };
    // One buffer for each text, because all four pointers must still be valid when setDocInfo is
    // called.
    std::u16string keep[4];
    PL_InfoTD docInfo{};
    docInfo.Creator = kCreator;
    docInfo.Title = textOrNull(item(u"title"), keep[0]);
    docInfo.Author = textOrNull(item(u"author"), keep[1]);
    docInfo.Subject = textOrNull(item(u"subject"), keep[2]);
    docInfo.Keywords = textOrNull(item(u"keywords"), keep[3]);
    front.setDocInfo(&docInfo);

    UnicodeString lang = root->getLang().toString();
    lang.toUpper();
    if (lang.isEmpty()) {
      lang = getSettings()->getDefaultCJK().toString();
      lang.toUpper();
    }
    if (!lang.isEmpty()) {
      std::string l;
      lang.toUTF8String(l);
      front.setDocumentLang(l.c_str());
    }
    // Page mode, open action, layout and viewer preferences are set up for the first volume only.
    if (m_creators.size() == 1) {
      UnicodeString mode = item(u"page-mode");
      mode.toLower();
      static const char16_t* const kModes[] = {u"usenone", u"useoutlines", u"usethumbs", u"fullscreen", u"useoc",
                                               u"useattachments"};
      // The writer's values start at 1, so useoutlines at position 1 becomes 2. A name not in the
      // table leaves the mode unset.
      for (int i = 0; i < 6; ++i)
        if (mode == kModes[i]) front.setPageMode(static_cast<PL_PageModeE>(i + 1));
      // Only stored here; finish writes it once the pages exist.
      m_volumes.back()->openAction = item(u"open-action");
      UnicodeString layout = item(u"page-layout");
      layout.toLower();
      static const char16_t* const kLayouts[] = {u"singlepage", u"onecolumn", u"twocolumnleft", u"twocolumnright",
                                                 u"twopageleft", u"twopageright"};
      for (int i = 0; i < 6; ++i)
        if (layout == kLayouts[i]) front.setPageLayout(static_cast<PL_PageLayoutE>(i + 1));
      static const char16_t* const kPrefs[] = {u"hide-toolbar", u"hide-menubar", u"hide-window-ui",
                                               u"fit-window", u"center-window", u"display-doc-title"};
      int32_t bits = 0;
      // Each preference has the bit of its place in the table: hide-menubar with center-window
      // gives 2 + 16 = 18.
      for (int i = 0; i < 6; ++i)
        if (info->getDocumentInfo(QXName(UnicodeString(kPrefs[i]))).isTrue()) bits |= 1 << i;
      if (bits) front.setWindowMode(bits);
    }
  }
  front.createPages();
}

void RenderPDF::startPage(const Area* page) {
  m_graphicAreas.clear();
  if (!page) return;
  // The first page opens a volume even when it is not marked as starting one.
  if (m_separateVolumes && (m_volumes.empty() || page->isNewVolume())) {
    const int n = static_cast<int>(m_volumes.size());
    if (n >= 1) {
      // A volume finished here is done with. Otherwise its pages are closed in a way that lets
      // finish open them again for outline and links.
      if (m_finishEachVolume) {
        m_creators.back()->closePages(false);
        m_creators.back()->finish(objectStreams());
      } else {
        m_creators.back()->closePages(true);
      }
    }
    m_creators.push_back(QXCommonNS::QXPtr<PDFCreator>(new PDFCreator(getFormatter())));
    QXCommonNS::QXPtr<PDFVolume> volume(new PDFVolume());
    UnicodeString path = namedVolumePath(page->getVolumeFileName());
    if (!path.isEmpty()) {
      volume->fileName = page->getVolumeFileName();
    } else {
      if (!page->getVolumeFileName().isEmpty())
        pushError(getFormatter(), RENDER_PDF_WARNING,
                  UnicodeString(u"A volume file name must be a plain file name, not used: ") +
                      page->getVolumeFileName());
      volume->fileName = makeVolumeFileName(n, false);
      path = makeVolumeFileName(n, true);
    }
    m_volumes.push_back(volume);
    // Volumes outside the range still get a front, with output switched off, so that indexes and
    // page records go on as usual. With first 2 and last 3, only the second and third are written.
    const bool written = n + 1 >= m_firstOutputVolume && (m_lastOutputVolume == 0 || n + 1 <= m_lastOutputVolume);
    m_creators.back()->initial(written);
    openVolume(path, nullptr, page->getWidth(), page->getHeight(), page);
    ++m_totalVolumeCount;
    if (m_creators.back()->isEnable()) ++m_outputVolumeCount;
  }
  if (m_creators.empty()) return;
  PDFCreator& front = *m_creators.back();
  PDFVolume& volume = *m_volumes.back();
  const QXWritingMode mode = page->getWritingMode();
  // An empty pageSizes marks the first page of the volume, so these two tests must come before the
  // page's own size is added.
  if (volume.pageSizes.empty() && isRightToLeft(mode)) front.putViewDirection(mode);
  if (volume.pageSizes.empty()) volume.firstPage = page->getSequentialPageNumber();
  volume.pageSizes.emplace_back(page->getWidth().getPoints(), page->getHeight().getPoints());

  using QelCommon::QLSide;
  const QLSide left(QelCommon::SIDE_LEFT), top(QelCommon::SIDE_TOP), right(QelCommon::SIDE_RIGHT),
      bottom(QelCommon::SIDE_BOTTOM);
  front.initPage(page->getWidth(), page->getHeight(), page->getPaperOffset(left), page->getPaperOffset(top),
                 page->getPaperOffset(right), page->getPaperOffset(bottom), page->getBleed(left),
                 page->getBleed(top), page->getBleed(right), page->getBleed(bottom), m_outputScaleX,
                 m_outputScaleY);

  if (!getPDFSettings()->isPageLabel()) return;
  // k is the page's place in the volume, from 1. Page number 5 at k = 3 gives offset 2, which
  // stays the same while both go up by one, so a new label range is needed only where the
  // numbering jumps or its look changes.
  const int k = static_cast<int>(volume.pageSizes.size());
  const int offset = page->getPageNumber() - k;
  UnicodeString prefix = QLFont::getAvailableString(page->getPageNumberPrefix(), false, true);
  prefix.findAndReplace(u"\n", u" ");
  prefix.trim();
  const UnicodeString& format = page->getPageNumberFormat();
  int style = 1;
  if (format.isEmpty()) {
    style = 0;
  } else if (format.length() == 1) {
    switch (format.charAt(0)) {
      case u'1': style = 1; break;
      case u'I': style = 2; break;
      case u'i': style = 3; break;
      case u'A': style = 4; break;
      case u'a': style = 5; break;
      default:
        style = 0;
        // The writer has no style for such a format, so the finished number goes into the prefix
        // and the label carries no number of its own. The prefix then differs from page to page,
        // and each such page gets its own range.
        prefix += page->getFormattedPageNumber(UnicodeString(), false, 0);
        break;
    }
  }
  const bool prefixChanged = m_pageLabelPrefix.isBogus() || prefix != m_pageLabelPrefix;
  if (offset != m_pageLabelOffset || prefixChanged || style != m_pageLabelStyle) {
    // PDF requires label ranges to begin at the first page, so earlier pages without a label get
    // plain decimal numbers from 1.
    if (k > 1 && !m_pageLabelStarted) front.putPageLabelOpt(0, PL_LABEL_DECIMAL, UnicodeString(), 1);
    // Label ranges count pages from 0, hence k - 1, while k + offset is the page number to show.
    front.putPageLabelOpt(k - 1, static_cast<PL_PageLabelE>(style), prefix, style != 0 ? k + offset : 1);
    m_pageLabelStarted = true;
    m_pageLabelOffset = offset;
    m_pageLabelPrefix = prefix;
    m_pageLabelStyle = style;
  }
}

void RenderPDF::endPage(const Area*) {
  if (m_creators.empty()) return;
  PDFCreator& front = *m_creators.back();
  const PDFVolume& volume = *m_volumes.back();
  // A page with a link written at finish stays reachable for it.
  const bool keep = !volume.links.empty() && volume.links.back()->page == static_cast<int>(volume.pageSizes.size());
  front.restoreDevice();
  if (front.isEnable()) front.onCreatorError(pl_ClosePage(front.getHandle(), keep, false));
}

void RenderPDF::drawEvaluation(const Area* page, bool over) {
  const bool underContent = PDFSettings::isPDFX(getPDFSettings()->getPDFVersion());
  // In PDF/X the mark is drawn in the pass below the content, in other versions in the pass above
  // it.
  if (over != underContent) RenderDevice::drawEvaluation(page, over);
}

// Completes the open fronts in order, with outline, links and open action put in before each file
// is closed. If an error is thrown on the way, the fronts are still listed and abort can deal with
// them.
void RenderPDF::finish() {
  const bool streams = objectStreams();
  if (m_finishEachVolume) {
    // Only the last volume is still open; outline and links are not written.
    if (!m_creators.empty()) {
      m_creators.back()->closePages(false);
      m_creators.back()->finish(streams);
    }
  } else if (!m_creators.empty()) {
    m_creators.back()->closePages(m_separateVolumes);
    const Area* root = getFormatter()->getAreaTree()->getAreaRoot();
    const UnicodeString mode =
        m_separateVolumes ? m_volumeInfo.getNamedItem(QXName("outline-mode")).getStringValue() : u"every-volume";
    // Starts at the first written volume and stops at the first one with output off, as the
    // written volumes form one unbroken run.
    for (size_t i = static_cast<size_t>(m_firstOutputVolume - 1); i < m_creators.size(); ++i) {
      PDFCreator& front = *m_creators[i];
      if (!front.isEnable()) break;
      if (root) {
        if (m_separateVolumes) front.openPages();
        const QXValue& tree = root->getBookmarkTree();
        // With every-volume each file gets the whole outline and the marks of all volumes; with
        // first-volume only the first file does. Under another mode the tree goes into the first
        // file, each file has its own marks, and the mark groups go into the last.
        if (mode == u"every-volume" || (mode == u"first-volume" && i == 0)) {
          putBookmarkTree(i, 1, tree);
          for (const auto& v : m_volumes)
            if (v->marks) outPDFMark(i, 1, v->marks.get());
          putPostScriptMarkGroup(i);
        } else if (mode != u"first-volume") {
          if (i == 0) putBookmarkTree(i, 1, tree);
          if (m_volumes[i]->marks) outPDFMark(i, 1, m_volumes[i]->marks.get());
          if (i + 1 == m_volumes.size()) putPostScriptMarkGroup(i);
        }
        writeDeferredLinks(i);
        writeOpenAction(i);
      }
      front.finish(streams);
    }
  }
  m_markGroups.clear();
  m_markGroupIndex.clear();
  m_volumes.clear();
  m_creators.clear();
}

// Runs from the destructor, so no exception may leave it. Each front is tried by itself, and one
// that fails does not keep the others from being aborted. A second call finds the list empty and
// does nothing.
void RenderPDF::abort() {
  m_markGroups.clear();
  m_markGroupIndex.clear();
  m_volumes.clear();
  while (!m_creators.empty()) {
    try {
      m_creators.back()->abort();
    } catch (...) {
    }
    m_creators.pop_back();
  }
}

}  // namespace QelRender
