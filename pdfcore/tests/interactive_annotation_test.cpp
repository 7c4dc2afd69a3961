// Annotations of a page (common entries, markup, subtypes, widgets) and the interactive
// form, read from assembled documents.
#include <gtest/gtest.h>

#include "corelib/qxvalue.h"
#include "fptest/cpu_time.h"
#include "pdfcore/qxpdfform.h"
#include "interactive_support.h"

namespace interactive_annotation_test {

using namespace QXPDFNS;
using interactive_test::Doc;
using interactive_test::utf8;

// The form XObject that stands as object 10 in CommonEntries. Its box of 10 by 20 and its
// translation by 5 and 6 are read back there, so changing the numbers here breaks those checks.
// The stream is empty because nothing draws it.
const char* kForm = "<< /Type /XObject /Subtype /Form /BBox [0 0 10 20] /Matrix [1 0 0 1 5 6] /Length 0 >>\nstream\n\nendstream";

// A page whose /Annots lists objects 4 on.
struct AnnotDoc : Doc {
  // The text in annots is pasted after the /Annots key as it stands, so it has to be PDF syntax.
  // The first string in objects becomes object 4, and references have to count from there.
  AnnotDoc(const std::string& annots, const std::vector<std::string>& objects, const std::string& catalog = "")
      : Doc(catalog, "/Annots " + annots, objects) {}
  // The index counts entries of /Annots from zero and is not an object number. A null result
  // covers both an index out of range and an entry that can't be read as an annotation.
  QXPtr<QXPDFAnnotation> at(int index) { return pageContext()->readAnnotationAt(index); }
};

TEST(QXPDFAnnotation, CountsAndFetchesThePageAnnotations) {
  // Indices 0 and 1 both name object 4, index 2 is a plain number, index 3 has an unknown subtype
  // and index 4 has a /Rect of three numbers.
  AnnotDoc d("[4 0 R 4 0 R 5 0 R 6 0 R 7 0 R]",
             {"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /F 4 >>", "5",
              "<< /Subtype /Foo /Rect [1 2 3 4] >>", "<< /Subtype /Text /Rect [0 0 10] >>"});
  ASSERT_EQ(d.result, 0);
  // The count is the length of the array, so it is 5 although two of the entries give no
  // annotation.
  EXPECT_EQ(d.pageContext()->countAnnotations(), 5);
  QXPtr<QXPDFAnnotation> first = d.at(0);
  ASSERT_TRUE(first);
  // Both entries lead to one shared object, so identity follows the object number and not the
  // place in the array.
  EXPECT_EQ(first.get(), d.at(1).get());
  EXPECT_EQ(first->getAnnotFlags(), 4u);
  EXPECT_EQ(first->getObjectId().getObjectNum(), 4u);
  EXPECT_EQ(first->getAnnotationType(), QXPDFN_Text);
  EXPECT_EQ(utf8(first->getTypeName()), "QXPDFAnnotationText");
  // isA also accepts a base type: a Text annotation counts as markup, while the unrelated Link
  // type is refused.
  EXPECT_TRUE(first->isA(QXPDFAnnotationMarkup::getStaticTypeID()));
  EXPECT_FALSE(first->isA(QXPDFAnnotationLink::getStaticTypeID()));
  EXPECT_FALSE(d.at(2));
  EXPECT_FALSE(d.at(-1));
  EXPECT_FALSE(d.at(5));
  // An unknown subtype isn't a failure: the common entries are served by the base class, with an
  // empty type, and code 1115 is counted once.
  QXPtr<QXPDFAnnotation> foo = d.at(3);
  ASSERT_TRUE(foo);
  EXPECT_TRUE(foo->getAnnotationType().isEmpty());
  EXPECT_EQ(utf8(foo->getTypeName()), "QXPDFAnnotation");
  EXPECT_EQ(d.count(1115), 1);
  // The short /Rect makes the annotation unreadable. Asking twice still leaves the count for code
  // 1067 at one, so the second request doesn't report the failure again.
  EXPECT_FALSE(d.at(4));
  EXPECT_FALSE(d.at(4));
  EXPECT_EQ(d.count(1067), 1);

  // A missing /Annots and one that is a number both behave as an empty list.
  for (const char* annots : {"", "/Annots 5"}) {
    Doc none("", annots);
    EXPECT_EQ(none.pageContext()->countAnnotations(), 0);
    EXPECT_FALSE(none.pageContext()->readAnnotationAt(0));
  }
}

TEST(QXPDFAnnotation, CommonEntries) {
  // Objects 4 to 9 are the annotations at indices 0 to 5; 10 is the form above, and 11 and 12 are
  // streams without a form's dictionary.
  AnnotDoc d("[4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R]",
             {"<< /Subtype /Square /Rect [0 0 1 1] /Border [0 0 2] /C [1 0 0] /AS /Off /Contents (hi) /M (D:20240105120000Z) >>",
              "<< /Subtype /Square /Rect [0 0 1 1] /Border [1] /BE << /S /C /I 2 >> /AS /off >>",
              "<< /Subtype /Square /Rect [0 0 1 1] /BS << /Type /Bord /W 3 /S /D /D [2 1] >> /Border [1 2 3 [4 x 5]] >>",
              "<< /Subtype /Square /Rect [0 0 1 1] /AP << /N 10 0 R /D << /Off 10 0 R /Yes 10 0 R >> /R << /On 10 0 R >> >> >>",
              "<< /Subtype /Square /Rect [0 0 1 1] /AP << /N << /A 10 0 R /B 10 0 R /C 11 0 R >> /D 12 0 R >> >>",
              "<< /Subtype /Square /Rect [0 0 1 1] /Contents <FEFF0041FF> >>",
              kForm, "<< /Length 0 >>\nstream\n\nendstream", "<< /Length 0 >>\nstream\n\nendstream"});
  ASSERT_EQ(d.result, 0);
  QXPtr<QXPDFAnnotation> a = d.at(0);
  ASSERT_TRUE(a);
  // /Border [0 0 2] holds the two corner radii and then the width. Without /BS or /BE there is no
  // border style object at all, so callers must test for null.
  EXPECT_EQ(a->getBorder().horizontalRadius, 0);
  EXPECT_EQ(a->getBorder().width, 2);
  EXPECT_TRUE(a->getBorder().dash.getDashArray().empty());
  EXPECT_EQ(a->getBorderStyle(), nullptr);
  EXPECT_EQ(a->getColorValue().getRGB(), 0xFF0000u);
  // This /AS is /Off, while the next annotation has /off and counts as on: the comparison is
  // case-sensitive.
  EXPECT_FALSE(a->isAppearanceStateOn());
  EXPECT_EQ(utf8(a->getContents()), "hi");
  EXPECT_TRUE(a->getModDate().isValidDate());
  QXPtr<QXPDFAnnotation> b = d.at(1);
  EXPECT_EQ(b->getBorder().horizontalRadius, 1);
  // /Border [1] stops after the first radius, and the missing width becomes 1, not 0.
  EXPECT_EQ(b->getBorder().width, 1);
  // /BE alone is enough to create the style object; width 1 and solid style are then the defaults,
  // and the effect and its intensity come from /BE.
  ASSERT_TRUE(b->getBorderStyle());
  EXPECT_EQ(b->getBorderStyle()->getWidth(), 1);
  EXPECT_EQ(b->getBorderStyle()->getStyle(), QXPDFN_S);
  EXPECT_EQ(b->getBorderStyle()->getEffect(), QXPDFN_C);
  EXPECT_EQ(b->getBorderStyle()->getCloudyIntensity(), 2);
  EXPECT_TRUE(b->isAppearanceStateOn());
  QXPtr<QXPDFAnnotation> c = d.at(2);
  EXPECT_EQ(d.count(1068), 1);
  EXPECT_EQ(c->getBorderStyle()->getWidth(), 3);
  // /BS and /Border are kept apart, each with its own dash pattern. From [4 x 5] just the 4
  // survives, so the number after the bad entry is lost as well.
  EXPECT_EQ(c->getBorderStyle()->getDashPattern().getDashArray(), (std::vector<float>{2, 1}));
  EXPECT_EQ(c->getBorder().dash.getDashArray(), (std::vector<float>{4}));
  EXPECT_EQ(c->getBorder().width, 3);
  EXPECT_FALSE(a->isA(QXPDFAnnotationCircle::getStaticTypeID()));

  QXPtr<QXPDFAnnotation> ap = d.at(3);
  ASSERT_TRUE(ap);
  // /N here is a single stream, not a dictionary of states, so it counts as one appearance with an
  // empty name.
  EXPECT_EQ(ap->getAppearanceSize(QXPDFN_N), 1);
  EXPECT_TRUE(ap->getAppearanceName(QXPDFN_N, 0).isEmpty());
  ASSERT_TRUE(ap->getAppearanceBBox(QXPDFN_N, 0));
  EXPECT_EQ(*ap->getAppearanceBBox(QXPDFN_N, 0), QXPDFRect(0, 0, 10, 20));
  EXPECT_EQ(ap->getAppearanceMatrix(QXPDFN_N, 0)->e, 5);
  ASSERT_TRUE(ap->getAppearance(QXPDFN_N, 0));
  EXPECT_EQ(ap->getAppearance(QXPDFN_N, 0)->getBBox(), QXPDFRect(0, 0, 10, 20));
  EXPECT_FALSE(ap->getAppearance(QXPDFN_N, 1));
  // /D is a dictionary of states, so each state is an entry with a name, found by index.
  EXPECT_EQ(ap->getAppearanceSize(QXPDFN_D), 2);
  EXPECT_EQ(utf8(ap->getAppearanceName(QXPDFN_D, 0)), "Off");
  EXPECT_EQ(utf8(ap->getAppearanceName(QXPDFN_D, 1)), "Yes");
  EXPECT_EQ(ap->getAppearanceSize(QXPDFN_R), 1);
  EXPECT_EQ(utf8(ap->getAppearanceName(QXPDFN_R, 0)), "On");
  // An index past the end, a negative index and a key that is no appearance kind give null or a
  // size of 0.
  EXPECT_EQ(ap->getAppearanceBBox(QXPDFN_N, 1), nullptr);
  EXPECT_EQ(ap->getAppearanceBBox(QXPDFN_N, -1), nullptr);
  EXPECT_EQ(ap->getAppearanceBBox(QXPDFN_AP, 0), nullptr);
  EXPECT_EQ(ap->getAppearanceSize(QXPDFN_AP), 0);
  QXPtr<QXPDFAnnotation> three = d.at(4);
  // A and B share object 10 and C has object 11. The size is 3, yet index 1 is named C and indices
  // 0 and 2 have empty names, so an index below the size doesn't promise a name.
  EXPECT_EQ(three->getAppearanceSize(QXPDFN_N), 3);
  EXPECT_TRUE(three->getAppearanceName(QXPDFN_N, 0).isEmpty());
  EXPECT_EQ(utf8(three->getAppearanceName(QXPDFN_N, 1)), "C");
  EXPECT_TRUE(three->getAppearanceName(QXPDFN_N, 2).isEmpty());
  // A state stream that is no form stays in its entry (an empty form, no stream); a
  // direct one that is none empties the list.
  EXPECT_EQ(utf8(three->getAppearanceName(QXPDFN_N, 1)), "C");
  EXPECT_FALSE(three->getAppearanceStream(QXPDFN_N, 1));
  ASSERT_TRUE(three->getAppearanceBBox(QXPDFN_N, 1));
  EXPECT_EQ(*three->getAppearanceBBox(QXPDFN_N, 1), QXPDFRect());
  EXPECT_EQ(three->getAppearanceSize(QXPDFN_D), 0);
  // The text starts with a UTF-16 byte order mark, then holds one whole character and a single
  // leftover byte. This costs the whole annotation, not just its /Contents.
  EXPECT_FALSE(d.at(5));
  EXPECT_EQ(d.count(2106), 1);
}

TEST(QXPDFAnnotation, MarkupAndSubtypes) {
  // Indices 0 to 14 are objects 4 to 18, so an index is the object number less 4. Objects 19 and
  // 20 are a sound stream and an action that the annotations refer to.
  AnnotDoc d("[4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R 18 0 R]",
             {
                 "<< /Subtype /Text /Rect [0 0 1 1] /Popup 5 0 R /CA 0.5 /IRT 4 0 R /T (me) >>",                    // 4
                 "<< /Subtype /Popup /Rect [0 0 1 1] /Parent 4 0 R /Open true >>",                                   // 5
                 "<< /Subtype /FileAttachment /Rect [0 0 1 1] /Popup 7 0 R /CA (x) >>",                              // 6
                 "<< /Subtype /Sound /Rect [0 0 1 1] /Sound 19 0 R >>",                                              // 7
                 "<< /Subtype /Stamp /Rect [0 0 1 1] >>",                                                            // 8
                 "<< /Subtype /Caret /Rect [0 0 1 1] /Rotate 180 >>",                                                // 9
                 "<< /Subtype /Line /Rect [0 0 1 1] /L [1 2 3] /LE [/OpenArrow] /LLO 5 /CO [1] >>",                  // 10
                 "<< /Subtype /FreeText /Rect [0 0 1 1] /LE /Butt /Rotate 90.5 /DS (font: italic bold 10pt Arial) >>",  // 11
                 "<< /Subtype /Highlight /Rect [0 0 1 1] /QuadPoints [0 0 1 0 0 1 1 1] >>",                          // 12
                 "<< /Subtype /Underline /Rect [0 0 1 1] /QuadPoints [0 0 1] >>",                                    // 13
                 "<< /Subtype /Ink /Rect [0 0 1 1] /InkList [[0 0 1 1] [2 2] 5 [3 3]] >>",                           // 14
                 "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /URI /URI (http://x/) >> /Dest [3 0 R /Fit] /PA 20 0 R >>",  // 15
                 "<< /Subtype /Watermark /Rect [0 0 1 1] /FixedPrint << /H 0.5 >> >>",                               // 16
                 "<< /Subtype /Sound /Rect [0 0 1 1] /Sound << /R 1 >> >>",                                          // 17
                 "<< /Subtype /StrikeOut /Rect [0 0 1 1] /QuadPoints 5 /RC (<p>not closed) >>",                      // 18
                 "<< /Length 0 >>\nstream\n\nendstream",                                                             // 19
                 "<< /S /URI /URI (http://pa/) >>",                                                                  // 20
             });
  ASSERT_EQ(d.result, 0);
  auto text = QXPtr<QXPDFAnnotationText>(d.at(0).get());
  ASSERT_TRUE(text);
  // No /Name is given, so the subtype's default applies: Note here, PushPin and Speaker below. A
  // Stamp has no such default and stays empty.
  EXPECT_EQ(utf8(text->getName()), "Note");
  EXPECT_FLOAT_EQ(text->getOpacity(), 0.5f);
  // /IRT names the annotation itself, so the read has to end by handing back the object already
  // under way.
  EXPECT_EQ(text->getInReplyTo(), text.get());
  EXPECT_EQ(utf8(text->getTitle()), "me");
  ASSERT_TRUE(text->getPopup());
  EXPECT_EQ(text->getPopup()->getParent(), text.get());
  EXPECT_TRUE(text->getPopup()->isOpen());
  // The pop-up reached through the text annotation and the one fetched from the page are the same
  // object, which lets the parent link be compared by address.
  EXPECT_EQ(d.at(1).get(), text->getPopup());
  auto file = QXPtr<QXPDFAnnotationFileAttachment>(d.at(2).get());
  EXPECT_EQ(utf8(file->getName()), "PushPin");
  EXPECT_EQ(file->getPopup(), nullptr);  // /Popup names a Sound annotation
  // /CA is a string here, so the opacity stays at its default of 1.
  EXPECT_EQ(file->getOpacity(), 1.0f);
  EXPECT_EQ(utf8(QXPtr<QXPDFAnnotationSound>(d.at(3).get())->getName()), "Speaker");
  EXPECT_TRUE(QXPtr<QXPDFAnnotationStamp>(d.at(4).get())->getName().isEmpty());
  auto caret = QXPtr<QXPDFAnnotationCaret>(d.at(5).get());
  EXPECT_EQ(caret->getRotate(), 180);
  EXPECT_EQ(caret->getSymbol(), QXPDFN_None);
  auto line = QXPtr<QXPDFAnnotationLine>(d.at(6).get());
  EXPECT_EQ(line->getStartPoint(), (QXCommonNS::QXPointT<float>(1, 2)));
  // /L [1 2 3] lacks its fourth number, which reads as 0, so the end point is (3, 0). /CO [1] is
  // filled up in the same way to (1, 0).
  EXPECT_EQ(line->getEndPoint(), (QXCommonNS::QXPointT<float>(3, 0)));
  EXPECT_EQ(line->getLineEnding().start, QXPDFN_OpenArrow);
  // /LE has one name, which sets the start; the end stays None. The FreeText below gives a bare
  // name instead of an array, and that sets the start too.
  EXPECT_EQ(line->getLineEnding().end, QXPDFN_None);
  EXPECT_EQ(line->getLeaderLineOffset(), 5);
  EXPECT_EQ(line->getCaptionOffset(), (QXCommonNS::QXSizeT<float>(1, 0)));
  auto free = QXPtr<QXPDFAnnotationFreeText>(d.at(7).get());
  EXPECT_EQ(free->getLineEnding().start, QXPDFN_Butt);
  // A /Rotate of 90.5 is dropped to 0, not rounded to 90.
  EXPECT_EQ(free->getRotate(), 0);
  EXPECT_EQ(d.count(1067), 1);  // no /DA
  // The font shorthand in /DS is split into single properties, with bold becoming 700. Asking for
  // a name that is no style property gives a null value.
  EXPECT_EQ(free->getDefaultStyle(QXPDFN_font_2Dweight).getIntegerValue(), 700);
  EXPECT_EQ(utf8(free->getDefaultStyle(QXPDFN_font_2Dfamily).getStringValue()), "Arial");
  EXPECT_TRUE(free->getDefaultStyle(QXPDFN_Rect).isNull());
  // The size counts points, not quadrilaterals: eight numbers make 4 points. Below, three numbers
  // make 1 point and the odd one is dropped.
  EXPECT_EQ(QXPtr<QXPDFAnnotationHighlight>(d.at(8).get())->getQuadPoints()->size(), 4u);
  EXPECT_EQ(QXPtr<QXPDFAnnotationUnderline>(d.at(9).get())->getQuadPoints()->size(), 1u);
  auto ink = QXPtr<QXPDFAnnotationInk>(d.at(10).get());
  // The strokes have 2, 1 and 0 points. The number 5 leaves an empty third stroke and ends the
  // list, so [3 3] after it is not read.
  ASSERT_EQ(ink->getInkList()->size(), 3u);
  EXPECT_EQ((*ink->getInkList())[0].size(), 2u);
  EXPECT_EQ((*ink->getInkList())[1].size(), 1u);
  EXPECT_EQ((*ink->getInkList())[2].size(), 0u);
  auto link = QXPtr<QXPDFAnnotationLink>(d.at(11).get());
  ASSERT_TRUE(link && link->getAction());
  // The link has both /A with a URI and /Dest, and /Dest wins, shown as a GoTo action. Its target,
  // object 3, is the document's first page.
  EXPECT_EQ(link->getAction()->getActionType(), QXPDFN_GoTo);
  EXPECT_EQ(static_cast<QXPDFActionGoTo*>(link->getAction())->getDestination()->getPageNumber(*d.pdf), 1);
  EXPECT_TRUE(link->getHighlight().isEmpty());
  ASSERT_TRUE(link->getUriAction());
  EXPECT_EQ(link->getUriAction()->getActionType(), QXPDFN_URI);
  auto mark = QXPtr<QXPDFAnnotationWatermark>(d.at(12).get());
  // Without /V the vertical part is 0, and without a matrix the identity is used, hence a of 1.
  EXPECT_EQ(mark->getFixedPrint().horizontal, 0.5f);
  EXPECT_EQ(mark->getFixedPrint().vertical, 0.0f);
  EXPECT_EQ(mark->getFixedPrint().matrix.a, 1.0f);
  // A Sound annotation whose /Sound is no stream: null, and null again.
  EXPECT_FALSE(d.at(13));
  EXPECT_FALSE(d.at(13));
  // One of the two was already counted for the FreeText, so the two reads of index 13 add one
  // between them.
  EXPECT_EQ(d.count(1067), 2);
  auto strike = QXPtr<QXPDFAnnotationStrikeOut>(d.at(14).get());
  ASSERT_TRUE(strike);
  // A /QuadPoints that is a number gives an empty list, not a null one. Rich text that isn't well
  // formed keeps its raw string and adds one count of code 1121.
  EXPECT_TRUE(strike->getQuadPoints()->empty());
  EXPECT_EQ(utf8(strike->getRichTextString()), "<p>not closed");
  EXPECT_EQ(d.count(1121), 1);
}

TEST(QXPDFAnnotation, PopupThroughTheDocumentContextHasNoParent) {
  AnnotDoc d("[4 0 R]", {"<< /Subtype /Popup /Rect [0 0 1 1] /Parent 5 0 R >>", "<< /Subtype /Text /Rect [0 0 1 1] >>"});
  // Read through main() instead of the page, the pop-up leaves its /Parent unresolved. The page's
  // own read finds the parent, although object 5 isn't listed in /Annots.
  auto popup = QXPtr<QXPDFAnnotationPopup>(d.main()->readAnnotation(d.object(d.main(), 4)).get());
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->getParent(), nullptr);
  auto onPage = QXPtr<QXPDFAnnotationPopup>(d.at(0).get());
  ASSERT_TRUE(onPage && onPage->getParent());
}

