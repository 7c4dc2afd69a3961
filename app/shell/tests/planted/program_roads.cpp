// Prints, a line each, the folder every road of the program's own files answers from the
// program's place (the tab-separated road's name and its answer), for a copy of this program
// kept anywhere to be asked where it would read its files.
#include <cstdio>
#include <string>

#include "analyser.h"
#include "corelib/qxuri.h"
#include "miscfuncs/pathutil.h"
#include "miscfuncs/testing.h"
#include "oldcommon/qluri.h"
#include "uicommon/qxm_resource.h"

namespace {

std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  return s.toUTF8String(out);
}

void print(const char* road, const std::string& answer) { std::printf("%s\t%s\n", road, answer.c_str()); }

}  // namespace

int main() {
  print("hostProgramFolder", miscfuncs::hostProgramFolder());
  const char* self = searchmyself(nullptr, "program_roads");
  print("searchmyself", self ? self : "");
  print("fontDatabasePath", CLayoutscan::fontDatabasePath());
  print("qxm_GetModuleFolderPath", utf8(QXMFCCommon::qxm_GetModuleFolderPath()));
  print("QXUri::getModuleUri", utf8(QXCommonNS::QXUri::getModuleUri("NoSuchModule.dll", u"font-config.xml").getLocalPath()));
  print("QLUri::getModuleUri",
        utf8(QelCommon::QLUri::getModuleUri(nullptr, "font-config.xml", nullptr).getLocalPath()));
  return 0;
}
