// The document's ink data blocks by id: each block a private temporary file
// holding the bytes the ink kit wrote, written into the project package as
// Files/inktooldata_N and read back from it (left in the package until its
// file is asked for).
#pragma once
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxtempfile.h"

namespace QXCommonNS {
class QXXmlSerializer;
class QXElement;
}  // namespace QXCommonNS

class CPenwickDoc;
class CPWPackageWriter;
class CPWPackageReader;
struct CPWPackedEntry;

class CPWInkToolDataHolder {
public:
  CPWInkToolDataHolder() = default;
  CPWInkToolDataHolder(const CPWInkToolDataHolder&) = delete;
  CPWInkToolDataHolder& operator=(const CPWInkToolDataHolder&) = delete;
  virtual ~CPWInkToolDataHolder();

  // Copies the file (the whole rest of the stream) into a new temporary file
  // ("wbk", ".bin"); false when either side fails.
  bool LoadFromFile(const icu::UnicodeString& path);
  bool LoadFromStream(std::istream& in);
  // The block's file; a block still only in the package it was read from is written out
  // first (an empty name when that fails).
  icu::UnicodeString GetFileName() const;

  // "id" and "path" of an open "inktooldata" element, and the file added to
  // the package under that path; false when the entry could not be added.
  bool SaveToXml(QXCommonNS::QXXmlSerializer* serializer, CPWPackageWriter& package, int32_t id);
  // The id read (-1: no id, no such entry, or the extraction failed). A
  // deflated entry is checked and left in the package until asked for.
  int32_t LoadFromXml(CPWPackageReader& package, QXCommonNS::QXElement* element);

private:
  // Whether the block's bytes are still those the packed entry inflates to: never written
  // out, or a file that holds them.
  bool PackedIsCurrent() const;

  mutable QXCommonNS::QXTempFile m_file;
  // The block's deflated bytes as the package it came from held them.
  std::unique_ptr<CPWPackedEntry> m_packed;
  mutable std::mutex m_fileLock;
};

class CPWInkToolDataList {
public:
  CPWInkToolDataList() = default;
  CPWInkToolDataList(const CPWInkToolDataList&) = delete;
  CPWInkToolDataList& operator=(const CPWInkToolDataList&) = delete;
  virtual ~CPWInkToolDataList() { RemoveAll(); }

  // Registers a copy of the file under the document's next ink data id; -1
  // when it cannot be copied. Ink data is never shared.
  int32_t AddInkData(CPenwickDoc* doc, const icu::UnicodeString& path);
  CPWInkToolDataHolder* GetInkToolDataHolder(int32_t id) const;
  void RemoveInkData(int32_t id);
  void RemoveAll() { m_data.clear(); }
  std::vector<int32_t> GetIds() const;
  size_t GetCount() const { return m_data.size(); }

  // One "inktooldata" element and package entry per block, in id order;
  // false at the first entry that could not be added.
  bool SaveToXml(QXCommonNS::QXXmlSerializer* serializer, CPWPackageWriter& package);
  // Reads the "inktooldata" children of the container; the document's next
  // ink data id becomes one above the largest id read.
  void LoadFromXml(QXCommonNS::QXElement* container, CPWPackageReader& package, CPenwickDoc* doc);

private:
  std::map<int32_t, std::unique_ptr<CPWInkToolDataHolder>> m_data;
};

// The entry name within the package folder: "Files/<word>_<id>".
std::string PackageFileName(const char* word, int32_t id);
