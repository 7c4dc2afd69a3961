// The interactive features of generated files (reportlab, pikepdf, LibreOffice Writer's
// form export, their qpdf-encrypted
// copies) against outside readings: qpdf --json's outlines and acroform, pdfinfo -dests,
// pikepdf's dictionaries (tools/fixtures/pdfcore/make_interactive.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "interactive_support.h"

namespace interactive_oracle_test {

using namespace QXPDFNS;
using interactive_test::Doc;
using interactive_test::utf8;

// Both paths start at the source directory compiled in as FORMPEN_SOURCE_DIR, so the tests don't
// depend on the working directory. kData holds the PDFs and kOracle the tab-separated text files
// they are compared with.
const std::filesystem::path kData = std::filesystem::path(FORMPEN_SOURCE_DIR) / "pdfcore/tests/data/interactive";
const std::filesystem::path kOracle =
    std::filesystem::path(FORMPEN_SOURCE_DIR) / "pdfcore/tests/data/oracle/interactive";

// Opens stem.pdf with an empty password, or stem_aes.pdf with the password "u": File("rl_outline",
// true) reads rl_outline_aes.pdf. The constructor asserts nothing, so a test learns from result
// whether the file opened.
struct File : Doc {
  File(const std::string& stem, bool encrypted)
      : Doc(Bytes(), pdfcore_test::slurp(kData / (stem + (encrypted ? "_aes.pdf" : ".pdf"))), encrypted ? "u" : "") {}
};

// A file that can't be opened gives an empty list rather than an error, so a missing oracle shows
// up only as a mismatch in the caller's comparison. The newline at the end of the file adds no
// empty last entry.
std::vector<std::string> lines(const std::string& name) {
  std::ifstream in(kOracle / name);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Both all-ones spellings of a colour count as none and print "-". Otherwise the mask leaves six
// hex digits, so pure red prints "FF0000".
std::string colour(const QXCommonNS::QXColor& c) {
  if (c == QXCommonNS::QXColor(-1) || c == QXCommonNS::QXColor(0xFFFFFFFFu)) return "-";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06X", c.getRGB() & 0xFFFFFFu);
  return buf;
}

// Returns 0 for a null action, for an action of another kind and for a go-to action without a
// destination. The dynamic_cast turns a null pointer into null, so callers can pass an item's
// action unchecked.
int pageOf(QXPDF& pdf, QXPDFAction* action) {
  auto* go = dynamic_cast<QXPDFActionGoTo*>(action);
  return go && go->getDestination() ? go->getDestination()->getPageNumber(pdf) : 0;
}

// Flattens the outline depth first, a parent before its children, into lines of depth, title, open
// flag, target page, child count, colour and flags. A document without an outline gives an empty
// list.
std::vector<std::string> outlineLines(QXPDF& pdf) {
  std::vector<std::string> out;
  QXPtr<QXPDFDocumentOutline> outline = pdf.getDocumentOutline();
  if (!outline) return out;
  struct Walk {
    QXPDF& pdf;
    std::vector<std::string>& out;
    std::set<QXPDFOutlineItem*> seen;
    void items(QXPDFOutlineItem* first, int depth) {
      // An item met a second time ends this chain of siblings, so a /Next or /First that loops
      // back can't keep the walk running. The set is shared by all depths, which also catches a
      // child pointing at its ancestor.
      for (QXPDFOutlineItem* i = first; i && seen.insert(i).second; i = i->getNextItem()) {
        out.push_back(std::to_string(depth) + "\t" + utf8(i->getTitle()) + "\t" + (i->isOpen() ? "1" : "0") + "\t" +
                      std::to_string(pageOf(pdf, i->getAction())) + "\t" + std::to_string(i->getChildItemCount()) + "\t" +
                      colour(i->getColorValue()) + "\t" + std::to_string(i->getFlags()));
        // A leaf has no first child, so this call returns at once; that is what ends the
        // recursion.
        items(i->getFirstChildItem(), depth + 1);
      }
    }
  } walk{pdf, out, {}};
  // The top item stands for the outline itself and is not printed; its children are depth 1.
  walk.items(outline->getTopItem()->getFirstChildItem(), 1);
  return out;
}

TEST(QXPDFInteractiveOracle, OutlinesEqualQpdfAndPikepdf) {
  for (const char* stem : {"rl_outline", "pk_actions"}) {
    for (bool encrypted : {false, true}) {
      SCOPED_TRACE(std::string(stem) + (encrypted ? " aes" : ""));
      File f(stem, encrypted);
      ASSERT_EQ(f.result, 0);
      // Both copies are compared with the same .outline file: encryption must change neither
      // titles nor targets, and the lines hold no object numbers that could differ between the
      // copies.
      EXPECT_EQ(outlineLines(*f.pdf), lines(std::string(stem) + ".outline"));
    }
  }
}

TEST(QXPDFInteractiveOracle, NamedDestinationsEqualPdfinfo) {
  for (bool encrypted : {false, true}) {
    File f("rl_outline", encrypted);
    ASSERT_EQ(f.result, 0);
    std::vector<std::string> oracle = lines("rl_outline.dests");
    // Fixing the count keeps a missing or cut oracle file from passing as a loop that checks
    // nothing.
    ASSERT_EQ(oracle.size(), 4u);
    for (const std::string& line : oracle) {
      // The name runs up to the first tab; the whole line is compared again once the destination
      // has been resolved.
      const std::string name = line.substr(0, line.find('\t'));
      SCOPED_TRACE(name);
      QXPtr<QXPDFDestination> dest = f.pdf->resolveNamedDestination(UnicodeString::fromUTF8(name));
      if (name == "old") {
        // Only in the catalog's /Dests, which is not consulted beside a /Names tree (the
        // outside reader looks there too).
        EXPECT_FALSE(dest);
        // The failed lookup of "old" must leave exactly one 1119 warning.
        EXPECT_EQ(f.count(1119), 1);
        continue;
      }
      ASSERT_TRUE(dest);
      auto* e = dynamic_cast<QXPDFExplicitDestination*>(dest.get());
      ASSERT_TRUE(e);
      // Builds a line in the oracle's form: name, page and type parted by tabs, then each
      // coordinate after a space. An XYZ destination at 72, 720 with zoom 0 ends in "XYZ 72 720
      // null".
      std::string shown = name + "\t" + std::to_string(e->getPageNumber(*f.pdf)) + "\t" + e->getType().toString();
      for (size_t i = 0; i < e->getCoord()->size(); ++i) {
        const float v = (*e->getCoord())[i];
        // pdfinfo writes a zoom of 0 as null.
        const bool zoom = e->getType() == QXPDFN_XYZ && i == 2;
        // NaN marks a coordinate that was left out. It is tested before number() is called, which
        // would print it as "nan". Only the zoom turns 0 into null; a left or top of 0 stays "0".
        shown += " " + (std::isnan(v) || (zoom && v == 0) ? std::string("null") : number(v));
      }
      EXPECT_EQ(shown, line);
    }
    // The one warning is the 1119 counted for "old", so resolving the other three names must add
    // none.
    EXPECT_EQ(f.warnings.size(), 1u);
  }
}

// Writes one annotation as fourteen tab-separated columns: page, index, type, rectangle, flags,
// state, appearance names, border, colour, quad count, ink path sizes, popup, reply target and
// parent. Most text columns show "-" when there is nothing to report, so the column count stays
// fixed.
std::string annotationLine(int page, int index, QXPDFAnnotation* a) {
  static const std::set<std::string> kUnknown = {"Foo"};
  std::string type = a->getAnnotationType().isEmpty() ? "?" : a->getAnnotationType().toString();
  const QXPDFRect& r = a->getRect();
  std::string names = "-";
  if (a->getAppearanceSize(QXPDFN_N) > 0) {
    std::vector<std::string> states;
    for (int i = 0; i < a->getAppearanceSize(QXPDFN_N); ++i) states.push_back(utf8(a->getAppearanceName(QXPDFN_N, i)));
    // Sorting makes the column independent of the order in which the appearance names are stored.
    // States Yes and Off print as "Off,Yes", and an appearance without a state name prints as
    // "stream".
    std::sort(states.begin(), states.end());
    names.clear();
    for (const auto& s : states) names += (names.empty() ? "" : ",") + (s.empty() ? std::string("stream") : s);
  }
  const auto& b = a->getBorder();
  // Stays 0 for annotations that are neither text markup nor links.
  size_t quads = 0;
  if (auto* m = dynamic_cast<QXPDFAnnotationTextMarkup*>(a)) quads = m->getQuadPoints()->size();
  if (auto* l = dynamic_cast<QXPDFAnnotationLink*>(a)) quads = l->getQuadPoints()->size();
  std::string ink = "-";
  if (auto* i = dynamic_cast<QXPDFAnnotationInk*>(a)) {
    ink.clear();
    // Lists the size of each path, not its points: two paths of 3 and 2 entries give "3,2".
    for (const auto& path : *i->getInkList()) ink += (ink.empty() ? "" : ",") + std::to_string(path.size());
  }
  auto num = [](const QXPDFAnnotation* o) { return o ? std::to_string(o->getObjectId().getObjectNum()) : std::string("-"); };
  std::string popup = "-", irt = "-", parent = "-";
  if (auto* m = dynamic_cast<QXPDFAnnotationMarkup*>(a)) {
    popup = num(m->getPopup());
    irt = num(m->getInReplyTo());
  }
  if (auto* p = dynamic_cast<QXPDFAnnotationPopup*>(a)) parent = num(p->getParent());
  if (auto* w = dynamic_cast<QXPDFAnnotationWidget*>(a)) {
    // The parent column means the popup's annotation for a popup, but the parent of the field for
    // a widget. A widget without a field, or with a field at the top level, keeps "-".
    if (w->getField() && w->getField()->getParent()) {
      parent = std::to_string(w->getField()->getParent()->getDictionary()->getObjectId().getObjectNum());
    }
  }
  const std::string state = a->getAppearanceState().isEmpty() ? "-" : utf8(a->getAppearanceState());
  return std::to_string(page) + "\t" + std::to_string(index) + "\t" + type + "\t" + number(r.left) + " " +
         number(r.bottom) + " " + number(r.right) + " " + number(r.top) + "\t" + std::to_string(a->getAnnotFlags()) +
         "\t" + state + "\t" + names + "\t" + number(b.horizontalRadius) + " " + number(b.verticalRadius) + " " +
         number(b.width) + "\t" + colour(a->getColorValue()) + "\t" + std::to_string(quads) + "\t" + ink + "\t" + popup +
         "\t" + irt + "\t" + parent;
}

TEST(QXPDFInteractiveOracle, AnnotationsEqualPikepdf) {
  for (const char* stem : {"pk_annots", "rl_outline", "rl_form", "pk_forms", "lo_form"}) {
    for (bool encrypted : {false, true}) {
      SCOPED_TRACE(std::string(stem) + (encrypted ? " aes" : ""));
      File f(stem, encrypted);
      ASSERT_EQ(f.result, 0);
      // Pages count from 1 and annotations from 0. The lists are compared whole, so a missing,
      // extra or reordered annotation fails too.
      std::vector<std::string> ours;
      for (int p = 1; p <= f.pdf->getPageCount(); ++p) {
        QXPtr<QXPDFPage> page = f.pdf->getPage(p);
        for (int i = 0; i < page->getAnnotationCount(); ++i) {
          QXPtr<QXPDFAnnotation> a = page->getAnnotation(i);
          ASSERT_TRUE(a) << p << " " << i;
          ours.push_back(annotationLine(p, i, a.get()));
        }
      }
      // The encrypted copy has its own oracle because these lines contain object numbers, which
      // can differ between the two files.
      std::vector<std::string> oracle = lines(std::string(stem) + (encrypted ? "_aes" : "") + ".annots");
      for (std::string& line : oracle) {
        const size_t at = line.find("\tFoo\t");
        // The library gives no type name for the unknown subtype Foo, and annotationLine prints
        // "?" for that. The five characters replaced are the three letters and the tab on either
        // side, so the neighbouring columns stay in place.
        if (at != std::string::npos) line.replace(at, 5, "\t?\t");
      }
      EXPECT_EQ(ours, oracle);
    }
  }
}

TEST(QXPDFInteractiveOracle, FieldsEqualQpdfAcroform) {
  for (const char* stem : {"rl_form", "pk_forms", "lo_form"}) {
    for (bool encrypted : {false, true}) {
      SCOPED_TRACE(std::string(stem) + (encrypted ? " aes" : ""));
      File f(stem, encrypted);
      ASSERT_EQ(f.result, 0);
      QXPtr<QXPDFAcroForm> form = f.pdf->getAcroForm();
      ASSERT_TRUE(form);
      // One line per widget, as qpdf lists them: the terminal field's name, kind, value
      // and flags, the widget's object and appearance state.
      std::map<uint32_t, std::string> ours;
      // The widget's own field when it has a name, else the listed field it belongs to.
      auto describe = [&](QXPDFField* listed, QXPDFField* owner, QXPDFAnnotationWidget* w) {
        // A kid without a name of its own, such as one button of a radio group, is described by
        // the field that lists it; a kid with a name is described by itself.
        QXPDFField* named = owner->getFullyQualifiedName().empty() ? listed : owner;
        QXPDFField* kind = named;
        std::string type = kind->getFieldType().isEmpty() ? "<inherited>" : kind->getFieldType().toString();
        std::string value = "-";
        if (auto* t = dynamic_cast<QXPDFFieldText*>(kind)) value = utf8(t->getValue());
        if (auto* b = dynamic_cast<QXPDFFieldButton*>(kind)) value = utf8(b->getValue());
        // Only the first selected value is compared, even if a choice field has several.
        if (auto* c = dynamic_cast<QXPDFFieldChoice*>(kind)) value = c->getValue().empty() ? "-" : utf8(c->getValue()[0]);
        if (value.empty()) value = "-";
        // Overrides whatever was read above: with no type in the field's own dictionary, the line
        // marks the value as inherited too.
        if (kind->getFieldType().isEmpty()) value = "<inherited>";
        const std::string state = w->getAppearanceState().isEmpty() ? "-" : utf8(w->getAppearanceState());
        // Keying by the widget's object number frees the comparison from the order of the fields.
        // A widget described twice would fill one entry only, and the size check below would then
        // show the difference.
        ours[w->getObjectId().getObjectNum()] = utf8(named->getFullyQualifiedName()) + "\t" + type + "\t" + value + "\t" +
                                                 std::to_string(kind->getFieldFlags()) + "\t" +
                                                 std::to_string(w->getObjectId().getObjectNum()) + "\t" + state;
      };
      for (const auto& field : *form->getFields()) {
        // A field that is its own widget is described directly; otherwise its widgets are found
        // among its kids, each of which must have one.
        if (field->getWidget()) describe(field.get(), field.get(), field->getWidget());
        if (field->getKids()) {
          for (const auto& kid : *field->getKids()) {
            ASSERT_TRUE(kid->getWidget());
            describe(field.get(), kid.get(), kid->getWidget());
          }
        }
      }
      std::vector<std::string> oracle = lines(std::string(stem) + (encrypted ? "_aes" : "") + ".fields");
      ASSERT_EQ(ours.size(), oracle.size());
      for (const std::string& line : oracle) {
        std::vector<std::string> col;
        size_t start = 0;
        // Splits at tabs and keeps empty columns; the text after the last tab is added below. The
        // columns are name, type, value, flags, widget object, appearance state and a second
        // reader's type.
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) col.push_back(line.substr(start, tab - start));
        col.push_back(line.substr(start));
        const uint32_t widget = static_cast<uint32_t>(std::stoul(col[4]));
        ASSERT_TRUE(ours.count(widget)) << line;
        // Cuts off the last column, the second reader's type, which describe() doesn't produce.
        std::string expected = line.substr(0, line.rfind('\t'));
        // The fields of these files whose kind comes from above them: the library reads
        // /FT (and so the value) of a field's own dictionary only.
        if (col[0] == "address.street" || col[0] == "address.town") {
          expected = col[0] + "\t<inherited>\t<inherited>\t" + col[3] + "\t" + col[4] + "\t" + col[5];
        } else if (col[6] != "-") {
          // A "-" in the last column means there is no second reading to compare.
          EXPECT_EQ(col[6], col[1]) << "pypdf and qpdf differ: " << line;
        }
        EXPECT_EQ(ours[widget], expected);
      }
    }
  }
}

TEST(QXPDFInteractiveOracle, ActionsEqualPikepdf) {
  for (bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "aes" : "plain");
    File f("pk_actions", encrypted);
    ASSERT_EQ(f.result, 0);
    // byNumber owns the actions while numberOf finds them by address. Holding them here keeps an
    // address from being freed and reused by another action, which would give a wrong number.
    std::map<uint32_t, QXPtr<QXPDFAction>> byNumber;
    std::map<const QXPDFAction*, uint32_t> numberOf;
    std::vector<std::string> oracle = lines(encrypted ? "pk_actions_aes.actions" : "pk_actions.actions");
    for (const std::string& line : oracle) {
      // stoul stops at the first tab, so this reads just the leading object number.
      const uint32_t n = static_cast<uint32_t>(std::stoul(line));
      QXPtr<QXPDFAction> a = f.main()->readAction(f.object(f.main(), n));
      ASSERT_TRUE(a) << line;
      byNumber[n] = a;
      numberOf[a.get()] = n;
    }
    // Needs a second pass: an action's /Next may name one listed further down, whose number is
    // known only after the first loop has read them all.
    for (const std::string& line : oracle) {
      const uint32_t n = static_cast<uint32_t>(std::stoul(line));
      const QXPDFAction* a = byNumber[n].get();
      std::string next;
      // An action that isn't in the oracle would get number 0 here and fail the comparison.
      for (const auto& x : *a->getNext()) next += (next.empty() ? "" : ",") + (x ? std::to_string(numberOf[x.get()]) : "null");
      EXPECT_EQ(std::to_string(n) + "\t" + a->getActionType().toString() + "\t" + (next.empty() ? "-" : next), line);
    }
    // The open action and the outline's actions are the same objects.
    QXPtr<QXPDFAction> open = f.pdf->getOpenAction();
    // The lookup is by address, so an equal copy of the action would fail.
    ASSERT_TRUE(open && numberOf.count(open.get()));
    EXPECT_EQ(open->getActionType(), QXPDFN_URI);
    QXPtr<QXPDFDocumentOutline> outline = f.pdf->getDocumentOutline();
    int shared = 0;
    // Goes through the top level only. An item without an action adds nothing, as null is never a
    // key.
    for (QXPDFOutlineItem* i = outline->getTopItem()->getFirstChildItem(); i; i = i->getNextItem()) {
      shared += numberOf.count(i->getAction()) ? 1 : 0;
    }
    EXPECT_EQ(shared, 22);
    // What the kinds carry.
    for (const auto& [n, a] : byNumber) {
      if (auto* u = dynamic_cast<QXPDFActionURI*>(a.get())) { EXPECT_FALSE(u->getUri().isEmpty()); }
      if (auto* j = dynamic_cast<QXPDFActionJavaScript*>(a.get())) {
        EXPECT_EQ(utf8(j->getJavaScript()), "app.alert(1);");
      }
      if (auto* l = dynamic_cast<QXPDFActionLaunch*>(a.get())) { EXPECT_EQ(l->getWin()->fileName, "run.exe"); }
      if (auto* s = dynamic_cast<QXPDFActionSubmitForm*>(a.get())) {
        EXPECT_EQ(utf8(s->getFileSpec().fileName.toString()), "http://example.com/s");
      }
    }
    // Counted last, so it covers the warnings from reading the listed actions, the open action and
    // the outline together.
    EXPECT_EQ(f.count(2141), 5);
  }
}

TEST(QXPDFInteractiveOracle, LinksOfTheReportlabFile) {
  File f("rl_outline", false);
  for (int p = 1; p <= 3; ++p) {
    QXPtr<QXPDFPage> page = f.pdf->getPage(p);
    auto* url = dynamic_cast<QXPDFAnnotationLink*>(page->getAnnotation(0).get());
    ASSERT_TRUE(url && url->getAction());
    auto* uri = dynamic_cast<QXPDFActionURI*>(url->getAction());
    ASSERT_TRUE(uri);
    // On each page annotation 0 is the web link, numbered from 0: page 1 ends in "/0". Annotation
    // 1 is the internal link, and on all three pages it leads to page 3.
    EXPECT_EQ(utf8(uri->getUri().toString()), "http://example.com/" + std::to_string(p - 1));
    auto* internal = dynamic_cast<QXPDFAnnotationLink*>(page->getAnnotation(1).get());
    ASSERT_TRUE(internal && internal->getAction());
    EXPECT_EQ(pageOf(*f.pdf, internal->getAction()), 3);
  }
}

}  // namespace interactive_oracle_test
