// Every predefined CMap against its published file, read by the test's own reader.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "cmap_file_reader.h"
#include "resbank/pr_api.h"

namespace {

using CodeMap = std::map<uint32_t, uint32_t>;

struct Edition {
  int level;
  const char* name;
  int parent;  // -1 for none
  const char* ordering;
  int supplement;
  char wmode;
};

// The 133 editions, in id order.
const Edition kEditions[] = {
    {1, "83pv-RKSJ-H", -1, "Japan1", 1, 'H'},     {1, "90ms-RKSJ-H", -1, "Japan1", 2, 'H'},
    {1, "90ms-RKSJ-V", 1, "Japan1", 2, 'V'},      {1, "90msp-RKSJ-H", -1, "Japan1", 2, 'H'},
    {1, "90msp-RKSJ-V", 3, "Japan1", 2, 'V'},     {1, "90pv-RKSJ-H", -1, "Japan1", 1, 'H'},
    {1, "Add-RKSJ-H", -1, "Japan1", 1, 'H'},      {1, "Add-RKSJ-V", 6, "Japan1", 1, 'V'},
    {1, "B5pc-H", -1, "CNS1", 0, 'H'},            {1, "B5pc-V", 8, "CNS1", 0, 'V'},
    {1, "CNS-EUC-H", -1, "CNS1", 0, 'H'},         {1, "CNS-EUC-V", -1, "CNS1", 0, 'V'},
    {1, "ETen-B5-H", -1, "CNS1", 0, 'H'},         {1, "ETen-B5-V", 12, "CNS1", 0, 'V'},
    {1, "ETenms-B5-H", 12, "CNS1", 0, 'H'},       {1, "ETenms-B5-V", 14, "CNS1", 0, 'V'},
    {1, "EUC-H", -1, "Japan1", 1, 'H'},           {1, "EUC-V", 16, "Japan1", 0, 'V'},
    {1, "Ext-RKSJ-H", -1, "Japan1", 2, 'H'},      {1, "Ext-RKSJ-V", 18, "Japan1", 0, 'V'},
    {1, "GB-EUC-H", -1, "GB1", 0, 'H'},           {1, "GB-EUC-V", 20, "GB1", 0, 'V'},
    {1, "GBK-EUC-H", -1, "GB1", 2, 'H'},          {1, "GBK-EUC-V", 22, "GB1", 1, 'V'},
    {1, "GBpc-EUC-H", -1, "GB1", 0, 'H'},         {1, "GBpc-EUC-V", 24, "GB1", 0, 'V'},
    {1, "GBT-EUC-H", -1, "GB1", 1, 'H'},          {1, "GBT-EUC-V", 26, "GB1", 1, 'V'},
    {1, "H", -1, "Japan1", 1, 'H'},               {1, "Identity-H", -1, "Identity", 0, 'H'},
    {1, "Identity-V", -1, "Identity", 0, 'V'},    {1, "KSC-EUC-H", -1, "Korea1", 0, 'H'},
    {1, "KSC-EUC-V", 31, "Korea1", 0, 'V'},       {1, "KSCms-UHC-H", -1, "Korea1", 1, 'H'},
    {1, "KSCms-UHC-HW-H", -1, "Korea1", 1, 'H'},  {1, "KSCms-UHC-HW-V", 34, "Korea1", 1, 'V'},
    {1, "KSCms-UHC-V", 33, "Korea1", 1, 'V'},     {1, "KSCpc-EUC-H", -1, "Korea1", 0, 'H'},
    {1, "UniCNS-UCS2-H", -1, "CNS1", 0, 'H'},     {1, "UniCNS-UCS2-V", 38, "CNS1", 0, 'V'},
    {1, "UniGB-UCS2-H", -1, "GB1", 2, 'H'},       {1, "UniGB-UCS2-V", 40, "GB1", 1, 'V'},
    {1, "UniJIS-UCS2-H", -1, "Japan1", 2, 'H'},   {1, "UniJIS-UCS2-HW-H", 42, "Japan1", 2, 'H'},
    {1, "UniJIS-UCS2-HW-V", 42, "Japan1", 2, 'V'}, {1, "UniJIS-UCS2-V", 42, "Japan1", 2, 'V'},
    {1, "UniKS-UCS2-H", -1, "Korea1", 1, 'H'},    {1, "UniKS-UCS2-V", 46, "Korea1", 1, 'V'},
    {1, "V", 28, "Japan1", 0, 'V'},               {2, "ETHK-B5-H", -1, "CNS1", 3, 'H'},
    {2, "ETHK-B5-V", 49, "CNS1", 0, 'V'},         {2, "GBK2K-H", -1, "GB1", 4, 'H'},
    {2, "GBK2K-V", 51, "GB1", 4, 'V'},            {2, "GBKp-EUC-H", -1, "GB1", 2, 'H'},
    {2, "GBKp-EUC-V", 53, "GB1", 1, 'V'},         {2, "HKdla-B5-H", -1, "CNS1", 1, 'H'},
    {2, "HKdla-B5-V", 55, "CNS1", 0, 'V'},        {2, "HKdlb-B5-H", -1, "CNS1", 1, 'H'},
    {2, "HKdlb-B5-V", 57, "CNS1", 0, 'V'},        {2, "HKgccs-B5-H", -1, "CNS1", 1, 'H'},
    {2, "HKgccs-B5-V", 59, "CNS1", 0, 'V'},       {2, "HKm314-B5-H", -1, "CNS1", 1, 'H'},
    {2, "HKm314-B5-V", 61, "CNS1", 0, 'V'},       {2, "HKm471-B5-H", -1, "CNS1", 1, 'H'},
    {2, "HKm471-B5-V", 63, "CNS1", 0, 'V'},       {2, "HKscs-B5-H", -1, "CNS1", 3, 'H'},
    {2, "HKscs-B5-V", 65, "CNS1", 0, 'V'},        {2, "UniCNS-UCS2-H", -1, "CNS1", 3, 'H'},
    {2, "UniCNS-UCS2-V", 67, "CNS1", 0, 'V'},     {2, "UniGB-UCS2-H", -1, "GB1", 4, 'H'},
    {2, "UniGB-UCS2-V", 69, "GB1", 1, 'V'},       {2, "UniJIS-UCS2-H", -1, "Japan1", 4, 'H'},
    {2, "UniJIS-UCS2-HW-H", 71, "Japan1", 2, 'H'}, {2, "UniJIS-UCS2-HW-V", 71, "Japan1", 4, 'V'},
    {2, "UniJIS-UCS2-V", 71, "Japan1", 4, 'V'},   {2, "UniKS-UCS2-H", -1, "Korea1", 1, 'H'},
    {2, "UniKS-UCS2-V", 75, "Korea1", 1, 'V'},    {4, "ETHK-B5-H", -1, "CNS1", 4, 'H'},
    {4, "ETHK-B5-V", 77, "CNS1", 4, 'V'},         {4, "EUC-V", 16, "Japan1", 1, 'V'},
    {4, "Ext-RKSJ-V", 18, "Japan1", 2, 'V'},      {4, "GB-EUC-V", 20, "GB1", 0, 'V'},
    {4, "GBKp-EUC-V", 53, "GB1", 2, 'V'},         {4, "HKdla-B5-V", 55, "CNS1", 1, 'V'},
    {4, "HKdlb-B5-V", 57, "CNS1", 1, 'V'},        {4, "HKgccs-B5-V", 59, "CNS1", 1, 'V'},
    {4, "HKm314-B5-V", 61, "CNS1", 1, 'V'},       {4, "HKm471-B5-V", 63, "CNS1", 1, 'V'},
    {4, "HKscs-B5-H", -1, "CNS1", 4, 'H'},        {4, "HKscs-B5-V", 88, "CNS1", 4, 'V'},
    {4, "UniCNS-UCS2-V", 67, "CNS1", 3, 'V'},     {4, "UniCNS-UTF16-H", -1, "CNS1", 4, 'H'},
    {4, "UniCNS-UTF16-V", 91, "CNS1", 4, 'V'},    {4, "UniGB-UCS2-V", 69, "GB1", 4, 'V'},
    {4, "UniGB-UTF16-H", -1, "GB1", 4, 'H'},      {4, "UniGB-UTF16-V", 94, "GB1", 4, 'V'},
    {4, "UniJIS-UCS2-H", -1, "Japan1", 4, 'H'},   {4, "UniJIS-UCS2-HW-H", 96, "Japan1", 4, 'H'},
    {4, "UniJIS-UCS2-HW-V", 96, "Japan1", 4, 'V'}, {4, "UniJIS-UCS2-V", 96, "Japan1", 4, 'V'},
    {4, "UniJIS-UTF16-H", -1, "Japan1", 5, 'H'},  {4, "UniJIS-UTF16-V", 100, "Japan1", 5, 'V'},
    {4, "UniKS-UTF16-H", -1, "Korea1", 1, 'H'},   {4, "UniKS-UTF16-V", 102, "Korea1", 1, 'V'},
    {4, "V", 28, "Japan1", 1, 'V'},               {8, "UniCNS-UTF16-H", -1, "CNS1", 4, 'H'},
    {8, "UniCNS-UTF16-V", 105, "CNS1", 4, 'V'},   {8, "UniGB-UTF16-H", -1, "GB1", 4, 'H'},
    {8, "UniGB-UTF16-V", 107, "GB1", 4, 'V'},     {8, "UniJIS-UTF16-H", -1, "Japan1", 6, 'H'},
    {8, "UniJIS-UTF16-V", 109, "Japan1", 6, 'V'}, {16, "ETHK-B5-H", -1, "CNS1", 5, 'H'},
    {16, "ETHK-B5-V", 111, "CNS1", 5, 'V'},       {16, "GBK2K-H", -1, "GB1", 5, 'H'},
    {16, "GBK2K-V", 113, "GB1", 5, 'V'},          {16, "HKscs-B5-H", -1, "CNS1", 5, 'H'},
    {16, "HKscs-B5-V", 115, "CNS1", 5, 'V'},      {16, "UniCNS-UTF16-H", -1, "CNS1", 5, 'H'},
    {16, "UniCNS-UTF16-V", 117, "CNS1", 5, 'V'},  {16, "UniCNS-UTF32-H", -1, "CNS1", 5, 'H'},
    {16, "UniCNS-UTF32-V", 119, "CNS1", 5, 'V'},  {16, "UniCNS-UTF8-H", -1, "CNS1", 5, 'H'},
    {16, "UniCNS-UTF8-V", 121, "CNS1", 5, 'V'},   {16, "UniGB-UTF16-H", -1, "GB1", 4, 'H'},
    {16, "UniGB-UTF16-V", 123, "GB1", 5, 'V'},    {16, "UniGB-UTF32-H", -1, "GB1", 5, 'H'},
    {16, "UniGB-UTF32-V", 125, "GB1", 5, 'V'},    {16, "UniGB-UTF8-H", -1, "GB1", 4, 'H'},
    {16, "UniGB-UTF8-V", 127, "GB1", 5, 'V'},     {16, "UniJIS-UTF16-H", -1, "Japan1", 6, 'H'},
    {16, "UniJIS-UTF16-V", 129, "Japan1", 6, 'V'}, {16, "UniKS-UTF16-H", -1, "Korea1", 1, 'H'},
    {16, "UniKS-UTF16-V", 131, "Korea1", 1, 'V'},
};
constexpr int kEditionCount = sizeof kEditions / sizeof kEditions[0];
static_assert(kEditionCount == 133);

// Number of CIDs in each supplement of the character collections, as published.
uint32_t CidCount(const std::string& ordering, int supplement) {
  static const std::map<std::string, std::vector<uint32_t>> kCounts = {
      {"Japan1", {8284, 8359, 8720, 9354, 15444, 20317, 23058, 23060}},
      {"GB1", {7717, 9897, 22127, 22353, 29064, 30284}},
      {"CNS1", {14099, 17408, 17601, 18846, 18965, 19088, 19156, 19179}},
      {"Korea1", {9333, 18155, 18352}},
  };
  if (ordering == "Identity") return UINT32_MAX;
  return kCounts.at(ordering).at(static_cast<size_t>(supplement));
}

class Oracle {
 public:
  const cmaptest::CmapFile& File(const std::string& name) {
    auto it = files_.find(name);
    if (it != files_.end()) return it->second;
    namespace fs = std::filesystem;
    for (const char* sub : {"", "Adobe-Japan1", "Adobe-GB1", "Adobe-CNS1", "Adobe-Korea1"}) {
      fs::path p = fs::path(RESBANK_CMAP_DIR) / sub / name;
      if (fs::is_regular_file(p)) return files_.emplace(name, cmaptest::ReadCmapFile(p.string())).first->second;
    }
    throw std::runtime_error("no CMap file " + name);
  }

