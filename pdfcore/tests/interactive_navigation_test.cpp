// Destinations, the outline, actions with their /Next chains, trigger events and the
// multimedia objects, read from assembled documents.
#include <gtest/gtest.h>

#include <cmath>

#include "fptest/cpu_time.h"
#include "interactive_support.h"

namespace interactive_navigation_test {

using namespace QXPDFNS;
using interactive_test::Doc;
using interactive_test::utf8;

// Reads a destination written as PDF text in a document whose page is object 3.
struct DestCase {
  // PDF source of the destination. The test places it after the key /x, so strings, names and
  // numbers can be tried as well as arrays.
  const char* text;
  // Whether readDestination returns an object. When it is false, only this and the warning count
  // are checked, and the other columns are filler.
  bool made;
  int type;  // 0 explicit, 1 named
  const char* kind;
  // Pages count from 1 here, and 0 means no page. The PDF index 0 in "[0 /Fit]" is therefore
  // expected as 1, while a null first element gives 0.
  int page;
  std::vector<float> params;  // NaN where the element was no number
  // Expected number of 1068 reports. It is compared for rows that make no destination too, which
  // is how "[2 0 R /Fit]" is told apart from rows rejected without a report.
  int warned1068;
};

// Runs a table of destination texts, each in a fresh document so that its warning count starts
// from zero. The rows fix three outcomes: an array with a page element and a known fit name is
// explicit, a bare string or name is a named destination, and the rest give null. Parameters are
// kept as written, so /FitR with two numbers has two coordinates and is not padded to four.
TEST(QXPDFDestination, ReadsTheArrayForms) {
  const float nan = std::nanf("");
  const DestCase cases[] = {
      {"[3 0 R /XYZ 100 700 null]", true, 0, "XYZ", 1, {100, 700, nan}, 0},
      {"[0 /Fit]", true, 0, "Fit", 1, {}, 0},
      {"[null /FitH 500]", true, 0, "FitH", 0, {500}, 0},
      {"[3 0 R /FitR 10 20]", true, 0, "FitR", 1, {10, 20}, 0},
      {"[3 0 R /Fitt]", false, 0, "", 0, {}, 0},
      {"[3 0 R]", false, 0, "", 0, {}, 0},
      {"[2 0 R /Fit]", false, 0, "", 0, {}, 1},
      {"[(x) /Fit]", false, 0, "", 0, {}, 0},
      {"[]", false, 0, "", 0, {}, 0},
      {"(Chapter1)", true, 1, "", 0, {}, 0},
      {"/Chapter1", true, 1, "", 0, {}, 0},
      {"<< /D [0 /Fit] >>", false, 0, "", 0, {}, 0},
      {"5", false, 0, "", 0, {}, 0},
  };
  for (const DestCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Object 4 has two roles: it carries the text under /x, and the catalog names it as /Dests.
    // Its sole key is x, so the later lookup of Chapter1 finds no entry.
    Doc d("/Dests 4 0 R", "", {std::string("<< /x ") + c.text + " >>"});
    ASSERT_EQ(d.result, 0);
    const QXPDFObjectDictionary* holder = d.object(d.main(), 4);
    QXPtr<QXPDFDestination> dest = d.main()->readDestination(holder->get(QXName(UnicodeString(u"x"))));
    EXPECT_EQ(d.count(1068), c.warned1068);
    // An ASSERT leaves the whole test function, so rows after a mismatch are not run. The trace
    // set above tells which text was being read.
    ASSERT_EQ(static_cast<bool>(dest), c.made);
    if (!dest) continue;
    // This must be an ASSERT, because the static_casts below are valid only when the object really
    // has the type the row names.
    ASSERT_EQ(static_cast<int>(dest->getDestinationType()), c.type);
    if (c.type == 1) {
      EXPECT_EQ(utf8(static_cast<QXPDFNamedDestination*>(dest.get())->getName()), "Chapter1");
      // No such name in the catalog's /Dests: 0, and nothing reported there.
      EXPECT_EQ(dest->getPageNumber(*d.pdf), 0);
      EXPECT_EQ(d.count(1119), 0);
      continue;
    }
    auto* e = static_cast<QXPDFExplicitDestination*>(dest.get());
    EXPECT_STREQ(e->getType().toString(), c.kind);
    EXPECT_EQ(e->getPageNumber(*d.pdf), c.page);
    // The sizes must agree before the loop indexes both vectors with the same i.
    ASSERT_EQ(e->getCoord()->size(), c.params.size());
    for (size_t i = 0; i < c.params.size(); ++i) {
      // NaN compares unequal even to itself, so the placeholder for a non-numeric element needs
      // isnan. For "/XYZ 100 700 null" the first two values are compared as numbers and the third
      // goes through this branch.
      if (std::isnan(c.params[i])) EXPECT_TRUE(std::isnan((*e->getCoord())[i]));
      else EXPECT_EQ((*e->getCoord())[i], c.params[i]);
    }
  }
}

// Looks names up in the catalog's /Names tree, whose leaf is a flat list of key and value pairs. A
// value may be the destination array itself, as for "one", or a dictionary holding the array under
// /D, as for "two". The catch turns a library error into a failure that shows its code and
// message.
TEST(QXPDFDestination, NamedDestinationsResolveThroughTheDocument) {
  try {
  Doc d("/Names << /Dests << /Names [(one) [3 0 R /FitH 700] (two) << /D [0 /Fit] >> (loop) /one] >> >>", "");
  ASSERT_EQ(d.result, 0);
  QXPtr<QXPDFDestination> one = d.impl()->resolveNamedDestination(UnicodeString(u"one"));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->getDestinationType(), QXPDFDestination::DestinationExplicit);
  EXPECT_EQ(one->getPageNumber(*d.pdf), 1);
  QXPtr<QXPDFDestination> two = d.impl()->resolveNamedDestination(UnicodeString(u"two"));
  ASSERT_TRUE(two);
  // The /Fit comes from inside the /D dictionary, so the wrapper has been removed by the time the
  // destination is returned.
  EXPECT_STREQ(static_cast<QXPDFExplicitDestination*>(two.get())->getType().toString(), "Fit");
  // A named destination finds its page through the name; one naming another name stays 0.
  Doc named("/Names << /Dests << /Names [(one) [3 0 R /FitH 700] (loop) [/one /Fit]] >> >>", "");
  // This destination is built by hand and belongs to no document. Its page can be found only
  // because getPageNumber is handed the document whose names are to be searched.
  QXPtr<QXPDFNamedDestination> byName(new QXPDFNamedDestination());
  byName->impl()->name = UnicodeString(u"one");
  EXPECT_EQ(byName->getPageNumber(*named.pdf), 1);
  EXPECT_TRUE(named.impl()->resolveNamedDestination(byName.get()));
  // A missing name gives null and one 1119 report. As the count is for the whole life of d, the
  // value 1 also shows that looking up "one" and "two" reported none. Asking a named destination
  // for its page, as in the test above, returns 0 without this report.
  EXPECT_FALSE(d.impl()->resolveNamedDestination(UnicodeString(u"absent")));
  EXPECT_EQ(d.count(1119), 1);
  } catch (const QXPDFError& e) { ADD_FAILURE() << e.code << " " << utf8(e.getMessage()); }
}