TEST(QXPDFAnnotation, HundredThousandAnnotationsOnAPage) {
  const int n = 100000;
  std::string annots = "[";
  std::vector<std::string> objects;
  for (int i = 0; i < n; ++i) {
    annots += std::to_string(4 + i) + " 0 R ";
    // Each /Popup names the next annotation, so reading the first could run down a chain of
    // 100000. The last one names object 100004, the action that all the links share as /Next.
    objects.push_back("<< /Subtype /Link /Rect [0 0 1 1] /A << /S /URI /URI (u) /Next " + std::to_string(4 + n) +
                      " 0 R >> /Popup " + std::to_string(5 + i) + " 0 R >>");
  }
  objects.push_back("<< /S /Named /N /NextPage >>");
  AnnotDoc d(annots + "]", objects);
  // The clock starts after the document is built, so just the reading of annotations is timed.
  const double start = fptest::CpuSeconds();
  int read = 0;
  for (int i = 0; i < d.pageContext()->countAnnotations(); ++i) read += d.at(i) ? 1 : 0;
  EXPECT_EQ(read, n);
  // Linear work (each pop-up chain ends at the nesting bound or in the cache): seconds
  // here, longer in sanitizer builds.
  EXPECT_LT(fptest::CpuSeconds() - start, 120.0);
  EXPECT_EQ(static_cast<QXPDFActionURI*>(QXPtr<QXPDFAnnotationLink>(d.at(7).get())->getAction())->getNext()->size(), 1u);
}

