// Office Open XML packages: content types, relationships and document kinds of LibreOffice
// packages and a theme package against a Python reading (data/ooxml/oracle.txt), and the
// package layer's rules on small packages made by the same script.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "unicode_print.h"
#include "oldcommon/qlzipfile.h"

namespace ooxml_test {

using namespace QelCommon;

// Compares what QLZipFile reports about content types, relationships and document kinds with
// expected values, using packages in the test data folder. The first test is driven by a text file
// in which a "# " line names a package and the lines below it each hold one expectation tagged ct,
// rel or kind. The second keeps its expected answers in the code and covers corner cases on small
// packages. In both, a null entry stands for the package itself when relationships are looked up.
std::string path(const std::string& name) { return std::string(FORMPEN_TEST_DATA) + "/ooxml/" + name; }

using oldcommon_test::utf8;

UnicodeString u(const std::string& s) { return UnicodeString::fromUTF8(s); }

TEST(OoxmlPackage, AsPythonReadsThem) {
  std::ifstream in(path("oracle.txt"));
  std::map<std::string, std::vector<std::string>> oracle;
  std::string line, file;
  while (std::getline(in, line)) {
    // rfind with position 0 can match only at the start, so this asks whether the line begins with
    // "# "; "# lo.xlsm" makes lo.xlsm the key for the lines that follow.
    if (line.rfind("# ", 0) == 0) file = line.substr(2);
    else oracle[file].push_back(line);
  }
  // Without this count a missing or empty oracle file would leave the loop with nothing to check
  // and the test would pass.
  ASSERT_EQ(oracle.size(), 4u);
  for (const auto& [name, lines] : oracle) {
    SCOPED_TRACE(name);
    QLZipFile zip(path(name).c_str());
    std::map<std::string, std::string> firstOfType;  // (source, type) -> first target
    size_t contentTypes = 0;
    for (const std::string& l : lines) {
      std::istringstream f(l);
      std::string what;
      f >> what;
      if (what == "ct") {
        std::string entry, type;
        f >> entry >> type;
        QLZipFileEntry* e = zip.getFileEntry(u(entry));
        ASSERT_NE(e, nullptr) << entry;
        // Fields are split on whitespace, so an empty one cannot be written as such and "-" takes
        // its place.
        EXPECT_EQ(utf8(zip.getContentType(e)), type == "-" ? "" : type) << entry;
        ++contentTypes;
      } else if (what == "rel") {
        std::string source, id, type, target, mode;
        f >> source >> id >> type >> target >> mode;
        // A space inside a target would split the field, so the oracle writes it as %20: "a%20b"
        // becomes "a b" before the comparison.
        for (size_t at; (at = target.find("%20")) != std::string::npos;) target.replace(at, 3, " ");
        QLZipFileEntry* e = source == "-" ? nullptr : zip.getFileEntry(u(source));
        EXPECT_EQ(utf8(zip.getRelationshipTargetFromId(u(id), e)), target) << source << " " << id;
        EXPECT_EQ(utf8(zip.getRelationshipTargetMode(u(target), e)), mode == "-" ? "Internal" : mode);
        // emplace leaves an existing key alone, so when a source has two relationships of one type
        // the first target stays, and the lookup by type must return it on both lines.
        firstOfType.emplace(source + " " + type, target);
        EXPECT_EQ(utf8(zip.getRelationshipTargetFromType(u(type), e)), firstOfType[source + " " + type]);
      } else if (what == "kind") {
        int kind;
        f >> kind;
        EXPECT_EQ(zip.detectOOXDocument(), kind);
        EXPECT_EQ(QLZipFile::detectOOXDocument(u(path(name))), kind);
      }
    }
    // Catches entries for which the oracle has no ct line, as long as it lists no entry twice.
    EXPECT_EQ(contentTypes, zip.getFileEntryCount());
  }
}

TEST(OoxmlPackage, Rules) {
  struct Case {
    const char* package;
    const char* entry;
    const char* type;
  };
  const Case cases[] = {
      {"defaults.zip", "word/document.xml", "text/x-one"},
      {"defaults.zip", "media/image2.png", "image/png"},
      {"defaults.zip", "media/image1.PNG", ""},  // extensions compare exactly
      {"defaults.zip", "noext", ""},
      {"dotted_default.zip", "word/document.xml", "text/x-two"},
      {"overrides.zip", "a.xml", "text/x-a"},
      {"overrides.zip", "b.xml", "text/x-default"},  // the missing part's override did not count
      {"foreign.zip", "a.xml", "text/x-a"},
      {"foreign.zip", "b.xml", ""},  // the reading ended before the default
      {"wrong_root.zip", "a.xml", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.package) + " " + c.entry);
    QLZipFile zip(path(c.package).c_str());
    QLZipFileEntry* e = zip.getFileEntry(u(c.entry));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(utf8(zip.getContentType(e)), c.type);
  }
  QLZipFile zip(path("leading_slash.zip").c_str());
  EXPECT_EQ(zip.getOfficeDocument(), nullptr);
  EXPECT_EQ(zip.detectOOXDocument(), 0);
  EXPECT_EQ(zip.getRelationshipTargetFromType(u"urn:t", nullptr), UnicodeString(u"first.xml"));
  QLZipFileEntry* doc = zip.getFileEntry(u"word/document.xml");
  // Targets come back as paths from the package root: this one gains the source's word/ folder,
  // the next one leaves it, and the external address stays unchanged.
  EXPECT_EQ(zip.getRelationshipTargetFromId(u"s", doc), UnicodeString(u"word/styles.xml"));
  EXPECT_EQ(zip.getRelationshipTargetFromId(u"up", doc), UnicodeString(u"media/a.png"));
  EXPECT_EQ(zip.getRelationshipTargetFromId(u"x", doc), UnicodeString(u"http://example.com/x"));
  EXPECT_EQ(zip.getRelationshipTargetMode(u"http://example.com/x", doc), UnicodeString(u"External"));
  EXPECT_EQ(zip.getRelationshipTargetMode(u"word/styles.xml", doc), UnicodeString(u"Internal"));
  EXPECT_TRUE(zip.getRelationshipTargetFromId(u"nothing", doc).isEmpty());
  EXPECT_TRUE(zip.getContentType(nullptr).isEmpty());

  EXPECT_EQ(QLZipFile::detectOOXDocument(path("plain.zip").c_str()), 0);
  std::ifstream stream(path("lo.xlsm"), std::ios::binary);
  EXPECT_EQ(QLZipFile::detectOOXDocument(&stream), 6);
  // tellg gives -1 on a failed stream, so 0 also shows that the error state was left clear.
  EXPECT_EQ(stream.tellg(), 0);  // the position is put back
}

}  // namespace ooxml_test
