// The object view and the raw lookups of the document and page facades: kinds and values,
// stream data, identity across reading contexts, resolution faults.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/qxstring.h"
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfimage.h"
#include "pdfcore/qxpdfobject.h"
#include "pdfcore/qxpdfpage.h"
#include "test_support.h"

namespace object_facade_test {

using namespace QXPDFNS;
using pdfcore_test::assemble;

using pdfcore_test::record;

// The result the Do operator's reader makes of an image stream, read through a context.
struct QXPDFObjectImageReader {
  bool read(QXPDFObjectImpl* stream, QXPDFPageImpl* context) {
    QXPDFOperatorXObjectImageImpl image;
    image.readImageXObject(static_cast<QXPDFObjectStream*>(stream), context);
    QXPDFBuffer* b = image.getResultStream();
    if (!b) return false;
    bytes.assign(reinterpret_cast<const char*>(b->getBuffer()), b->size());
    return true;
  }
  std::string bytes;
};

using pdfcore_test::deflate;

std::string stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

struct Doc {
  explicit Doc(const std::string& text) : bytes(text), in(bytes) {
    result = pdf->begin(in, true, static_cast<int>(bytes.size()));
  }
  bool warned(int32_t code) const { return std::count(warnings.begin(), warnings.end(), code) > 0; }
  QXPtr<QXPDFObject> catalog() { return QXPDFObject::create(QXPDFObjectPtr(pdf->getImpl()->getCatalog().get())); }
  QXPtr<QXPDFObject> at(const char* key) { return pdf->lookupDictionary(catalog(), QXName(UnicodeString(key))); }
  std::vector<int32_t> warnings;
  QXPtr<QXPDF> pdf{new QXPDF(record, &warnings)};
  std::string bytes;
  std::istringstream in;
  int32_t result = -1;
};

const std::string kContent = "0 0 m 10 10 l S\n";

// Objects 1..: catalog, pages, page, then the values the catalog names.
std::string sample() {
  return assemble({
      "<< /Type /Catalog /Pages 2 0 R /Arr 4 0 R /Dict << /A 1 /B [1 2] >> /Content 5 0 R /Image 6 0 R"
      " /Form 7 0 R /Marked 8 0 R /Missing 40 0 R /Loop 9 0 R /Name /A#20B /Type2 /Type /Str (abc)"
      " /Int 7 /Real -2.75 /Bom <FEFF0041> /BomOnly <FEFF> /Sjis <82A0> /Keys << /A#20B 1 >>"
      " /OCProperties << /OCGs [11 0 R] /D << /ON [11 0 R] >> >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /XObject << /Im 6 0 R >> >>"
      " /Contents 5 0 R >>",
      "[1 4 0 R (x) 40 0 R]",
      stream("/Filter /FlateDecode", deflate(kContent)),
      stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "\x80"),
      stream("/Type /XObject /Filter /FlateDecode", deflate("form")),
      stream("/Filter /ASCIIHexDecode", "41 42>"),
      "10 0 R",
      "9 0 R",
      "<< /Type /OCG /Name (Layer) >>",
  });
}

TEST(QXPDFObject, KindsAndValues) {
  Doc d(sample());
  ASSERT_EQ(d.result, 0);
  QXPtr<QXPDFObject> arr = d.at("Arr"), dict = d.at("Dict"), content = d.at("Content");
  ASSERT_TRUE(arr && dict && content);
  EXPECT_EQ(arr->getObjectType(), QXPDFObjectTypeArray);
  EXPECT_EQ(arr->getArraySize(), 4);
  EXPECT_EQ(arr->getDictionarySize(), -1);
  EXPECT_EQ(dict->getDictionarySize(), 2);
  EXPECT_EQ(dict->getArraySize(), -1);
  // A stream is no dictionary; its dictionary is.
  EXPECT_FALSE(content->isDictionary());
  EXPECT_EQ(content->getDictionarySize(), -1);
  ASSERT_TRUE(content->getDictionary());
  EXPECT_EQ(content->getDictionary()->getDictionarySize(), 2);
  EXPECT_FALSE(dict->getDictionary());
  // Ids: the bodies of indirect objects, 0 0 for direct ones.
  EXPECT_EQ(arr->getObjectId(), QXPDFObjectIdPair(4, 0));
  EXPECT_EQ(content->getDictionary()->getObjectId(), QXPDFObjectIdPair(5, 0));
  EXPECT_EQ(dict->getObjectId(), QXPDFObjectIdPair());

  QXPtr<QXPDFObject> name = d.at("Name"), type = d.at("Type2"), str = d.at("Str"), integer = d.at("Int"),
                     real = d.at("Real");
  EXPECT_TRUE(name->isName() && !name->isKeyword());
  EXPECT_EQ(name->toPDFString(), "#41#20#42");
  EXPECT_EQ(type->toPDFString(), "Type");
  EXPECT_EQ(type->getPDFName(), QXPDFN_Type);
  EXPECT_EQ(str->toPDFString(), "");
  EXPECT_EQ(str->getString(), "abc");
  EXPECT_TRUE(str->isString() && str->isTrue());
  EXPECT_EQ(integer->getInteger(), 7);
  EXPECT_TRUE(integer->isNumber() && integer->isInteger());
  EXPECT_EQ(real->getInteger(), -2);
  EXPECT_FLOAT_EQ(real->getNumber(), -2.75f);
  EXPECT_FALSE(real->isInteger());
  EXPECT_EQ(str->getInteger(), 0);
}

