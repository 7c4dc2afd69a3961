/*
 * Holds the process-wide default code page; a null or empty name restores cp932, and a returned
 * pointer must not be kept across a later set.
 */
#include <atomic>
#include <string>

#include "corelib/qxlock.h"
#include "pdfcore/qxpdfdefs.h"

namespace QXPDFNS {
namespace {
std::string& codePageSetting() {
  static std::string* page = new std::string("cp932");
  return *page;
}
}  // namespace

const char* getDefaultCodePage() { return codePageSetting().c_str(); }

void setDefaultCodePage(const char* codePage) {
  QXCommonNS::QXMutex guard;
  codePageSetting() = codePage && *codePage ? codePage : "cp932";
}

}  // namespace QXPDFNS
