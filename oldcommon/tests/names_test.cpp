// The shared name table, its built-in names, name lists, vocabularies and namespace maps.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "unicode_print.h"
#include "oldcommon/namespacemap.h"
#include "oldcommon/qlname.h"
#include "oldcommon/qlvocabulary.h"

namespace names_test {

using namespace QelCommon;

// Drops the shared table (nothing else holds it here), so the next added name is 1580 again.
void freshTable() {
  // The reference taken first gives the release below something to drop. The added strings go only
  // when the count reaches zero, so a test that still held a reference would keep its old numbers.
  QLNameTable::addRefSharedNameTable();
  QLNameTable::releaseSharedNameTable();
}

TEST(QLName, BuiltinNumbers) {
  const struct {
    QLNameEnum number;
    const char16_t* text;
  } spots[] = {{1, u"ANSI_X3.4"}, {12, u"Arial"}, {257, u"ewq"}, {588, u"field-muiltiline"},
               {589, u"field-multiline"}, {1083, u"other"}, {1531, u"qel"}, {1533, u"xml"},
               {1536, u"xmlns"}, {1579, u"zoom"}, {730, u"http://www.w3.org/2000/xmlns/"},
               {731, u"http://www.w3.org/XML/1998/namespace"}};
  for (const auto& s : spots) {
    EXPECT_EQ(QLName(s.text), s.number) << s.number;
    EXPECT_EQ(QLName(s.number).toString(), s.text);
  }
  // The loop checks each number on its own; the set catches two numbers that share one text, since
  // its size would then fall below 1579.
  std::set<UnicodeString> distinct;
  for (QLNameEnum n = 1; n <= 1579; ++n) {
    const UnicodeString& text = QLNameTable::getBuiltinNameString(n);
    ASSERT_FALSE(text.isEmpty()) << n;
    distinct.insert(text);
    ASSERT_EQ(QLNameTable::getBuiltinNameEnum(text), n);
    ASSERT_EQ(QLName(text), n);
    ASSERT_TRUE(QLName(n).isBuiltin());
  }
  EXPECT_EQ(distinct.size(), 1579u);
  // 1 to 1579 is the whole built-in range. One step outside it on either side gives the empty
  // string instead of a neighbour's text.
  EXPECT_TRUE(QLNameTable::getBuiltinNameString(1580).isEmpty());
  EXPECT_TRUE(QLNameTable::getBuiltinNameString(0).isEmpty());
  EXPECT_FALSE(QLName(1580).isBuiltin());
  EXPECT_FALSE(QLName(-1).isBuiltin());
  // The empty name is number 0 and counts as built-in, unlike -1 and 1580. An empty and a bogus
  // string both lead to it.
  EXPECT_TRUE(QLName().isBuiltin());
  EXPECT_TRUE(QLName(u"").isEmpty());
  EXPECT_EQ(QLName(UnicodeString(QLBogusString::BOGUS_VALUE)), 0);
}

TEST(QLName, AddedNamesAndCase) {
  freshTable();
  EXPECT_TRUE(QLNameTable::getSharedNameString(1580).isEmpty());
  // This reference keeps the pointer valid and the numbers stable until the release further down;
  // the literal numbers 1580 to 1582 depend on it.
  QLNameTable* table = QLNameTable::addRefSharedNameTable();
  EXPECT_EQ(table->getNameLast(), 1579);
  EXPECT_EQ(QLName(u"ARIAL"), 1580);  // case counts: not built-in 12
  EXPECT_EQ(QLName(u"arial"), 1581);
  // The same text again gives the number it got the first time, so names can be compared by number
  // alone.
  EXPECT_EQ(QLName(u"ARIAL"), 1580);
  EXPECT_EQ(QLName(1581).toString(), u"arial");
  // lookupName only searches: an unknown text gives 0 and the last number stays 1581. getNameEnum
  // with the same text adds it as 1582.
  EXPECT_EQ(table->lookupName(u"unseen"), 0);
  EXPECT_EQ(table->getNameLast(), 1581);
  EXPECT_EQ(table->lookupName(u"zoom"), 1579);
  EXPECT_EQ(table->getNameEnum(u"unseen"), 1582);
  EXPECT_EQ(table->getNameString(1582), u"unseen");
  EXPECT_EQ(table->getNameString(1583), u"");
  // Zero, negative numbers and numbers past the last name all read as the empty string, so a
  // reader need not check the range first.
  EXPECT_TRUE(QLNameTable::getSharedNameString(0).isEmpty());
  EXPECT_TRUE(QLNameTable::getSharedNameString(-7).isEmpty());
  EXPECT_TRUE(QLNameTable::getSharedNameString(99999).isEmpty());
  QLNameTable::releaseSharedNameTable();
  // The last reference is gone: the added strings with it.
  EXPECT_TRUE(QLNameTable::getSharedNameString(1580).isEmpty());
  // In the new table "arial" is the first name added and gets 1580, where it had 1581 before.
  // Numbers of added names therefore mean nothing once their table is gone.
  EXPECT_EQ(QLName(u"arial"), 1580);
}

TEST(QLName, GenerateIdSkipsTakenNames) {
  freshTable();
  // An empty prefix is replaced by "N". The digits start from the number the next added name would
  // get, here 1580.
  EXPECT_EQ(QLName::generateID(u"").toString(), u"N1580");
  // The generated name is already in the table, so interning its text finds it and adds nothing.
  EXPECT_EQ(QLName(u"N1580"), 1580);
  freshTable();
  QLName(u"id1581");  // takes 1580; "id1581" is then the first candidate and taken
  const QLName next = QLName::generateID(u"id");
  EXPECT_EQ(next.toString(), u"id1582");
  // The digits in the text and the number of the name can differ: "id1581" was skipped as taken,
  // so "id1582" is stored under the next free number, 1581.
  EXPECT_EQ(next, 1581);
}

TEST(QLName, CleanupForgetsTheBuiltins) {
  // The statement runs in a child process, because cleanup would spoil the built-in lookups for
  // every later test. Afterwards text no longer leads to a built-in number, so "zoom" is added
  // like a new name, while number 1579 still gives its text.
  EXPECT_EXIT(
      {
        QLName(u"added");
        QLNameTable::cleanup();
        const bool ok = QLName(u"zoom") != 1579 && QLName(u"zoom") >= 1580 &&
                        QLNameTable::getBuiltinNameEnum(u"zoom") == 0 &&
                        QLNameTable::getBuiltinNameString(1579) == u"zoom";
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Interning threads grow the table through many 1024-name steps while readers hold references
// to early names and read them again.
TEST(QLName, ThreadsInternAndHoldReferences) {
  freshTable();
  // Held until the end of the test, so that the table cannot be dropped between two calls of the
  // threads.
  QLNameTable::addRefSharedNameTable();
  // kPrivate has to be kShared / 8: a writer adds a name of its own at i = 0, 8, 16 and so on up
  // to 9992, which fills the slots 0 to 1249.
  constexpr int kThreads = 8, kShared = 10000, kPrivate = 1250;
  // The rows have their full size before a thread starts, and each writer fills only its own row,
  // so the results need no lock.
  std::vector<std::vector<QLNameEnum>> shared(kThreads, std::vector<QLNameEnum>(kShared));
  std::vector<std::vector<QLNameEnum>> own(kThreads, std::vector<QLNameEnum>(kPrivate));
  // Added before the threads start, so it has the lowest added number; the count at the end is
  // taken from it.
  const QLNameEnum early = QLName(u"early-name");
  std::atomic<bool> done{false};
  std::atomic<int> badReads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r)
    readers.emplace_back([&] {
      // Addresses, not copies, are kept. They are read again only after the writers are done, when
      // the table has grown many times since they were taken.
      std::vector<const UnicodeString*> held;
      while (!done.load()) {
        held.push_back(&QLNameTable::getSharedNameString(early));
        // These numbers may not be assigned yet. The result is ignored; the call only has to work
        // while the table grows.
        QLNameTable::getSharedNameString(early + 1 + static_cast<int>(held.size() % 500));
        if (held.size() > 20000) held.erase(held.begin(), held.begin() + 10000);
      }
      for (const UnicodeString* s : held)
        if (*s != u"early-name") ++badReads;
    });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kShared; ++i) {
        // 7919 and 10000 have no common factor, so i from 0 to 9999 reaches each k exactly once,
        // and t shifts the starting point: thread 0 begins with 0, 7919 and thread 1 with 977,
        // 8896.
        const int k = (i * 7919 + t * 977) % kShared;  // each thread in its own order
        shared[t][k] = QLName(UnicodeString::fromUTF8("shared-" + std::to_string(k)));
        if (i % 8 == 0) {
          const int p = i / 8;
          own[t][p] = QLName(UnicodeString::fromUTF8("own-" + std::to_string(t) + "-" + std::to_string(p)));
        }
      }
    });
  for (auto& w : writers) w.join();
  // Set only after the writers are joined, so the readers' final check comes after the last
  // growth. Joining the readers first would wait forever.
  done = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(badReads.load(), 0);
  std::set<QLNameEnum> numbers;
  for (int k = 0; k < kShared; ++k) {
    // Several threads intern the same text at about the same time; all of them must have been
    // given one number.
    for (int t = 1; t < kThreads; ++t) ASSERT_EQ(shared[t][k], shared[0][k]) << k;
    numbers.insert(shared[0][k]);
    ASSERT_EQ(QLName(shared[0][k]).toString(), UnicodeString::fromUTF8("shared-" + std::to_string(k)));
  }
  for (int t = 0; t < kThreads; ++t)
    for (int p = 0; p < kPrivate; ++p) numbers.insert(own[t][p]);
  EXPECT_EQ(numbers.size(), static_cast<size_t>(kShared + kThreads * kPrivate));
  // 10000 shared and 8 * 1250 own names make 20000 numbers after the early one. A last number of
  // exactly that much more shows that no race used up a number in vain.
  EXPECT_EQ(QLNameTable::getSharedNameTable()->getNameLast(), early + kShared + kThreads * kPrivate);
  QLNameTable::releaseSharedNameTable();
}

