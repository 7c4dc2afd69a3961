// The handle's life cycle: creation, output, page-tree and page calls, closing and freeing.
#include <algorithm>
#include <cmath>
#include <ostream>

#include "annot_state.h"
#include "corelib/qxstring.h"
#include "corelib/qxuuid.h"
#include "doors.h"
#include "pdfmaker/pl_api.h"

namespace {

// The own output file: written beside its path, put in place only by commit().
class FileSink : public OutputSink {
public:
  explicit FileSink(const std::string& path) : file_(path) {}
  bool open() { return file_.open(); }
  bool write(const char* data, size_t n) override {
    if (failed_) return false;
    if (n >= kBufferSize) {
      // A large block (an image stream) goes to the file as it is, never through the buffer.
      if (!flush()) return false;
      if (!file_.write(data, n)) failed_ = true;
      written_ += static_cast<int64_t>(n);
      return !failed_;
    }
    buffer_.append(data, n);
    if (buffer_.size() >= kBufferSize) return flush();
    return true;
  }
  int64_t position() const override { return written_ + static_cast<int64_t>(buffer_.size()); }
  bool flush() override {
    if (failed_) return false;
    if (!buffer_.empty()) {
      if (!file_.write(buffer_)) failed_ = true;
      written_ += static_cast<int64_t>(buffer_.size());
      buffer_.clear();
    }
    return !failed_;
  }
  bool commit() { return flush() && file_.commit(); }
  void abandon() { file_.abandon(); }
  // The temporary file without a descriptor of ours between pl_ClosePdf_Temp and pl_ReOpenPdf.
  bool close() { return flush() && file_.close(); }
  bool reopen() { return !failed_ && file_.reopen(); }

private:
  static constexpr size_t kBufferSize = 1 << 16;
  fpbase::AtomicFile file_;
  std::string buffer_;
  int64_t written_ = 0;
  bool failed_ = false;
};

class StreamSink : public OutputSink {
public:
  explicit StreamSink(std::ostream* out) : out_(out) {
    std::streampos p = out->tellp();
    base_ = p == std::streampos(-1) ? 0 : static_cast<int64_t>(p);
  }
  bool write(const char* data, size_t n) override {
    out_->write(data, static_cast<std::streamsize>(n));
    count_ += static_cast<int64_t>(n);
    return !out_->fail();
  }
  int64_t position() const override { return base_ + count_; }
  bool flush() override {
    out_->flush();
    return !out_->fail();
  }

private:
  std::ostream* out_;
  int64_t base_ = 0;
  int64_t count_ = 0;
};

FileSink* ownFile(C_Pdf& p) { return static_cast<FileSink*>(p.fileStream.get()); }

}  // namespace

C_Pdf::C_Pdf() {
  env = fpbase::defaultEnvironment();
  QXCommonNS::QXUUID uuid = env.uuids ? QXCommonNS::QXUUID(*env.uuids) : QXCommonNS::QXUUID();
  uint32_t w = uuid.getWord(0), v = uuid.getWord(1);
  for (int i = 0; i < 3; ++i) {
    subsetTag[i] = static_cast<char>('A' + w % 26);
    w /= 26;
    subsetTag[3 + i] = static_cast<char>('A' + v % 26);
    v /= 26;
  }
  subsetTag[6] = '+';
  subsetTag[7] = 0;
}

C_Pdf::~C_Pdf() {
  for (libdeflate_compressor* c : deflaters)
    if (c) libdeflate_free_compressor(c);
}

int32_t C_Pdf::openOutput(OutputSink* sink, int coordType, float width, float height) {
  outputStream = sink;
  if (version <= 4) objectStreams = false;  // object streams need PDF 1.5
  if (coordType == PL_COORD_TOPLEFT) stateFlags |= kFlagTopLeft;
  xref.clear();
  xref.push_back(CrossRefEntry{sink->position(), 65535, 0});
  if (int32_t e = writeHeader()) return e;
  createPagesNode();
  setBox(nodes.front()->boxes, 0, 0, width, height, decimalPlaces, 0);
  computeFileIdentifier();
  return setUpEncryption();
}

void C_Pdf::releaseOutput() {
  nodes.clear();
  reservedBeadArrays.clear();
  deferredAnnotArrays.clear();
}

