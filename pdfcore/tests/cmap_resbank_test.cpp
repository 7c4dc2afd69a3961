// Predefined CMaps against resbank's tables, edition by edition.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <resbank/pr_api.h>

#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfcmap.h"
#include "test_support.h"

namespace cmap_resbank_test {

using namespace QXPDFNS;

// Codes of a CMap chain: every code of small ranges, samples of large ones.
std::vector<std::string> codesOf(const QXPDFCMap* cmap) {
  std::vector<std::string> out;
  auto addRange = [&](const QXPDFCodeBytes& low, const QXPDFCodeBytes& high) {
    const uint64_t n = high.offsetFrom(low) + 1;
    const uint64_t step = n > 64 ? n / 16 : 1;
    for (uint64_t k = 0; k < n; k += step) {
      QXPDFCodeBytes c;
      if (low.advanced(k, c)) out.push_back(c.bytes());
    }
    out.push_back(high.bytes());
    QXPDFCodeBytes past;
    if (high.advanced(1, past)) out.push_back(past.bytes());
  };
  for (const QXPDFCMap* m = cmap; m; m = m->useCMap) {
    for (const auto& r : m->cidRanges) addRange(r.low, r.high);
    for (const auto& r : m->notdefRanges) addRange(r.low, r.high);
    for (const auto& c : m->cidChars) out.push_back(c.code.bytes());
    for (const auto& c : m->notdefChars) out.push_back(c.code.bytes());
  }
  return out;
}

int32_t numeric(const std::string& code) {
  uint32_t v = 0;
  for (unsigned char b : code) v = v << 8 | b;
  return static_cast<int32_t>(v);
}

// Every predefined CMap that resbank has an edition of, for PDF 1.3 to 1.7: our chain
// lookup cut at the edition's supplement equals resbank's answer for every code; the
// versioned lookup differs only where our collection table names another supplement.
TEST(QXPDFCMapPredefined, AgreesWithResbank) {
  std::ifstream names(std::filesystem::path(PDFCORE_SOURCE_DIR) / "fonts" / "predefined_cmaps.txt");
  std::string name;
  int compared = 0, editions = 0;
  std::map<std::string, int> versionDifferences;
  while (std::getline(names, name)) {
    if (name.empty()) continue;
    const QXPDFCMap* cmap = QXPDF::getPredefinedCMap(QXPDFName(name));
    ASSERT_TRUE(cmap) << name;
    const std::vector<std::string> codes = codesOf(cmap);
    for (int ver = 103; ver <= 107; ++ver) {
      PrCmapDescriptorTD d{};
      if (pr_FindCmap(name.c_str(), 1 << (ver - 103), &d, 0) != 0) continue;
      ++editions;
      const std::string edition = std::string("Adobe-") + d.ordering + "-" + std::to_string(d.supplement);
            const std::string ours = cmap->getCollection(ver).toString();
      int mismatches = 0, differences = 0;
      // Every code of small CMaps, an even sample of about 2500 of large ones.
      const size_t stride = codes.size() / 2500 + 1;
      for (size_t ci = 0; ci < codes.size(); ci += stride) {
        const std::string& c = codes[ci];
        const int32_t expected = pr_FindCid(d.cmapId, numeric(c));
        // resbank cuts each CMap of the chain at its own edition's supplement.
        int32_t cut = 0;
        for (const QXPDFCMap* m = cmap; m; m = m->useCMap) {
          int32_t at = 0;
          const uint16_t cid = m->lookupCID(c, at);
          std::string own;
          m->cmapName.toString().toUTF8String(own);
          PrCmapDescriptorTD md{};
          if (!cid || pr_FindCmap(own.c_str(), 1 << (ver - 103), &md, 0) != 0) continue;
          const std::string mEdition = std::string("Adobe-") + md.ordering + "-" + std::to_string(md.supplement);
          if (cid < QXPDFCMap::getCollectionCIDCount(QXPDFName(mEdition))) {
            cut = cid;
            break;
          }
        }
        int32_t pos = 0;
        if (cut != expected && ++mismatches <= 3)
          ADD_FAILURE() << name << " " << ver << " code " << pdfcore_test::hex(c) << ": " << cut << " != " << expected;
        pos = 0;
        if (cmap->lookupCIDForVersion(c, pos, ver) != expected) ++differences;
        ++compared;
      }
      if (differences) {
        versionDifferences[name + " " + std::to_string(ver) + " " + ours + " / " + edition] = differences;
        EXPECT_NE(ours, edition) << name << " " << ver;
      }
    }
  }
  EXPECT_GT(editions, 100);
  EXPECT_GT(compared, 300000);
  std::printf("%d codes compared over %d editions\n", compared, editions);
  for (const auto& [what, n] : versionDifferences) std::printf("version table differs: %s: %d codes\n", what.c_str(), n);
}

}  // namespace cmap_resbank_test
