// The object behind CPDFLinearizer: the open source, the output options and the run.
#pragma once
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fastview/linearizer_types.h"
#include "grouping.h"
#include "source_file.h"

namespace fpbase {
class Clock;
class Random;
}  // namespace fpbase

namespace PDF_Linearizer {

class CLinearizerEngine {
public:
  CLinearizerEngine();
  ~CLinearizerEngine();

  int32_t OpenFile(const char* path, const char* password);
  int32_t OpenStream(std::istream& stream, const char* password);
  PDFLinearizeState Linearize(const std::string& outputPath);
  PDFLinearizeState LinearizeToStream(std::ostream& out);
  int32_t EncryptionDisposition() const;
  void ReleaseAll(bool withGrouping);

  // The output version: the higher of the request and the source's.
  std::string OutputVersion() const;

  std::string sourcePath;
  std::string outputPath;
  std::string requestedVersion;
  std::optional<ViewPreference> viewPreference;
  std::vector<int32_t> viewPageRanges;
  DisplayPos* displayPos = nullptr;
  int32_t pageCount = 0;
  std::string password;
  int32_t firstPage = 0;
  int32_t readResult = -1;
  std::unique_ptr<CSourFile> source;
  std::unique_ptr<CPDFGrouping> grouping;
  std::optional<EncryptOptionTD> encryptOptions;
  PDFPageMode pageMode = PDFPAGEMODE_USENONE;
  bool pageModeSet = false;
  PDFPageLayout pageLayout = PDFPAGELAYOUT_SINGLEPAGE;
  bool pageLayoutSet = false;
  std::string uriBytes;
  int32_t uriKind = 0;
  bool uriSet = false;
  bool compressObjects = false;
  bool outputComment = false;
  DisplayPos sourceDisplayPos;  // the source's open-action view, as GetDisplayPos hands it out
  const fpbase::Clock* clock = nullptr;
  fpbase::Random* random = nullptr;

private:
  // Reads the opened source document and its information; the open result.
  int32_t ReadSource();
  int32_t MapOpenResult(int32_t code);
  PDFLinearizeState Run(std::ostream& out);
};

}  // namespace PDF_Linearizer
