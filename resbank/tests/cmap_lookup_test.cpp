#include <gtest/gtest.h>

#include <dlfcn.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "resbank/pr_api.h"

namespace {

PrCmapDescriptorTD Filled(unsigned char byte) {
  PrCmapDescriptorTD d;
  std::memset(&d, byte, sizeof d);
  return d;
}

struct FindCase {
  const char* name;
  int32_t level;
  bool allowHigher;
  int32_t result;  // 0 found, 1 not found
  int32_t id;      // when found
  int32_t supplement;
};

const FindCase kFindCases[] = {
    {"UniJIS-UTF16-H", 16, false, 0, 129, 6},
    {"UniJIS-UTF16-H", 8, false, 0, 109, 6},
    {"UniJIS-UTF16-H", 4, false, 0, 100, 5},
    {"UniJIS-UTF16-H", 2, false, 1, 0, 0},   // no edition below 4
    {"UniJIS-UTF16-H", 2, true, 0, 100, 5},  // the next edition up
    {"UniJIS-UTF16-H", 1, true, 0, 100, 5},
    {"UniJIS-UTF16-H", 32, false, 0, 129, 6},
    {"H", 128, false, 0, 28, 1},             // halving through 64 ... 2 down to 1
    {"H", 1, false, 0, 28, 1},
    {"V", 1, false, 0, 48, 0},
    {"V", 2, false, 0, 48, 0},
    {"V", 4, false, 0, 104, 1},
    {"V", 16, false, 0, 104, 1},
    {"UniCNS-UTF32-H", 1, true, 0, 119, 5},  // doubling up to 16
    {"UniCNS-UTF32-H", 8, false, 1, 0, 0},
    {"UniCNS-UTF32-H", 3, true, 1, 0, 0},    // 6, 12, then 24 is past the last edition
    {"UniCNS-UTF32-H", 5, true, 1, 0, 0},
    {"UniCNS-UTF32-H", 1 << 30, true, 0, 119, 5},
    {"UniCNS-UTF32-H", INT_MAX, true, 1, 0, 0},  // halving never meets a power of two
    {"UniJIS-UCS2-H", 3, false, 0, 42, 2},   // 3, then 1
    {"UniJIS-UCS2-H", 6, false, 0, 42, 2},   // 6 and 3 miss; the level-2 edition is never tried
    {"EUC-V", 2, false, 0, 17, 0},
    {"EUC-V", 4, false, 0, 79, 1},
    {"NoSuchCMap", 16, true, 1, 0, 0},
    {"", 1, true, 1, 0, 0},
    {"h", 1, true, 1, 0, 0},                 // names are case-sensitive
    {"UniJIS", 4, true, 1, 0, 0},
    {"UniJIS-UTF16-H ", 4, true, 1, 0, 0},
    {"UniJIS-UTF16-H-this-name-is-longer-than-thirty-two-bytes", 4, true, 1, 0, 0},
    {"H", 0, false, 1, 0, 0},
    {"H", 0, true, 1, 0, 0},
    {"H", -1, true, 1, 0, 0},
    {"Identity-H", INT_MIN, true, 1, 0, 0},
};

TEST(FindCmap, LevelSearch) {
  for (const FindCase& c : kFindCases) {
    SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(c.level) + (c.allowHigher ? " +higher" : ""));
    PrCmapDescriptorTD d = Filled(0xA5);
    const PrCmapDescriptorTD before = d;
    ASSERT_EQ(pr_FindCmap(c.name, c.level, &d, c.allowHigher ? 1 : 0), c.result);
    if (c.result == 0) {
      EXPECT_EQ(d.cmapId, c.id);
      EXPECT_EQ(d.supplement, c.supplement);
    } else {
      EXPECT_EQ(std::memcmp(&d, &before, sizeof d), 0) << "descriptor changed on a miss";
    }
  }
}

TEST(FindCmap, AllowHigherIsAnyNonZeroByte) {
  PrCmapDescriptorTD d{};
  EXPECT_EQ(pr_FindCmap("UniJIS-UTF16-H", 2, &d, 0x80), 0);
  EXPECT_EQ(d.cmapId, 100);
}