// The form of a document whose catalog's /AcroForm is object 4.
struct FormDoc : Doc {
  // Object 4 must be the form dictionary, so fields start at object 5. With annots empty the page
  // gets no /Annots key.
  FormDoc(const std::vector<std::string>& objects, const std::string& annots = "")
      : Doc("/AcroForm 4 0 R", annots.empty() ? "" : "/Annots " + annots, objects) {}
  // Each call returns a form handle of its own to hold; the fields behind two such forms are the
  // same objects, as FieldTreesAndTheirNames checks.
  QXPtr<QXPDFAcroForm> form() { return impl()->readAcroForm(); }
};

// Writes each field as its full name, a slash and its type, so a field without a type ends in the
// slash. A null list and an empty one both come out empty, so this can't tell them apart.
std::vector<std::string> names(const std::vector<QXPtr<QXPDFField>>* fields) {
  std::vector<std::string> out;
  if (fields) {
    for (const auto& f : *fields) out.push_back(f ? utf8(f->getFullyQualifiedName()) + "/" + f->getFieldType().toString() : "<null>");
  }
  return out;
}

TEST(QXPDFAcroForm, FieldTreesAndTheirNames) {
  FormDoc d({"<< /Fields [5 0 R 8 0 R 10 0 R 12 0 R 14] /NeedAppearances 1 /SigFlags 3.7 /CO [5 0 R 8 0 R] >>",
             "<< /T (name) /FT /Tx /Kids [6 0 R 7 0 R] /V (inherited) /MaxLen 9 >>",  // 5
             "<< /Subtype /Widget /Rect [0 0 1 1] /Parent 5 0 R >>",                   // 6
             "<< /Subtype /Widget /Rect [0 0 1 1] /Parent 5 0 R >>",                   // 7
             "<< /T (p) /Kids [9 0 R] >>",                                             // 8
             "<< /T (c) /FT /Ch /Subtype /Widget /Rect [0 0 1 1] /Parent 8 0 R /Opt [(a) [(x) (Xray)]] /V (Xray) >>",  // 9
             "<< /T (x) /FT /Btn /Subtype /Widget /Rect [0 0 1 1] /V /On /Opt [(a) 5] >>",  // 10
             "<< >>",                                                                  // 11
             "<< /Kids [13 0 R] >>",                                                   // 12
             "<< /T (k) /FT /Tx /Subtype /Widget /Rect [0 0 1 1] /Parent 12 0 R >>"},  // 13
            "[6 0 R 9 0 R 10 0 R]");
  ASSERT_EQ(d.result, 0);
  QXPtr<QXPDFAcroForm> form = d.form();
  ASSERT_TRUE(form);
  // Object 12 has neither name nor type and shows as a lone slash. The fifth entry of /Fields, the
  // number 14, gives no field.
  EXPECT_EQ(names(form->getFields()), (std::vector<std::string>{"name/Tx", "p/", "x/Btn", "/"}));
  EXPECT_EQ(d.count(1088), 2);  // /Fields index 4, the button's /Opt index 1
  // The number 1 is accepted as true, and /SigFlags 3.7 is cut to 3.
  EXPECT_TRUE(form->getNeedAppearances());
  EXPECT_EQ(form->getSigFlags(), 3u);
  QXPDFField* name = (*form->getFields())[0].get();
  EXPECT_EQ(utf8(name->getPartialFieldName()), "name");
  ASSERT_TRUE(name->getKids());
  ASSERT_EQ(name->getKids()->size(), 2u);
  for (const auto& kid : *name->getKids()) {
    // These widgets have no /FT or /T of their own. Type and name stay empty here, even though the
    // parent has both, so a caller must go to getParent for them.
    EXPECT_TRUE(kid->getFieldType().isEmpty());
    EXPECT_EQ(kid->getParent(), name);
    ASSERT_TRUE(kid->getWidget());
    EXPECT_EQ(kid->getWidget()->getField(), kid.get());
    EXPECT_TRUE(kid->getFullyQualifiedName().empty());
  }
  QXPDFField* p = (*form->getFields())[1].get();
  ASSERT_TRUE(p->getKids());
  auto* choice = dynamic_cast<QXPDFFieldChoice*>((*p->getKids())[0].get());
  ASSERT_TRUE(choice);
  EXPECT_EQ(utf8(choice->getFullyQualifiedName()), "p.c");
  ASSERT_EQ(choice->getOpt().size(), 2u);
  EXPECT_EQ(utf8(choice->getOpt()[1].second), "Xray");
  // There is no /I, so the index comes from /V: Xray matches the display text of the second
  // option, whose export value is x.
  EXPECT_EQ(choice->getIndices(), (std::vector<int>{1}));
  auto* button = dynamic_cast<QXPDFFieldButton*>((*form->getFields())[2].get());
  ASSERT_TRUE(button);
  EXPECT_EQ(button->getParent(), nullptr);
  EXPECT_EQ(utf8(button->getValue()), "On");
  // The number 5 in /Opt is left out, which leaves the one string.
  EXPECT_EQ(button->getOpt().size(), 1u);
  EXPECT_EQ(button->getWidget()->getField(), button);
  QXPDFField* unnamed = (*form->getFields())[3].get();
  // A parent without /T still adds its separator, so the name is .k and not k.
  EXPECT_EQ(utf8((*unnamed->getKids())[0]->getFullyQualifiedName()), ".k");
  // The calculation order and a second form hold the same fields (they were cached).
  EXPECT_EQ(names(form->getCalculationOrder()), (std::vector<std::string>{"name/Tx", "p/"}));
  QXPtr<QXPDFAcroForm> again = d.form();
  EXPECT_EQ(names(again->getFields()), names(form->getFields()));
  // Comparing addresses shows that the second form shares the field objects and doesn't hold equal
  // copies.
  EXPECT_EQ((*again->getFields())[0].get(), name);

  // The page's widgets are the form's widgets; a widget's text field took its parent's
  // value and maximum length.
  QXPDFPageImpl* page = d.main();
  auto w6 = QXPtr<QXPDFAnnotationWidget>(page->readAnnotation(d.object(page, 6)).get());
  ASSERT_TRUE(w6);
  EXPECT_EQ(w6.get(), (*name->getKids())[0]->getWidget());
  EXPECT_EQ(w6->getHighlight(), QXPDFN_I);
  Doc text("/AcroForm << /Fields [5 0 R] >>", "",
           {"<< /Kids [5 0 R] >>", "<< /T (t) /FT /Tx /Parent 4 0 R /V (up) /MaxLen 3 >>"});
  // The form dictionary sits in the catalog here, so object 4 is the parent and object 5 the
  // field. It is read directly, without going through /Fields.
  QXPtr<QXPDFField> alone = text.main()->readFieldAlone(text.object(text.main(), 5));
  auto* tx = dynamic_cast<QXPDFFieldText*>(alone.get());
  ASSERT_TRUE(tx);
  EXPECT_EQ(utf8(tx->getValue()), "up");
  EXPECT_EQ(tx->getMaxLen(), 3);
}

