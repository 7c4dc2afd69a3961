/*
 * Checks run-time type identity, counted pointers, the recursive lock and the UUID class. A small
 * family, Shape with Circle and Square below it, counts its deletions in g_deleted, which lets the
 * pointer tests see when an object goes. That counter is shared, so tests that read it set it to 0
 * first. The lock tests ask from a second thread, because the owning thread would get a recursive
 * lock again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "corelib/qxlock.h"
#include "corelib/qxobject.h"
#include "corelib/qxuuid.h"
#include "fpbase/environment.h"

namespace object_test {

using namespace QXCommonNS;

namespace {

// Atomic because one test shares an object between threads, and a destructor runs on whichever
// thread drops the last reference.
std::atomic<int> g_deleted{0};

// The IDs must differ from class to class, since isA() is asked by ID.
class Shape : public QXRCObject {
  QX_DECLARE_TYPE_INFO(Shape, QXRCObject, 0x11111111u)
  ~Shape() override { ++g_deleted; }
};
class Circle : public Shape {
  QX_DECLARE_TYPE_INFO(Circle, Shape, 0x22222222u)
};
class Square : public Shape {
  QX_DECLARE_TYPE_INFO(Square, Shape, 0x33333333u)
};

}  // namespace

TEST(QXRCObject, IsAWalksTheBaseChain) {
  QXPtr<Circle> c(new Circle);
  EXPECT_TRUE(c->isA(Circle::getStaticTypeID()));
  EXPECT_TRUE(c->isA(Shape::getStaticTypeID()));
  EXPECT_TRUE(c->isA(QXRCObject::getStaticTypeID()));
  EXPECT_TRUE(c->isA(QXObjectBase::getStaticTypeID()));
  EXPECT_FALSE(c->isA(Square::getStaticTypeID()));
  EXPECT_EQ(c->getTypeID(), 0x22222222u);
  EXPECT_EQ(c->getTypeName(), UnicodeString(u"Circle"));
}

TEST(QXPtr, TypedAssignmentRefusesTheWrongKind) {
  g_deleted = 0;
  {
    QXPtr<Shape> shape(new Circle);
    EXPECT_EQ(shape->getRefCount(), 1);

    // A refused object leaves the new pointer null and takes no reference, so the count stays 1.
    QXPtr<Square> square(shape);  // a circle is no square
    EXPECT_TRUE(square.isNull());
    EXPECT_EQ(shape->getRefCount(), 1);

    QXPtr<Circle> circle;
    // Assigned through a Shape pointer, yet accepted, because the object itself is a Circle.
    circle = shape.get();
    ASSERT_FALSE(circle.isNull());
    EXPECT_EQ(shape->getRefCount(), 2);

    // Assigning the object already held changes nothing.
    circle = shape;
    EXPECT_EQ(shape->getRefCount(), 2);

    // A wrong-kind assignment empties the pointer and gives its reference back.
    circle = QXPtr<Shape>(new Square);
    EXPECT_TRUE(circle.isNull());
    // The circle's count falls from 2 to 1, although the new object was refused.
    EXPECT_EQ(shape->getRefCount(), 1);
    EXPECT_EQ(g_deleted.load(), 1);  // the square went at once
  }
  EXPECT_EQ(g_deleted.load(), 2);
}

// One reference travels the whole way: detach() gives it up without releasing it, and attach()
// takes it over without adding one. Plain assignment of raw would raise the count to 2 and the
// Shape would never be deleted.
TEST(QXPtr, MoveAttachAndDetachKeepCountsRight) {
  g_deleted = 0;
  QXPtr<Shape> a(new Shape);
  QXPtr<Shape> b(std::move(a));
  EXPECT_TRUE(a.isNull());
  EXPECT_EQ(b->getRefCount(), 1);
  Shape* raw = b.detach();
  EXPECT_EQ(raw->getRefCount(), 1);
  QXPtr<Shape> c;
  c.attach(raw);
  EXPECT_EQ(c->getRefCount(), 1);
  c = nullptr;
  EXPECT_EQ(g_deleted.load(), 1);
}

TEST(QXPtr, CountsAreThreadSafe) {
  g_deleted = 0;
  QXPtr<Shape> p(new Shape);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&p] {
      // Each pass adds a reference and drops it at once, 80,000 times over all threads. A lost
      // update would leave the count off 1 or delete the object early.
      for (int i = 0; i < 20000; ++i) QXPtr<Shape> copy(p);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(p->getRefCount(), 1);
  p = nullptr;
  EXPECT_EQ(g_deleted.load(), 1);
}

TEST(QXLock, IsRecursiveAndGuardsRelease) {
  QXLock lock;
  {
    QXMutex outer(lock);
    QXMutex inner(lock);  // the same thread may take it again
    bool otherGot = true;
    // The helper thread unlocks what it took, since a lock must be released by the thread that
    // holds it.
    std::thread([&] { otherGot = lock.tryLock(); if (otherGot) lock.unlock(); }).join();
    EXPECT_FALSE(otherGot);
  }
  bool otherGot = false;
  std::thread([&] { otherGot = lock.tryLock(); if (otherGot) lock.unlock(); }).join();
  EXPECT_TRUE(otherGot);
}

TEST(QXLock, DefaultGuardHoldsTheProcessLock) {
  QXMutex guard;
  bool otherGot = true;
  std::thread([&] {
    otherGot = QXLock::getGlobalLock().tryLock();
    if (otherGot) QXLock::getGlobalLock().unlock();
  }).join();
  EXPECT_FALSE(otherGot);
}

TEST(QXUUID, FreshVersion4IdentifiersDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    QXUUID u;
    std::string s;
    u.toString().toUTF8String(s);
    ASSERT_EQ(s.size(), 36u);
    EXPECT_EQ(s[14], '4');
    // The top two bits of this byte are fixed at 10, which leaves 8, 9, a or b as its first digit.
    EXPECT_TRUE(s[19] == '8' || s[19] == '9' || s[19] == 'a' || s[19] == 'b');
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(QXUUID, WordsReadTheBytesInOrder) {
  fpbase::SeededRandom random(42);
  fpbase::RandomUuidSource source(&random);
  QXUUID u(source);
  const uint8_t* b = u.getBytes();
  // The first byte is the highest: bytes 01 02 03 04 read as 0x01020304.
  EXPECT_EQ(u.getWord(0), (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]);
  EXPECT_EQ(u.getWord(1), (uint32_t{b[4]} << 24) | (uint32_t{b[5]} << 16) | (uint32_t{b[6]} << 8) | b[7]);
  // Sixteen bytes make words 0 to 3; an index past them gives 0.
  EXPECT_EQ(u.getWord(4), 0u);
  fpbase::SeededRandom again(42);
  fpbase::RandomUuidSource source2(&again);
  EXPECT_EQ(QXUUID(source2), u);
}

}  // namespace object_test
