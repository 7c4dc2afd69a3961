// Name atoms and class identity.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "pdfcore/qxpdfbuffer.h"
#include "pdfcore/qxpdfclasses.h"
#include "pdfcore/qxpdfname.h"
#include "pdfcore/qxpdfobjectimpl.h"

namespace names_test {

using namespace QXPDFNS;

// Pins the mapping between name texts and integer atoms in both directions, then the class ids by
// which objects answer isA and typed pointers accept or refuse an object. Atom 0 is the empty
// name, which unknown text also gives; the real atoms run from 1 to COUNT - 1. The lookup from
// text is state shared by the whole process, so the test that empties it does so in a child
// process. The identity tests hold their objects in reference-counted QXPtr handles, which free
// them.
TEST(QXPDFName, EveryAtomRoundTrips) {
  std::set<std::string> seen;
  for (int32_t v = 1; v < QXPDFName::COUNT; ++v) {
    const std::string text = QXPDFName(static_cast<QXPDFNameEnum>(v)).toString();
    ASSERT_FALSE(text.empty()) << v;
    // Two atoms with one text could not both round-trip, since a text leads back to a single atom.
    EXPECT_TRUE(seen.insert(text).second) << text;
    EXPECT_EQ(QXPDFName(text), static_cast<QXPDFNameEnum>(v)) << text;
    EXPECT_EQ(QXPDFName(QXPDFName::toQXName(static_cast<QXPDFNameEnum>(v))), static_cast<QXPDFNameEnum>(v));
  }
  // With the loop ending before COUNT, 2048 distinct texts mean that COUNT is 2049.
  EXPECT_EQ(seen.size(), 2048u);
}

TEST(QXPDFName, FixedValues) {
  struct Case { const char* text; int32_t value; };
  // Matching is exact and case-sensitive: "Type" gives 1153 and "type" gives 0. Spellings count as
  // they stand in the table, so "Lslashsmll" is 712 while "Lslashsmall" is unknown. The numbers
  // are fixed, so inserting an atom in the middle of the table would break these rows.
  const Case kCases[] = {
      {"Type", 1153}, {"Font", 469}, {"Subtype", 1074}, {"Width", 1287}, {"Height", 559},
      {"ColorSpace", 250}, {"Kids", 660}, {"Names", 776}, {"Limits", 699}, {"%%EOF", 1333},
      {"<<", 1330}, {"Encrypy", 398}, {"Lslashsmll", 712}, {"", 0}, {"type", 0},
      {"Encrypt1", 0}, {"Lslashsmall", 0}, {"NoSuchName", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(static_cast<int32_t>(QXPDFName(std::string(c.text))), c.value);
    // The way back is checked only for known names. "NoSuchName" gives atom 0, whose text is ""
    // and not the text that was asked for.
    if (c.value) {
      EXPECT_STREQ(QXPDFName(static_cast<QXPDFNameEnum>(c.value)).toString(), c.text);
    }
  }
  EXPECT_EQ(QXPDFName(), QXPDFN_empty);
  EXPECT_STREQ(QXPDFName().toString(), "");
  // A character outside ASCII makes the name unknown; it is not dropped or replaced to reach a
  // match.
  EXPECT_EQ(QXPDFName(QXCommonNS::QXName(u"T\u00FFpe")), QXPDFN_empty);
  EXPECT_EQ(QXPDFName(QXCommonNS::QXName(u"Type")), QXPDFN_Type);
  EXPECT_EQ(QXPDFName(QXPDFN_Length).toQXString(), UnicodeString(u"Length"));
}

TEST(QXPDFName, ValuesOutsideTheTableGiveNoText) {
  // 2049 is the first value past the last atom, 2048. The cast lets any integer in, so the bounds
  // have to hold when the text is asked for, and the result is an empty string, not a null
  // pointer.
  for (int32_t v : {-1, 2049, 100000, INT32_MIN}) {
    QXPDFName n(static_cast<QXPDFNameEnum>(v));
    EXPECT_STREQ(n.toString(), "") << v;
    EXPECT_TRUE(n.toQXString().isEmpty());
    EXPECT_TRUE(n.toQXName().isEmpty());
  }
}

// Only the way from text to atom needs the lookup. After the cleanup "Type" gives the empty atom,
// while the atom's own text and a name built from the enum value still work. The child reports
// through its exit code, 0 only if all three hold.
TEST(QXPDFName, CleanupEmptiesTheLookupOnly) {
  // In a child process: the lookup stays empty for the rest of the process.
  EXPECT_EXIT(
      {
        QXPDFName::cleanup();
        const bool ok = QXPDFName(std::string("Type")) == QXPDFN_empty &&
                        std::string(QXPDFName(QXPDFN_Type).toString()) == "Type" &&
                        QXPDFName(QXPDFN_Type) == QXPDFN_Type;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Every class of the library with an instance: ids distinct, names the class names.
TEST(ClassIdentity, RegistryOfClasses) {
  // Each object is held through the root class, so the id and name asked for below must come from
  // the object itself and not from the pointer's type.
  struct Row { const char* name; unsigned id; QXPtr<QXRCObject> object; };
  // Shared by this handle and its row. Building a second QXPtr from the raw pointer works because
  // the count lives in the object.
  QXPtr<QXPDFObjectDictionary> dict(new QXPDFObjectDictionary());
  const Row rows[] = {
      {"QXPDFBuffer", QXPDFBuffer::getStaticTypeID(), new QXPDFBuffer()},
      {"QXPDFDocumentInfo", QXPDFDocumentInfo::getStaticTypeID(), new QXPDFDocumentInfo()},
      {"QXPDFPieceInfo", QXPDFPieceInfo::getStaticTypeID(), new QXPDFPieceInfo()},
      {"QXPDFApplicationData", QXPDFApplicationData::getStaticTypeID(), new QXPDFApplicationData()},
      {"QXPDFOCProperties", QXPDFOCProperties::getStaticTypeID(), new QXPDFOCProperties()},
      {"QXPDFOCConfig", QXPDFOCConfig::getStaticTypeID(), new QXPDFOCConfig()},
      {"QXPDFOCG", QXPDFOCG::getStaticTypeID(), new QXPDFOCG()},
      {"QXPDFOCUsage", QXPDFOCUsage::getStaticTypeID(), new QXPDFOCUsage()},
      {"QXPDFOCUsageApplication", QXPDFOCUsageApplication::getStaticTypeID(), new QXPDFOCUsageApplication()},
      {"QXPDFOCMD", QXPDFOCMD::getStaticTypeID(), new QXPDFOCMD()},
      {"QXPDFOCOrder", QXPDFOCOrder::getStaticTypeID(), new QXPDFOCOrder()},
      {"QXPDFOCVE", QXPDFOCVE::getStaticTypeID(), new QXPDFOCVE()},
      {"QXPDFOCVEAnd", QXPDFOCVEAnd::getStaticTypeID(), new QXPDFOCVEAnd()},
      {"QXPDFOCVEOr", QXPDFOCVEOr::getStaticTypeID(), new QXPDFOCVEOr()},
      {"QXPDFOCVENot", QXPDFOCVENot::getStaticTypeID(), new QXPDFOCVENot()},
      {"QXPDFObjectNull", QXPDFObjectNull::getStaticTypeID(), new QXPDFObjectNull()},
      {"QXPDFObjectBool", QXPDFObjectBool::getStaticTypeID(), new QXPDFObjectBool(true)},
      {"QXPDFObjectInteger", QXPDFObjectInteger::getStaticTypeID(), new QXPDFObjectInteger(1)},
      {"QXPDFObjectReal", QXPDFObjectReal::getStaticTypeID(), new QXPDFObjectReal(1.5f)},
      {"QXPDFObjectString", QXPDFObjectString::getStaticTypeID(), new QXPDFObjectString(std::string("a"))},
      {"QXPDFObjectHexString", QXPDFObjectHexString::getStaticTypeID(), new QXPDFObjectHexString("a")},
      {"QXPDFObjectName", QXPDFObjectName::getStaticTypeID(), new QXPDFObjectName(std::string("A"))},
      {"QXPDFObjectKeyword", QXPDFObjectKeyword::getStaticTypeID(), new QXPDFObjectKeyword(std::string("q"))},
      {"QXPDFObjectArray", QXPDFObjectArray::getStaticTypeID(), new QXPDFObjectArray()},
      {"QXPDFObjectDictionary", QXPDFObjectDictionary::getStaticTypeID(), dict.get()},
      {"QXPDFObjectStream", QXPDFObjectStream::getStaticTypeID(), new QXPDFObjectStream()},
      {"QXPDFObjectObj", QXPDFObjectObj::getStaticTypeID(),
       new QXPDFObjectObj(QXPDFObjectIdPair(1, 0), new QXPDFObjectInteger(1))},
      {"QXPDFObjectIndirect", QXPDFObjectIndirect::getStaticTypeID(), new QXPDFObjectIndirect(QXPDFObjectIdPair(1, 0))},
      {"QXPDFObjectType4Func", QXPDFObjectType4Func::getStaticTypeID(), new QXPDFObjectType4Func(0)},
      {"QXPDFObjectCMap", QXPDFObjectCMap::getStaticTypeID(), new QXPDFObjectCMap(nullptr)},
  };
  // Seeded with the ids of two base classes that have no row, so a class repeating one of these
  // fails as well.
  std::set<unsigned> ids = {QXPDFObjectImpl::getStaticTypeID(), QXRCObject::getStaticTypeID()};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(ids.insert(r.id).second);
    // Fails for a class that still answers with the id of its base.
    EXPECT_EQ(r.object->getTypeID(), r.id);
    EXPECT_TRUE(r.object->isA(r.id));
    EXPECT_TRUE(r.object->isA(QXRCObject::getStaticTypeID()));
    // The -1 takes the length up to the terminating NUL, and US_INV converts the invariant
    // characters without a codepage.
    EXPECT_EQ(r.object->getTypeName(), UnicodeString(r.name, -1, US_INV));
  }
  // Fixed ids that cross the library's boundary.
  EXPECT_EQ(QXPDFObjectDictionary::getStaticTypeID(), 0xE78E1B58u);
  EXPECT_EQ(QXPDFObjectArray::getStaticTypeID(), 0xABDB1FA9u);
  EXPECT_EQ(QXPDFObjectStream::getStaticTypeID(), 0xBCBCEDE1u);
  EXPECT_EQ(QXPDFBuffer::getStaticTypeID(), 0x1596D3F2u);
}

TEST(ClassIdentity, TypedPointersRefuseOtherKinds) {
  // The trailing underscore is needed because "not" is an operator token in C++.
  QXPtr<QXPDFOCVE> not_(new QXPDFOCVENot());
  EXPECT_TRUE(not_->isA(QXPDFOCVE::getStaticTypeID()));
  EXPECT_FALSE(not_->isA(QXPDFOCVEAnd::getStaticTypeID()));
  // Converting between typed pointers checks the class of the object. And and Not share the base
  // QXPDFOCVE but are siblings, so the result is null and not a wrongly typed pointer.
  QXPtr<QXPDFOCVEAnd> asAnd(not_);
  EXPECT_TRUE(asAnd.isNull());

  QXPtr<QXPDFObjectImpl> array(new QXPDFObjectArray());
  QXPtr<QXPDFObjectDictionary> d(array);
  EXPECT_TRUE(d.isNull());
  QXPtr<QXPDFObjectImpl> dict(new QXPDFObjectDictionary());
  const int32_t before = dict->getRefCount();
  // The same handle that refused the array takes the dictionary. It was null, so nothing is
  // released and the object gains exactly one reference.
  d = dict;
  EXPECT_FALSE(d.isNull());
  EXPECT_EQ(dict->getRefCount(), before + 1);
  // Name derives from Keyword but is no keyword.
  QXPtr<QXPDFObjectImpl> name(new QXPDFObjectName(std::string("A")));
  // isA follows derivation and accepts a name as a keyword; isKeyword does not. Code that must
  // tell the two apart cannot rely on isA.
  EXPECT_TRUE(name->isA(QXPDFObjectKeyword::getStaticTypeID()));
  EXPECT_FALSE(name->isKeyword());
  // A hex string passes as a string, so code taking a QXPDFObjectString handle must expect both
  // kinds.
  EXPECT_EQ(QXPtr<QXPDFObjectString>(QXPtr<QXPDFObjectImpl>(new QXPDFObjectHexString("x"))).isNull(), false);
}

}  // namespace names_test