TEST(QXPDFObject, TextOfStrings) {
  const char* saved = getDefaultCodePage();
  setDefaultCodePage("cp932");
  Doc d(sample());
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.at("Bom")->getQXString(), UnicodeString(u"A"));
  // Two bytes are no text string: they go through the code page, not to an empty text.
  const UnicodeString bomOnly = d.at("BomOnly")->getQXString();
  EXPECT_FALSE(bomOnly.isEmpty());
  EXPECT_EQ(bomOnly, QXCommonNS::QXCStr::fromBytes("\xFE\xFF", 2, "cp932"));
  // An 8-bit string is read in the code page (PDFDocEncoding would give two other letters).
  EXPECT_EQ(d.at("Sjis")->getQXString(), UnicodeString(u"\u3042"));
  EXPECT_TRUE(d.at("Int")->getQXString().isEmpty());
  EXPECT_EQ(d.at("Name")->getQXString(), UnicodeString(u"A B"));
  setDefaultCodePage(saved);
}

TEST(QXPDFObject, StreamData) {
  Doc d(sample());
  ASSERT_EQ(d.result, 0);
  QXPtr<QXPDFObject> content = d.at("Content"), image = d.at("Image"), form = d.at("Form");
  QXPDFBuffer* decoded = content->getDecodedStream(d.pdf);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded->getBuffer()), decoded->size()), kContent);
  EXPECT_EQ(content->getDecodedStream(d.pdf), decoded);  // decoded once
  EXPECT_FALSE(content->getDecodedStream(nullptr));
  EXPECT_FALSE(image->getDecodedStream(d.pdf));
  // /Type /XObject without /Subtype is decoded like any stream.
  QXPDFBuffer* f = form->getDecodedStream(d.pdf);
  ASSERT_TRUE(f);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f->getBuffer()), f->size()), "form");
  EXPECT_FALSE(d.at("Dict")->getDecodedStream(d.pdf));
  // Result streams: other streams' decoded data; images wait for the image reader (2999).
  QXPDFBuffer* marked = d.at("Marked")->getResultStream(d.pdf, false);
  ASSERT_TRUE(marked);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(marked->getBuffer()), marked->size()), "AB");
  EXPECT_FALSE(d.at("Arr")->getResultStream(d.pdf, true));
  // An image's result: one image file, built once for each mask choice.
  QXPDFBuffer* result = image->getResultStream(d.pdf, true);
  ASSERT_TRUE(result);
  EXPECT_EQ(image->getResultStream(d.pdf, true), result);
  EXPECT_NE(image->getResultStream(d.pdf, false), result);
  EXPECT_FALSE(d.warned(2999));
}