TEST(QXPDFAcroForm, KindsAndTheirFailures) {
  FormDoc d({"<< /Fields [5 0 R 6 0 R 7 0 R] >>",
             "<< /T (c) /FT /Ch /I [1 (two)] /Opt [(a)] >>",
             "<< /T (f) /FT /Foo >>",
             "<< /T (s) /FT /Sig /V << /Filter /Adobe.PPKLite /ByteRange [0 1 2 x] >> >>",
             "<< /FT /Ch /I [1 (two)] >>",
             "<< /T (w) /FT /Tx /Subtype /Widget /Rect [0 0 1 1] >>"},
            "[9 0 R]");
  QXPtr<QXPDFAcroForm> form = d.form();
  ASSERT_TRUE(form);
  EXPECT_EQ(names(form->getFields()), (std::vector<std::string>{}));  // none is a widget
  EXPECT_EQ(d.count(1126), 1);
  EXPECT_EQ(d.count(1088), 1);
  EXPECT_EQ(d.count(1067), 1);  // the signature's /Contents
  QXPDFPageImpl* c = d.main();
  // The handle from readField ends with this statement, so the plain pointer is good just as long
  // as the document's context keeps the field.
  auto* choice = dynamic_cast<QXPDFFieldChoice*>(c->readField(d.object(c, 5), nullptr, nullptr).get());
  ASSERT_TRUE(choice);
  // The string in /I is dropped and index 1 stays, although /Opt has a single entry; the options
  // themselves come out empty.
  EXPECT_EQ(choice->data()->indices, (std::vector<int>{1}));
  EXPECT_TRUE(choice->getOpt().empty());
  auto* sig = dynamic_cast<QXPDFFieldSignature*>(c->readField(d.object(c, 7), nullptr, nullptr).get());
  ASSERT_TRUE(sig);
  // The entry that is no number becomes 0, so the range still has four values.
  EXPECT_EQ(sig->data()->value.byteRange, (std::vector<int>{0, 1, 2, 0}));
  EXPECT_EQ(utf8(sig->data()->value.filter), "Adobe.PPKLite");
  // Object 8 has the same bad /I but neither /T nor /Opt, and gives no field. The second call
  // checks that the answer is the same when asked again.
  EXPECT_FALSE(c->readFieldAlone(d.object(c, 8)));
  EXPECT_FALSE(c->readFieldAlone(d.object(c, 8)));
  // A widget without /Parent is its own field.
  auto widget = QXPtr<QXPDFAnnotationWidget>(d.pageContext()->readAnnotationAt(0).get());
  ASSERT_TRUE(widget && widget->getField());
  EXPECT_EQ(widget->getField()->getWidget(), widget.get());
  EXPECT_EQ(utf8(widget->getField()->getFullyQualifiedName()), "w");

  FormDoc none({"<< /Fields 5 >>"});
  // A /Fields that is no array means no form at all, with one count of code 1067. A catalog
  // without /AcroForm also gives null.
  EXPECT_FALSE(none.form());
  EXPECT_EQ(none.count(1067), 1);
  Doc noForm("", "");
  EXPECT_FALSE(noForm.impl()->readAcroForm());
}

