// Opens outside bytes as an OLE compound file, reads every stream of its directory to the end
// through the seekable stream and through the input stream, and reads its property sets.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "oldcommon/olecompfile.h"
#include "oldcommon/olesummaryinfo.h"

using namespace QelCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  WYStreamIOobj io(&in);
  OleCompFile file;
  if (!file.OLEopen(&io)) return 0;
  for (const OleDirInfo& e : file.getDirVec()) {
    if (!e.isStream()) continue;
    std::string name;
    e.getName().toUTF8String(name);
    OleDirPath path;
    path.count = 1;
    path.names[0] = name.c_str();
    OleStream* s = file.OLEopenStream(&path);
    if (!s) continue;
    unsigned char buffer[1000];
    while (s->OLEread(buffer, sizeof buffer) == sizeof buffer) {
    }
    s->OLEseek(0, 0);
    QLOleStream stream(s, -1);
    while (stream.get() != std::char_traits<char>::eof()) {
    }
    file.OLEcloseStream(s);
  }
  OlePropertySet set;
  set.init(&file);
  {
    OleSummaryInformation info;
    if (info.initSummaryInformation(&file) > 0) {
      for (uint32_t id = 0; id < 20; ++id) {
        QLValue v;
        info.getProperty(id, v);
      }
    }
  }
  {
    OleSummaryInformation doc;
    doc.initDocumentSummaryInformation(&file);
    std::vector<UnicodeString> links;
    doc.getHyperLinks(links);
  }
  std::istringstream again(std::string(reinterpret_cast<const char*>(data), size));
  OleCompFile::detectOLEDocument(again);
  return 0;
}