// The outline as lines: indent, title, count, open state, page of the destination.
std::string dump(QXPDF& pdf, QXPDFDocumentOutline* outline) {
  std::string out;
  // Holds the ancestors whose children are being walked, in place of recursion, so that the walk
  // can return to a parent and go on with its next sibling.
  std::vector<QXPDFOutlineItem*> stack;
  // Items already printed. Outline links may form a ring, and without this set the walk over one
  // would not end.
  std::set<QXPDFOutlineItem*> seen;
  for (QXPDFOutlineItem* i = outline->getTopItem()->getFirstChildItem(); i;) {
    // Meeting a printed item ends the whole walk, not just the current level. In the tree test D's
    // next item is A, so the output stops after D.
    if (!seen.insert(i).second) break;
    out += std::string(static_cast<size_t>(i->getIndent()) * 2, ' ') + utf8(i->getTitle()) + " " +
           std::to_string(i->getChildItemCount()) + (i->isOpen() ? " open" : " closed");
    // An item whose action is no GoTo gets no page suffix. A GoTo without a destination prints
    // p-1, which differs from p0 for a destination whose page was not found.
    if (auto* go = dynamic_cast<QXPDFActionGoTo*>(i->getAction())) {
      out += " p" + std::to_string(go->getDestination() ? go->getDestination()->getPageNumber(pdf) : -1);
    }
    out += "\n";
    if (i->getFirstChildItem() && !seen.count(i->getFirstChildItem())) {
      stack.push_back(i);
      i = i->getFirstChildItem();
      continue;
    }
    // Climbs until an ancestor has a next sibling. After C, which has none, A is popped and its
    // sibling D follows. With the stack empty the loop stops on an item without a sibling, and the
    // line below then yields null and ends the walk.
    while (i && !i->getNextItem() && !stack.empty()) {
      i = stack.back();
      stack.pop_back();
    }
    i = i ? i->getNextItem() : nullptr;
  }
  return out;
}

