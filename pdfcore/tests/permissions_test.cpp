// The permission queries against qpdf's reading of /P, and the older revisions' rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "pdfcore/qxpdf.h"
#include "test_support.h"

namespace permissions_test {

using namespace QXPDFNS;

// Opens the text with one password while being built. The result stays -1 until begin() returns,
// and an error thrown by begin() leaves the constructor. The text is declared before the stream
// made from it, as members are built in that order.
struct Doc {
  Doc(const std::string& text, const char* password) : bytes(text), in(bytes) {
    result = pdf->begin(in, true, static_cast<int>(bytes.size()), UnicodeString::fromUTF8(password));
  }
  QXPtr<QXPDF> pdf{new QXPDF};
  std::string bytes;
  std::istringstream in;
  int32_t result = -1;
};

using Query = bool (QXPDF::*)(bool) const;
// The labels must match qpdf's wording exactly, since a line whose label isn't found here is
// skipped without a failure.
const std::map<std::string, Query> kQpdfLines = {
    {"extract for accessibility", &QXPDF::isCorrectCopyingAccessibilityAllowed},
    {"extract for any purpose", &QXPDF::isContentCopyingAllowed},
    {"print low resolution", &QXPDF::isPrintingAllowed},
    {"print high resolution", &QXPDF::isPrintingAllowedHighRepresentation},
    {"modify document assembly", &QXPDF::isDocumentAssemblyAllowed},
    {"modify forms", &QXPDF::isFillingFormFieldAllowed},
    {"modify annotations", &QXPDF::isCommentingAllowed},
    {"modify other", &QXPDF::isChangingDocumentAllowed}};
// The order is tied to expected[] in the test below, which is compared index by index. Page
// extraction, template pages and signing have no line in the map above, so they are checked only
// through this list.
const Query kAll[] = {&QXPDF::isPrintingAllowed,         &QXPDF::isPrintingAllowedHighRepresentation,
                      &QXPDF::isChangingDocumentAllowed, &QXPDF::isDocumentAssemblyAllowed,
                      &QXPDF::isContentCopyingAllowed,   &QXPDF::isCorrectCopyingAccessibilityAllowed,
                      &QXPDF::isPageExtractionAllowed,   &QXPDF::isCommentingAllowed,
                      &QXPDF::isCreationTemplatePagesAllowed, &QXPDF::isFillingFormFieldAllowed,
                      &QXPDF::isSignatureAllowed};

// Opens each file twice, with the user password "u" and the owner password "o". From revision 3 on
// the user's answers are held against qpdf's lines; for revision 2 they are worked out from the
// bits of /P.
TEST(QXPDFPermissions, AgainstQpdf) {
  const auto data = std::filesystem::path(FORMPEN_SOURCE_DIR) / "pdfcore/tests/data";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(data / "oracle/perm")) {
    const std::string stem = entry.path().stem().string();
    const std::string bytes = pdfcore_test::slurp(data / "perm" / (stem + ".pdf"));
    Doc d(bytes, "u");
    ASSERT_EQ(d.result, 0) << stem;
    EXPECT_FALSE(d.pdf->isOwner()) << stem;
    std::ifstream oracle(entry.path());
    std::string line;
    int revision = 0;
    while (std::getline(oracle, line)) {
      // The revision has to come before the permission lines: it starts at 0, and below 3 those
      // lines are skipped.
      if (line.rfind("R = ", 0) == 0) {
        revision = std::stoi(line.substr(4));
        continue;
      }
      if (line.rfind("P = ", 0) == 0) {
        // /P is written as a signed number, so the unsigned value is cast first: 0xFFFFFFFC
        // compares as -4.
        EXPECT_EQ(static_cast<int>(d.pdf->getUserAccessPermission()), std::stoi(line.substr(4))) << stem;
        continue;
      }
      const size_t colon = line.find(": ");
      auto q = kQpdfLines.find(line.substr(0, colon));
      if (q == kQpdfLines.end() || revision < 3) continue;
      EXPECT_EQ((d.pdf.get()->*(q->second))(false), line.substr(colon + 2) == "allowed") << stem << " " << line;
      // The flag lifts the limits for an owner only, so for the user it must change nothing.
      EXPECT_EQ((d.pdf.get()->*(q->second))(true), line.substr(colon + 2) == "allowed") << stem << " user";
    }
    if (revision == 2) {
      // Bits 3, 4, 5, 6 only; no page extraction; forms with bit 4 or bit 6.
      const unsigned p = d.pdf->getUserAccessPermission();
      // Bits are numbered from 1, as in the PDF standard: bit(3) tests the value 4.
      auto bit = [p](int n) { return (p >> (n - 1)) & 1u; };
      // Same order as kAll. With only bit 6 set (32), commenting, template pages, forms and
      // signing are allowed; printing, changing, assembly, copying and extraction are not.
      const bool expected[] = {bool(bit(3)), bool(bit(3)), bool(bit(4)), bool(bit(4)), bool(bit(5)), bool(bit(5)),
                               false,        bool(bit(6)), bit(4) || bit(6), bit(4) || bit(6), bit(4) || bit(6)};
      for (size_t i = 0; i < std::size(kAll); ++i) EXPECT_EQ((d.pdf.get()->*kAll[i])(false), expected[i]) << stem << i;
    }
    // The owner: everything with the override, the bits without it.
    Doc owner(bytes, "o");
    ASSERT_EQ(owner.result, 0);
    EXPECT_TRUE(owner.pdf->isOwner());
    for (Query q : kAll) {
      EXPECT_TRUE((owner.pdf.get()->*q)(true)) << stem;
      // With the flag off the owner gets the user's answers, so the stored bits are still reported
      // as they are.
      EXPECT_EQ((owner.pdf.get()->*q)(false), (d.pdf.get()->*q)(false)) << stem;
    }
    ++files;
  }
  EXPECT_GE(files, 7);
}

