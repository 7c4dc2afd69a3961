// The linearizer's one exported class: opens a PDF and writes a copy laid
// out for fast web view.
#pragma once
#include <cstdint>
#include <istream>
#include <ostream>

#include "fastview/linearizer_types.h"

namespace fpbase {
class Clock;
class Random;
}  // namespace fpbase

namespace PDF_Linearizer {

class CLinearizerEngine;

class CPDFLinearizer {
public:
  CPDFLinearizer(const char* path, PDFSTATE& state, const char* password);
  CPDFLinearizer(std::istream& stream, PDFSTATE& state, const char* password);
  ~CPDFLinearizer();
  CPDFLinearizer(const CPDFLinearizer&) = delete;
  // Shares the engine; only one of the two may be destroyed afterwards.
  CPDFLinearizer& operator=(const CPDFLinearizer& other);

  PDFLinearizeState DoLinearizePDF(const char* outputPath);
  PDFLinearizeState DoLinearizePDF(std::ostream* output);

  bool SetFirstPage(uint32_t page);
  void SetPDFVersion(const char* version);
  void SetPageLayout(PDFPageLayout& layout);
  void SetPageMode(PDFPageMode& mode);
  bool SetViewPrefer(ViewPreference& prefs);
  bool SetDisplayPos(DisplayPos* pos);
  bool SetUriEntry(URIEntry& entry);
  void SetObjectCompress(bool& compress);
  void SetOutputCommentMode(bool& mode);
  bool SetDeriDuraDic(PdfInfoDic& info);
  bool SetDestEncryptOption(EncryptOptionTD& options);
  bool SetEncryptionTD(EncryptionTD& td);

  bool GetSourceInfoDic(PdfInfoDic& info);
  bool GetSourceFileInfo(SFileInfo& info);
  bool GetFirstPage(uint32_t& page);
  bool GetPageLayout(PDFPageLayout& layout);
  bool GetPageMode(PDFPageMode& mode);
  bool GetViewPrefer(ViewPreference& prefs);
  DisplayPos& GetDisplayPos();
  bool GetUriEntry(URIEntry& entry);
  bool GetObjectCompress();
  bool GetOutputCommentMode();
  bool GetEncryptOption(EncryptOptionTD& options);
  bool GetEncryptionTD(EncryptionTD& td);
  PassWordTypeOU GetEncryptState();
  PassWordTypeOU SetSourcePassword();

  // The clock of the output's dates and the randomness of its identifiers;
  // the system's when null (tests make the output reproducible with them).
  void SetEnvironment(const fpbase::Clock* clock, fpbase::Random* random);

private:
  template <class F>
  auto Guard(F&& f) -> decltype(f());
  CLinearizerEngine* engine_ = nullptr;
};

}  // namespace PDF_Linearizer