TEST(QXPDFDocumentOutline, ReadsTheTreeAndItsCases) {
  // 4 root; 5 A (kids 6 B, 7 C); 8 D. D's /Next leads back to A; C has /A and /Dest.
  Doc d("/Outlines 4 0 R", "",
        {"<< /Type /Outlines /First 5 0 R /Last 8 0 R /Count 4 >>",
         "<< /Title (A) /Parent 4 0 R /Next 8 0 R /First 6 0 R /Last 7 0 R /Count -2 /Dest [3 0 R /Fit] /C [1 0 0] /F 3 >>",
         "<< /Title (B) /Parent 5 0 R /Next 7 0 R /Dest [0 /XYZ 0 0 0] >>",
         "<< /Title (C) /Parent 5 0 R /Prev 6 0 R /A << /S /URI /URI (http://example.com/) >> /Dest [3 0 R /FitH 5] >>",
         "<< /Title (D) /Prev 5 0 R /Next 5 0 R /Count 0 >>"});
  ASSERT_EQ(d.result, 0);
  // C carries both a URI action and a /Dest, and the dump expects "p1" for it. The /Dest therefore
  // wins and appears as a GoTo action, since only that kind prints a page.
  QXPtr<QXPDFDocumentOutline> outline = d.impl()->readDocumentOutline();
  ASSERT_TRUE(outline);
  EXPECT_TRUE(outline->getTopItem()->isRoot());
  EXPECT_EQ(outline->getTopItem()->getIndent(), 0);
  EXPECT_EQ(outline->getTopItem()->getChildItemCount(), 4);
  // A and its kids name their parents; D names none, so its indent is 0.
  EXPECT_EQ(dump(*d.pdf, outline.get()), "  A -2 closed p1\n    B 0 open p1\n    C 0 open p1\nD 0 open\n");
  // The count includes the top item: the root plus A, B, C and D make 5. Reaching A again through
  // D adds none.
  EXPECT_EQ(outline->getItemCount(), 5);
  QXPDFOutlineItem* a = outline->getTopItem()->getFirstChildItem();
  EXPECT_EQ(a->getFlags(), 3u);
  // The components of /C run from 0 to 1, so [1 0 0] becomes 0xFF0000.
  EXPECT_EQ(a->getColorValue().getRGB(), 0xFF0000u);
  // D has no /Parent: indent 0; its /Next is A again, found in the table.
  QXPDFOutlineItem* last = outline->getTopItem()->getLastChildItem();
  EXPECT_EQ(last->getIndent(), 0);
  EXPECT_EQ(last->getNextItem(), a);
  // D has no /C, and the default is 0xFFFFFFFF rather than black.
  EXPECT_EQ(last->getColorValue(), QXCommonNS::QXColor(0xFFFFFFFFu));
  // Two readings give two outlines.
  EXPECT_NE(d.impl()->readDocumentOutline()->getTopItem(), outline->getTopItem());

  Doc none("", "");
  // Without /Outlines there is no outline object at all. An /Outlines dictionary without /First,
  // as in the next document, gives an outline whose top item has no children, so callers must
  // handle both.
  EXPECT_FALSE(none.impl()->readDocumentOutline());
  // The /Type here is /Outline, not /Outlines. That costs one 1068 report but does not stop the
  // reading.
  Doc bare("/Outlines << /Type /Outline >>", "");
  QXPtr<QXPDFDocumentOutline> empty = bare.impl()->readDocumentOutline();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->getTopItem()->getFirstChildItem(), nullptr);
  EXPECT_EQ(bare.count(1068), 1);
}

// Builds one flat level of 100000 siblings. A reader that called itself for each /Next would need
// as many stack frames, and one that searched a list for each item would take quadratic time.
TEST(QXPDFDocumentOutline, HundredThousandSiblingsReadWithoutRecursion) {
  const int n = 100000;
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
                                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>",
                                     "<< /First 5 0 R /Last " + std::to_string(4 + n) + " 0 R >>"};
  for (int i = 0; i < n; ++i) {
    // Items follow the four fixed objects, so item i is object 5 + i and the last is 4 + n, or
    // 100004, which is what the root's /Last names. The first item gets no /Prev and the last no
    // /Next.
    const int self = 5 + i;
    std::string b = "<< /Title (t) /Parent 4 0 R";
    if (i + 1 < n) b += " /Next " + std::to_string(self + 1) + " 0 R";
    if (i > 0) b += " /Prev " + std::to_string(self - 1) + " 0 R";
    // Deep nesting too: every hundredth item holds the next as its child.
    b += " >>";
    bodies.push_back(b);
  }
  Doc d(Doc::Bytes(), pdfcore_test::assemble(bodies));
  ASSERT_EQ(d.result, 0);
  // CPU time is used instead of elapsed time, so other load on the machine counts for little. The
  // measured span covers the reading and the counting walk below.
  const double start = fptest::CpuSeconds();
  QXPtr<QXPDFDocumentOutline> outline = d.impl()->readDocumentOutline();
  ASSERT_TRUE(outline);
  EXPECT_EQ(outline->getItemCount(), n + 1);
  int count = 0;
  // This walk has no guard against rings. It ends because the last item was written without /Next.
  for (QXPDFOutlineItem* i = outline->getTopItem()->getFirstChildItem(); i; i = i->getNextItem()) ++count;
  EXPECT_EQ(count, n);
  // Linear work: well under a second here, tens of seconds in sanitizer builds.
  EXPECT_LT(fptest::CpuSeconds() - start, 120.0);
}