TEST(QLNameList, ViewsAndInstances) {
  // Without a count the list ends at the first 0, so this one has two items. The 0 itself is no
  // item, and the empty name is not found.
  const QLNameEnum items[] = {5, 9, 0};
  const QLNameList list(items);
  EXPECT_EQ(list.getCount(), 2);
  EXPECT_EQ(list.getItem(2), 0);
  EXPECT_EQ(list.getItem(-1), 0);
  EXPECT_EQ(list.indexOf(9), 1);
  EXPECT_FALSE(list.hasItem(QLName()));
  // A null array counts as empty even when a count of 7 is given with it.
  EXPECT_EQ(QLNameList(nullptr, 7).getCount(), 0);
  EXPECT_EQ(QLNameList(static_cast<const QLNameEnum*>(nullptr)).getCount(), 0);
  // With an explicit count the array needs no closing 0. Of two equal items the first index is
  // returned.
  const QLNameEnum twice[] = {3, 4, 3};
  EXPECT_EQ(QLNameList(twice, 3).indexOf(3), 0);

  QLNameListInstance a(3);
  a.setItem(QLName(u"xml"), 0);
  a.setItem(QLName(u"zoom"), 1);
  a.setItem(QLName(u"Arial"), 2);
  QLNameListInstance copy(a);  // owns an array of its own
  QLNameListInstance assigned(1);
  assigned = a;
  // Replaces 1533 by 257 in the source only. If the copies shared its array, they would show 257
  // as well.
  a.setItem(QLName(u"ewq"), 0);
  for (const QLNameListInstance* l : {&copy, &assigned}) {
    EXPECT_TRUE(l->hasItem(1533));
    EXPECT_TRUE(l->hasItem(1579));
    EXPECT_TRUE(l->hasItem(12));
    EXPECT_FALSE(l->hasItem(257));
  }
  EXPECT_TRUE(a.hasItem(257));
  EXPECT_FALSE(a.hasItem(1533));
}