  // The file's mappings with everything it uses folded in.
  CodeMap Flat(const std::string& name) {
    const cmaptest::CmapFile& f = File(name);
    CodeMap out = f.usecmap.empty() ? CodeMap{} : Flat(f.usecmap);
    for (const auto& [code, cid] : cmaptest::OwnMappings(f)) out[code] = cid;
    return out;
  }

  // What edition `id` should answer for each code: its own mappings that exist in its
  // supplement, over what its parent edition answers.
  const CodeMap& Expected(int id) {
    auto it = expected_.find(id);
    if (it != expected_.end()) return it->second;
    const Edition& e = kEditions[id];
    CodeMap own = e.parent >= 0 ? cmaptest::OwnMappings(File(e.name)) : Flat(e.name);
    CodeMap out = e.parent >= 0 ? Expected(e.parent) : CodeMap{};
    const uint32_t count = CidCount(e.ordering, e.supplement);
    for (const auto& [code, cid] : own)
      if (cid < count) out[code] = cid;
    return expected_.emplace(id, std::move(out)).first->second;
  }

  // Every code of every range in the edition's file and the files it uses.
  void RangeCodes(const std::string& name, std::set<uint32_t>& codes) {
    const cmaptest::CmapFile& f = File(name);
    for (const cmaptest::Mapping& m : f.mappings) {
      for (uint64_t c = m.lo; c <= m.hi; ++c) codes.insert(static_cast<uint32_t>(c));
      if (m.lo > 0) codes.insert(m.lo - 1);
      if (m.hi < UINT32_MAX) codes.insert(m.hi + 1);
    }
    if (!f.usecmap.empty()) RangeCodes(f.usecmap, codes);
  }