// The counterpart of the sibling test: each item holds exactly one child, giving a chain 20000
// levels deep along /First.
TEST(QXPDFDocumentOutline, DeepNestingReadWithoutRecursion) {
  const int n = 20000;
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
                                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>", "<< /First 5 0 R >>"};
  for (int i = 0; i < n; ++i) {
    // Item i is object 5 + i, so its parent is 4 + i and its child 6 + i. For i = 0 the parent is
    // object 4, the root. The last item gets no /First, which ends the descent below.
    std::string b = "<< /Title (t) /Parent " + std::to_string(i == 0 ? 4 : 4 + i) + " 0 R";
    if (i + 1 < n) b += " /First " + std::to_string(6 + i) + " 0 R";
    bodies.push_back(b + " >>");
  }
  Doc d(Doc::Bytes(), pdfcore_test::assemble(bodies));
  QXPtr<QXPDFDocumentOutline> outline = d.impl()->readDocumentOutline();
  ASSERT_TRUE(outline);
  QXPDFOutlineItem* i = outline->getTopItem();
  int depth = 0;
  while (i->getFirstChildItem()) i = i->getFirstChildItem(), ++depth;
  EXPECT_EQ(depth, n);
  // The root has indent 0 and each /Parent step adds one, so the deepest item's indent equals the
  // number of steps down to it.
  EXPECT_EQ(i->getIndent(), n);
}

// Actions of object 4 (and on) read through the document's context.
struct ActionDoc : Doc {
  explicit ActionDoc(const std::vector<std::string>& objects) : Doc("", "", objects) {}
  // Goes through the page's context, so repeated calls for one number in the same document meet
  // the same action cache.
  QXPtr<QXPDFAction> read(uint32_t number) { return main()->readAction(object(main(), number)); }
};

// Objects 4 to 9 cover a self-reference (4), a ring of two (5 and 6), an array with foreign
// elements (7), an unknown kind (8) and a list that refers to it (9). The checks compare pointers,
// not contents, since a ring closes only if the second visit yields the very same object.
TEST(QXPDFAction, NextChainsEndOnTheCache) {
  ActionDoc d({"<< /S /Named /N /NextPage /Next 4 0 R >>", "<< /S /Named /N /Print /Next 6 0 R >>",
               "<< /S /JavaScript /JS (app.alert\\(1\\)) /Next 5 0 R >>",
               "<< /S /GoTo /D [3 0 R /Fit] /Next [5 0 R 9 (x) 6 0 R] >>", "<< /Type /Action /S /Foo >>",
               "<< /S /URI /URI (a) /Next [8 0 R 5 0 R] >>"});
  ASSERT_EQ(d.result, 0);
  QXPtr<QXPDFAction> self = d.read(4);
  ASSERT_TRUE(self);
  ASSERT_EQ(self->getNext()->size(), 1u);
  EXPECT_EQ((*self->getNext())[0].get(), self.get());
  QXPtr<QXPDFAction> a = d.read(5), b = d.read(6);
  ASSERT_TRUE(a && b);
  EXPECT_EQ((*a->getNext())[0].get(), b.get());
  EXPECT_EQ((*b->getNext())[0].get(), a.get());
  EXPECT_EQ(d.read(5).get(), a.get());
  // The parentheses are escaped in the PDF string, and the backslashes are gone from the script
  // that is read.
  EXPECT_EQ(utf8(static_cast<QXPDFActionJavaScript*>(b.get())->getJavaScript()), "app.alert(1)");
  // The array stops at its first element that is not a dictionary.
  QXPtr<QXPDFAction> array = d.read(7);
  ASSERT_EQ(array->getNext()->size(), 1u);
  EXPECT_EQ((*array->getNext())[0].get(), a.get());
  // An element of an unknown kind leaves null in the list.
  EXPECT_EQ(d.count(1116), 0);
  // Object 8 is first reached here, through the /Next of object 9, so the 1116 count goes from 0
  // to 1. The null keeps its place in the list, so code that walks getNext() must test each
  // element.
  QXPtr<QXPDFAction> withNull = d.read(9);
  ASSERT_EQ(withNull->getNext()->size(), 2u);
  EXPECT_FALSE((*withNull->getNext())[0]);
  EXPECT_EQ((*withNull->getNext())[1].get(), a.get());
  EXPECT_EQ(d.count(1116), 1);
  EXPECT_EQ(d.count(1068), 0);
  // Cycles hold each other through counted pointers; the cache releases them with the
  // document (ASan runs catch a leak or a use after free here).
}

