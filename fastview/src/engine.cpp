#include "engine.h"

#include <sstream>

#include "fpbase/atomic_file.h"
#include "fpbase/scope_guard.h"
#include "output_support.h"
#include "pdf_output.h"

namespace PDF_Linearizer {

CLinearizerEngine::CLinearizerEngine() : grouping(std::make_unique<CPDFGrouping>()) {}

CLinearizerEngine::~CLinearizerEngine() { ReleaseAll(true); }

void CLinearizerEngine::ReleaseAll(bool withGrouping) {
  source.reset();
  viewPreference.reset();
  viewPageRanges.clear();
  encryptOptions.reset();
  if (withGrouping) grouping.reset();
}

int32_t CLinearizerEngine::MapOpenResult(int32_t code) {
  readResult = code;
  switch (code) {
    case 1000:
    case 1005:
      ReleaseAll(false);
      return PDFSTATE_NOT_PDF;
    case 1008:
      return PDFSTATE_LINEARIZED;
    case 1009:
    case 3004:
      ReleaseAll(false);
      return PDFSTATE_UNSUPPORTED_VERSION;
    case 3002:
      ReleaseAll(false);
      return PDFSTATE_SECURITY_ERROR;
    case 3003:
      ReleaseAll(false);
      return PDFSTATE_SECURITY_ERROR2;
    default:
      return PDFSTATE_OPENED;
  }
}

int32_t CLinearizerEngine::OpenFile(const char* path, const char* pw) {
  if (!path) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  sourcePath = path;
  source.reset();
  source = std::make_unique<CSourFile>(sourcePath);
  if (!source->good()) {
    source.reset();
    return PDFSTATE_NOT_PDF;
  }
  password = pw ? pw : "";
  // Revisions 5 and 6 take passwords of up to 127 bytes; older ones use the first 32.
  source->passwordText = password.substr(0, kPasswordBytes);
  return ReadSource();
}

int32_t CLinearizerEngine::OpenStream(std::istream& stream, const char* pw) {
  if (!stream.good()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  source.reset();
  source = std::make_unique<CSourFile>(stream);
  password = pw ? pw : "";
  if (password.size() > static_cast<size_t>(kPasswordBytes)) password.clear();
  source->passwordText = password;
  return ReadSource();
}

int32_t CLinearizerEngine::ReadSource() {
  int32_t code;
  try {
    code = source->ReadDocument(true);
  } catch (PDFLinearizeErr) {
    ReleaseAll(true);
    throw;
  } catch (...) {
    ReleaseAll(true);
    Fail(PDFLINEARIZE_ERR_OTHER);
  }
  // The output's information passes through the record once, whether the
  // source came as a path or a stream, so that both forms write the same file.
  PdfInfoDic dic;
  source->fileInfo.info.GetInfoDic(dic);
  source->fileInfo.info.SetFromInfoDic(dic);
  pageCount = static_cast<int32_t>(source->pageList.size());
  return MapOpenResult(code);
}

std::string CLinearizerEngine::OutputVersion() const {
  const std::string& have = source->versionText;
  if (!requestedVersion.empty() && have < requestedVersion) return requestedVersion;
  return have;
}

int32_t CLinearizerEngine::EncryptionDisposition() const {
  if (!encryptOptions || !source || encryptOptions->certificateSecurity) return 4;
  const EncryptOptionTD& o = *encryptOptions;
  const CEncrypt& e = source->fileInfo.encrypt;
  if (o.permissions == -4) {
    if (o.passwordMode == 3 && e.ownerPasswordText.empty() && e.userPasswordText.empty()) return 2;
    if (o.passwordMode == 1 && o.userPassword[0] == 0 && o.userPasswordLength == 0 && e.ownerPasswordText.empty())
      return 2;
    if (o.passwordMode == 2 && o.ownerPassword[0] == 0 && o.ownerPasswordLength == 0 && e.userPasswordText.empty())
      return 2;
  }
  if (o.passwordMode == 0 && o.ownerPassword[0] == 0 && o.ownerPasswordLength == 0 && o.userPassword[0] == 0 &&
      o.userPasswordLength == 0)
    return 2;
  if (std::memcmp(o.ownerPassword, e.ownerPassword, kPasswordField) != 0 ||
      std::memcmp(o.userPassword, e.userPassword, kPasswordField) != 0 || o.keyLength != e.keyLength ||
      o.permissions != e.permissions || o.revision != e.revision)
    return 1;
  return 4;
}

PDFLinearizeState CLinearizerEngine::Run(std::ostream& out) {
  if (!source || !grouping) return PDFLINEARIZE_WRITE_FAILED;
  const std::string version = OutputVersion();
  int32_t first = firstPage;
  if (first <= 0 || first > pageCount) first = -1;
  grouping->SelectFirstPage(&source->pageList, &source->pageMap, first);
  grouping->SetOutlineList(&source->outlineObjects, source->catalog.useOutlines);
  if (viewPreference) grouping->viewPreference = &*viewPreference;
  if (displayPos) grouping->displayPos = displayPos;
  int code = 0;
  if (version.size() == 8 && version.compare(0, 7, "%PDF-1.") == 0) code = 100 + (version[7] - '0');
  if (code < 105) compressObjects = false;
  grouping->compressObjects = false;  // the writer lays out cross-reference tables
  grouping->firstPageNumberBase = 2;
  grouping->encryptionDisposition = EncryptionDisposition();
  source->clear();
  const int64_t back = Tell(*source);
  bool grouped;
  try {
    grouped = grouping->Run(*source, source->fileInfo, source->fileInfo.rootNum, source->fileInfo.rootGen, 0);
  } catch (PDFLinearizeErr) {
    ReleaseAll(true);
    throw;
  } catch (...) {
    ReleaseAll(true);
    Fail(PDFLINEARIZE_ERR_OTHER);
  }
  if (!grouped) return PDFLINEARIZE_GROUPING_FAILED;
  source->clear();
  if (back >= 0) SeekTo(*source, back);
  if (clock) SetInfoClock(clock);
  fpbase::ScopeGuard restoreClock([this] {
    if (clock) SetInfoClock(nullptr);
  });

  CPDFOutput writer(out, version, source->headerComment);
  writer.keepHeaderComment = outputComment;
  writer.firstPageIndex = grouping->firstPageIndex;
  writer.random = random;
  writer.compressObjects = compressObjects;
  writer.disposition = grouping->encryptionDisposition;
  writer.encryptOptions = encryptOptions ? &*encryptOptions : nullptr;
  if (pageModeSet) writer.pageMode = pageMode;
  if (pageLayoutSet) writer.pageLayout = pageLayout;
  writer.viewerOptions = viewPreference ? &*viewPreference : nullptr;
  writer.displayPosition = displayPos;
  writer.openActionRequested = first > 0;
  if (uriSet) {
    writer.uriBase = uriBytes;
    writer.uriKind = uriKind;
  }
  writer.BindGrouping(*grouping, *source);
  bool ok = writer.WriteLinearizedFile();
  if (!ok && writer.encryptionRejected) return PDFLINEARIZE_ENCRYPTION_REJECTED;
  return ok ? PDFLINEARIZE_DONE : PDFLINEARIZE_WRITE_FAILED;
}

PDFLinearizeState CLinearizerEngine::Linearize(const std::string& path) {
  // The output never replaces the source, whatever the spelling or link that names it.
  if (!sourcePath.empty() && NamesSameFile(sourcePath, path)) return PDFLINEARIZE_GROUPING_FAILED;
  outputPath = path;
  std::ostringstream buffer;
  PDFLinearizeState state = Run(buffer);
  if (state != PDFLINEARIZE_DONE) return state;
  // Written beside the target and renamed over it, so a failure leaves a previous file as it was.
  fpbase::AtomicFile file(path);
  const std::string bytes = buffer.str();
  if (!file.open() || !file.write(bytes) || !file.commit()) return PDFLINEARIZE_WRITE_FAILED;
  return PDFLINEARIZE_DONE;
}

PDFLinearizeState CLinearizerEngine::LinearizeToStream(std::ostream& out) {
  if (!out.good()) return PDFLINEARIZE_WRITE_FAILED;
  // Laid out in memory first, so a failed run writes nothing into the caller's stream.
  std::ostringstream buffer;
  PDFLinearizeState state = Run(buffer);
  if (state != PDFLINEARIZE_DONE) return state;
  const std::string bytes = buffer.str();
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  return out.good() ? PDFLINEARIZE_DONE : PDFLINEARIZE_WRITE_FAILED;
}

}  // namespace PDF_Linearizer
