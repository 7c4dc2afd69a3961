// A document's paper held aside while another is opened in its place.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include <unicode/unistr.h>

#include "corelib/qxtempfile.h"
#include "document/penwick_doc.h"
#include "pagectl/pdfctrl_document.h"

namespace fpcmd {

// The paper of a document taken out of it, still open: put back, or closed
// and its internal file removed when the hold ends.
class PaperHold {
public:
  explicit PaperHold(CPenwickDoc& doc)
      : m_pdf(std::move(doc.m_pPdfDocument)),
        m_file(std::move(doc.m_internalFile)),
        m_password(doc.m_internalFilePassword),
        m_source(doc.m_sourcePath),
        m_openKind(doc.m_openKind),
        m_fileType(doc.m_internalFileType),
        m_rotations(std::move(doc.m_pageToRotMap)),
        m_originalRotations(std::move(doc.m_pageToOrgRotMap)) {
    doc.m_pPdfDocument.reset();
    doc.m_internalFilePassword.remove();
    doc.m_sourcePath.remove();
    doc.m_internalFileType = 0;
    doc.m_pageToRotMap.clear();
    doc.m_pageToOrgRotMap.clear();
  }
  PaperHold(const PaperHold&) = delete;
  PaperHold& operator=(const PaperHold&) = delete;
  ~PaperHold() { Discard(); }

  void PutBack(CPenwickDoc& doc) {
    doc.m_pPdfDocument = std::move(m_pdf);
    doc.m_internalFile = std::move(m_file);
    doc.m_internalFilePassword = m_password;
    doc.m_sourcePath = m_source;
    doc.m_openKind = m_openKind;
    doc.m_internalFileType = m_fileType;
    doc.m_pageToRotMap = std::move(m_rotations);
    doc.m_pageToOrgRotMap = std::move(m_originalRotations);
  }
  void Discard() {
    if (m_pdf) m_pdf->closeDocument();
    m_pdf.reset();
    m_file = QXCommonNS::QXTempFile();
  }

private:
  std::unique_ptr<Viewkit::PDFCtrlDocument> m_pdf;
  QXCommonNS::QXTempFile m_file;
  icu::UnicodeString m_password;
  icu::UnicodeString m_source;
  int32_t m_openKind;
  int32_t m_fileType;
  std::map<int32_t, int32_t> m_rotations;
  std::map<int32_t, int32_t> m_originalRotations;
};

// Opens another paper in the document through `open` (which sets the kinds
// and opens it): only once it has opened is the old paper closed and the
// contents reset with the objects kept. What `open` throws puts the old
// paper back and goes on to the caller.
inline void OpenInPlaceOfPaper(CPenwickDoc& doc, const std::function<void()>& open) {
  PaperHold old(doc);
  try {
    open();
  } catch (...) {
    PaperHold(doc).Discard();
    old.PutBack(doc);
    throw;
  }
  PaperHold fresh(doc);
  old.PutBack(doc);
  doc.DeleteContents(true);
  fresh.PutBack(doc);
}

}  // namespace fpcmd
