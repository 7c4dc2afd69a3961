// Name trees: destinations walked by stored key bytes and /Limits, the embedded-file tree
// read once and searched by key text, and the walks' bounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfimpl.h"
#include "test_support.h"

namespace name_tree_test {

using namespace QXPDFNS;
using pdfcore_test::assemble;

using pdfcore_test::record;

struct Doc {
  explicit Doc(const std::string& text, const char* password = "", bool strict = false) : bytes(text), in(bytes) {
    if (strict) pdf->setFeature(QXPDF::FeatureStrictChecking, true);
    result = pdf->begin(in, true, static_cast<int>(bytes.size()), UnicodeString::fromUTF8(password));
  }
  bool warned(int32_t code) const { return std::count(warnings.begin(), warnings.end(), code) > 0; }
  QXPDFObjectPtr dest(const char* name) { return pdf->getImpl()->getNamedDestinationValue(UnicodeString::fromUTF8(name)); }
  std::string file(const char* name) {
    QXPDFEmbededFileStream s = pdf->getEmbeddedFile(UnicodeString::fromUTF8(name));
    if (!s.data) return "<none>";
    return std::string(reinterpret_cast<const char*>(s.data->getBuffer()), static_cast<size_t>(s.data->size()));
  }
  std::vector<int32_t> warnings;
  QXPtr<QXPDF> pdf{new QXPDF(record, &warnings)};
  std::string bytes;
  std::istringstream in;
  int32_t result = -1;
};

const std::filesystem::path kOracle = std::filesystem::path(FORMPEN_SOURCE_DIR) / "pdfcore/tests/data/oracle/names";
const std::filesystem::path kData = std::filesystem::path(FORMPEN_SOURCE_DIR) / "pdfcore/tests/data/names";

TEST(QXPDFNameTree, EmbeddedFilesAgainstOracle) {
  for (const char* stem : {"attach", "attach_aes"}) {
    Doc d(pdfcore_test::slurp(kData / (std::string(stem) + ".pdf")), "u");
    ASSERT_EQ(d.result, 0) << stem;
    std::ifstream oracle(kOracle / (std::string(stem) + ".attachments"));
    std::string name, hex;
    int files = 0;
    while (std::getline(oracle, name, '\t') && std::getline(oracle, hex)) {
      EXPECT_EQ(pdfcore_test::hex(d.file(name.c_str())), hex) << stem << " " << name;
      ++files;
    }
    EXPECT_EQ(files, 2) << stem;
    EXPECT_EQ(d.file("absent.txt"), "<none>");
  }
}

// The destination as the outside reader lists it: page, kind, values (zoom 0 as null).
std::string shown(QXPDFImpl* impl, QXPDFObjectPtr value) {
  if (value && value->isDictionary()) {
    value = impl->getMainContext()->getDictionaryValue(static_cast<QXPDFObjectDictionary*>(value.get()), QXPDFN_D);
  }
  if (!value || !value->isArray()) return "<none>";
  const auto* a = static_cast<const QXPDFObjectArray*>(value.get());
  QXPDFObjectPtr page = a->getAt(0);
  const uint32_t object =
      page->getObjectType() == QXPDFObjectTypeIndirect ? static_cast<QXPDFObjectIndirect*>(page.get())->getRef().getObjectNum() : 0;
  std::string out = std::to_string(impl->getPageNumber(object)) + "\t";
  QXPDFObjectPtr kind = a->getAt(1);
  out += kind->getPDFName().toString();
  for (int i = 2; i < a->size(); ++i) {
    QXPDFObjectPtr v = a->getAt(i);
    if (!v->isNumber() || (i == 4 && kind->getPDFName() == QXPDFN_XYZ && v->getNumber() == 0)) {
      out += " null";
    } else {
      char buf[32];
      const bool zoom = i == 4 && kind->getPDFName() == QXPDFN_XYZ;
      std::snprintf(buf, sizeof buf, v->isInteger() && !zoom ? " %.0f" : " %.2f", v->getNumber());
      out += buf;
    }
  }
  return out;
}

TEST(QXPDFNameTree, DestinationsAgainstOracle) {
  Doc d(pdfcore_test::slurp(kData / "dests.pdf"));
  ASSERT_EQ(d.result, 0);
  std::ifstream oracle(kOracle / "dests.dests");
  std::string name, rest;
  int dests = 0;
  while (std::getline(oracle, name, '\t') && std::getline(oracle, rest)) {
    EXPECT_EQ(shown(d.pdf->getImpl(), d.dest(name.c_str())), rest) << name;
    ++dests;
  }
  EXPECT_EQ(dests, 5);
  EXPECT_FALSE(d.dest("e"));
  EXPECT_FALSE(d.dest(""));
  EXPECT_TRUE(d.warnings.empty());
}

// Catalog 1 with /Names 3, pages 2; the trees and their values from object 4 on.
std::string withNames(const std::string& names, const std::vector<std::string>& more) {
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R /Names 3 0 R >>",
                                     "<< /Type /Pages /Count 0 /Kids [] >>", names};
  bodies.insert(bodies.end(), more.begin(), more.end());
  return assemble(bodies);
}