TEST(QXPDFAcroForm, KidsAndParentCyclesEnd) {
  // Objects 5 and 6 are each other's kid and parent, 7 is its own kid, and 8 and 9 form another
  // loop, entered from the page's widget.
  FormDoc d({"<< /Fields [5 0 R 7 0 R] >>",
             "<< /T (a) /Kids [6 0 R] /Parent 6 0 R >>",
             "<< /T (b) /Kids [5 0 R] /Parent 5 0 R /FT /Tx >>",
             "<< /T (self) /Kids [7 0 R 8 0 R] >>",
             "<< /T (w) /FT /Tx /Subtype /Widget /Rect [0 0 1 1] /Parent 9 0 R >>",
             "<< /Parent 8 0 R /Kids [8 0 R] >>"},
            "[8 0 R]");
  const double start = fptest::CpuSeconds();
  QXPtr<QXPDFAcroForm> form = d.form();
  ASSERT_TRUE(form);
  QXPtr<QXPDFAnnotation> widget = d.pageContext()->readAnnotationAt(0);
  QXPDFPageImpl* c = d.main();
  // Starting from object 6 enters the first loop at its other member. The result is ignored: what
  // counts is that the read returns, within the time bound below.
  c->readFieldAlone(d.object(c, 6));
  EXPECT_LT(fptest::CpuSeconds() - start, 5.0);
}

}  // namespace interactive_annotation_test