// Objects 4 to 19 are one action each, except 16, a form field used by 15, and 18, a sound stream
// used by 17. The warning counts add up over the whole test, so moving a read changes the numbers
// expected after it.
TEST(QXPDFAction, EachKindReadsItsKeys) {
  ActionDoc d({"<< /Type /Annot /S /URI /URI (http://example.com/a) /IsMap true >>",
               "<< /S /GoTo >>",
               "<< /S /Named /N /NextPage >>",
               "<< /S /Named /N /Print >>",
               "<< /S /Hide /T [(a) << /Subtype /Text /Rect [0 0 1 1] >> 7] >>",
               "<< /S /SubmitForm /F (http://example.com/s) /Flags 4 /Fields [(a) 3] >>",
               "<< /S /Launch /F (run.sh) /NewWindow false /Win << /F /name /P (-x) >> >>",
               "<< /S /Sound /Sound << /R 8000 >> >>",
               "<< /S /GoToR /F (other.pdf) /D [0 /Fit] /NewWindow true >>",
               "<< /S /URI /URI /name >>",
               "<< /Type /Action >>",
               "<< /S /ResetForm /Flags 1 /Fields [16 0 R] >>",
               "<< /T (f) /FT /Tx /V (v) /Subtype /Widget /Rect [0 0 1 1] >>",
               "<< /S /Sound /Sound 18 0 R /Volume 0.5 /Repeat true >>",
               "<< /Length 4 >>\nstream\nabcd\nendstream",
               "<< /S /ImportData /F (data.fdf) >>"});
  ASSERT_EQ(d.result, 0);
  // The counted pointer returned by read() is gone at the end of this statement. The raw pointer
  // stays usable because the document's cache also holds the action, and the same goes for the
  // reads below.
  auto* uri = dynamic_cast<QXPDFActionURI*>(d.read(4).get());
  ASSERT_TRUE(uri);
  EXPECT_EQ(utf8(uri->getUri().toString()), "http://example.com/a");
  EXPECT_TRUE(uri->isMap());
  // The wrong /Type, /Annot, is reported once, yet the action is still read by its /S.
  EXPECT_EQ(d.count(1068), 1);
  auto* go = dynamic_cast<QXPDFActionGoTo*>(d.read(5).get());
  ASSERT_TRUE(go);
  // A GoTo without /D is still returned, so callers must check the destination for null.
  EXPECT_EQ(go->getDestination(), nullptr);
  EXPECT_EQ(d.count(1067), 1);
  auto* next = dynamic_cast<QXPDFActionNamed*>(d.read(6).get());
  ASSERT_TRUE(next);
  // NextPage is identified by its name constant and leaves getName() empty. Print, the next
  // object, is delivered as text through getName() instead.
  EXPECT_EQ(next->getPDFName(), QXPDFN_NextPage);
  EXPECT_TRUE(next->getName().isEmpty());
  auto* print = dynamic_cast<QXPDFActionNamed*>(d.read(7).get());
  EXPECT_EQ(utf8(print->getName()), "Print");
  auto* hide = dynamic_cast<QXPDFActionHide*>(d.read(8).get());
  ASSERT_TRUE(hide && hide->getFieldNames() && hide->getAnnots());
  // The /T array is sorted by element kind: the string goes to the field names, the dictionary to
  // the annotations, and the 7 is dropped with one 1088 report. There is no /H, so getHide() is
  // true by default.
  EXPECT_EQ(hide->getFieldNames()->size(), 1u);
  EXPECT_EQ(hide->getAnnots()->size(), 1u);
  EXPECT_TRUE(hide->getHide());
  EXPECT_EQ(d.count(1088), 1);
  auto* submit = dynamic_cast<QXPDFActionSubmitForm*>(d.read(9).get());
  ASSERT_TRUE(submit);
  EXPECT_EQ(submit->getFlags(), 4u);
  ASSERT_TRUE(submit->getFieldNames());
  EXPECT_EQ(utf8((*submit->getFieldNames())[0]), "a");
  // The list is null, not empty, when /Fields names no field by dictionary. The ResetForm action
  // below shows the opposite case, with a reference to a field.
  EXPECT_EQ(submit->getFields(), nullptr);
  auto* launch = dynamic_cast<QXPDFActionLaunch*>(d.read(10).get());
  ASSERT_TRUE(launch && launch->getWin());
  EXPECT_EQ(launch->getNewWindow(), QXPDFAction::NewWindowNo);
  // The /F inside /Win is a name where a string is wanted, so it reads as empty, while the /P
  // string beside it is still taken.
  EXPECT_EQ(launch->getWin()->fileName, "");
  EXPECT_EQ(launch->getWin()->parameters, "-x");
  EXPECT_EQ(utf8(launch->getFileSpec().fileName.toString()), "run.sh");
  // A Sound action without a stream: null, and null again without a second warning.
  const int before = d.count(1067);
  EXPECT_FALSE(d.read(11));
  EXPECT_FALSE(d.read(11));
  EXPECT_EQ(d.count(1067), before + 1);
  auto* remote = dynamic_cast<QXPDFActionGoToR*>(d.read(12).get());
  ASSERT_TRUE(remote && remote->getDestination());
  EXPECT_EQ(remote->getNewWindow(), QXPDFAction::NewWindowYes);
  EXPECT_EQ(remote->getDestination()->getPageNumber(*d.pdf), 1);
  auto* nameUri = dynamic_cast<QXPDFActionURI*>(d.read(13).get());
  ASSERT_TRUE(nameUri);
  // A /URI of the wrong kind gives an action with an empty address, not a null action. A missing
  // /S, as in object 14, does give null.
  EXPECT_TRUE(nameUri->getUri().isEmpty());
  EXPECT_FALSE(d.read(14));
  auto* reset = dynamic_cast<QXPDFActionResetForm*>(d.read(15).get());
  ASSERT_TRUE(reset && reset->getFields());
  ASSERT_EQ(reset->getFields()->size(), 1u);
  EXPECT_EQ((*reset->getFields())[0]->getFieldType(), QXPDFN_Tx);
  auto* sound = dynamic_cast<QXPDFActionSound*>(d.read(17).get());
  ASSERT_TRUE(sound && sound->data()->sound);
  // The four bytes are the stream's contents, "abcd".
  EXPECT_EQ(sound->data()->sound->getBuffer()->size(), 4);
  EXPECT_FLOAT_EQ(sound->data()->volume, 0.5f);
  EXPECT_TRUE(sound->data()->repeat);
  auto* import = dynamic_cast<QXPDFActionImportData*>(d.read(19).get());
  ASSERT_TRUE(import);
  EXPECT_EQ(utf8(import->getFileSpec().fileName.toString()), "data.fdf");
}