TEST(QXPDFNameTree, DestinationCases) {
  {
    // A leaf with /Limits b..d is skipped for a and e without reading its /Names.
    Doc d(withNames("<< /Dests 4 0 R >>", {"<< /Kids [5 0 R] >>", "<< /Limits [(b) (d)] /Names [(a) [1] (c) [3] (e) [5]] >>"}));
    EXPECT_FALSE(d.dest("a"));
    EXPECT_TRUE(d.dest("c"));
    EXPECT_FALSE(d.dest("e"));
  }
  {
    // Five elements: the first two pairs; equal keys: the first.
    Doc d(withNames("<< /Dests << /Names [(a) [1] (b) [2] (c)] >> >>", {}));
    EXPECT_TRUE(d.dest("a") && d.dest("b"));
    EXPECT_FALSE(d.dest("c"));
    QXPDFImpl* impl = d.pdf->getImpl();
    d.warnings.clear();
    QXPDFObjectPtr root = impl->getMainContext()->getDictionaryValue(impl->getNames(), QXPDFN_Dests);
    impl->lookupNameTree(static_cast<QXPDFObjectDictionary*>(root.get()), UnicodeString(u"c"));
    EXPECT_TRUE(d.warned(1089));
  }
  {
    Doc d(withNames("<< /Dests << /Names [(a) [1] (a) [2]] >> >>", {}));
    ASSERT_TRUE(d.dest("a"));
    EXPECT_EQ(static_cast<QXPDFObjectArray*>(d.dest("a").get())->getAt(0)->getInteger(), 1);
  }
  {
    // One-element /Limits: 1090, and the empty upper bound excludes every key.
    Doc d(withNames("<< /Dests << /Limits [(a)] /Names [(a) [1]] >> >>", {}));
    QXPDFImpl* impl = d.pdf->getImpl();
    QXPDFObjectPtr root = impl->getMainContext()->getDictionaryValue(impl->getNames(), QXPDFN_Dests);
    EXPECT_FALSE(impl->lookupNameTree(static_cast<QXPDFObjectDictionary*>(root.get()), UnicodeString(u"a")));
    EXPECT_TRUE(d.warned(1090));
    EXPECT_FALSE(d.dest("a"));
  }
  {
    // Without /Names, the catalog's /Dests dictionary.
    Doc d(assemble({"<< /Type /Catalog /Pages 2 0 R /Dests << /here [1 /Fit] /there 3 0 R >> >>",
                    "<< /Type /Pages /Count 0 /Kids [] >>", "(named)"}));
    EXPECT_TRUE(d.dest("here") && d.dest("here")->isArray());
    EXPECT_TRUE(d.dest("there") && d.dest("there")->isString());
    EXPECT_FALSE(d.dest("nowhere"));
    EXPECT_EQ(d.file("x"), "<none>");
    EXPECT_EQ(d.file("x"), "<none>");
  }
  {
    // /Names without /EmbeddedFiles: error 8 reaches the caller.
    Doc d(withNames("<< /Dests << /Names [(a) [1 /Fit]] >> >>", {}));
    ASSERT_EQ(d.result, 0);
    try {
      d.file("x");
      ADD_FAILURE() << "no error";
    } catch (const QXPDFError& e) {
      EXPECT_EQ(e.code, 8);
    }
  }
}