TEST(FindCmap, IdentityAtAnyLevel) {
  for (int32_t level : {1, 2, 3, 4, 8, 16, 128, 1 << 20}) {
    for (const char* name : {"Identity-H", "Identity-V"}) {
      SCOPED_TRACE(std::string(name) + " level " + std::to_string(level));
      PrCmapDescriptorTD d = Filled(0);
      ASSERT_EQ(pr_FindCmap(name, level, &d, 0), 0);
      EXPECT_STREQ(d.registry, "Adobe");
      EXPECT_STREQ(d.ordering, "Identity");
      EXPECT_EQ(d.supplement, 0);
      EXPECT_EQ(d.writingMode, name[9] == 'V' ? 1 : 0);
    }
  }
}

TEST(FindCmap, NullArgumentsAreNotFound) {
  PrCmapDescriptorTD d{};
  EXPECT_EQ(pr_FindCmap(nullptr, 1, &d, 1), 1);
  EXPECT_EQ(pr_FindCmap("H", 1, nullptr, 1), 1);
}

TEST(FindCmap, ConcurrentCallersAgree) {
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 2000; ++i) {
        PrCmapDescriptorTD d{};
        if (pr_FindCmap("UniJIS-UTF16-V", 16, &d, 0) != 0 || d.cmapId != 130) ++wrong[t];
        if (pr_FindCmap("90ms-RKSJ-H", 4, &d, 1) != 0 || d.cmapId != 1) ++wrong[t];
        if (pr_FindCmap("nothing", 4, &d, 1) != 1) ++wrong[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int w : wrong) EXPECT_EQ(w, 0);
}

TEST(FindCid, IdentityMapsEveryTwoByteCode) {
  PrCmapDescriptorTD d{};
  ASSERT_EQ(pr_FindCmap("Identity-H", 4, &d, 0), 0);
  for (int32_t code = 0; code <= 0xFFFF; ++code) ASSERT_EQ(pr_FindCid(d.cmapId, code), code);
  EXPECT_EQ(pr_FindCid(d.cmapId, 0x10000), 0);
  EXPECT_EQ(pr_FindCid(d.cmapId, INT_MAX), 0);
  EXPECT_EQ(pr_FindCid(d.cmapId, -1), 0);
  ASSERT_EQ(pr_FindCmap("Identity-V", 4, &d, 0), 0);
  EXPECT_EQ(pr_FindCid(d.cmapId, 0x1234), 0x1234);
}

TEST(FindCid, SingleByteCodesOf90msRksj) {
  PrCmapDescriptorTD d{};
  ASSERT_EQ(pr_FindCmap("90ms-RKSJ-H", 1, &d, 0), 0);
  for (int32_t code = 0x00; code <= 0x1F; ++code) EXPECT_EQ(pr_FindCid(d.cmapId, code), 231) << code;
  for (int32_t code = 0x20; code <= 0x7D; ++code) EXPECT_EQ(pr_FindCid(d.cmapId, code), 231 + code - 0x20) << code;
  EXPECT_EQ(pr_FindCid(d.cmapId, 0x7E), 631);
  EXPECT_EQ(pr_FindCid(d.cmapId, 0x889F), 1125);  // first JIS level-1 kanji
  EXPECT_EQ(pr_FindCid(d.cmapId, 0x8100), 0);     // not a code of this CMap
}

TEST(FindCid, VerticalFallsBackToItsHorizontalParent) {
  PrCmapDescriptorTD h{}, v{};
  ASSERT_EQ(pr_FindCmap("90ms-RKSJ-H", 1, &h, 0), 0);
  ASSERT_EQ(pr_FindCmap("90ms-RKSJ-V", 1, &v, 0), 0);
  EXPECT_EQ(v.writingMode, 1);
  EXPECT_EQ(pr_FindCid(v.cmapId, 0x889F), pr_FindCid(h.cmapId, 0x889F));  // only in the parent
  EXPECT_EQ(pr_FindCid(v.cmapId, 0x41), pr_FindCid(h.cmapId, 0x41));
  // The ideographic comma has a vertical form of its own.
  EXPECT_EQ(pr_FindCid(h.cmapId, 0x8141), 634);
  EXPECT_EQ(pr_FindCid(v.cmapId, 0x8141), 7887);
  // Two levels of parents: ETenms-B5-V -> ETenms-B5-H -> ETen-B5-H.
  PrCmapDescriptorTD et{}, etms{};
  ASSERT_EQ(pr_FindCmap("ETen-B5-H", 1, &et, 0), 0);
  ASSERT_EQ(pr_FindCmap("ETenms-B5-V", 1, &etms, 0), 0);
  EXPECT_EQ(pr_FindCid(etms.cmapId, 0xA440), pr_FindCid(et.cmapId, 0xA440));
  EXPECT_NE(pr_FindCid(etms.cmapId, 0xA440), 0);
}