// The images of the image fixtures through the object view: the stored JPEG as pdfimages -j
// writes it; the others as the Do operator's reader makes them.
TEST(QXPDFObject, ImageResultStreams) {
  const std::filesystem::path data = std::filesystem::path(FORMPEN_SOURCE_DIR) / "pdfcore/tests/data/images";
  for (const char* stem : {"jpeg", "gray8", "smask", "colorkey"}) {
    Doc d(pdfcore_test::slurp(data / (std::string(stem) + ".pdf")));
    ASSERT_EQ(d.result, 0) << stem;
    QXPtr<QXPDFPage> page = d.pdf->getPage(1);
    QXPtr<QXPDFObject> xobjects = page->lookupDictionary(page->getResource(), QXPDFName(QXPDFN_XObject));
    ASSERT_TRUE(xobjects) << stem;
    QXPtr<QXPDFObject> image = page->lookupDictionaryAt(xobjects, 0);
    ASSERT_TRUE(image && image->isStream()) << stem;
    EXPECT_FALSE(image->getDecodedStream(d.pdf)) << stem;
    QXPDFBuffer* result = image->getResultStream(d.pdf, true);
    ASSERT_TRUE(result && result->size() > 0) << stem;
    const std::string bytes(reinterpret_cast<const char*>(result->getBuffer()), result->size());
    if (std::string(stem) == "jpeg") {
      EXPECT_EQ(bytes, pdfcore_test::slurp(data / "jpeg-j-000.jpg"));
      continue;
    }
    QXPDFPageImpl* context = d.pdf->getImpl()->getMainContext();
    QXPDFObjectImageReader reader;
    ASSERT_TRUE(reader.read(image->getImpl(), context)) << stem;
    EXPECT_EQ(bytes, reader.bytes) << stem;
  }
}

TEST(QXPDFObject, IdentityAcrossContexts) {
  Doc d(sample());
  ASSERT_EQ(d.result, 0);
  QXPtr<QXPDFPage> page = d.pdf->getPage(1);
  ASSERT_TRUE(page);
  // The image through the catalog (main context) and through the page's resources (its own
  // context): two implementations of one indirect object.
  QXPtr<QXPDFObject> viaCatalog = d.at("Image");
  QXPtr<QXPDFObject> resources = page->getResource();
  ASSERT_TRUE(resources);
  QXPtr<QXPDFObject> xobjects = page->lookupDictionary(resources, QXPDFName(QXPDFN_XObject));
  ASSERT_TRUE(xobjects);
  QXPtr<QXPDFObject> viaPage = page->lookupDictionary(xobjects, QXName(UnicodeString(u"Im")));
  ASSERT_TRUE(viaCatalog && viaPage);
  EXPECT_NE(viaCatalog->getImpl(), viaPage->getImpl());
  EXPECT_TRUE(*viaCatalog == *viaPage);
  EXPECT_TRUE(*d.at("Image") == *viaCatalog);  // the same cached body
  EXPECT_TRUE(*viaCatalog != *d.at("Content"));
  // A stream and its dictionary share the id but are two objects.
  EXPECT_TRUE(*viaCatalog != *viaCatalog->getDictionary());
  // Direct objects are one only as one implementation: two clones (both at offset 0) differ.
  QXPDFObjectPtr dict = d.pdf->getImpl()->getCatalog()->get(QXName(UnicodeString(u"Dict")));
  QXPtr<QXPDFObject> c1 = QXPDFObject::create(dict->clone()), c2 = QXPDFObject::create(dict->clone());
  EXPECT_EQ(c1->getImpl()->getPosition(), c2->getImpl()->getPosition());
  EXPECT_TRUE(*c1 != *c2);
  EXPECT_TRUE(*c1 == *c1);
  // The page dictionary is the body of object 3.
  QXPtr<QXPDFObject> pageDict = page->getQXPDFObject();
  ASSERT_TRUE(pageDict);
  EXPECT_EQ(pageDict->getObjectId(), QXPDFObjectIdPair(3, 0));
  EXPECT_EQ(d.pdf->getPageNumber(pageDict->getObjectId().getObjectNum()), 1);
}