TEST(QXPDFNameTree, EmbeddedFileCases) {
  const std::string spec = "<< /Type /Filespec /F (f) /EF << /F 9 0 R >> >>";
  const std::string stream = "<< /Length 5 >>\nstream\nbytes\nendstream";
  {
    // A UTF-16BE key whose characters have PDFDocEncoding codes: found by its text for a
    // file, not by its bytes for a destination. Two leaves with one name: the first wins.
    Doc d(withNames("<< /EmbeddedFiles 4 0 R /Dests 4 0 R >>",
                    {"<< /Kids [5 0 R 6 0 R] >>", "<< /Names [<FEFF0061> 7 0 R] >>", "<< /Names [(a) 8 0 R (b) 7 0 R] >>",
                     spec, "<< /Type /Filespec /F (g) /EF << /F 10 0 R >> >>", stream,
                     "<< /Length 5 >>\nstream\nother\nendstream"}));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.file("a"), "bytes");
    EXPECT_EQ(d.file("b"), "bytes");
    EXPECT_EQ(d.file("c"), "<none>");
    QXPDFObjectPtr viaDests = d.dest("a");  // the second leaf's (a), by its stored bytes
    ASSERT_TRUE(viaDests);
    EXPECT_EQ(viaDests->getObjectId().getObjectNum(), 8u);
  }
  {
    // Equal keys in one /Names array: the first; 1070 only with strict checking.
    for (bool strict : {false, true}) {
      Doc d(withNames("<< /EmbeddedFiles << /Names [(a) 4 0 R (a) 5 0 R] >> >>",
                      {spec, "<< /Type /Filespec /F (g) /EF << /F 7 0 R >> >>", "null", "null", "null", stream,
                       "<< /Length 5 >>\nstream\nother\nendstream"}),
            "", strict);
      EXPECT_EQ(d.file("a"), "bytes") << strict;
      EXPECT_EQ(d.warned(1070), strict);
    }
  }
}

TEST(QXPDFNameTree, CyclesAndDepth) {
  // Kids leading back to the root and to themselves: the walk and the build end.
  Doc d(withNames("<< /Dests 4 0 R /EmbeddedFiles 4 0 R >>",
                  {"<< /Kids [5 0 R 4 0 R] >>", "<< /Kids [5 0 R 4 0 R] /Names [(z) [1]] >>"}));
  EXPECT_TRUE(d.dest("z"));
  EXPECT_FALSE(d.dest("y"));
  EXPECT_EQ(d.file("z"), "<none>");
  EXPECT_TRUE(d.warned(1044));
  // 10^5 levels deep.
  std::vector<std::string> more;
  const int depth = 100000;
  for (int i = 0; i < depth; ++i) more.push_back("<< /Kids [" + std::to_string(i + 5) + " 0 R] >>");
  more.push_back("<< /Names [(deep) [1]] >>");
  Doc deep(withNames("<< /Dests 4 0 R /EmbeddedFiles 4 0 R >>", more));
  EXPECT_FALSE(deep.dest("deep"));
  EXPECT_EQ(deep.file("deep"), "<none>");
}