TEST(FindCid, OlderEditionsOnlyMapCidsOfTheirSupplement) {
  // The Japan1-5 edition has no CIDs of Japan1-6 (20317 and up); otherwise it agrees
  // with the newest edition.
  PrCmapDescriptorTD l4{}, l16{};
  ASSERT_EQ(pr_FindCmap("UniJIS-UTF16-H", 4, &l4, 0), 0);
  ASSERT_EQ(pr_FindCmap("UniJIS-UTF16-H", 16, &l16, 0), 0);
  int32_t any = 0;
  for (int32_t code = 0x4E00; code <= 0x9FFF; ++code) {
    int32_t newer = pr_FindCid(l16.cmapId, code);
    int32_t older = pr_FindCid(l4.cmapId, code);
    if (newer > 0 && newer < 20317) {
      EXPECT_EQ(older, newer) << code;
    }
    if (newer >= 20317) { EXPECT_EQ(older, 0) << code; ++any; }
  }
  EXPECT_GT(any, 0);
}

TEST(FindCid, UnknownIdsGiveZero) {
  for (int32_t id : {-1, 133, 134, 1000, INT_MAX, INT_MIN})
    for (int32_t code : {0, 0x20, 0x8140, -1}) EXPECT_EQ(pr_FindCid(id, code), 0) << id << " " << code;
}

TEST(FindCid, FourByteCodes) {
  PrCmapDescriptorTD utf8{}, utf32{};
  ASSERT_EQ(pr_FindCmap("UniCNS-UTF8-H", 16, &utf8, 0), 0);
  ASSERT_EQ(pr_FindCmap("UniCNS-UTF32-H", 16, &utf32, 0), 0);
  // U+4E00 as UTF-8 bytes E4 B8 80 and as a UTF-32 code.
  EXPECT_EQ(pr_FindCid(utf8.cmapId, 0xE4B880), pr_FindCid(utf32.cmapId, 0x4E00));
  EXPECT_NE(pr_FindCid(utf32.cmapId, 0x4E00), 0);
  // U+20021 as F0 A0 80 A1: a code with the top bit set, passed as a negative int.
  EXPECT_EQ(pr_FindCid(utf8.cmapId, static_cast<int32_t>(0xF0A080A1u)), pr_FindCid(utf32.cmapId, 0x20021));
}

// The second build is the same code and tables, with its own lock and name map.
TEST(Resbank2, AnswersLikeResbank) {
  void* lib = dlopen(RESBANK2_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto findCmap = reinterpret_cast<decltype(&pr_FindCmap)>(dlsym(lib, "pr_FindCmap"));
  auto findCid = reinterpret_cast<decltype(&pr_FindCid)>(dlsym(lib, "pr_FindCid"));
  ASSERT_NE(findCmap, nullptr);
  ASSERT_NE(findCid, nullptr);
  EXPECT_NE(reinterpret_cast<void*>(findCid), reinterpret_cast<void*>(&pr_FindCid));
  for (const FindCase& c : kFindCases) {
    PrCmapDescriptorTD a = Filled(1), b = Filled(1);
    EXPECT_EQ(findCmap(c.name, c.level, &a, c.allowHigher), pr_FindCmap(c.name, c.level, &b, c.allowHigher));
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  }
  for (int32_t id = -1; id <= 133; ++id)
    for (int32_t code = 0; code <= 0xFFFF; code += 7) ASSERT_EQ(findCid(id, code), pr_FindCid(id, code));
  dlclose(lib);
}

}  // namespace
