// A picture larger than the image service decodes, in a received project:
// batch writes no PDF and fails with the text the window shows; the window
// shows it once however often the page is painted, and again for a print
// job and for its own PDF output, which writes no file.
#include <cairo.h>

#include <filesystem>

#include "../../pageobjects/tests/one_row_png.h"
#include "../../shell/tests/picture_project.h"
#include "document/penwick_doc.h"
#include "fptest/run_command.h"
#include "pageview/view_printing.h"
#include "pdfoutput/document_pdf_output.h"
#include "window/child_frame.h"
#include "window/main_frame.h"
#include "window_test_util.h"

using namespace wintest;
namespace fs = std::filesystem;

TEST(RefusedPicture, BatchAndWindowRefuseItWithOneText) {
  const std::string folder = Environment().root + "/refused";
  fs::create_directories(folder);
  const std::string project = folder + "/p.fpjx", pdf = folder + "/p.pdf";
  shelltest::MakePictureProject(project, pngtest::OneRowPng(50000, 50000));
  const std::string want = utf8(FormpenLoadString(22008)) + "\n画像が大きすぎます。";

  const fptest::CommandOutput batch = fptest::RunCommand(
      std::string(FORMPEN_EXE) + " -d " + fptest::ShellQuote(project) + " -o " + fptest::ShellQuote(pdf) + " 2>&1");
  EXPECT_EQ(batch.status, 104) << batch.text;
  EXPECT_NE(batch.text.find(want), std::string::npos) << batch.text;
  EXPECT_FALSE(fs::exists(pdf));

  InstallDocumentPdfOutput();
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  std::vector<std::string> shown;
  frame.m_messageBox = [&shown](const QString& text, bool) {
    shown.push_back(text.toStdString());
    return true;
  };
  // The message is told on a later turn of the event loop, posted by whichever
  // drawing (the view's, the thumbnail's) met the picture first.
  auto told = [&shown](size_t count) { return QTest::qWaitFor([&] { return shown.size() >= count; }, 120000); };
  frame.resize(900, 700);
  frame.show();
  CPenwickDoc* doc = frame.OpenDocumentFile(icu::UnicodeString::fromUTF8(project));
  ASSERT_TRUE(doc);
  CPenwickView* view = frame.GetActiveChild()->GetPenwickView();
  PaintsDone(*view);
  ASSERT_TRUE(told(1));
  for (int repaint = 0; repaint < 3; ++repaint) {
    view->viewport()->repaint();
    PaintsDone(*view);
  }
  Screenshot(frame, "refused_picture");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], want);

  // A print job: the sheet as the printer is given it, twice in one job.
  {
    CPWMergePrinting job(*doc);
    int32_t current = 1;
    job.CountSheets(current);
    job.Begin();
    for (int copy = 0; copy < 2; ++copy) {
      cairo_surface_t* sheet = RenderPreviewSheet(*doc, job, 1, 48);
      ASSERT_TRUE(sheet);
      cairo_surface_destroy(sheet);
    }
    job.End(false);
  }
  ASSERT_TRUE(told(2));
  PaintsDone(*view);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], want);

  PWOutputInfo info;
  info.m_nPageMode = 1;
  info.m_nMaxPage = doc->GetPageCount();
  PWPdfOutputRequest request;
  request.m_pszPath = icu::UnicodeString::fromUTF8(pdf);
  request.m_pOutputInfo = &info;
  EXPECT_FALSE(doc->OutputPDF({}, request));
  ASSERT_TRUE(told(3));
  EXPECT_FALSE(fs::exists(pdf));
  PaintsDone(*view);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_NE(shown[2].find(want), std::string::npos) << shown[2];
}