TEST(Vocabularies, MathMLAndSvgNumbers) {
  EXPECT_EQ(MathMLName(QLName(u"mfrac")), 101);
  // A name known to one vocabulary is 0 in the other, and so is the empty name.
  EXPECT_EQ(MathMLName(QLName(u"svg")), 0);
  EXPECT_EQ(SVGName(QLName(u"svg")), 1);
  EXPECT_EQ(SVGName(QLName(u"mask")), 134);
  EXPECT_EQ(SVGName(QLName()), 0);
  EXPECT_TRUE(static_cast<QLName>(SVGName()).isEmpty());
  EXPECT_TRUE(SVGName::toQLName(135).isEmpty());
  EXPECT_TRUE(MathMLName::toQLName(-1).isEmpty());

  // The two numberings are separate: 434 here and 1083 in the shared table stand for the same text
  // "other", and the conversion works both ways.
  const QLName other = MathMLName(434);
  EXPECT_EQ(other, 1083);
  EXPECT_EQ(MathMLName(other), 434);
  const QLName mfrac = MathMLName::toQLName(101);
  // "mfrac" is not among the shared built-ins, so its shared number depends on what was added
  // before. That is why its text is compared and not a number.
  EXPECT_FALSE(mfrac.isBuiltin());
  EXPECT_EQ(mfrac.toString(), u"mfrac");
  EXPECT_EQ(MathMLName(mfrac), 101);
  for (MathMLNameEnum n = 1; n <= MathMLName::kCount; ++n) ASSERT_EQ(MathMLName(MathMLName::toQLName(n)), n);
  for (SVGNameEnum n = 1; n <= SVGName::kCount; ++n) ASSERT_EQ(SVGName(SVGName::toQLName(n)), n);
}

