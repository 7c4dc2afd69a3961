// Reads bytes as the PDF settings sub-record lists of a legacy project. Every
// input either loads or ends with the archive's error; what loaded stores and
// loads back the same.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "pdfwriter/pdf_settings.h"
#include "foundation/cux_archive.h"

namespace {

bool SameSettings(const CPWPdfSettings& a, const CPWPdfSettings& b) {
  return a.m_nType == b.m_nType && a.m_strTitle == b.m_strTitle && a.m_strPath == b.m_strPath &&
         a.m_bModified == b.m_bModified && a.m_general.m_strPdfVersion == b.m_general.m_strPdfVersion &&
         a.m_general.m_bLinearize == b.m_general.m_bLinearize &&
         a.m_general.m_bTlComp == b.m_general.m_bTlComp && a.m_general.m_bOlComp == b.m_general.m_bOlComp &&
         a.m_security == b.m_security && a.m_open == b.m_open && a.m_info == b.m_info;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CPWPdfSettings s(0);
  try {
    CUXArchive ar(data, size);
    s.SerializeLegacy(ar);
  } catch (const CUXArchiveException&) {
    return 0;
  }
  std::ostringstream out;
  {
    CUXArchive store(out);
    s.SerializeLegacy(store, true);
    store.Close();
  }
  const std::string bytes = out.str();
  CPWPdfSettings back(0);
  CUXArchive again(bytes.data(), bytes.size());
  back.SerializeLegacy(again);
  if (!SameSettings(s, back)) std::abort();
  return 0;
}
