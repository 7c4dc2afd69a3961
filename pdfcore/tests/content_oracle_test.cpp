// Every page content of the corpora interpreted, its operators and their operands
// against pikepdf.parse_content_stream's reading of the same stream (the dumps of
// tools/fixtures/pdfcore/make_oracles.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfcontent.h"
#include "pdfcore/qxpdfpage.h"
#include "content_render.h"
#include "test_support.h"

namespace content_oracle_test {

using namespace QXPDFNS;
namespace fs = std::filesystem;
using content_render::expected;
using content_render::render;

const fs::path kOracle = fs::path(FORMPEN_SOURCE_DIR) / "pdfcore/tests/data/oracle/content";

// The dump names decide what is compared: they are first gathered as file name and object numbers,
// then the matching PDFs are opened and their pages read. A page whose content object has no dump
// is passed over.
TEST(ContentOracle, EveryPageContentMatchesPikepdf) {
  std::map<std::string, std::set<uint32_t>> wanted;
  for (const auto& e : fs::directory_iterator(kOracle)) {
    if (e.path().extension() != ".ops") continue;
    const std::string stem = e.path().stem().string();
    // The last double underscore is the cut, so a file name may hold one itself: a__b__12 gives
    // a__b and object 12.
    const size_t cut = stem.rfind("__");
    wanted[stem.substr(0, cut)].insert(static_cast<uint32_t>(std::stoul(stem.substr(cut + 2))));
  }
  int streams = 0, operators = 0;
  for (const auto& [file, numbers] : wanted) {
    const fs::path pdf = pdfcore_test::corpusPdf(file);
    if (!fs::exists(pdf)) continue;
    SCOPED_TRACE(file);
    std::vector<int32_t> warnings;
    QXPtr<QXPDF> doc(new QXPDF(pdfcore_test::record, &warnings));
    std::ifstream in(pdf, std::ios::binary);
    if (doc->begin(in, true, static_cast<int>(fs::file_size(pdf))) != 0) continue;
    for (int p = 1; p <= doc->getPageCount(); ++p) {
      QXPtr<QXPDFPage> page = doc->getPage(p);
      if (!page) continue;
      QXPDFObjectPtr contents = page->getDictionary()->get(QXPDFN_Contents);
      // Dumps are keyed by the object number of /Contents, which a direct array does not have.
      if (!contents || contents->getObjectType() != QXPDFObjectTypeIndirect) continue;
      const uint32_t number = static_cast<QXPDFObjectIndirect*>(contents.get())->getRef().getObjectNum();
      if (!numbers.count(number)) continue;
      SCOPED_TRACE("page " + std::to_string(p));
      const std::vector<std::string> want = expected(kOracle / (file + "__" + std::to_string(number) + ".ops"));
      std::vector<std::string> got;
      QXPtr<QXPDFContent> content = QXPDFContentFactory::forPage(page->getContext(), 1);
      // Warnings from opening the file and from earlier pages are dropped, so that the 1067 check
      // below speaks of this content alone.
      warnings.clear();
      try {
        while (QXPtr<QXPDFOperator> op = content->nextOperator(0x3FFFF)) got.push_back(render(op.get()));
      } catch (const QXPDFError& e) {
        // Text before any font cannot be interpreted.
        EXPECT_EQ(e.code, 235);
        // The operators gathered before the error are a partial list and would not match the dump,
        // so the page is left out.
        continue;
      }
      // A resource the page lacks (the syntax fixtures have none) gives no operator, or one
      // in a stand-in: such pages are not compared.
      if (std::count(warnings.begin(), warnings.end(), 1067)) continue;
      // An assertion rather than an expectation, since the loop below indexes want by the
      // positions of got.
      ASSERT_EQ(got.size(), want.size());
      for (size_t k = 0; k < got.size(); ++k)
        EXPECT_TRUE(pdfcore_test::sameCanon(got[k], want[k])) << k << "\n ours:    " << got[k] << "\n pikepdf: " << want[k];
      ++streams;
      operators += static_cast<int>(got.size());
    }
  }
  std::printf("compared %d streams, %d operators\n", streams, operators);
  // Files that are absent or do not open are skipped silently; these floors keep the test from
  // passing with little or nothing compared.
  EXPECT_GE(streams, 60);
  EXPECT_GE(operators, 1000);
}

}  // namespace content_oracle_test
