// The seal designer under QTest: its pages' edits, spins and lists in
// millimetres and inches, the image page's picture, linked sizes, opacity and
// colour on the work image (read back by PIL), and OK on each page.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <unicode/locid.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "../../document/tests/doc_test_util.h"
#include "mfc/spin_button.h"
#include "view/qt_text.h"
#include "window/seal_sheet.h"
#include "window/toolkit_controls.h"
#include "window_test_util.h"
#include "xtp/browse_edit.h"

using namespace wintest;
namespace fs = std::filesystem;

namespace {

// Each test runs against its own settings, folder and work image path. The tests call Open for a
// sheet, drive its controls through Find and Type, then compare the page's record with the shown
// text. Messages are collected in the fixture instead of being shown, so a test can check their
// ids and no box waits for an answer.
class SealSheetTest : public ::testing::Test {
protected:
  // ICU's default locale is shared by the whole process, so it is saved here and put back in
  // TearDown. The status has to start as U_ZERO_ERROR, since ICU calls do nothing when handed a
  // failure code.
  void SetUp() override {
    saved = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("ja", "JP"), status);
    // 0 means millimetres. A test that wants inches sets 1 before it calls Open.
    app.settings->m_unitType = 0;
  }
  void TearDown() override {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(saved, status);
  }
  // The work path and the message hook are set before the sheet is shown. Without an initial seal
  // the tests start on the date page; with one, the tab follows the seal's type.
  std::unique_ptr<CSealSheet> Open(const CSealData* initial = nullptr) {
    auto sheet = std::make_unique<CSealSheet>(QString::fromUtf8("印影編集"), initial);
    sheet->m_strImagePath = icu::UnicodeString::fromUTF8(work);
    sheet->m_showMessage = [this](uint32_t id, const QString& text) {
      messages.push_back(id);
      lastMessage = text;
    };
    sheet->show();
    return sheet;
  }
  template <class W>
  static W* Find(CSealFormBasePage* page, const char* id) {
    // Controls carry their numeric id as object name. A missing one is recorded with EXPECT,
    // because ASSERT cannot be used in a function that returns a value; null is then returned.
    W* w = page->findChild<W*>(QString::fromUtf8(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
  }
  // Replaces an edit's text as a user would: all selected, then typed.
  static void Type(QLineEdit* edit, const char* text) {
    // Selecting everything first makes the first key replace the old text. Key clicks arrive one
    // at a time, so the page's handlers also see the partial texts: "250" passes through "2" and
    // "25" before the limit applies.
    edit->setFocus();
    edit->selectAll();
    const QString t = QString::fromUtf8(text);
    bool ascii = true;
    for (QChar c : t) ascii = ascii && c.unicode() < 0x80;
    // Key clicks know ASCII only; other text comes as an input method commits it.
    if (ascii)
      QTest::keyClicks(edit, t);
    else
      edit->insert(t);
  }
  // With FORMPEN_SCREENSHOTS set, the sheet as shown is kept there for a person to look at.
  static void Shot(QWidget& sheet, const char* name) {
    if (const char* folder = std::getenv("FORMPEN_SCREENSHOTS")) {
      // Pending layout and paint events are run first, so that the grab shows the final state. The
      // result of save is not checked: a folder that does not exist yields no picture and no
      // failure.
      QApplication::processEvents();
      sheet.grab().save(QString::fromUtf8(folder) + "/" + name);
    }
  }
  static double Mm(const CUXValue& v) { return v.GetValue().getRealValue(QXCommonNS::QXUnitMm); }
  // A picture drawn by PIL (its format by the name): white with a bright red
  // block of half its width and height in the middle, so that the ink
  // fitted to the picture's size (the mask's size) is the picture's size.
  std::string Picture(const char* name, int w, int h) {
    // PIL's rectangle includes both corners, hence the -1. For 480 x 360 the block runs from (120,
    // 90) to (359, 269), which is 240 x 180 pixels. Calling this again with the same name
    // overwrites the file, which the opacity test relies on.
    const std::string path = dir.file(name);
    const std::string box = std::to_string(w / 4) + "," + std::to_string(h / 4) + "," +
                            std::to_string(w / 4 + w / 2 - 1) + "," + std::to_string(h / 4 + h / 2 - 1);
    const doctest::ToolResult r = doctest::RunTool(
        "/usr/bin/python3 -c \"from PIL import Image, ImageDraw\nim=Image.new('RGB',(" + std::to_string(w) + "," +
        std::to_string(h) + "),'white')\nImageDraw.Draw(im).rectangle((" + box + "),fill=(230,40,40))\nim.save('" +
        path + "')\"");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return path;
  }
  // Size and transparency of the work image as PIL reads them.
  std::string WorkImage() const {
    // PIL recognises the format by content, so the .emf name does not matter. The line printed
    // holds width, height, the first palette colour and the transparency bytes, one per palette
    // entry. Python prints a printable byte as its character, so 76 appears as L.
    return doctest::RunTool("/usr/bin/python3 -c \"import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\n"
                            "print(im.size[0],im.size[1],im.getpalette()[:3],im.info.get('transparency'))\" '" +
                            work + "'")
        .output;
  }

  doctest::FakeApp app;
  doctest::TempDir dir;
  // Its initialiser calls dir.file, so this member must stay declared after dir. The space in the
  // name makes the quoting of the path in shell commands matter.
  std::string work = dir.file("work image.emf");
  std::vector<uint32_t> messages;
  QString lastMessage;
  icu::Locale saved;
};

TEST_F(SealSheetTest, LengthEditsInMillimetresClampToTheLocalesLimits) {
  struct Case {
    const char* locale;
    const char* id;
    const char* typed;
    double mm;
    const char* shown;
  };
  // In Japanese the line width (1054) stops at 2.0 mm and the seal width (1047) at 200 mm. In
  // English the limits are 2.5 mm and 203.2 mm, which is 8 inches. Negative input becomes 0. Text
  // that is no number stores 0 but stays in the edit as typed.
  const Case cases[] = {
      {"ja", "1054", "2.7", 2.0, "2.0"},   {"ja", "1047", "12.3", 12.3, "12.3"}, {"ja", "1048", "-1", 0.0, "0.0"},
      {"ja", "1047", "250", 200.0, "200.0"}, {"en", "1047", "250", 203.2, "203.2"}, {"en", "1054", "3", 2.5, "2.5"},
      {"en", "1054", "x", 0.0, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.id + " " + c.typed);
    UErrorCode status = U_ZERO_ERROR;
    // The locale is changed before the sheet is opened, and every case gets a new sheet, so no
    // limit or text carries over from the case before.
    icu::Locale::setDefault(icu::Locale(c.locale, c.locale[0] == 'j' ? "JP" : "US"), status);
    auto sheet = Open();
    CSealFormBasePage* page = sheet->DatePage();
    Type(Find<QLineEdit>(page, c.id), c.typed);
    const CSealData& r = page->Record();
    const double stored = std::string(c.id) == "1054"   ? Mm(r.m_LineWidth)
                          : std::string(c.id) == "1047" ? Mm(r.m_Size.width)
                                                        : Mm(r.m_Size.height);
    EXPECT_NEAR(stored, c.mm, 1e-4);
    EXPECT_EQ(Find<QLineEdit>(page, c.id)->text().toStdString(), c.shown);
  }
}

TEST_F(SealSheetTest, InchesShowHundredthsAndASpinClickAddsATenthOfAnInch) {
  app.settings->m_unitType = 1;
  auto sheet = Open();
  CSealFormBasePage* page = sheet->DatePage();
  EXPECT_EQ(Find<QLineEdit>(page, "1054")->text(), "0.01");
  EXPECT_EQ(Find<QLineEdit>(page, "1047")->text(), "0.79");
  EXPECT_EQ(Find<QLabel>(page, "1191")->text(), "in");
  QTest::mouseClick(Find<CSpinButtonCtrl>(page, "1045")->UpButton(), Qt::LeftButton);
  // 22.5 mm / 25.4 = 0.886 in, shown as 0.89: a tenth above the 0.79 at the start.
  EXPECT_NEAR(Mm(page->Record().m_Size.width), 22.5, 1e-4);
  EXPECT_EQ(Find<QLineEdit>(page, "1047")->text(), "0.89");
  // The line width spin moves the shown value a hundredth at least.
  QTest::mouseClick(Find<CSpinButtonCtrl>(page, "1052")->UpButton(), Qt::LeftButton);
  // In millimetres this spin moves by 0.1 mm, as the next test shows. That is only 0.004 in and
  // could leave two decimals unchanged, so in inches the step has to be larger.
  EXPECT_EQ(Find<QLineEdit>(page, "1054")->text(), "0.02");
}

TEST_F(SealSheetTest, ASpinAtItsLimitChangesNothingAndTheSliderGivesTheZoom) {
  auto sheet = Open();
  CSealFormBasePage* page = sheet->DatePage();
  QLineEdit* line = Find<QLineEdit>(page, "1054");
  // 2.0 mm is the upper limit under the fixture's Japanese locale, so the click up has nowhere to
  // go. The click down afterwards must still give 1.9, which shows that the refused step left
  // nothing behind.
  Type(line, "2.0");
  QTest::mouseClick(Find<CSpinButtonCtrl>(page, "1052")->UpButton(), Qt::LeftButton);
  EXPECT_EQ(line->text(), "2.0");
  EXPECT_NEAR(Mm(page->Record().m_LineWidth), 2.0, 1e-4);
  QTest::mouseClick(Find<CSpinButtonCtrl>(page, "1052")->DownButton(), Qt::LeftButton);
  EXPECT_EQ(line->text(), "1.9");
  QSlider* zoom = Find<QSlider>(page, "1061");
  // The slider counts in percent: 200 / 100 = 2.0. Position 0 must give 0.1, since a zoom of 0
  // would leave nothing to see.
  zoom->setValue(0);
  EXPECT_FLOAT_EQ(page->Zoom(), 0.1f);
  zoom->setValue(200);
  EXPECT_FLOAT_EQ(page->Zoom(), 2.0f);
  EXPECT_FLOAT_EQ(page->PreviewCtrl()->Preview().m_fZoom, 2.0f);
}

TEST_F(SealSheetTest, ADateFormatShowsTodayAndTypingMakesATextLine) {
  auto sheet = Open();
  CSealFormBasePage* page = sheet->DatePage();
  // The format, text and size controls serve whichever line the radio buttons select. This one
  // picks index 1 of the record's line arrays; without the click the edits go to index 0.
  QTest::mouseClick(Find<QRadioButton>(page, "1017"), Qt::LeftButton);
  QComboBox* format = Find<QComboBox>(page, "1040");
  format->setCurrentIndex(2);
  QLineEdit* text = Find<QLineEdit>(page, "1042");
  // Only the pattern is compared, not the date itself, so a run across midnight cannot fail.
  EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d\\d$").match(text->text()).hasMatch()) << text->text().toStdString();
  EXPECT_EQ(page->Record().m_LineTypes[1], 2);
  Type(text, "承認");
  // Typed text is no longer a date, so both the list and the stored line type fall back to 0.
  EXPECT_EQ(format->currentIndex(), 0);
  EXPECT_EQ(page->Record().m_LineTypes[1], 0);
  EXPECT_EQ(pwwindow::ToQString(page->Record().m_LineTexts[1]), QString::fromUtf8("承認"));
  // A size typed outside the list is kept and put at its top when it opens.
  auto* size = Find<QComboBox>(page, "1039");
  size->setFocus();
  size->lineEdit()->selectAll();
  QTest::keyClicks(size->lineEdit(), "13");
  EXPECT_EQ(pwwindow::ToQString(page->Record().m_LineFontSizes[1]), "13");
  size->showPopup();
  EXPECT_EQ(size->itemText(0), "13");
  EXPECT_EQ(size->currentIndex(), 0);
  size->hidePopup();
  Shot(*sheet, "seal_date_page.png");
}

TEST_F(SealSheetTest, OkWritesTheShownPagesSealOnly) {
  auto sheet = Open();
  // An edit on the date page comes first, so that the end of the test can tell whether OK on
  // another page touched it.
  Type(Find<QLineEdit>(sheet->DatePage(), "1047"), "30");
  sheet->Tabs()->setCurrentIndex(1);
  CSealFormBasePage* approval = sheet->SealPage();
  auto* text = Find<QPlainTextEdit>(approval, "1042");
  text->setFocus();
  text->selectAll();
  QTest::keyClicks(text, "A");
  QTest::keyClick(text, Qt::Key_Return);
  QTest::keyClicks(text, "B");
  QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
  EXPECT_EQ(sheet->result(), QDialog::Accepted);
  // The result points at the page's own record, not at a copy, so it may be used only as long as
  // the sheet exists.
  ASSERT_EQ(sheet->m_pResult, &approval->Record());
  EXPECT_EQ(sheet->m_pResult->m_nSealType, CSealData::kApprovalSeal);
  // The Return key gives one line break in the edit, and the record stores it as CR LF.
  EXPECT_EQ(pwwindow::ToQString(sheet->m_pResult->m_LineTexts[0]), "A\r\nB");
  std::ifstream in(work, std::ios::binary);
  // An EMF header carries its signature " EMF" at byte offset 40, so the first 44 bytes are enough
  // to recognise the file.
  std::string head(44, '\0');
  in.read(head.data(), 44);
  EXPECT_EQ(head.substr(40, 4), " EMF");
  // The date page kept its own edit.
  EXPECT_NEAR(Mm(sheet->DatePage()->Record().m_Size.width), 30.0, 1e-4);
}

TEST_F(SealSheetTest, AnInitialApprovalSealOpensItsPage) {
  CSealData initial(CSealData::kApprovalSeal);
  // The pitch is stored in tenths: 25 shows as 2.5, and a typed 120 is held to 100.0, stored as
  // 1000.
  initial.m_nTextPitch = 25;
  initial.m_nTextAlign = 2;
  initial.m_nTextDir = 1;
  auto sheet = Open(&initial);
  EXPECT_EQ(sheet->Tabs()->currentIndex(), 1);
  CSealFormBasePage* page = sheet->SealPage();
  EXPECT_EQ(Find<QLineEdit>(page, "1165")->text(), "2.5");
  EXPECT_EQ(Find<QComboBox>(page, "1055")->currentText(), QString::fromUtf8("右寄せ"));
  EXPECT_TRUE(Find<QRadioButton>(page, "1016")->isChecked());
  Shot(*sheet, "seal_approval_page.png");
  Type(Find<QLineEdit>(page, "1165"), "120");
  EXPECT_EQ(page->Record().m_nTextPitch, 1000);
  EXPECT_EQ(Find<QLineEdit>(page, "1165")->text(), "100.0");
  Find<QComboBox>(page, "1055")->setCurrentIndex(0);
  // The stored alignment is not the list index: the first entry is stored as 1.
  EXPECT_EQ(page->Record().m_nTextAlign, 1);
  // The other pages hold their defaults.
  CSealData date(CSealData::kDateSeal), image(CSealData::kImageSeal);
  EXPECT_TRUE(sheet->DatePage()->Record().IsEqual(date));
  EXPECT_TRUE(sheet->ImagePage()->Record().IsEqual(image));
}

TEST_F(SealSheetTest, APictureSetsTheRatioAndOnlyOneSizeIsEditable) {
  struct Case {
    int w, h;
    const char* edit;
    const char* typed;
    const char* other;
    const char* otherShown;
  };
  // BMPs are reduced as they are; at 96 dpi these sizes are whole hundredths of a millimetre.
  const Case cases[] = {{480, 360, "1047", "40", "1048", "30.0"}, {96, 192, "1048", "50", "1047", "25.0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    auto sheet = Open();
    sheet->Tabs()->setCurrentIndex(2);
    CSealFormImagePage* page = sheet->ImagePage();
    Find<CXTBrowseEdit>(page, "1012")->SetWindowText(QString::fromStdString(Picture("p.bmp", c.w, c.h)));
    EXPECT_TRUE(messages.empty());
    ASSERT_TRUE(page->PreviewCtrl()->Preview().HasDocument());
    EXPECT_TRUE(Find<QLineEdit>(page, c.edit)->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>(page, c.other)->isEnabled());
    Type(Find<QLineEdit>(page, c.edit), c.typed);
    EXPECT_EQ(Find<QLineEdit>(page, c.other)->text().toStdString(), c.otherShown);
    const CSealData& r = page->Record();
    EXPECT_NEAR(c.w > c.h ? Mm(r.m_Size.height) : Mm(r.m_Size.width), std::stod(c.otherShown), 1e-4);
    QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(sheet->m_pResult, &page->Record());
    // OK also makes the preview let go of its document, so anything a test needs from the preview
    // has to be read before the click.
    EXPECT_FALSE(page->PreviewCtrl()->Preview().HasDocument());
  }
}

TEST_F(SealSheetTest, OpacityFrom100RebuildsTheMaskThenOnlyPatchesIt) {
  CSealData initial(CSealData::kImageSeal);
  initial.m_strFileName = icu::UnicodeString::fromUTF8(Picture("stamp.png", 400, 300));
  initial.m_nOpacity = 100;
  // 30 x 20 does not match the 4:3 picture, so a size recomputed from the ratio would show up in
  // the two edits.
  initial.m_Size = CUXSize(CUXValue(30.0f, QXCommonNS::QXUnitMm), CUXValue(20.0f, QXCommonNS::QXUnitMm));
  auto sheet = Open(&initial);
  CSealFormImagePage* page = sheet->ImagePage();
  ASSERT_EQ(sheet->Tabs()->currentIndex(), 2);
  // A stored seal keeps its size.
  EXPECT_EQ(Find<QLineEdit>(page, "1047")->text(), "30.0");
  EXPECT_EQ(Find<QLineEdit>(page, "1048")->text(), "20.0");
  // The clear mask of the 500-pixel conversion, as wide as the ink fits.
  const std::string first = WorkImage();
  // The mask's pixel size depends on how the ink fits, so it is taken from the first reading and
  // only required to stay the same later.
  const std::string size = first.substr(0, first.find(" ["));
  EXPECT_EQ(first, size + " [255, 51, 0] b'\\x00\\x00'\n");
  // setText changes the value in one go; typed keys would pass through 5 first. The number works
  // as transparency: the ink's alpha is 255 x (100 - n) / 100 rounded down, so 100 gives 0, 50
  // gives 127 (7f), 70 gives 76 (L) and 71 gives 73 (I).
  Find<QLineEdit>(page, "1050")->setText("50");
  EXPECT_EQ(WorkImage(), size + " [255, 51, 0] b'\\x7f\\x00'\n");
  // Another picture under the same name: a rebuild would show its size.
  Picture("stamp.png", 200, 200);
  // The file is swapped only now because the step away from 100 rebuilds the mask. From here on a
  // change may touch the transparency alone, so the old size must remain.
  Find<QLineEdit>(page, "1050")->setText("70");
  EXPECT_EQ(WorkImage(), size + " [255, 51, 0] b'L\\x00'\n");
  EXPECT_EQ(page->Record().m_nOpacity, 70);
  EXPECT_EQ(Find<CSpinButtonCtrl>(page, "1053")->GetPos32(), 70);
  // The spin writes its step into the edit, which reaches the record.
  QTest::mouseClick(Find<CSpinButtonCtrl>(page, "1053")->UpButton(), Qt::LeftButton);
  EXPECT_EQ(page->Record().m_nOpacity, 71);
  EXPECT_EQ(Find<QLineEdit>(page, "1050")->text(), "71");
  // A colour recolours the ink in place.
  Find<CPWColorPicker>(page, "1037")->OnColorSelected(0xFF0000);
  EXPECT_EQ(page->Record().m_crColor, 0xFF0000);
  // The colour value holds blue in its high byte, so 0xFF0000 reads back as (0, 0, 255). The alpha
  // of 71 survives the recolouring.
  EXPECT_EQ(WorkImage(), size + " [0, 0, 255] b'I\\x00'\n");
  Shot(*sheet, "seal_image_page.png");
}

TEST_F(SealSheetTest, OkWithoutAPictureAndBadPicturesShowTheirMessages) {
  auto sheet = Open();
  sheet->Tabs()->setCurrentIndex(2);
  CSealFormImagePage* page = sheet->ImagePage();
  QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
  // A refused OK leaves the sheet open and the result null, so a caller can tell it from an
  // accepted one.
  EXPECT_EQ(messages, std::vector<uint32_t>{22341});
  EXPECT_NE(sheet->result(), QDialog::Accepted);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->m_pResult, nullptr);
  const std::string bad = dir.file("bad.png");
  std::ofstream(bad) << "not a picture";
  Find<CXTBrowseEdit>(page, "1012")->SetWindowText(QString::fromStdString(bad));
  EXPECT_EQ(messages.back(), 22340u);
  EXPECT_TRUE(lastMessage.endsWith(QString::fromStdString(bad)));
  // With no picture there is no ratio to derive a size from, so both size edits are off, the width
  // shows 0.0 and no path counts as loaded.
  EXPECT_FALSE(Find<QLineEdit>(page, "1047")->isEnabled());
  EXPECT_FALSE(Find<QLineEdit>(page, "1048")->isEnabled());
  EXPECT_EQ(Find<QLineEdit>(page, "1047")->text(), "0.0");
  EXPECT_TRUE(page->LoadedPath().isEmpty());
}

TEST_F(SealSheetTest, ANearlySquarePortraitTakesItsScaleFromTheWidth) {
  auto sheet = Open();
  sheet->Tabs()->setCurrentIndex(2);
  CSealFormImagePage* page = sheet->ImagePage();
  Find<CXTBrowseEdit>(page, "1012")->SetWindowText(QString::fromStdString(Picture("p.png", 190, 200)));
  EXPECT_NEAR(page->WidthRatio(), 0.95f, 0.01f);
  // Read before OK, which empties the preview. The expected scale below needs the picture's width.
  const SIZE picture = page->PreviewCtrl()->Preview().GetPageSize();
  // 190 x 200 is still a portrait, so the height is the side to type in, although the ratio of
  // 0.95 is close to square.
  Type(Find<QLineEdit>(page, "1048"), "40");
  QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
  ASSERT_NE(sheet->m_pResult, nullptr);
  EXPECT_NEAR(sheet->m_pResult->m_fImageScale, page->Holder().GetWidth() / double(picture.cx), 1e-6);
}

}  // namespace

// --- a seal designed in the sheet, placed, saved, reopened and output --------------

#include "../../commands/document/tests/format_test_util.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_seal_object.h"
#include "document/output_objects_pdf.h"
#include "document/project_package.h"
#include "foundation/cux_error.h"
#include "glyphsvc/font_info.h"
#include "pdfoutput/document_pdf_output.h"
#include "window/frame_dialogs.h"

namespace {

// Runs the real edit command on a seal in a document and follows the result through saving,
// loading and PDF output. The font service and the string loader are set up once for the suite;
// the output hooks, the unit and the dialogs are set for each test.
class SealDesignRoundTrip : public fmttest::FormatFixture {
protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(QXFontService_NS::FontServiceOpen(nullptr), 0);
    CUXError::SetStringLoader(&FormpenLoadString);
  }
  void SetUp() override {
    fmttest::FormatFixture::SetUp();
    InstallDocumentPdfOutput();
    app.settings->m_unitType = 0;
    SetCommandDialogs(&frame);
  }
  void TearDown() override {
    // The output hooks outlive the fixture, so they are returned to their defaults before the base
    // class cleans up.
    GetOutputObjectsHooks() = CPWOutputObjectsHooks();
    fmttest::FormatFixture::TearDown();
  }
  CPWFrameDialogs frame{nullptr, dialogs};
};

TEST_F(SealDesignRoundTrip, TheDesignedSealIsSavedReopenedAndOutputAsDesigned) {
  // The seal starts with an empty rectangle. Its picture is written and added to the document
  // first, because the rectangle takes its size from that picture; 1440 twips place it one inch
  // from the left and top.
  auto* seal = static_cast<CPWSealObject*>(Add(PWOBJ_SEAL, {0, 0, 0, 0}));
  const std::string old = dir.file("old.emf");
  ASSERT_TRUE(WriteSealImageFile(seal->GetSealData(), icu::UnicodeString::fromUTF8(old)));
  seal->SetImageId(doc().m_imageList.AddImage(&doc(), icu::UnicodeString::fromUTF8(old)));
  const SIZE size = doc().m_imageList.GetImageHolder(seal->GetImageId())->GetImageSize();
  seal->SetRect(RECT{1440, 1440, 1440 + size.cx, 1440 + size.cy}, false);

  // A failing ASSERT inside the callback leaves only the callback, and a dialog that never opens
  // would not run it at all. This flag lets the test itself notice both.
  bool shown = false;
  frame.m_opened = [&](QDialog& dialog) {
    auto* sheet = dynamic_cast<CSealSheet*>(&dialog);
    ASSERT_NE(sheet, nullptr);
    shown = true;
    sheet->show();
    EXPECT_EQ(sheet->windowTitle(), QString::fromUtf8("印影編集"));
    EXPECT_EQ(sheet->Tabs()->currentIndex(), 0);
    auto* width = sheet->DatePage()->findChild<QLineEdit*>("1047");
    width->selectAll();
    QTest::keyClicks(width, "43");
    auto* text = sheet->DatePage()->findChild<QLineEdit*>("1042");
    text->selectAll();
    QTest::keyClicks(text, "ABC");
    QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
  };
  ASSERT_TRUE(Run(33052));
  ASSERT_TRUE(shown);
  EXPECT_EQ(Steps(), 1u);
  const CSealData designed(seal->GetSealData());
  EXPECT_NEAR(designed.m_Size.width.GetValue().getRealValue(QXCommonNS::QXUnitMm), 43.0, 1e-4);
  EXPECT_EQ(fmttest::Utf8(designed.m_LineTexts[0]), "ABC");
  RECT placed{};
  seal->GetRect(placed, 0);
  EXPECT_EQ(placed.left, 1440);
  // The picture is 3 mm wider than the ring, 1.5 mm on each side. The default 20 mm ring gives 23
  // mm and the typed 43 mm gives 46 mm, exactly twice as much; the 2 twips allow for rounding.
  EXPECT_NEAR(placed.right - placed.left, 2 * size.cx, 2);

  const std::string project = dir.file("designed seal.fpjx");
  ASSERT_TRUE(doc().SaveToXml(icu::UnicodeString::fromUTF8(project)));
  CPWPackageReader reader;
  std::string xml;
  ASSERT_TRUE(reader.Open(project) && reader.ExtractToString(ProjectEntryName("project.xml"), xml));
  // The closing quote is left out on purpose of the match, so 43 may be followed by decimals.
  EXPECT_NE(xml.find("shape-size-width=\"43"), std::string::npos) << xml;
  EXPECT_NE(xml.find("seal-type=\"1\""), std::string::npos);

  CPenwickDoc reopened;
  reopened.LoadFromXml(icu::UnicodeString::fromUTF8(project), 4);
  CPWSealObject* back = nullptr;
  for (CPWObject* o : reopened.GetPage(1))
    if (o->GetType() == PWOBJ_SEAL) back = dynamic_cast<CPWSealObject*>(o);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->GetSealData().IsEqual(designed));
  RECT again{};
  back->GetRect(again, 0);
  EXPECT_EQ(again.right, placed.right);