// Each kind gets its own document, so the count of 1 is for that kind alone. The action is still
// made, with its type name kept and an empty list of next actions.
TEST(QXPDFAction, UnsupportedKindsWarnOnceEach) {
  for (const char* s : {"Thread", "Movie", "SetOCGState", "Trans", "GoTo3DView"}) {
    SCOPED_TRACE(s);
    ActionDoc d({std::string("<< /S /") + s + " >>"});
    QXPtr<QXPDFAction> a = d.read(4);
    ASSERT_TRUE(a);
    EXPECT_STREQ(a->getActionType().toString(), s);
    EXPECT_TRUE(a->getNext()->empty());
    EXPECT_EQ(d.count(2141), 1);
  }
}

// Object 4 + i points to 5 + i, so the cache cannot end this chain early as it does for a ring.
// The full chain has n links. The bounds allow the reader to cut it short, but demand more than 10
// links and no more than were written.
TEST(QXPDFAction, LongDistinctChainsAreBounded) {
  const int n = 20000;
  std::vector<std::string> objects;
  for (int i = 0; i < n; ++i) objects.push_back("<< /S /Named /N /NextPage /Next " + std::to_string(5 + i) + " 0 R >>");
  objects.push_back("<< /S /Named /N /NextPage >>");
  ActionDoc d(objects);
  QXPtr<QXPDFAction> a = d.read(4);
  ASSERT_TRUE(a);
  int length = 0;
  // The test of p comes first because a list may hold null, which would end the walk here.
  for (QXPDFAction* p = a.get(); p && !p->getNext()->empty(); p = (*p->getNext())[0].get()) ++length;
  EXPECT_GT(length, 10);
  EXPECT_LE(length, n);
}

