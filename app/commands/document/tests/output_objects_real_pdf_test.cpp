// Page objects of other pages in a real output PDF: qpdf checks the file and
// pdftotext reads which object names each page carries.
#include <gtest/gtest.h>

#include <fstream>

#include "document/output_objects_pdf.h"
#include "format_test_util.h"
#include "glyphsvc/font_info.h"
#include "pdfmaker/pl_text.h"
#include "pdfoutput/document_pdf_output.h"
#include "pdfwriter/pw_pdf_creator.h"
#include "foundation/cux_error.h"
#include "foundation/resource_strings.h"

namespace output_objects_real_pdf_test {

namespace {

// Writes a real three-page PDF through OutputPDF and reads back which object names each page
// carries. A NamedObject ignores the canvas it is given and writes through g_creator, which the
// fixture's canvas hook fills in when a canvas is made. Without a creator it draws nothing.
CPWPdfCreator* g_creator = nullptr;

// Writes its name where it is drawn.
class NamedObject : public CPWObject {
public:
  NamedObject(int32_t id, const char16_t* name) : CPWObject(false, id, PWOBJ_RECT, 0), m_name(name) {}
  void Draw(CPWCanvas&) override {
    if (!g_creator) return;
    C_Pdf* pdf = g_creator->GetPdf();
    PL_FontTD font{};
    const char16_t face[] = u"IPAexGothic";
    // The end of the array lies behind its terminating zero, so the face name is copied with its
    // terminator.
    std::copy(std::begin(face), std::end(face), font.face);
    font.weight = 400;
    font.size = 14;
    g_creator->SetupError(pl_SetFont(pdf, &font));
    // The id sets the height, so names on one page do not overlap: id 1 is at 220, id 2 at 240.
    g_creator->SetupError(pl_TextTo(pdf, 72, 200 + 20 * GetId()));
    g_creator->SetupError(pl_ShowTextU(pdf, m_name.getTerminatedBuffer()));
  }
  icu::UnicodeString m_name;
};

class OutputObjectsRealPdf : public fmttest::FormatFixture {
protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(QXFontService_NS::FontServiceOpen(nullptr), 0);
    CUXError::SetStringLoader(&FormpenLoadString);
  }
  void SetUp() override {
    FormatFixture::SetUp();
    InstallDocumentPdfOutput();
    // The installed hook is copied into inner before it is replaced, and the wrapper calls that
    // copy; going through the hook again would recurse without end. The wrapping must follow
    // InstallDocumentPdfOutput.
    GetOutputObjectsHooks().makeCanvas = [inner = GetOutputObjectsHooks().makeCanvas](CPWPdfCreator& c) {
      g_creator = &c;
      return inner(c);
    };
    OpenPaper({{595, 842}, {595, 842}, {595, 842}});
  }
  void TearDown() override {
    // Hooks and g_creator outlive the test, so they are reset before the base fixture is torn
    // down.
    GetOutputObjectsHooks() = CPWOutputObjectsHooks();
    g_creator = nullptr;
    FormatFixture::TearDown();
  }
  NamedObject* Put(int32_t page, const char16_t* name, int32_t type, const char16_t* area = u"") {
    auto* o = new NamedObject(next++, name);
    o->SetOutputPageType(type);
    o->SetOutputPageArea(area);
    doc().GetPage(page).push_back(o);
    return o;
  }
  int32_t next = 1;
};

TEST_F(OutputObjectsRealPdf, EachPageCarriesItsOwnAndTheSharedObjects) {
  if (!doctest::HaveTool("qpdf") || !doctest::HaveTool("pdftotext")) GTEST_SKIP() << "qpdf or pdftotext missing";
  Put(1, u"EVERYPAGE", 1);
  Put(2, u"ODDPAGES", 2, u"1,3");
  Put(2, u"OWNTWO", 0);
  Put(3, u"NOWHERE", 1)->SetOutput(false);
  const std::string out = dir.file("objects.pdf");
  PWOutputInfo info;
  info.m_nMaxPage = 3;
  PWPdfOutputRequest r;
  r.m_pszPath = icu::UnicodeString::fromUTF8(out);
  r.m_pOutputInfo = &info;
  r.m_bBatch = 1;
  ASSERT_TRUE(doc().OutputPDF({}, r));
  EXPECT_EQ(doctest::RunTool("qpdf --check '" + out + "'").exitCode, 0);
  // "ODDPAGES" lies on page 2 but is missing there, because its list names only 1 and 3. "NOWHERE"
  // would be on every page if its output were not switched off.
  const char* expected[3][4] = {{"EVERYPAGE", "ODDPAGES", nullptr, nullptr},
                                {"EVERYPAGE", "OWNTWO", nullptr, nullptr},
                                {"EVERYPAGE", "ODDPAGES", nullptr, nullptr}};
  for (int p = 1; p <= 3; ++p) {
    SCOPED_TRACE(p);
    const std::string text =
        doctest::RunTool("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" + out + "' -").output;
    for (const char* name : {"EVERYPAGE", "ODDPAGES", "OWNTWO", "NOWHERE"}) {
      bool wanted = false;
      // The null entries only pad the rows; testing e first keeps them out of std::string.
      for (const char* e : expected[p - 1]) wanted |= e && std::string(e) == name;
      // Compares presence with expectation, so a name on a wrong page fails just like a missing
      // one.
      EXPECT_EQ(text.find(name) != std::string::npos, wanted) << name << "\n" << text;
    }
  }
}

}  // namespace

}  // namespace output_objects_real_pdf_test