TEST(QXPDFObject, Lookups) {
  Doc d(sample());
  ASSERT_EQ(d.result, 0);
  QXPtr<QXPDFObject> arr = d.at("Arr"), dict = d.at("Dict"), keys = d.at("Keys");
  QXPtr<QXPDFPage> page = d.pdf->getPage(1);
  // Wrong kinds, indexes out of range: empty, nothing warned.
  EXPECT_FALSE(d.pdf->lookupDictionary(arr, QXPDFName(QXPDFN_Type)));
  EXPECT_FALSE(page->lookupDictionary(arr, QXPDFName(QXPDFN_Type)));
  EXPECT_FALSE(d.pdf->lookupArray(dict, 0));
  EXPECT_FALSE(d.pdf->lookupDictionaryAt(arr, 0));
  for (int index : {-1, 4}) {
    EXPECT_FALSE(d.pdf->lookupArray(arr, index)) << index;
    EXPECT_FALSE(page->lookupArray(arr, index)) << index;
  }
  EXPECT_FALSE(d.pdf->lookupDictionaryAt(dict, 2));
  EXPECT_FALSE(d.pdf->lookupDictionaryAt(dict, -1));
  EXPECT_FALSE(d.pdf->lookupDictionary(nullptr, QXPDFName(QXPDFN_Type)));
  EXPECT_FALSE(d.pdf->lookupDictionary(dict, QXPDFName(QXPDFN_Type)));
  EXPECT_TRUE(d.warnings.empty());
  // Elements resolved: 4 0 R is the array itself.
  EXPECT_EQ(d.pdf->lookupArray(arr, 0)->getInteger(), 1);
  EXPECT_TRUE(*d.pdf->lookupArray(arr, 1) == *arr);
  EXPECT_EQ(page->lookupArray(arr, 2)->getString(), "x");
  // Entries in the dictionary's order, with their keys.
  QXName key;
  EXPECT_EQ(d.pdf->lookupDictionaryAt(dict, 0, key)->getInteger(), 1);
  EXPECT_EQ(key, QXName(UnicodeString(u"A")));
  EXPECT_EQ(d.pdf->lookupDictionaryAt(dict, 1)->getArraySize(), 2);
  std::string text;
  EXPECT_EQ(d.pdf->lookupDictionaryAt(keys, 0, text, true)->getInteger(), 1);
  // Raw: the stored key, escapes left as they are (the name model stores every byte escaped).
  EXPECT_EQ(text, "#41#20#42");
  EXPECT_TRUE(page->lookupDictionaryAt(keys, 0, text, false));
  EXPECT_EQ(text, "A B");
}

TEST(QXPDFObject, ResolutionFaults) {
  Doc d(sample());
  ASSERT_EQ(d.result, 0);
  // No entry for object 40: 1060, nothing handed out.
  EXPECT_FALSE(d.at("Missing"));
  EXPECT_TRUE(d.warned(1060));
  EXPECT_FALSE(d.pdf->lookupArray(d.at("Arr"), 3));
  // 9 0 R names 10 0 R, which names 9 0 R: 1131.
  EXPECT_FALSE(d.at("Loop"));
  EXPECT_TRUE(d.warned(1131));
}

TEST(QXPDFObject, CatalogQueries) {
  Doc d(sample());
  ASSERT_EQ(d.result, 0);
  QXPtr<QXPDFObject> oc = d.pdf->getOCProperties();
  ASSERT_TRUE(oc);
  QXPtr<QXPDFObject> ocgs = d.pdf->lookupDictionary(oc, QXPDFName(QXPDFN_OCGs));
  ASSERT_TRUE(ocgs);
  QXPtr<QXPDFObject> ocg = d.pdf->lookupArray(ocgs, 0);
  ASSERT_TRUE(ocg);
  EXPECT_EQ(d.pdf->lookupDictionary(ocg, QXPDFName(QXPDFN_Type))->getPDFName(), QXPDFN_OCG);
  // The same group through /D /ON is the same object.
  QXPtr<QXPDFObject> on = d.pdf->lookupDictionary(d.pdf->lookupDictionary(oc, QXPDFName(QXPDFN_D)), QXPDFName(QXPDFN_ON));
  EXPECT_TRUE(*d.pdf->lookupArray(on, 0) == *ocg);
  EXPECT_TRUE(d.pdf->getPageLayout().isEmpty());
  EXPECT_TRUE(d.pdf->getPageMode().isEmpty());
  EXPECT_FALSE(d.pdf->getDocumentInfo());

  // /OCProperties of another kind, /PageLayout and /PageMode, /Dests.
  Doc other(assemble({"<< /Type /Catalog /Pages 2 0 R /OCProperties [1] /PageLayout /TwoColumnLeft /PageMode /UseOutlines"
                      " /Dests << /Here [3 0 R /Fit] >> >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>"}));
  ASSERT_EQ(other.result, 0);
  EXPECT_FALSE(other.pdf->getOCProperties());
  EXPECT_EQ(other.pdf->getPageLayout(), QXPDFN_TwoColumnLeft);
  EXPECT_EQ(other.pdf->getPageMode(), QXPDFN_UseOutlines);
  QXPtr<QXPDFObject> here = other.pdf->getNamedDestination(UnicodeString(u"Here"));
  ASSERT_TRUE(here);
  EXPECT_EQ(here->getArraySize(), 2);
  EXPECT_EQ(other.pdf->lookupArray(here, 1)->getPDFName(), QXPDFN_Fit);
  EXPECT_EQ(other.pdf->getPageNumber(other.pdf->lookupArray(here, 0)->getObjectId().getObjectNum()), 1);
  EXPECT_FALSE(other.pdf->getNamedDestination(UnicodeString(u"There")));

  // Before begin: 7; the lookups need no opening.
  QXPtr<QXPDF> fresh(new QXPDF);
  EXPECT_THROW(fresh->getOCProperties(), QXPDFError);
  EXPECT_THROW(fresh->getNamedDestination(UnicodeString(u"x")), QXPDFError);
  EXPECT_THROW(fresh->getPageLayout(), QXPDFError);
  EXPECT_FALSE(fresh->lookupDictionary(d.catalog(), QXPDFName(QXPDFN_Type)));

  // While the password is still needed the queries wait, the lookups do not.
  Doc locked(pdfcore_test::slurp(std::filesystem::path(FORMPEN_SOURCE_DIR) / "pdfcore/tests/data/perm/r4_annotate.pdf"));
  ASSERT_EQ(locked.result, QXPDFErrorPasswordRequired);
  EXPECT_THROW(locked.pdf->getOCProperties(), QXPDFError);
  QXPtr<QXPDFObject> trailer = QXPDFObject::create(QXPDFObjectPtr(locked.pdf->getImpl()->getTrailer().get()));
  QXPtr<QXPDFObject> encrypt = locked.pdf->lookupDictionary(trailer, QXPDFName(QXPDFN_Encrypt));
  ASSERT_TRUE(encrypt);
  EXPECT_EQ(locked.pdf->lookupDictionary(encrypt, QXPDFName(QXPDFN_R))->getInteger(), 4);
}