 private:
  std::map<std::string, cmaptest::CmapFile> files_;
  std::map<int, CodeMap> expected_;
};

Oracle& TheOracle() {
  static Oracle o;
  return o;
}

TEST(CmapOracle, EditionsMatchTheirFiles) {
  Oracle& o = TheOracle();
  for (int id = 0; id < kEditionCount; ++id) {
    const Edition& e = kEditions[id];
    SCOPED_TRACE(std::string(e.name) + " level " + std::to_string(e.level));
    const cmaptest::CmapFile& f = o.File(e.name);
    EXPECT_EQ(f.name, e.name);
    EXPECT_EQ(f.registry, "Adobe");
    EXPECT_EQ(f.ordering, e.ordering);
    EXPECT_EQ(f.wmode, e.wmode == 'V' ? 1 : 0);
    EXPECT_GE(f.supplement, e.supplement);
    if (e.parent >= 0) {
      // A parent is the edition of the file's usecmap at the child's level.
      EXPECT_EQ(f.usecmap, kEditions[e.parent].name);
      EXPECT_LE(kEditions[e.parent].level, e.level);
      PrCmapDescriptorTD d{};
      ASSERT_EQ(pr_FindCmap(f.usecmap.c_str(), e.level, &d, 0), 0);
      EXPECT_EQ(d.cmapId, e.parent);
    }
  }
}

TEST(CmapOracle, DescriptorOfEveryEdition) {
  for (int id = 0; id < kEditionCount; ++id) {
    const Edition& e = kEditions[id];
    SCOPED_TRACE(std::string(e.name) + " level " + std::to_string(e.level));
    PrCmapDescriptorTD d;
    std::memset(&d, 0x77, sizeof d);
    ASSERT_EQ(pr_FindCmap(e.name, e.level, &d, 0), 0);
    EXPECT_EQ(d.cmapId, id);
    EXPECT_STREQ(d.registry, "Adobe");
    EXPECT_STREQ(d.ordering, e.ordering);
    EXPECT_EQ(d.supplement, e.supplement);
    EXPECT_EQ(d.writingMode, e.wmode == 'V' ? 1 : 0);
    // The text fields are NUL-padded to their end.
    for (size_t k = std::strlen(d.registry); k < sizeof d.registry; ++k) EXPECT_EQ(d.registry[k], 0);
    for (size_t k = std::strlen(d.ordering); k < sizeof d.ordering; ++k) EXPECT_EQ(d.ordering[k], 0);
  }
}

TEST(CmapOracle, EveryCodeOfEveryRange) {
  Oracle& o = TheOracle();
  for (int id = 0; id < kEditionCount; ++id) {
    const Edition& e = kEditions[id];
    SCOPED_TRACE(std::string(e.name) + " level " + std::to_string(e.level));
    const CodeMap& expected = o.Expected(id);
    ASSERT_FALSE(expected.empty());
    std::set<uint32_t> codes;
    o.RangeCodes(e.name, codes);
    for (uint32_t c = 0; c <= 0xFFFF; ++c) codes.insert(c);  // nothing extra in the two-byte space
    for (const auto& kv : expected) codes.insert(kv.first);
    int failures = 0;
    for (uint32_t code : codes) {
      auto it = expected.find(code);
      int32_t want = it == expected.end() ? 0 : static_cast<int32_t>(it->second);
      int32_t got = pr_FindCid(id, static_cast<int32_t>(code));
      if (got != want && ++failures <= 5) ADD_FAILURE() << "code 0x" << std::hex << code << std::dec << ": got " << got << ", want " << want;
    }
    EXPECT_EQ(failures, 0);
  }
}

}  // namespace