  // The output shows the ring 43 mm wide at (1 in, 1 in): crossing the
  // middle 1.5 mm and 44.5 mm right of the picture's left edge.
  app.context.activeDoc = &reopened;
  const std::string out = dir.file("seal.pdf");
  PWOutputInfo info;
  info.m_nMaxPage = 1;
  PWPdfOutputRequest r;
  r.m_pszPath = icu::UnicodeString::fromUTF8(out);
  r.m_pOutputInfo = &info;
  r.m_bBatch = 1;
  const bool written = reopened.OutputPDF({}, r);
  // The active document is put back before the check. A failing ASSERT returns at once, and the
  // context would otherwise keep a pointer to the local document after its destruction.
  app.context.activeDoc = app.doc.get();
  ASSERT_TRUE(written);
  const std::string page = dir.file("page");
  ASSERT_EQ(doctest::RunTool("pdftoppm -r 96 -f 1 -l 1 -singlefile '" + out + "' '" + page + "'").exitCode, 0);
  std::ifstream in(page + ".ppm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  // Exactly one whitespace byte separates the PPM header from the pixels. Left unread, it would
  // shift every colour by one byte.
  in.get();
  std::string pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Three bytes per pixel, rows from the top. Positions past the end count as not red, so a short
  // file fails the checks instead of reading out of bounds.
  auto red = [&](int x, int y) {
    const size_t at = (static_cast<size_t>(y) * w + x) * 3;
    return at + 2 < pixels.size() && uint8_t(pixels[at]) > 200 && uint8_t(pixels[at + 1]) < 120 &&
           uint8_t(pixels[at + 2]) < 120;
  };
  // At 96 dpi one inch is 96 pixels, and half of 23 mm is 43 pixels.
  const int y = 96 + 43;  // the middle of the 23 mm high picture
  int left = 0, right = 0, beyond = 0;
  // The ring's left edge at 1.5 mm is 5.7 pixels in, and its right edge at 44.5 mm is 168 pixels
  // in; each window leaves about 6 pixels on both sides. The last window starts at 178, past the
  // picture's 46 mm (174 pixels), and must hold no red.
  for (int x = 96; x < 96 + 12; ++x) left += red(x, y);
  for (int x = 96 + 162; x < 96 + 174; ++x) right += red(x, y);
  for (int x = 96 + 178; x < 96 + 200; ++x) beyond += red(x, y);
  EXPECT_GT(left, 0);
  EXPECT_GT(right, 0);
  EXPECT_EQ(beyond, 0);
}

}  // namespace

// Each page in the program's fonts: every label and button shows its whole text.
TEST_F(SealSheetTest, EveryPagesTextsFit) {
  auto sheet = Open();
  CSealFormBasePage* pages[3] = {sheet->DatePage(), sheet->SealPage(), sheet->ImagePage()};
  const char* shots[3] = {"seal_fit_date", "seal_fit_approval", "seal_fit_image"};
  for (int i = 0; i < 3; ++i) {
    // A page has to be the current tab, with its events processed, before its controls have their
    // final sizes; only then does measuring the texts mean anything.
    sheet->Tabs()->setCurrentIndex(i);
    QApplication::processEvents();
    EXPECT_EQ(Cramped(*pages[i]), std::vector<std::string>{}) << shots[i];
    Screenshot(*sheet, shots[i]);
  }
}
