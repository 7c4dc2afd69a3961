// The PDF output from the window: its progress window, and a cancel that
// leaves no output behind.
#include <QMdiArea>
#include <QMessageBox>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "document/penwick_doc.h"
#include "pdfoutput/document_pdf_output.h"
#include "window/main_frame.h"
#include "window/message_box.h"
#include "window/progress_windows.h"
#include "window_test_util.h"

using namespace wintest;

TEST(MainFramePdfOutput, TheProgressWindowAndACancelThatLeavesNoOutput) {
  // As the application's start does.
  InstallDocumentPdfOutput();
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.setGeometry(120, 90, 900, 650);
  frame.show();
  CPenwickDoc* doc =
      frame.OpenDocumentFile(icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx"));
  ASSERT_TRUE(doc);
  char tmpl[] = "/tmp/window_pdfXXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::string out = dir + "/out.pdf";

  QStringList told;
  frame.m_messageBox = [&](const QString& text, bool) {
    told << text;
    return true;
  };
  // The first pump finds the progress window up and presses its Cancel.
  bool seen = false;
  QTimer::singleShot(0, &frame, [&] {
    CCancelDialog* dlg = frame.GetOutputProgress();
    ASSERT_TRUE(dlg);
    seen = true;
    EXPECT_EQ(dlg->windowTitle(), "PDFファイル出力処理中...");
    const int caption = dlg->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, dlg);
    EXPECT_EQ(dlg->pos(), frame.frameGeometry().topLeft() + QPoint(caption, 2 * caption));
    EXPECT_FALSE(frame.GetMdiClient()->isEnabled());
    dlg->reject();
  });
  PWOutputInfo info;
  info.m_nPageMode = 1;
  info.m_nMaxPage = doc->GetPageCount();
  PWPdfOutputRequest request;
  request.m_pszPath = icu::UnicodeString::fromUTF8(out);
  request.m_pOutputInfo = &info;
  doc->OutputPDF({}, request);
  EXPECT_TRUE(seen);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(frame.GetOutputProgress(), nullptr);
  EXPECT_TRUE(frame.GetMdiClient()->isEnabled());

  // The same request without a cancel writes the file: the cancel is what
  // left none.
  EXPECT_TRUE(doc->OutputPDF({}, request));
  EXPECT_TRUE(std::filesystem::exists(out)) << told.join("\n").toStdString();
  // The sample's paper is kept as it is at the default settings: no warning
  // that it must be drawn again.
  EXPECT_TRUE(told.isEmpty()) << told.join("\n").toStdString();

  // A failed output (its folder is gone) says so in a box that names no icon
  // of its own: the exclamation mark of an OK box, never the information icon.
  // OK and OK/Cancel take the exclamation mark, Yes/No and Yes/No/Cancel the
  // question mark.
  using B = QMessageBox;
  const std::pair<B::StandardButtons, B::Icon> rule[] = {{B::Ok, B::Warning},
                                                         {B::Ok | B::Cancel, B::Warning},
                                                         {B::Yes | B::No, B::Question},
                                                         {B::Yes | B::No | B::Cancel, B::Question}};
  for (const auto& [buttons, icon] : rule) EXPECT_EQ(pwwindow::MessageBoxIcon(buttons), icon) << int(buttons);
  frame.m_messageBox = nullptr;
  request.m_pszPath = icu::UnicodeString::fromUTF8(dir + "/gone/out.pdf");
  {
    ModalBoxWatch box;
    EXPECT_FALSE(doc->OutputPDF({}, request));
    EXPECT_TRUE(box.text.startsWith("PDF出力に失敗しました。")) << box.text.toStdString();
    EXPECT_EQ(box.icon, B::Warning);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