// Nodes that each stand twice in the one above, 40 levels (2^40 walks of the last one): each
// node is walked once, a key found or missed and the file tree read as though each stood once.
// Every node holds a kid that is no dictionary, warned at each walk of it.
TEST(QXPDFNameTree, SharedNodesAreWalkedOnce) {
  const int levels = 40;
  std::vector<std::string> nodes;
  for (int i = 0; i < levels; ++i) {
    const std::string next = std::to_string(i + 5) + " 0 R";
    nodes.push_back("<< /Kids [7 " + next + " " + next + "] >>");
  }
  const std::string file = std::to_string(levels + 5) + " 0 R";
  nodes.push_back("<< /Names [(z) " + file + "] >>");
  nodes.push_back("<< /Type /Filespec /F (f) /EF << /F " + std::to_string(levels + 6) + " 0 R >> >>");
  nodes.push_back("<< /Length 5 >>\nstream\nbytes\nendstream");
  Doc d(withNames("<< /Dests 4 0 R /EmbeddedFiles 4 0 R >>", nodes));
  ASSERT_EQ(d.result, 0);
  QXPDFObjectPtr z = d.dest("z");
  ASSERT_TRUE(z);
  EXPECT_EQ(z->getObjectId().getObjectNum(), static_cast<uint32_t>(levels + 5));
  EXPECT_FALSE(d.dest("y"));
  d.warnings.clear();
  EXPECT_EQ(d.file("z"), "bytes");
  EXPECT_EQ(d.file("y"), "<none>");
  EXPECT_EQ(std::count(d.warnings.begin(), d.warnings.end(), 1044), levels);
  QXPtr<QXPDFNameTreeMap> map = d.pdf->getImpl()->getNameTreeMap(QXPDFName(QXPDFN_EmbeddedFiles));
  ASSERT_TRUE(map && map->root && map->root->kids);
  EXPECT_EQ(map->index.size(), 1u);
  // The two kids of a node are the one node read once.
  ASSERT_EQ(map->root->kids->size(), 2u);
  EXPECT_EQ((*map->root->kids)[0].get(), (*map->root->kids)[1].get());
}

}  // namespace name_tree_test

namespace name_tree_test {

// Viewer preferences are catalog entries read beside the name trees.
TEST(QXPDFViewerPreferences, EntriesOfTheRightKind) {
  auto prefs = [](const std::string& entry) {
    auto d = std::make_unique<Doc>(assemble({"<< /Type /Catalog /Pages 2 0 R " + entry + " >>",
                                             "<< /Type /Pages /Count 0 /Kids [] >>", "<< /FitWindow true >>"}));
    return d;
  };
  EXPECT_FALSE(prefs("")->pdf->getViewerPreferences());
  EXPECT_FALSE(prefs("/ViewerPreferences [1]")->pdf->getViewerPreferences());
  {
    auto d = prefs("/ViewerPreferences << >>");
    QXPtr<QXPDFViewerPreferences> p = d->pdf->getViewerPreferences();
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->getHideToolbar() || p->getHideMenubar() || p->getHideWindowUI() || p->getFitWindow() ||
                 p->getCenterWindow() || p->getDisplayDocTitle());
    EXPECT_TRUE(p->getPrintScaling().isEmpty() && p->getDirection().isEmpty() && p->getDuplex().isEmpty());
  }
  {
    auto d = prefs(
        "/ViewerPreferences << /HideToolbar 1 /HideMenubar true /CenterWindow false /DisplayDocTitle true /Direction (R2L) "
        "/Duplex /DuplexFlipShortEdge /PrintScaling /None /ViewArea /CropBox /NonFullScreenPageMode /UseOutlines /PrintClip 5 >>");
    QXPtr<QXPDFViewerPreferences> p = d->pdf->getViewerPreferences();
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->getHideToolbar());
    EXPECT_TRUE(p->getHideMenubar());
    EXPECT_FALSE(p->getCenterWindow());
    EXPECT_TRUE(p->getDisplayDocTitle());
    EXPECT_TRUE(p->getDirection().isEmpty());
    EXPECT_EQ(p->getDuplex(), QXPDFN_DuplexFlipShortEdge);
    EXPECT_EQ(p->getPrintScaling(), QXPDFN_None);
    EXPECT_EQ(p->getViewArea(), QXPDFN_CropBox);
    EXPECT_EQ(p->getNonFullScreenPageMode(), QXPDFN_UseOutlines);
    EXPECT_TRUE(p->getPrintClip().isEmpty());
  }
  {
    auto d = prefs("/ViewerPreferences 3 0 R");
    ASSERT_TRUE(d->pdf->getViewerPreferences());
    EXPECT_TRUE(d->pdf->getViewerPreferences()->getFitWindow());
  }
}

}  // namespace name_tree_test
