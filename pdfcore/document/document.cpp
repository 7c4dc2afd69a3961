// Opening a document: the input, the header and version, startxref, the cross-reference
// chain, the /Encrypt hand-off and the catalog.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "corelib/qxmemstream.h"
#include "fpbase/read_window.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfsecurity/handler.h"

namespace QXPDFNS {
namespace {

UnicodeString latin(const std::string& bytes) {
  return UnicodeString(bytes.data(), static_cast<int32_t>(bytes.size()), "ISO-8859-1");
}

bool isTrailingSpace(char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "%PDF-" digits "." digit, then anything, ended by a line end.
bool isHeaderLine(const std::string& line) {
  if (line.size() < 8 || line.compare(0, 5, "%PDF-") != 0 || line.back() != '\n') return false;
  size_t i = 5;
  while (i < line.size() && isDigit(line[i])) ++i;
  if (i == 5 || i + 1 >= line.size() || line[i] != '.') return false;
  return isDigit(line[i + 1]);
}

}  // namespace

QXPDFImpl::QXPDFImpl(QXPDFErrorListener listener, void* userData)
    : QXPDFReporter(listener, userData), handler_(new pcrypt::HandlerState) {}

QXPDFImpl::~QXPDFImpl() {
  // The reading context and the cross-reference data read the input: they go first.
  xref_.reset();
  context_.reset();
  linearization_.reset();
  windowStream_.reset();
  window_.reset();
  ownedInput_.reset();
}

// A file's stream is read through a window: the parser's seeks and position queries cost no
// system call, and its reads are reads at an offset.
void QXPDFImpl::windowInput() {
  windowStream_.reset();
  window_.reset();
  if (auto* file = dynamic_cast<std::filebuf*>(input_->rdbuf())) {
    window_ = std::make_unique<fpbase::ReadWindow>(file);
    windowStream_ = std::make_unique<std::istream>(window_.get());
    input_ = windowStream_.get();
  }
}

void QXPDFImpl::checkNotBegun() {
  if (hasState(BEGUN)) reportError(6, 0);
}

void QXPDFImpl::checkBegun() {
  if (!hasState(BEGUN)) reportError(7, 0);
}

void QXPDFImpl::checkPassword() {
  if (hasState(ENCRYPTED) && !hasState(OPENED)) reportError(3, 0);
}

int32_t QXPDFImpl::beginUri(const QXCommonNS::QXUri& uri, const UnicodeString& password) {
  setStateFlag(OWNS_INPUT | HAS_INPUT, true);
  if (uri.isEmpty()) return reportError(101, 0);
  uri_ = uri;
  QXCommonNS::QXUri::ContentInfo info;
  UnicodeString why;
  // A begin that failed before may leave an input behind: it is replaced.
  xref_.reset();
  context_.reset();
  windowStream_.reset();
  window_.reset();
  ownedInput_.reset(uri.getIStream(&info, &why, false));
  input_ = ownedInput_.get();
  if (!input_) return reportError(102, 0, uri.toString(), why);
  windowInput();
  int64_t length = info.contentLength;
  if (uri.isFile()) {
    input_->seekg(0, std::ios::end);
    length = static_cast<int64_t>(input_->tellg());
    input_->clear();
    input_->seekg(0);
  }
  return open(length < 0 || length > INT32_MAX ? -1 : static_cast<int32_t>(length), password);
}

int32_t QXPDFImpl::beginStream(std::istream& stream, bool useDirectly, int32_t length,
                               const UnicodeString& password) {
  xref_.reset();
  context_.reset();
  setStateFlag(HAS_INPUT, true);
  if (useDirectly) {
    windowStream_.reset();
    window_.reset();
    ownedInput_.reset();
    input_ = &stream;
    windowInput();
    setStateFlag(OWNS_INPUT, false);
  } else {
    ownedInput_.reset(new QXCommonNS::QXMemStream(&stream, 8192, false, true));
    input_ = ownedInput_.get();
    setStateFlag(OWNS_INPUT, true);
  }
  return open(length, password);
}

void QXPDFImpl::reset() {
  xref_.reset();
  context_.reset();
  header_.clear();
  version_ = 0;
  catalog_ = info_ = pageLabels_ = names_ = encrypt_ = nullptr;
  fileId_ = QXPDFFileIdentifier();
  encryptInfo_ = QXPDF::EncryptInfo();
  for (auto& f : filters_) f = QXPDFCryptFilter();
  for (auto& n : filterNames_) n = QXPDFName();
  recipients_.clear();
  onlyEmbeddedFiles_ = embeddedFilePasswordPending_ = recipientsPerFilter_ = false;
  encryptObjectNumber_ = 0;
  *handler_ = pcrypt::HandlerState();
  keyReady_ = permsChecked_ = false;
  linearization_.reset();
  pageTreeDeferred_ = false;
  imageResults_.clear();
  imageResultOrder_.clear();
  imageResultBytes_ = 0;
  largeImageResult_ = ImageResult();
  setStateFlag(CATALOG_EXTRAS | ENCRYPTED | USER_PASSWORD | OWNER_PASSWORD | OWNER_RIGHTS | OPENED, false);
}

int32_t QXPDFImpl::open(int32_t length, const UnicodeString& password) {
  reset();
  context_.reset(new QXPDFPageImpl(input_, this));
  context_->setDocument(this);
  xref_.reset(new QXPDFXrefReader(context_->getLexer(), *context_));
  QXPDFLexer& lexer = context_->getLexer();
  QXPDFParser& parser = context_->getParser();

  // The header: "%PDF-" wholly inside the first 4096 bytes.
  unsigned char window[QXPDFLexer::WINDOW_SIZE];
  lexer.seek(0);
  const int32_t n = lexer.readBytes(QXPDFLexer::WINDOW_SIZE, window);
  int32_t at = -1;
  for (int32_t i = 0; i + 5 <= n && at < 0; ++i) {
    if (std::memcmp(window + i, "%PDF-", 5) == 0) at = i;
  }
  if (at < 0) {
    // No marker (another comment in its place, binary bytes first): a damaged file, read as
    // far as a scan of its objects finds them; one without a catalog or pages is not PDF.
    if (!xref_->repairByScanning()) return reportError(201, 0);
    version_ = 107;
    xref_->setStartXref(0);
    context_->setXref(xref_.get());
    return openedChain(password);
  }
  if (at > 0) {
    if (isStrictChecking()) reportError(2500, at);
    lexer.setBaseOffset(at);
  }
  lexer.seek(0);
  const std::string line = lexer.readLine(1024);
  if (!isHeaderLine(line)) {
    std::string shown = line;
    if (!shown.empty() && shown.back() == '\n') shown.pop_back();
    return reportError(202, 0, latin(shown), UnicodeString());
  }
  header_ = line;
  while (!header_.empty() && isTrailingSpace(header_.back())) header_.pop_back();
  parseVersion(header_.c_str() + 5);

  // A linearized file: only its first-page section now, the rest of the chain when the
  // hint stream is read (or later, when fast access asks for objects outside it).
  const int32_t firstSection = checkLinearized(length, at > 0 ? at : 0);
  if (firstSection < 0) return reportError(236, 0);
  if (firstSection > 0) {
    xref_->setStartXref(firstSection);
    context_->setXref(xref_.get());
    const int32_t prev = xref_->readSectionRepairing(firstSection);
    if (xref_->isRebuilt()) {
      linearization_.reset();
    } else {
      linearization_->nextSection = prev;
      // The primary hint stream should be the section's last object.
      QXPDFLexerMark mark(lexer, linearization_->hintOffset);
      int32_t position = 0;
      QXPDFObjectPtr number = parser.parseObject(position);
      parser.truncateObjects(0);
      if (number && number->isInteger()) {
        const int64_t highest = xref_->getSectionHighest();
        if (number->getInteger() != highest) reportError(2149, position, highest, int64_t(number->getInteger()));
        linearization_->hintStreamObject = number->getInteger();
      }
    }
    xref_->setNextSection(prev, hasState(LINEARIZED_ACCESS) && linearization_);
    return openedChain(password);
  }

  // The end of the file: "%%EOF", then "startxref" before it.
  const int64_t total = lexer.getLength();
  if (total < 1 || total - lexer.getBaseOffset() > INT32_MAX) return reportError(236, 0);
  const int32_t size = static_cast<int32_t>(total - lexer.getBaseOffset());
  const int32_t tailStart = size > QXPDFLexer::WINDOW_SIZE ? size - QXPDFLexer::WINDOW_SIZE : 0;
  lexer.seek(tailStart);
  const int32_t tailLength = lexer.readBytes(QXPDFLexer::WINDOW_SIZE, window);
  const std::string tail(reinterpret_cast<const char*>(window), static_cast<size_t>(tailLength));
  const size_t eof = tail.rfind("%%EOF");
  size_t sx = std::string::npos;
  if (eof == std::string::npos) {
    reportError(1030, 0);
  } else {
    sx = tail.rfind("startxref", eof);
    if (sx != std::string::npos && sx + 9 > eof) sx = std::string::npos;
  }
  int32_t startxref = 0;
  // Without a "trailer" keyword to rebuild from, the objects found (and the cross-reference
  // streams among them) give the table.
  bool repaired = false;
  if (sx == std::string::npos) {
    if (!xref_->reconstructXref()) {
      if (!xref_->repairByScanning()) return reportError(205, 0);
      repaired = true;
    }
    reportError(1031, 0);
    startxref = -1;
  } else {
    lexer.seek(tailStart + static_cast<int32_t>(sx) + 9);
    int32_t position = 0;
    QXPDFObjectPtr value = parser.parseObject(position);
    parser.truncateObjects(0);
    if (value && value->isInteger()) {
      if (value->getInteger() <= 0) return reportError(236, 0);
      startxref = value->getInteger();
    } else {
      if (!xref_->reconstructXref()) {
        if (!xref_->repairByScanning()) return reportError(206, position);
        repaired = true;
      }
      reportError(1032, position);
      startxref = -1;
    }
  }

  // The cross-reference chain (a rebuilt table reads the trailer the scan found).
  xref_->setStartXref(startxref > 0 ? startxref : 0);
  context_->setXref(xref_.get());
  if (!repaired) xref_->readChain(startxref);
  return openedChain(password);
}

int32_t QXPDFImpl::openedChain(const UnicodeString& password) {
  context_->setBegun(true);
  context_->setDecryptor(this);
  fileId_.id[0] = xref_->getId(0);
  fileId_.id[1] = xref_->getId(1);

  QXPtr<QXPDFObjectDictionary> encryptTrailer = xref_->getEncryptTrailer();
  QXPDFObjectPtr encrypt;
  if (encryptTrailer) {
    QXPDFObjectPtr ref = encryptTrailer->get(QXPDFN_Encrypt);
    if (ref && ref->getObjectType() == QXPDFObjectTypeIndirect) {
      encryptObjectNumber_ = static_cast<QXPDFObjectIndirect*>(ref.get())->getRef().getObjectNum();
    }
    encrypt = context_->getDictionaryValue(encryptTrailer, QXPDFN_Encrypt);
  }
  if (!encrypt || !encrypt->isDictionary()) {
    setStateFlag(BEGUN | OWNER_RIGHTS, true);
    return finishOpen();
  }
  return readEncryption(QXPtr<QXPDFObjectDictionary>(encrypt), password);
}

int32_t QXPDFImpl::parseVersion(const char* text, bool fromCatalog) {
  const char* p = text;
  int major = 0, minor = 0;
  bool ok = isDigit(*p);
  for (; isDigit(*p); ++p) major = major > 1000 ? major : major * 10 + (*p - '0');
  if (ok && *p) ++p;
  ok = ok && isDigit(*p);
  for (; isDigit(*p); ++p) minor = minor > 1000 ? minor : minor * 10 + (*p - '0');
  int32_t version = 0;
  if (ok && major == 1 && minor <= 7) version = 100 + minor;
  // PDF 1.8 and 2.0 are read as 1.7.
  else if (ok && ((major == 1 && minor == 8) || (major == 2 && minor == 0))) version = 107;
  if (version == 0) return reportError(203, 0, UnicodeString(text, -1, US_INV), UnicodeString());
  if (isStrictChecking() && version <= 102) reportError(1027, 0, UnicodeString(text, -1, US_INV), UnicodeString());
  // The catalog's /Version can only raise the header's.
  if (!fromCatalog || version > version_) version_ = version;
  return 0;
}

int32_t QXPDFImpl::finishOpen() {
  if (hasState(OPENED)) return 0;
  // A linearized file: with fast access and its first page found, the rest of the chain
  // waits; else it is read now.
  pageTreeDeferred_ = false;
  if (linearization_) {
    const int32_t next = linearization_->nextSection;
    if (!readHintStream()) {
      readRemainingXref();
    } else if (!xref_->findLoadedEntry(static_cast<uint32_t>(std::max(linearization_->firstPageObject, 0)))) {
      reportError(1123, next, int64_t(linearization_->firstPageObject), int64_t(0));
      readRemainingXref();
    } else if (!hasState(LINEARIZED_ACCESS)) {
      readRemainingXref();
    } else {
      pageTreeDeferred_ = true;
    }
  }
  QXPtr<QXPDFObjectDictionary> rootTrailer = xref_->getRootTrailer();
  QXPDFObjectPtr root = rootTrailer ? context_->getDictionaryValue(rootTrailer, QXPDFN_Root) : nullptr;
  if ((!root || !root->isDictionary()) && rootTrailer && !xref_->isRebuilt() && !xref_->isRebuildFailed()) {
    // A table without the catalog (a /Prev chain cut short, say): rebuilt from the objects.
    QXPDFXrefTable table;
    int32_t highest;
    {
      QXPDFLexerMark mark(context_->getLexer());
      highest = xref_->scanObjects(table, context_->getLexer());
    }
    if (highest >= 0) {
      xref_->installTable(table, highest);
      context_->clearCache();
      root = context_->getDictionaryValue(rootTrailer, QXPDFN_Root);
    }
  }
  if ((!root || !root->isDictionary()) && !pageTreeDeferred_ && xref_->adoptScannedRoot()) {
    // The catalog named does not read (its entry points into a broken object, say): the
    // one found among the objects, or the pages found.
    reportError(2501, 0);
    context_->clearCache();
    rootTrailer = xref_->getRootTrailer();
    root = context_->getDictionaryValue(rootTrailer, QXPDFN_Root);
  }
  if (!root || !root->isDictionary()) return reportError(212, 0);
  catalog_ = QXPtr<QXPDFObjectDictionary>(root);
  const int32_t pos = static_cast<int32_t>(catalog_->getPosition());
  QXPDFObjectPtr type = catalog_->get(QXPDFN_Type);
  if (!type || type->getPDFName() != QXPDFN_Catalog) reportError(1068, pos, QXPDFName(QXPDFN_Type), QXPDFName(QXPDFN_Catalog));
  QXPDFObjectPtr version = context_->getDictionaryValue(catalog_, QXPDFN_Version);
  if (version && version->isName()) {
    std::string text;
    static_cast<QXPDFObjectName*>(version.get())->getRawBytes(text);
    parseVersion(text.c_str(), true);
  }
  // Fast access builds the root (and reads the catalog's extras, /Info among them, which
  // lie outside the first-page section) only when the page tree is walked.
  if (!pageTreeDeferred_) {
    buildPageTreeRoot();
    resolveCatalogExtras();
  }
  setStateFlag(OPENED, true);
  return 0;
}

void QXPDFImpl::resolveCatalogExtras() {
  if (hasState(CATALOG_EXTRAS)) return;
  setStateFlag(CATALOG_EXTRAS, true);
  auto dictionary = [this](const QXPtr<QXPDFObjectDictionary>& from, QXPDFNameEnum key) {
    QXPDFObjectPtr v = from ? context_->getDictionaryValue(from, key) : nullptr;
    return v && v->isDictionary() ? QXPtr<QXPDFObjectDictionary>(v) : QXPtr<QXPDFObjectDictionary>();
  };
  pageLabels_ = dictionary(catalog_, QXPDFN_PageLabels);
  names_ = dictionary(catalog_, QXPDFN_Names);
  info_ = dictionary(xref_->getInfoTrailer(), QXPDFN_Info);
}

QXPtr<QXPDFDocumentInfo> QXPDFImpl::getDocumentInfo() {
  resolveCatalogExtras();
  if (!info_) return nullptr;
  QXPtr<QXPDFDocumentInfo> out(new QXPDFDocumentInfo);
  const int32_t pos = static_cast<int32_t>(info_->getPosition());
  const std::pair<QXPDFNameEnum, QXPDFTextString QXPDFDocumentInfo::*> texts[] = {
      {QXPDFN_Title, &QXPDFDocumentInfo::title},       {QXPDFN_Author, &QXPDFDocumentInfo::author},
      {QXPDFN_Subject, &QXPDFDocumentInfo::subject},   {QXPDFN_Keywords, &QXPDFDocumentInfo::keywords},
      {QXPDFN_Creator, &QXPDFDocumentInfo::creator},   {QXPDFN_Producer, &QXPDFDocumentInfo::producer}};
  for (const auto& [key, field] : texts) {
    QXPDFObjectPtr v = context_->getDictionaryValue(info_, key);
    if (v && v->isString() && !((*out).*field).setData(v->getString())) reportError(2106, pos, QXPDFName(key));
  }
  const std::pair<QXPDFNameEnum, QXPDFDate QXPDFDocumentInfo::*> dates[] = {
      {QXPDFN_CreationDate, &QXPDFDocumentInfo::creationDate}, {QXPDFN_ModDate, &QXPDFDocumentInfo::modDate}};
  for (const auto& [key, field] : dates) {
    QXPDFObjectPtr v = context_->getDictionaryValue(info_, key);
    if (v && v->isString() && !QXPDFDate::parse(v->getString(), (*out).*field)) {
      reportError(2105, pos, QXPDFName(key), latin(v->getString()));
    }
  }
  QXPDFObjectPtr trapped = context_->getDictionaryValue(info_, QXPDFN_Trapped);
  out->trapped = trapped && trapped->isName() ? trapped->getPDFName() : QXPDFName(QXPDFN_Unknown);
  if (out->trapped != QXPDFN_True && out->trapped != QXPDFN_False && out->trapped != QXPDFN_Unknown) {
    reportError(1068, pos, QXPDFName(QXPDFN_Trapped), out->trapped);
  }
  return out;
}

QXCommonNS::QXLang QXPDFImpl::getLanguage() {
  QXPDFObjectPtr lang = catalog_ ? context_->getDictionaryValue(catalog_, QXPDFN_Lang) : nullptr;
  if (!lang || !lang->isString()) return QXCommonNS::QXLang();
  return QXCommonNS::QXLang(lang->getQXString());
}

QXPDFName QXPDFImpl::getPageLayout() {
  QXPDFObjectPtr v = catalog_ ? context_->getDictionaryValue(catalog_, QXPDFN_PageLayout) : nullptr;
  return v && v->isName() ? v->getPDFName() : QXPDFName();
}

QXPDFName QXPDFImpl::getPageMode() {
  QXPDFObjectPtr v = catalog_ ? context_->getDictionaryValue(catalog_, QXPDFN_PageMode) : nullptr;
  return v && v->isName() ? v->getPDFName() : QXPDFName();
}

QXPtr<QXPDFViewerPreferences> QXPDFImpl::readViewerPreferences() {
  QXPDFObjectPtr v = catalog_ ? context_->getDictionaryValue(catalog_, QXPDFN_ViewerPreferences) : nullptr;
  if (!v || !v->isDictionary()) return nullptr;
  const auto* d = static_cast<const QXPDFObjectDictionary*>(v.get());
  QXPtr<QXPDFViewerPreferences> prefs(new QXPDFViewerPreferences);
  QXPDFViewerPreferences::Record& r = prefs->record();
  const std::pair<QXPDFNameEnum, bool QXPDFViewerPreferences::Record::*> flags[] = {
      {QXPDFN_HideToolbar, &QXPDFViewerPreferences::Record::hideToolbar},
      {QXPDFN_HideMenubar, &QXPDFViewerPreferences::Record::hideMenubar},
      {QXPDFN_HideWindowUI, &QXPDFViewerPreferences::Record::hideWindowUI},
      {QXPDFN_FitWindow, &QXPDFViewerPreferences::Record::fitWindow},
      {QXPDFN_CenterWindow, &QXPDFViewerPreferences::Record::centerWindow},
      {QXPDFN_DisplayDocTitle, &QXPDFViewerPreferences::Record::displayDocTitle}};
  for (const auto& [key, field] : flags) {
    QXPDFObjectPtr f = context_->getDictionaryValue(d, key);
    if (f && f->isBoolean()) r.*field = f->isTrue();
  }
  const std::pair<QXPDFNameEnum, QXPDFName QXPDFViewerPreferences::Record::*> names[] = {
      {QXPDFN_NonFullScreenPageMode, &QXPDFViewerPreferences::Record::nonFullScreenPageMode},
      {QXPDFN_Direction, &QXPDFViewerPreferences::Record::direction},
      {QXPDFN_ViewArea, &QXPDFViewerPreferences::Record::viewArea},
      {QXPDFN_ViewClip, &QXPDFViewerPreferences::Record::viewClip},
      {QXPDFN_PrintArea, &QXPDFViewerPreferences::Record::printArea},
      {QXPDFN_PrintClip, &QXPDFViewerPreferences::Record::printClip},
      {QXPDFN_PrintScaling, &QXPDFViewerPreferences::Record::printScaling},
      {QXPDFN_Duplex, &QXPDFViewerPreferences::Record::duplex}};
  for (const auto& [key, field] : names) {
    QXPDFObjectPtr n = context_->getDictionaryValue(d, key);
    if (n && n->isName()) r.*field = n->getPDFName();
  }
  return prefs;
}

}  // namespace QXPDFNS
