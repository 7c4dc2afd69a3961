// Test helpers of the shell: a private home for a run (config, data,
// runtime folders and the registry store), and a small data tray folder.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxxml.h"
#include "foundation/cux_archive.h"
#include "datatray/tray_package.h"

namespace shelltest {

// toUTF8String appends to its target, so the text is built in a fresh string.
inline std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}
inline icu::UnicodeString U(const std::string& s) { return icu::UnicodeString::fromUTF8(s); }

// Binary mode keeps every byte as it is on disk. A file that does not open gives an empty string,
// just as an empty file does.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
// Replaces what the file held. The temporary stream closes at the end of the statement, so a
// program started next finds the bytes written.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The dark pixels (below mid grey) of each row of a region of a page as pdftoppm draws it at
// 144 dpi; the region in twips from the page's top left. Empty when pdftoppm draws nothing.
inline std::vector<int> DarkPixelsByRow(const std::string& pdf, int page, long x1, long y1, long x2, long y2) {
  // At 144 dpi a pixel is 1440 / 144 = 10 twips, so 720 twips become 72 pixels; the division drops
  // a remainder below 10.
  const auto px = [](long twips) { return std::to_string(twips / 10); };
  // With -singlefile pdftoppm adds no page number, so the picture is exactly this name plus
  // ".pgm", beside the PDF.
  const std::string base = pdf + ".ink";
  const std::string command = "pdftoppm -gray -r 144 -singlefile -f " + std::to_string(page) + " -l " +
                              std::to_string(page) + " -x " + px(x1) + " -y " + px(y1) + " -W " + px(x2 - x1) +
                              " -H " + px(y2 - y1) + " '" + pdf + "' '" + base + "' 2>/dev/null";
  std::vector<int> rows;
  if (std::system(command.c_str()) != 0) return rows;
  // The whole picture is in memory before the file is removed, so the early returns below leave no
  // picture behind.
  std::istringstream in(ReadFile(base + ".pgm"));
  std::filesystem::remove(base + ".pgm");
  std::string magic;
  int w = 0, h = 0, top = 0;
  // P5 is the binary grey format, and a top value of 255 means one byte for each pixel, which the
  // size computed below relies on.
  if (!(in >> magic >> w >> h >> top) || magic != "P5" || top != 255) return rows;
  // Takes the single whitespace byte that ends the header. Left in the stream, it would count as
  // the first pixel and shift all the others by one.
  in.get();
  std::string pixels(size_t(w) * size_t(h), '\0');
  if (!in.read(pixels.data(), std::streamsize(pixels.size()))) return rows;
  // Sized only after a full read: a failure gives an empty vector, while a blank region gives h
  // zeros.
  rows.assign(size_t(h), 0);
  // Pixels are stored row by row, so in a picture 100 wide, index 250 belongs to row 2. The
  // unsigned cast matters where char is signed, since a light value such as 200 would turn
  // negative and count as dark.
  for (size_t i = 0; i < pixels.size(); ++i)
    if (static_cast<unsigned char>(pixels[i]) < 128) ++rows[i / size_t(w)];
  return rows;
}

// Sets the environment variables of a run to folders of its own and puts
// the old values back afterwards.
class TestHome {
public:
  TestHome() {
    // mkdtemp writes the final name over the X's, so it needs a writable array; root keeps a copy
    // that outlives it.
    char tmpl[] = "/tmp/shell_testXXXXXX";
    root = ::mkdtemp(tmpl);
    for (const char* sub : {"config", "data", "state", "run"}) std::filesystem::create_directories(root + "/" + sub);
    // The runtime folder is for its owner alone (mode 0700), as the XDG base directory rules ask.
    std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
    Set("XDG_CONFIG_HOME", root + "/config");
    Set("XDG_DATA_HOME", root + "/data");
    Set("XDG_STATE_HOME", root + "/state");
    Set("XDG_RUNTIME_DIR", root + "/run");
    Set("FORMPEN_REGISTRY", root + "/registry.xml");
    // A password in the environment of the test program must not reach the run.
    Unset("FORMPEN_PASSWORD");
  }
  ~TestHome() {
    // Undone newest first, because a name may be saved more than once. With the value 1 set to 2
    // and then to 3, the records are 1 and 2; restoring 2 and then 1 ends at the original.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had)
        ::setenv(it->name.c_str(), it->value.c_str(), 1);
      else
        ::unsetenv(it->name.c_str());
    }
    std::filesystem::remove_all(root);
  }
  // The old value has to be saved before setenv overwrites it.
  void Set(const char* name, const std::string& value) {
    Save(name);
    ::setenv(name, value.c_str(), 1);
  }
  void Unset(const char* name) {
    Save(name);
    ::unsetenv(name);
  }
  std::string SettingsFolder() const { return root + "/config/Corvane/Formpen/5.0/"; }
  std::string OldSettingsFolder() const { return root + "/config/Corvane/Formpen/3.0/"; }
  std::string root;