TEST(QXPDFObject, PageViews) {
  Doc d(assemble({"<< /Type /Catalog /Pages 2 0 R >>",
                  "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << /Font << /F1 5 0 R >> >> >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Resources 6 0 R >>",
                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", "<< >>"}));
  ASSERT_EQ(d.result, 0);
  QXPtr<QXPDFPage> first = d.pdf->getPage(1), second = d.pdf->getPage(2);
  // Inherited resources.
  QXPtr<QXPDFObject> res = first->getResource();
  ASSERT_TRUE(res);
  QXPtr<QXPDFObject> font = first->lookupDictionary(first->lookupDictionary(res, QXPDFName(QXPDFN_Font)),
                                                    QXName(UnicodeString(u"F1")));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->getObjectId(), QXPDFObjectIdPair(5, 0));
  EXPECT_EQ(second->getResource()->getDictionarySize(), 0);
  EXPECT_EQ(second->getQXPDFObject()->getObjectId(), QXPDFObjectIdPair(4, 0));
  EXPECT_TRUE(*first->getQXPDFObject() != *second->getQXPDFObject());

  Doc bare(assemble({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>"}));
  ASSERT_EQ(bare.result, 0);
  EXPECT_FALSE(bare.pdf->getPage(1)->getResource());
  EXPECT_TRUE(bare.pdf->getPage(1)->getTransparencyColorSpaceName().isEmpty());
}

TEST(QXPDFObject, TransparencyGroupColourSpace) {
  // Page 1 inherits its parent's group; 2 has an ICC-based one; 3 a group of another kind; 4 none
  // of its own over the parent's group without /CS.
  Doc d(assemble({"<< /Type /Catalog /Pages 2 0 R >>",
                  "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 8 0 R] /Count 4"
                  " /Group << /S /Transparency /CS /DeviceCMYK >> >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Group << /S /Transparency /CS [/ICCBased 6 0 R] >> >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Group << /S /Other /CS /DeviceRGB >> >>",
                  "<< /N 3 /Length 0 >>\nstream\n\nendstream", "<< /S /Transparency >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Group 7 0 R >>"}));
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.pdf->getPage(1)->getTransparencyColorSpaceName(), QXPDFN_DeviceCMYK);
  EXPECT_EQ(d.pdf->getPage(2)->getTransparencyColorSpaceName(), QXPDFN_ICCBased);
  EXPECT_TRUE(d.pdf->getPage(3)->getTransparencyColorSpaceName().isEmpty());
  EXPECT_TRUE(d.warned(2092));  // the group of another kind
  EXPECT_TRUE(d.pdf->getPage(4)->getTransparencyColorSpaceName().isEmpty());
}

}  // namespace object_facade_test
