// The tolerant orders and the container that keeps them.
#include <gtest/gtest.h>

#include <list>
#include <random>

#include "obj.h"
#include "orderings.h"

using namespace LAYOUTSCAN;

namespace {
LineOrderEntry E(float a, float b, int payload = 0) { return LineOrderEntry{a, b, 0, payload}; }
}  // namespace

TEST(LineOrder, KeyLessCases) {
  struct Case { float a1, b1, a2, b2; bool less; };
  const Case kCases[] = {
      {100.0f, 50, 100.5f, 40, false}, {100.5f, 40, 100.0f, 50, true},
      {100.0f, 50, 100.8f, 10, true},  {10.0f, 5, 10.6f, 4, false},
      {10.6f, 4, 10.0f, 5, true},      {10.7f, 4, 10.0f, 5, true},   // 10.7 - 10 rounds below 0.7
      {10.0f, 5, 10.71f, 4, true},     {0.0f, 1, 0.7f, 9, false},     // exactly 0.7 apart: one line
      {0.7f, 9, 0.0f, 1, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.a1 << "," << c.b1 << " < " << c.a2 << "," << c.b2);
    EXPECT_EQ(keyLess(E(c.a1, c.b1), E(c.a2, c.b2)), c.less);
  }
}

TEST(LineOrder, InsertKeepsOneOfNearKeys) {
  LineOrderMap m;
  EXPECT_TRUE(m.insert(E(10.0f, 5.0f)).second);
  EXPECT_FALSE(m.insert(E(10.3f, 5.0f)).second);
  EXPECT_TRUE(m.insert(E(100.3f, 5.0f)).second);
  EXPECT_EQ(m.size(), 2u);
}

// The order's equivalence is not transitive: which keys stay depends on the insert order.
TEST(LineOrder, NonTransitiveInsertBothWays) {
  {
    LineOrderMap m;
    EXPECT_TRUE(m.insert(E(0.6f, 5)).second);
    EXPECT_FALSE(m.insert(E(0.0f, 5)).second);
    EXPECT_FALSE(m.insert(E(1.2f, 5)).second);
    EXPECT_EQ(m.size(), 1u);
  }
  {
    LineOrderMap m;
    EXPECT_TRUE(m.insert(E(0.0f, 5)).second);
    EXPECT_TRUE(m.insert(E(1.2f, 5)).second);
    EXPECT_FALSE(m.insert(E(0.6f, 5)).second);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].lineKey, 0.0f);
    EXPECT_EQ(m[1].lineKey, 1.2f);
  }
}

TEST(LineOrder, LowerBoundAndFind) {
  LineOrderMap m;
  m.insert(E(20, 1, 1));
  m.insert(E(10, 9, 2));
  m.insert(E(10, 3, 3));
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].payload, 3);
  EXPECT_EQ(m[1].payload, 2);
  EXPECT_EQ(m[2].payload, 1);
  EXPECT_EQ(m.lower_bound(E(10.2f, 5)), 1u);
  EXPECT_EQ(m.find(E(10.2f, 9)), 1u);
  EXPECT_EQ(m.find(E(10.2f, 5)), m.size());
  EXPECT_EQ(m.lower_bound(E(30, 0)), m.size());
}

TEST(Orderings, SizedAndGridKeys) {
  SizedLineKeyLess s;
  // First test with the later key's tolerance, second with the earlier key's.
  EXPECT_TRUE(s(SizedLineKey{0, 5, 1}, SizedLineKey{1.5f, 0, 1}));
  EXPECT_FALSE(s(SizedLineKey{0, 5, 1}, SizedLineKey{0.9f, 0, 1}));
  EXPECT_TRUE(s(SizedLineKey{0, 5, 2}, SizedLineKey{1.5f, 9, 0.1f}));
  GridKeyLess g;
  EXPECT_TRUE(g(GridKey{3, 7}, GridKey{3, 8}));
  EXPECT_FALSE(g(GridKey{3, 8}, GridKey{3, 7}));
  EXPECT_TRUE(g(GridKey{2, 9}, GridKey{3, 0}));
}

// The container against a plain model over random insert sequences: the model keeps a
// list, refuses a key equivalent to any kept key and puts a new key in front of the
// first kept key it precedes. Keys come from a coarse grid so that near keys, chains
// of near keys and exact ties are frequent.
TEST(LineOrder, MatchesModelOverRandomSequences) {
  std::mt19937 rng(20261217);
  for (int round = 0; round < 300; ++round) {
    LineOrderMap m;
    std::list<LineOrderEntry> model;
    const int n = 1 + static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) {
      const LineOrderEntry e = E(static_cast<float>(rng() % 40) * 0.3f,
                                 static_cast<float>(rng() % 6), i);
      bool equivalent = false;
      auto pos = model.end();
      for (auto it = model.begin(); it != model.end(); ++it) {
        const bool before = keyLess(e, *it);
        if (!before && !keyLess(*it, e)) equivalent = true;
        if (before && pos == model.end()) pos = it;
      }
      if (!equivalent) model.insert(pos, e);
      const auto r = m.insert(e);
      ASSERT_EQ(r.second, !equivalent) << "round " << round << " key " << i;
      if (!r.second) {
        ASSERT_FALSE(keyLess(e, m[r.first]) || keyLess(m[r.first], e));
      }
    }
    ASSERT_EQ(m.size(), model.size());
    size_t i = 0;
    for (const LineOrderEntry& e : model) EXPECT_EQ(m[i++].payload, e.payload);
    // Lookups follow the tolerant lower bound: the first kept key that does not come
    // before the probe, accepted when the probe does not come before it either.
    for (int probe = 0; probe < 20; ++probe) {
      const LineOrderEntry k = E(static_cast<float>(rng() % 40) * 0.3f, static_cast<float>(rng() % 6));
      size_t lb = 0;
      for (const LineOrderEntry& e : model) {
        if (!keyLess(e, k)) break;
        ++lb;
      }
      EXPECT_EQ(m.lower_bound(k), lb);
      const bool hit = lb < m.size() && !keyLess(k, m[lb]);
      EXPECT_EQ(m.find(k), hit ? lb : m.size());
    }
  }
}

// NaN compares as nothing: the container neither crashes nor loops on it.
TEST(LineOrder, NanKeysAreHandled) {
  LineOrderMap m;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(m.insert(E(nan, 1)).second);
  EXPECT_FALSE(m.insert(E(5, 1)).second);  // equivalent to the NaN key
  EXPECT_EQ(m.size(), 1u);
}