private:
  // had tells a variable that was unset from one that was set to an empty text; both have an empty
  // value here.
  struct Saved {
    std::string name, value;
    bool had;
  };
  // Copies the value at once, since a later setenv may invalidate the pointer getenv returned.
  void Save(const char* name) {
    const char* v = std::getenv(name);
    saved_.push_back({name, v ? v : "", v != nullptr});
  }
  std::vector<Saved> saved_;
};

// A data tray folder of folders and entries (id and label), enough to
// carry a tray through its files.
class TestTrayFolder : public CPWDataTrayFolder {
public:
  TestTrayFolder(int32_t id, const icu::UnicodeString& name) : id_(id), name_(name) {}
  struct Item {
    int32_t id;
    icu::UnicodeString label;
  };

  int32_t GetId() const override { return id_; }
  icu::UnicodeString GetName() const override { return name_; }
  void Rename(const icu::UnicodeString& name) override { name_ = name; }

  // Appends to what the folder already holds. An element other than item or folder fails the read
  // at any depth, and the entries read before it stay.
  bool ReadFromXml(QXCommonNS::QXElement& element, CPWPackageReader& package) override {
    using namespace QXCommonNS;
    for (QXNode* n = element.getFirstChild(); n; n = n->getNextSibling()) {
      if (!n->isElementNode()) continue;
      auto* e = static_cast<QXElement*>(n);
      int32_t id = std::atoi(utf8(e->getAttribute(QXName("id")).getStringValue()).c_str());
      icu::UnicodeString label = e->getAttribute(QXName("label")).getStringValue();
      if (e->getLocalName().toString() == u"item") {
        items.push_back({id, label});
      } else if (e->getLocalName().toString() == u"folder") {
        auto child = std::make_unique<TestTrayFolder>(id, label);
        // The child is filled before it is attached, so a folder whose read failed is not added.
        if (!child->ReadFromXml(*e, package)) return false;
        children.push_back(std::move(child));
      } else {
        return false;
      }
    }
    return true;
  }
  // Writes only the contents; a folder's own id and name are written by its parent, so those of
  // the top folder are not in the output. A failWrite set on a nested folder fails the whole
  // write, with the tags before it already out.
  bool WriteToXml(QXCommonNS::QXXmlSerializer& s, CPWPackageWriter& package) const override {
    using namespace QXCommonNS;
    if (failWrite) return false;
    for (const Item& i : items) {
      s.startTag(QXName(), QXName("d"), QXName("item"));
      s.attribute(QXName(), QXName("id"), U(std::to_string(i.id)));
      s.attribute(QXName(), QXName("label"), i.label);
      s.endTag(QXName(), QXName("item"));
    }
    for (const auto& c : children) {
      s.startTag(QXName(), QXName("d"), QXName("folder"));
      s.attribute(QXName(), QXName("id"), U(std::to_string(c->id_)));
      s.attribute(QXName(), QXName("label"), c->name_);
      if (!c->WriteToXml(s, package)) return false;
      s.endTag(QXName(), QXName("folder"));
    }
    return true;
  }
  // Test record: item count, (id, label)..., folder count, (id, name, record)...
  void ReadFromArchive(CUXArchive& ar) override {
    int32_t n = 0;
    ar.ReadInt(n);
    for (int32_t i = 0; i < n; ++i) {
      Item item{};
      ar.ReadInt(item.id);
      ar.ReadString(item.label);
      items.push_back(item);
    }
    ar.ReadInt(n);
    for (int32_t i = 0; i < n; ++i) {
      int32_t id = 0;
      icu::UnicodeString name;
      ar.ReadInt(id);
      ar.ReadString(name);
      auto child = std::make_unique<TestTrayFolder>(id, name);
      child->ReadFromArchive(ar);
      children.push_back(std::move(child));
    }
  }
  // Writes what ReadFromArchive reads, one level deep: the two zeros after each folder are its
  // empty record's item and folder counts. Item (1, a) and folder (2, b) give 1, 1, a, 1, 2, b, 0,
  // 0.
  static void WriteArchiveRecord(CUXArchive& ar, const std::vector<Item>& items,
                                 const std::vector<std::pair<int32_t, std::string>>& folders) {
    ar.WriteInt(static_cast<int32_t>(items.size()));
    for (const Item& i : items) ar.WriteInt(i.id).WriteString(i.label);
    ar.WriteInt(static_cast<int32_t>(folders.size()));
    for (const auto& f : folders) ar.WriteInt(f.first).WriteString(U(f.second)).WriteInt(0).WriteInt(0);
  }

