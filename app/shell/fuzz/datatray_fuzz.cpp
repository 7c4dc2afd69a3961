// The data tray package reader over arbitrary bytes: the zip directory, the
// description entry, its XML and its shape.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "corelib/qxxml.h"
#include "datatray/tray_package.h"

namespace {

// Walks the folder element as the tray's folders do, reading the
// attributes of every child.
class WalkingFolder : public CPWDataTrayFolder {
public:
  int32_t GetId() const override { return 0; }
  icu::UnicodeString GetName() const override { return u"$"; }
  void Rename(const icu::UnicodeString&) override {}
  // Nested folders recurse on this same object, so count totals the elements of the whole tree.
  bool ReadFromXml(QXCommonNS::QXElement& element, CPWPackageReader& package) override {
    using namespace QXCommonNS;
    for (QXNode* n = element.getFirstChild(); n; n = n->getNextSibling()) {
      // The static_cast below checks nothing, so nodes such as text between tags must be skipped
      // first.
      if (!n->isElementNode()) continue;
      auto* e = static_cast<QXElement*>(n);
      for (const char* name : {"id", "label", "type", "expand"}) (void)e->getAttribute(QXName(name));
      if (e->getLocalName().toString() == u"folder" && !ReadFromXml(*e, package)) return false;
      ++count;
    }
    return true;
  }
  bool WriteToXml(QXCommonNS::QXXmlSerializer&, CPWPackageWriter&) const override { return true; }
  void ReadFromArchive(CUXArchive&) override {}
  // Even ids count as held and odd ones do not, so pruning the recent ids meets both cases: of 3
  // and 4, only 4 stays.
  bool HasItemId(int32_t id) const override { return id % 2 == 0; }
  std::vector<icu::UnicodeString> GetItemPaths() const override { return {}; }
  bool HasItemPath(const icu::UnicodeString&) const override { return false; }
  void CopyItemFrom(const CPWDataTrayFolder&, const icu::UnicodeString&) override {}
  CPWDataTrayFolder* FindChildFolder(int32_t) override { return nullptr; }
  void AddChild(std::unique_ptr<CPWDataTrayFolder>) override {}
  void UpdateLevelsAndPaths(const icu::UnicodeString&) override {}
  int count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* tmp = std::getenv("TMPDIR");
  // An unset, empty or relative TMPDIR falls back to /tmp.
  std::string path = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/datatray_fuzzXXXXXX";
  // mkstemp replaces the six X's in place, so path then holds the real name that the reader and
  // unlink need.
  int fd = ::mkstemp(path.data());
  if (fd < 0) return 0;
  // After a short write the reader is skipped, but the file is still closed and removed.
  bool written = ::write(fd, data, size) == static_cast<ssize_t>(size);
  ::close(fd);
  if (written) {
    // Folder and counters are new for each input, so no ids carry over between runs.
    WalkingFolder folder;
    CPWDataTrayCounters counters;
    // The result is dropped because a refused package is a normal outcome here.
    ReadDataTrayPackage(folder, icu::UnicodeString::fromUTF8(path), counters, true);
  }
  ::unlink(path.c_str());
  return 0;
}