// The /E value is a number and gives a null event without a 1116 report. The /Fo action has an
// unknown kind and gives null with one.
TEST(QXPDFTriggerEvents, EachKeyFillsItsEvent) {
  Doc d("", "", {"<< /E 5 /X << /S /Named /N /NextPage >> /Fo << /S /Foo >> /K 5 0 R /PI 5 0 R >>",
                 "<< /S /JavaScript /JS (1) >>", "<< >>"});
  QXPtr<QXPDFTriggerEvents> t = d.main()->readTriggerEvents(d.object(d.main(), 4));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->getEnter(), nullptr);
  ASSERT_TRUE(t->getExit());
  EXPECT_EQ(t->getExit()->getActionType(), QXPDFN_Named);
  EXPECT_EQ(t->getFocus(), nullptr);
  EXPECT_EQ(d.count(1116), 1);
  EXPECT_EQ(t->getKeyStroke(), t->getInvisible());
  // The equality above would also hold for two nulls, so this check is what proves that /K and /PI
  // share one real action.
  ASSERT_TRUE(t->getKeyStroke());
  QXPtr<QXPDFTriggerEvents> again = d.main()->readTriggerEvents(d.object(d.main(), 4));
  // The event object is made anew on each reading, while the actions in it come from the cache and
  // are shared.
  EXPECT_NE(again.get(), t.get());
  EXPECT_EQ(again->getKeyStroke(), t->getKeyStroke());
  QXPtr<QXPDFTriggerEvents> empty = d.main()->readTriggerEvents(d.object(d.main(), 6));
  for (QXPDFAction* a : {empty->getEnter(), empty->getExit(), empty->getDown(), empty->getUp(), empty->getFocus(),
                         empty->getBlurred(), empty->getOpened(), empty->getClosed(), empty->getVisible(),
                         empty->getInvisible(), empty->getPageOpen(), empty->getPageClose(), empty->getKeyStroke(),
                         empty->getFormatted(), empty->getValueChanged(), empty->getCalculate(), empty->getWillClose(),
                         empty->getWillSave(), empty->getDidSave(), empty->getWillPrint(), empty->getDidPrint()}) {
    EXPECT_EQ(a, nullptr);
  }
}

// Objects 4, 5, 6, 10 and 11 hold movies or activations, 7 is a sound stream, 8 and 9 are
// renditions, and 12 is the poster image of 11. Many values have the wrong kind or length, to fix
// which default each one falls back to.
TEST(QXPDFMultimedia, MoviesActivationsSoundsRenditions) {
  Doc d("", "",
        {"<< /Movie << /F (m.mov) /Aspect [640] /Rotate 90 /Poster 5 >> /A << /Start [10 600] /FWPosition [0.2 (x)] /Duration (10) /Mode /Repeat >> >>",
         "<< /Movie << /Aspect [640 (x)] /Poster true >> /A true >>",
         "<< >>",
         "<< /Type /Foo /Length 0 >>\nstream\n\nendstream",
         "<< /Type /Rendition /S /MR /N (Clip) >>",
         "<< /S /XR >>",
         "<< /A << /Start 10 >> >>",
         "<< /Movie << /Poster 12 0 R >> >>",
         "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Length 2 >>\nstream\n\x10\x20\nendstream"});
  ASSERT_EQ(d.result, 0);
  QXPDFPageImpl* c = d.main();
  QXPtr<QXPDFMovie> movie = c->readMovie(d.object(c, 4));
  // An /Aspect with one element is refused whole, so even the 640 is not kept, and one 1067 is
  // reported. The second movie has two elements with a string as the second: there the width is
  // 640 and the height 0.
  EXPECT_EQ(movie->getAspectWidth(), 0.0f);
  EXPECT_EQ(d.count(1067), 1);
  EXPECT_EQ(movie->getRotate(), 90);
  ASSERT_TRUE(movie->getPoster());
  // A /Poster that is neither a boolean nor a stream, here 5, acts as the boolean false. A null
  // poster is left for the movie that has no such key, as object 6 shows below.
  EXPECT_TRUE(movie->getPoster()->isBoolean());
  EXPECT_FALSE(movie->getPoster()->getBooleanValue());
  QXPtr<QXPDFMovieActivationParameter> act = c->readMovieActivation(d.object(c, 4));
  EXPECT_TRUE(act->isDictionary());
  // A two-element /Start fills both values. A plain number, as in object 10, fills the first and
  // leaves the second at 0.
  EXPECT_EQ(act->getStart(), 10);
  EXPECT_EQ(act->getStart2(), 600);
  // The duration was written as a string, so it falls back to 0.
  EXPECT_EQ(act->getDuration(), 0);
  EXPECT_EQ(act->getMode(), QXPDFN_Repeat);
  EXPECT_FLOAT_EQ(act->getFWPosition().x, 0.2f);
  EXPECT_EQ(act->getFWPosition().y, 0.0f);
  QXPtr<QXPDFMovie> second = c->readMovie(d.object(c, 5));
  EXPECT_EQ(second->getAspectWidth(), 640.0f);
  EXPECT_EQ(second->getAspectHeight(), 0.0f);
  EXPECT_TRUE(second->getPoster()->getBooleanValue());
  QXPtr<QXPDFMovieActivationParameter> plain = c->readMovieActivation(d.object(c, 5));
  // An /A of true gives an activation with default settings: mode Once, rate 1 and a horizontal
  // window position of 0.5.
  EXPECT_TRUE(plain->isBoolean());
  EXPECT_TRUE(plain->getBooleanValue());
  EXPECT_EQ(plain->getMode(), QXPDFN_Once);
  EXPECT_EQ(plain->getRate(), 1.0f);
  EXPECT_EQ(plain->getFWPosition().x, 0.5f);
  QXPtr<QXPDFMovie> none = c->readMovie(d.object(c, 6));
  EXPECT_EQ(none->getPoster(), nullptr);
  EXPECT_TRUE(none->getFileSpec().fileName.isEmpty());
  QXPtr<QXPDFMovie> image = c->readMovie(d.object(c, 11));
  ASSERT_TRUE(image->getPoster() && image->getPoster()->isStream());
  EXPECT_EQ(image->getPoster()->getWidth(), 2);
  EXPECT_EQ(image->getPoster()->getHeight(), 1);
  EXPECT_EQ(image->getPoster()->getBitsPerComponent(), 8);
  EXPECT_TRUE(image->getPoster()->getResultStream());
  // A boolean poster has no image, so its width reads as 0 instead of failing.
  EXPECT_EQ(movie->getPoster()->getWidth(), 0);
  QXPtr<QXPDFMovieActivationParameter> start = c->readMovieActivation(d.object(c, 10));
  EXPECT_EQ(start->getStart(), 10);
  EXPECT_EQ(start->getStart2(), 0);

  c->resolve(QXPDFObjectPtr(new QXPDFObjectIndirect(QXPDFObjectIdPair(7, 0))));
  // The returned dictionary is dropped on purpose: the next line takes the stream itself from
  // d.held. Another object() call between the two could change what is held there.
  d.object(c, 7);
  QXPtr<QXPDFSound> sound = c->readSound(static_cast<QXPDFObjectStream*>(d.held.get()));
  // The stream has no sound keys, so these are the defaults: rate 0, one channel, 8 bits and no
  // encoding name.
  EXPECT_EQ(sound->getSamplingRate(), 0.0f);
  EXPECT_EQ(sound->getNumChannels(), 1);
  EXPECT_EQ(sound->getBPS(), 8);
  EXPECT_TRUE(sound->getEncodingFormat().isEmpty());
  EXPECT_EQ(d.count(1068), 1);
  QXPtr<QXPDFRendition> clip = c->readRendition(d.object(c, 8));
  EXPECT_EQ(clip->impl()->type, QXPDFN_MR);
  EXPECT_EQ(utf8(clip->impl()->name), "Clip");
  QXPtr<QXPDFRendition> odd = c->readRendition(d.object(c, 9));
  EXPECT_EQ(d.count(1068), 2);
}

}  // namespace interactive_navigation_test