  // Searches the whole subtree, but compares the ids of items only, not those of folders.
  bool HasItemId(int32_t id) const override {
    for (const Item& i : items)
      if (i.id == id) return true;
    for (const auto& c : children)
      if (c->HasItemId(id)) return true;
    return false;
  }
  // Paths start at "$", whatever this folder's name is: item x in child folder A is "$/A/x".
  std::vector<icu::UnicodeString> GetItemPaths() const override {
    std::vector<icu::UnicodeString> out;
    Collect(icu::UnicodeString(u"$"), out);
    return out;
  }
  bool HasItemPath(const icu::UnicodeString& path) const override {
    for (const auto& p : GetItemPaths())
      if (p == path) return true;
    return false;
  }
  // Follows the path through both trees at once, creating the folders the target lacks, then
  // copies the items with the last part as label. The source must be a TestTrayFolder, as the cast
  // is unchecked.
  void CopyItemFrom(const CPWDataTrayFolder& source, const icu::UnicodeString& path) override {
    const auto& src = static_cast<const TestTrayFolder&>(source);
    std::vector<icu::UnicodeString> parts;
    for (int32_t start = 0;;) {
      int32_t slash = path.indexOf(u'/', start);
      parts.push_back(icu::UnicodeString(path, start, (slash < 0 ? path.length() : slash) - start));
      if (slash < 0) break;
      start = slash + 1;
    }
    const TestTrayFolder* s = &src;
    TestTrayFolder* t = this;
    // "$/A/x" splits into "$", "A" and "x"; the loop skips the root sign and the label, leaving
    // only the folder names.
    for (size_t i = 1; i + 1 < parts.size(); ++i) {
      const TestTrayFolder* next = nullptr;
      for (const auto& c : s->children)
        if (c->name_ == parts[i]) next = c.get();
      if (!next) return;
      TestTrayFolder* target = nullptr;
      for (const auto& c : t->children)
        if (c->name_ == parts[i]) target = c.get();
      if (!target) {
        // The new folder takes the id and name of the source's, not its other contents.
        t->children.push_back(std::make_unique<TestTrayFolder>(next->id_, next->name_));
        target = t->children.back().get();
      }
      s = next;
      t = target;
    }
    for (const Item& i : s->items)
      if (i.label == parts.back()) t->items.push_back(i);
  }
  // Looks at direct children only; null when none has the id.
  CPWDataTrayFolder* FindChildFolder(int32_t id) override {
    for (const auto& c : children)
      if (c->id_ == id) return c.get();
    return nullptr;
  }
  // Ownership moves to a pointer of the derived type, so the child must have been made as a
  // TestTrayFolder, as TestTrayFactory does.
  void AddChild(std::unique_ptr<CPWDataTrayFolder> child) override {
    children.push_back(std::unique_ptr<TestTrayFolder>(static_cast<TestTrayFolder*>(child.release())));
  }
  // Paths are stored, not computed on demand, so they stay as they were after a Rename or AddChild
  // until this runs again.
  void UpdateLevelsAndPaths(const icu::UnicodeString& rootPath) override {
    path = rootPath;
    for (const auto& c : children) c->UpdateLevelsAndPaths(rootPath + u"/" + c->name_);
  }

  std::vector<Item> items;
  std::vector<std::unique_ptr<TestTrayFolder>> children;
  icu::UnicodeString path;
  // Set by a test to make WriteToXml fail.
  bool failWrite = false;

private:
  // Depth first, with a folder's own items before those of its subfolders.
  void Collect(const icu::UnicodeString& prefix, std::vector<icu::UnicodeString>& out) const {
    for (const Item& i : items) out.push_back(prefix + u"/" + i.label);
    for (const auto& c : children) c->Collect(prefix + u"/" + c->name_, out);
  }
  int32_t id_;
  icu::UnicodeString name_;
};

class TestTrayFactory : public CPWDataTrayFactory {
public:
  std::unique_ptr<CPWDataTrayFolder> NewFolder(int32_t id, const icu::UnicodeString& name, int32_t) override {
    return std::make_unique<TestTrayFolder>(id, name);
  }
};

}  // namespace shelltest