int32_t C_Pdf::closePdf() {
  if (fileState == 3) return 0;
  dropOpenPatternCells();
  if (fileState == 2) {
    if (!ownFile(*this)->reopen()) {
      releaseOutput();
      fileState = 3;
      return fail(kErrFileWrite, 13, 2);
    }
    outputStream = fileStream.get();
    fileState = 1;
  }
  if (!outputStream) {
    if (!pageOpen) nodes.clear();
    return fail(kErrEmptyPointer, 52, 16);
  }
  // Masks that images on the pages refer to and nobody wrote yet.
  int32_t e = writeAllOwedImageMasks();
  // A page or page-tree node left open is finished, so that every reference is written.
  if (!e && pageOpen) e = closePage(false, false);
  // Late annotations and named links still unwritten, before the arrays that list them.
  if (!e) e = pdfw_writeDeferredAnnots(*this);
  if (!e) e = pdfw_writePendingLinks(*this);
  if (!e) e = writeDeferredPageArrays();
  while (!e && !nodes.empty()) {
    bool root = nodes.size() == 1;
    e = closePagesNode();
    if (root) break;
  }
  if (!e) {
    for (const auto& [index, number] : reservedBeadArrays) {
      ObjectScope obj(*this, 1902, number);
      e = putToken("[");
      if (!e) e = putToken("]", 'r');
      if (!e) e = obj.end();
      if (e) break;
    }
  }
  if (!e) e = writePendingImportedDestinations();
  if (!e) e = writeColourObjects();
  if (!e) e = writeFontsAtClose();  // [embed] every font used, once
  if (!e) e = pdfw_buildOutlines(*this);
  if (!e) e = pdfw_writeActions(*this);
  if (!e) e = pdfw_writeNamedDests(*this);
  if (!e) e = pdfw_writeUnreachedPages(*this);
  if (!e) {
    catalogRef = ObjRef{newObjectNumber(), 0};
    // An encrypted document's catalog stays outside object streams.
    ObjectScope obj(*this, encrypting() ? 16 : 1903, catalogRef.number);
    e = writeCatalog();
    if (!e) e = obj.end();
  }
  if (!e) e = writeDocumentEnd();
  releaseOutput();
  fileState = 3;
  if (fileStream) {
    if (!fileStream->flush()) e = fail(kErrFileWrite, 13, 1);
  } else if (outputStream && !outputStream->flush() && !e) {
    e = fail(kErrStreamWrite, 14);
  }
  outputStream = nullptr;
  return e;
}

namespace {

void destroy(C_Pdf* p, PL_ERROR* result) {
  if (FileSink* f = ownFile(*p)) {
    if (p->errorCode == 0 && !p->aborted && p->fileState == 3) {
      if (!f->commit()) *result = p->fail(kErrFileWrite, 13, 1);
    } else {
      f->abandon();
    }
  }
  pdfw_unregisterHandle(p);
  delete p;
}

}  // namespace

extern "C" {

PL_ERROR pl_Initial(C_Pdf** pdf, int32_t decimalPlaces) {
  if (!pdf) return kErrEmptyPointer;
  *pdf = nullptr;
  C_Pdf* p = nullptr;
  try {
    p = new C_Pdf();
  } catch (...) {
    delete p;
    return kErrMemory;
  }
  p->decimalPlaces = decimalPlaces > 5 ? 5 : (decimalPlaces < 0 ? 0 : decimalPlaces);
  p->applyPassThroughDefaults();
  pdfw_registerHandle(p);
  *pdf = p;
  return 0;
}

PL_ERROR pl_OpenPdf(C_Pdf* pdf, const char* path, PL_CoordTypeE coord, float width, float height) {
  return pl_OpenPdf(pdf, UnicodeString::fromUTF8(path ? path : ""), coord, width, height);
}

PL_ERROR pl_OpenPdf_Stream(C_Pdf* pdf, std::ostream* out, PL_CoordTypeE coord, float width,
                           float height) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!out) return p.fail(kErrEmptyPointer, 52);
    if (p.outputStream || p.fileState != 0 || !p.xref.empty()) return p.fail(kErrEmptyPointer, 52);
    if (!std::isfinite(width) || !std::isfinite(height)) return p.fail(kErrRange, 24);
    p.callerStream = std::make_unique<StreamSink>(out);
    return p.openOutput(p.callerStream.get(), coord, width, height);
  });
}

PL_ERROR pl_CreatePages(C_Pdf* pdf) {
  return pdfw_door(pdf, [](C_Pdf& p) -> PL_ERROR {
    // Before the output is opened or after it is finished there is no tree to add to.
    if (!p.currentNode()) return p.fail(kErrEmptyPointer, 52);
    p.createPagesNode();
    return 0;
  });
}

PL_ERROR pl_CreatePage(C_Pdf* pdf) {
  return pdfw_door(pdf, [](C_Pdf& p) { return p.createPage(); });
}

PL_ERROR pl_ClosePage(C_Pdf* pdf, bool separateAnnots, bool reserveBeads) {
  return pdfw_door(pdf, [&](C_Pdf& p) { return p.closePage(separateAnnots, reserveBeads); });
}

PL_ERROR pl_ClosePages(C_Pdf* pdf) {
  return pdfw_door(pdf, [](C_Pdf& p) { return p.closePagesNode(); });
}

