// The data source element of a project, as XML text, loaded and then walked
// with the row numbers it gives.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "corelib/qxerror.h"
#include "corelib/qxxml.h"
#include "mergedata/pw_data_source.h"

using namespace QXCommonNS;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    QXPtr<QXDocument> doc(new QXDocument());
    doc->loadXml(icu::UnicodeString::fromUTF8(std::string(reinterpret_cast<const char*>(data), size)));
    CPWDataSource ds;
    ds.LoadFromXml(doc->getDocumentElement());
    auto it = CPWDataSourceIterator::ForCurrentSheet(&ds);
    icu::UnicodeString v;
    for (int guard = 0; guard < 100000 && !it.IsEnd(); ++guard) {
      it.BeginRecord();
      it.GetNextValue(v, true);
    }
    std::vector<CPWDsRow*> rows;
    CPWDataSourceIterator::ForCurrentSheet(&ds).TakeRows(1000, rows);
    try {
      ds.GetRowStart(-1);
      ds.GetRowEnd(-1);
    } catch (const std::invalid_argument&) {
    }
  } catch (const QXError&) {
  }
  return 0;
}
