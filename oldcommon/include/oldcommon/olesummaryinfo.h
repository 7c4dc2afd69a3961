// The property sets of OLE compound files: the summary information (code page, title, subject,
// author, keywords and the other standard properties) as typed values, and the hyperlink list of
// the document summary information.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "oldcommon/olecompfile.h"
#include "oldcommon/qlobject.h"
#include "oldcommon/qlvalue.h"

namespace QelCommon {

struct OLE_CLSID {
  uint8_t bytes[16] = {};
};

class OleSummaryInformation {
 public:
  OleSummaryInformation() = default;
  // The stream and the section tables are the object's own: copies are refused.
  OleSummaryInformation(const OleSummaryInformation&) = delete;
  OleSummaryInformation& operator=(const OleSummaryInformation&) = delete;
  ~OleSummaryInformation();

  int initSummaryInformation(OleCompFile* file);
  int initDocumentSummaryInformation(OleCompFile* file);
  int getSummaryInformation();
  int getProperty(uint32_t id, QLValue& value);
  int getHyperLinks(std::vector<UnicodeString>& links);

 private:
  struct Property {
    uint32_t id = 0, offset = 0, type = 0;
    int64_t valuePosition = -1;
  };
  struct DictionaryEntry {
    uint32_t id = 0;
    std::string name;
  };
  struct Section {
    uint32_t size = 0, count = 0;
    std::vector<Property> properties;
    int64_t start = 0;
    OLE_CLSID formatId;
    uint32_t offset = 0;
    std::vector<DictionaryEntry> dictionary;
    bool hasDictionary = false;
  };

  int open(OleCompFile* file, const char* name, int kind);
  bool checkEndian();
  bool getWORD(uint16_t& value);
  bool getDWORD(uint32_t& value);
  bool getWSTR(std::u16string& text, uint32_t units);
  bool getReverse(unsigned char* buffer, int count);
  bool getCLSID(OLE_CLSID& id);
  bool getPropHeader();
  bool getBytes(unsigned char* buffer, uint32_t count);
  bool seek(int64_t position);
  // The bytes left after the current position: no count read from the stream may exceed it.
  int64_t remaining() const;

  OleCompFile* m_file = nullptr;
  OleStream* m_stream = nullptr;
  uint16_t m_byteOrder = 0, m_format = 0;
  uint32_t m_osVersion = 0;
  OLE_CLSID m_classId;
  uint32_t m_sectionCount = 0;
  std::vector<Section> m_sections;
  int m_kind = 0;
  bool m_reverse = false;
  QLCStr m_codePage;
};

class OlePropertySet {
 public:
  void init(OleCompFile* file);
  const UnicodeString& getTitle() const { return m_title; }
  const UnicodeString& getSubject() const { return m_subject; }
  const UnicodeString& getAuthor() const { return m_author; }
  const UnicodeString& getKeywords() const { return m_keywords; }

 private:
  UnicodeString m_title, m_subject, m_author, m_keywords;
};

}  // namespace QelCommon