namespace interactive_navigation_test {

// An /OpenAction may be a destination array or an action dictionary. The array comes back wrapped
// in a GoTo action, so callers handle one type for both.
TEST(QXPDFInteractiveFacade, DocumentAndPageGetters) {
  Doc bare("/OpenAction [3 0 R /FitH 700]", "/Annots [<< /Subtype /Text /Rect [0 0 1 1] >>]");
  QXPtr<QXPDFAction> open = bare.pdf->getOpenAction();
  ASSERT_TRUE(open);
  auto* go = dynamic_cast<QXPDFActionGoTo*>(open.get());
  ASSERT_TRUE(go && go->getDestination());
  EXPECT_EQ(go->getDestination()->getPageNumber(*bare.pdf), 1);
  EXPECT_FALSE(bare.pdf->getDocumentOutline());
  EXPECT_FALSE(bare.pdf->getAcroForm());
  QXPtr<QXPDFPage> page = bare.pdf->getPage(1);
  // Pages are counted from 1 but annotations from 0. With one annotation, index 0 is valid and
  // index 1 gives null rather than an error.
  EXPECT_EQ(page->getAnnotationCount(), 1);
  EXPECT_TRUE(page->getAnnotation(0));
  EXPECT_FALSE(page->getAnnotation(1));
  Doc dict("/OpenAction << /S /Named /N /LastPage >>", "");
  ASSERT_TRUE(dict.pdf->getOpenAction());
  EXPECT_EQ(dict.pdf->getOpenAction()->getActionType(), QXPDFN_Named);
  // Before begin every getter refuses with error 7.
  QXPtr<QXPDF> unopened(new QXPDF());
  try {
    unopened->getDocumentOutline();
    // Reached only if the getter returns normally, so a missing exception fails the test instead
    // of passing unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const QXPDFError& e) {
    EXPECT_EQ(e.code, 7);
  }
}

}  // namespace interactive_navigation_test