TEST(QXPDFPermissions, UnencryptedAndStates) {
  const std::string plain = pdfcore_test::assemble({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 0 /Kids [] >>"});
  Doc d(plain, "");
  // Without encryption each query allows with the flag off, except page extraction, which needs
  // the owner's override.
  for (Query q : kAll) EXPECT_EQ((d.pdf.get()->*q)(false), q != &QXPDF::isPageExtractionAllowed);
  EXPECT_TRUE(d.pdf->isPageExtractionAllowed(true));  // the owner of an unencrypted file
  // R 2 with bit 6 and without bit 4 fills forms.
  auto code = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const QXPDFError& e) {
      return e.code;
    }
    // No expected code is 0, so a query that answers instead of throwing fails its check.
    return 0;
  };
  // Before begin() the queries throw 7, whichever way the flag is set.
  QXPtr<QXPDF> fresh(new QXPDF);
  EXPECT_EQ(code([&] { fresh->isPrintingAllowed(false); }), 7);
  EXPECT_EQ(code([&] { fresh->isSignatureAllowed(true); }), 7);
  const auto data = std::filesystem::path(FORMPEN_SOURCE_DIR) / "pdfcore/tests/data/perm";
  Doc waiting(pdfcore_test::slurp(data / "r3_low_forms.pdf"), "");
  // The empty password doesn't open this file: begin() returns 2049 rather than throwing, and a
  // query then throws 3, not the 7 of a document that was not begun.
  EXPECT_EQ(waiting.result, 2049);
  EXPECT_EQ(code([&] { waiting.pdf->isCommentingAllowed(false); }), 3);
  Doc annotate(pdfcore_test::slurp(data / "r2_annotate_only.pdf"), "u");
  // In revision 2 changing needs bit 4, while forms take bit 4 or bit 6; refused here and allowed
  // below means bit 6 alone.
  EXPECT_FALSE(annotate.pdf->isChangingDocumentAllowed(false));
  EXPECT_TRUE(annotate.pdf->isFillingFormFieldAllowed(false));
}

}  // namespace permissions_test