TEST(Vocabularies, CleanupEmptiesTheLookups) {
  // Run in a child process so that the emptied lookups do not reach other tests. Only the way from
  // name to vocabulary number is lost; toQLName still gives the text.
  EXPECT_EXIT(
      {
        SVGName::cleanup();
        MathMLName::cleanup();
        const bool ok = SVGName(QLName(u"rect")) == 0 && SVGName::toQLName(2).toString() == u"rect" &&
                        MathMLName(QLName(u"mfrac")) == 0;
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(NamespaceMap, Bindings) {
  NamespaceMap map;
  EXPECT_TRUE(map.getNamespaceUri(1533).isEmpty());
  EXPECT_FALSE(map.hasPrefix(QLName()));
  EXPECT_TRUE(map.getPrefixAt(0).isEmpty());
  map.setNamespaceUri(1536, 730);
  map.setNamespaceUri(1533, 731);
  EXPECT_EQ(map.getNamespaceUri(1533), 731);
  EXPECT_EQ(map.lookupPrefix(730), 1536);
  // Positions follow the prefix numbers and not the order of binding: 1536 was bound first but
  // comes after 1533.
  EXPECT_EQ(map.getPrefixAt(0), 1533);
  EXPECT_EQ(map.getPrefixAt(1), 1536);
  EXPECT_EQ(map.getNamespaceUriAt(1), 730);
  EXPECT_TRUE(map.getNamespaceUriAt(2).isEmpty());
  EXPECT_TRUE(map.getPrefixAt(-1).isEmpty());
  // Binding a prefix again replaces its URI and adds no entry, so position 2 stays empty.
  map.setNamespaceUri(1533, 725);
  EXPECT_EQ(map.getNamespaceUri(1533), 725);
  EXPECT_TRUE(map.getPrefixAt(2).isEmpty());
  map.setNamespaceUri(QLName(), 728);
  EXPECT_EQ(map.getDefaultNamespaceUri(), 728);
  // The empty prefix holds the default namespace. A lookup by URI gives an empty name for it, and
  // a named prefix as soon as one is bound to the same URI.
  EXPECT_TRUE(map.lookupPrefix(728).isEmpty());
  map.setNamespaceUri(QLName(u"fo"), 728);
  EXPECT_EQ(map.lookupPrefix(728), QLName(u"fo"));
  // A prefix bound to the empty URI is still an entry. getNamespaceUri alone could not tell it
  // from an unbound one; hasPrefix can.
  map.setNamespaceUri(QLName(u"none"), QLName());
  EXPECT_TRUE(map.hasPrefix(QLName(u"none")));
}

}  // namespace names_test