PL_ERROR pl_ClosePdf(C_Pdf* pdf) {
  return pdfw_door(pdf, [](C_Pdf& p) { return p.closePdf(); });
}

PL_ERROR pl_ClosePdf_Temp(C_Pdf* pdf) {
  return pdfw_door(pdf, [](C_Pdf& p) -> PL_ERROR {
    if (!p.fileStream || p.fileState != 1) return p.fail(kErrEmptyPointer, 52, 17);
    // Everything written so far reaches the file, which is closed until the handle reopens it.
    bool ok = ownFile(p)->close();
    p.outputStream = nullptr;
    p.fileState = 2;
    return ok ? 0 : p.fail(kErrFileWrite, 13, 2);
  });
}

PL_ERROR pl_ReOpenPdf(C_Pdf* pdf) {
  return pdfw_door(pdf, [](C_Pdf& p) -> PL_ERROR {
    if (p.outputPath.isEmpty() || p.fileState != 2) return 0;
    if (!ownFile(p)->reopen()) return p.fail(kErrFileWrite, 13, 2);
    p.outputStream = p.fileStream.get();
    p.fileState = 1;
    return 0;
  });
}

PL_ERROR pl_Finish(C_Pdf** pdf) {
  if (!pdf || !*pdf) return 0;
  C_Pdf* p = *pdf;
  if (!pdfw_isLiveHandle(p)) return kErrEmptyPointer;
  PL_ERROR result = 0;
  try {
    if (p->fileState == 2) p->closePdf();
    if (p->errorCode != 0) {
      p->resetPageState();
      p->nodes.clear();
    }
  } catch (...) {
    p->noteMemoryError(kErrMemory);
  }
  destroy(p, &result);
  *pdf = nullptr;
  return result;
}

void pl_Abort(C_Pdf** pdf) {
  if (!pdf || !*pdf || !pdfw_isLiveHandle(*pdf)) return;
  C_Pdf* p = *pdf;
  p->aborted = true;
  PL_ERROR ignored = 0;
  destroy(p, &ignored);
  *pdf = nullptr;
}

// --- Errors ---

const char16_t* pl_GetErrorMessage(C_Pdf* pdf) {
  static const char16_t kEmpty[] = u"";
  if (!pdfw_isLiveHandle(pdf)) return kEmpty;
  try {
    const UnicodeString& m = pdf->errorMessage;
    pdf->errorWide.assign(m.getBuffer(), static_cast<size_t>(m.length()));
  } catch (...) {
    return kEmpty;
  }
  return pdf->errorWide.c_str();
}

int32_t pl_GetMaxObjectCount() { return static_cast<int32_t>(kMaxObjects); }

int32_t pl_GetObjectCount(C_Pdf* pdf) {
  return pdfw_isLiveHandle(pdf) ? static_cast<int32_t>(std::min(pdf->xref.size(), kMaxObjects + 1)) : 0;
}

void pl_ClearErrCode(C_Pdf* pdf) {
  if (pdfw_isLiveHandle(pdf)) pdf->errorCode = 0;
}

void pl_ClearErrorMessage(C_Pdf* pdf) {
  if (!pdfw_isLiveHandle(pdf)) return;
  pdf->errorMessage.remove();
  pdf->errorHistory.clear();
}

}  // extern "C"

const icu::UnicodeString& pl_GetErrorMessage2(C_Pdf* pdf, int32_t n) {
  static const icu::UnicodeString kEmpty;
  if (!pdfw_isLiveHandle(pdf)) return kEmpty;
  if (n == 0) return pdf->errorMessage;
  const auto& h = pdf->errorHistory;
  if (n < 0 || static_cast<size_t>(n) > h.size()) return kEmpty;
  return h[h.size() - static_cast<size_t>(n)];
}

PL_ERROR pl_OpenPdf(C_Pdf* pdf, const icu::UnicodeString& path, PL_CoordTypeE coord, float width,
                    float height) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (path.isEmpty()) return p.fail(kErrEmptyFileName, 51, 3);
    // One document per handle.
    if (p.outputStream || p.fileState != 0 || !p.xref.empty()) return p.fail(kErrEmptyPointer, 52);
    if (!std::isfinite(width) || !std::isfinite(height)) return p.fail(kErrRange, 24);
    std::string bytes = QXCommonNS::QXCStr::toBytes(path, "UTF-8");
    auto sink = std::make_unique<FileSink>(bytes);
    if (!sink->open()) return p.fail(kErrFileOpen, 11, 2, 10, path);
    p.outputPath = path;
    p.fileStream = std::move(sink);
    p.fileState = 1;
    return p.openOutput(p.fileStream.get(), coord, width, height);
  });
}
