// The document commands' dialogs under QTest: texts typed, spinners stepped,
// OK pressed; what the request holds afterwards and which messages showed.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QTest>

#include <fstream>
#include <memory>

#include "../../commands/document/tests/format_test_util.h"
#include "fptest/assemble_pdf.h"
#include "textformat/text_formatter.h"
#include "window/command_dlgs.h"
#include "window/frame_dialogs.h"
#include "view/qt_text.h"
#include "window/print_dlg.h"
#include "window/text_format_dlg.h"
#include "window/toolkit_controls.h"
#include "window_test_util.h"

using namespace wintest;

namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

// Collects the messages a dialog reports instead of showing them, so a refusal can be checked by
// id and text. The hook keeps a pointer to this object, which must be alive whenever the dialog
// reports.
struct Shown {
  std::vector<uint32_t> ids;
  std::vector<QString> texts;
  CPWDialogMessage hook() {
    return [this](uint32_t id, const icu::UnicodeString& t) {
      ids.push_back(id);
      texts.push_back(pwwindow::ToQString(t));
    };
  }
};

// Replaces the text in one go. setText() passes by any validator and key handling, so a value out
// of range or malformed reaches the check made on accept().
void Type(CPWStepLengthField* f, const QString& text) {
  f->edit()->selectAll();
  f->edit()->setText(text);
}

CPWLengthField Field(double value, double lower, double upper) {
  CPWLengthField f;
  f.value = value;
  f.lower = lower;
  f.upper = upper;
  return f;
}

// The limits are written with two decimals even where the field shows one.
const QString kRange100 = Q("入力された値は範囲外です。\r\n0.00 ～ 100.00 の範囲で指定してください。");

TEST(NumberEditDialog, RefusesOutOfRangeAndStaysOpen) {
  CPWNumberRequest r;
  r.captionId = 22508;
  r.mode = CPWNumberRequest::kDecimal;
  r.decimals = 1;
  // The limit counts in the last shown decimal: 1000 with one decimal means 100.0, which is why
  // 100.1 is refused below and 100.0 passes. The initial value is not scaled this way; 12.34 shows
  // as 12.3.
  r.upper = 1000;
  r.initial = 12.34f;
  r.unit = u"mm";
  CPWNumberEditDlg dlg(r);
  Shown shown;
  dlg.showMessage = shown.hook();
  EXPECT_EQ(dlg.field()->edit()->text(), Q("12.3"));
  // isVisibleTo() tells whether the picker would show with its dialog, so the dialog need not be
  // on screen.
  EXPECT_FALSE(dlg.picker()->isVisibleTo(&dlg));
  // One step is one unit of the last shown decimal, 12.3 to 12.4.
  QTest::keyClick(dlg.field(), Qt::Key_Up);
  EXPECT_EQ(dlg.field()->edit()->text(), Q("12.4"));
  Type(dlg.field(), "100.1");
  dlg.accept();
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  ASSERT_EQ(shown.ids.size(), 1u);
  EXPECT_EQ(shown.ids[0], 22330u);
  EXPECT_EQ(shown.texts[0], kRange100);
  // The refused text is left selected, ready to be typed over.
  EXPECT_EQ(dlg.field()->edit()->selectedText(), Q("100.1"));
  Type(dlg.field(), "100.0");
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(dlg.Value(), 100.0);
}

TEST(NumberEditDialog, WholeNumbersAndColours) {
  CPWNumberRequest whole;
  whole.lower = 1;
  whole.upper = 100;
  whole.initial = 5;
  CPWNumberEditDlg a(whole);
  // Whole-number mode reads the leading digits and ignores the rest, so this counts as 12 and is
  // within 1 to 100.
  Type(a.field(), "12abc");
  a.accept();
  EXPECT_EQ(a.result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(a.Value(), 12.0);

  CPWNumberRequest colour;
  colour.mode = CPWNumberRequest::kColor;
  // In colour mode -1 stands for no colour, and the picker then opens on its text instead of a
  // swatch.
  colour.initial = -1;
  CPWNumberEditDlg b(colour);
  EXPECT_FALSE(b.field()->isVisibleTo(&b));
  EXPECT_TRUE(b.picker()->IsShowingText());
  // The colour travels as a number in a double, which holds any 24-bit value exactly.
  b.picker()->OnColorSelected(0x123456);
  b.accept();
  EXPECT_DOUBLE_EQ(b.Value(), 0x123456);
  CPWNumberEditDlg c(colour);
  c.picker()->OnColorSelected(0x00FF00);
  // Choosing no colour after a colour must win. The picker itself then holds white, so the dialog
  // has to go by the text flag to answer -1.
  c.picker()->OnNoColor();
  c.accept();
  EXPECT_DOUBLE_EQ(c.Value(), -1.0);
}

// The caption shows whole: the window is wider than its title in a bold face plus the title
// bar's icon and three buttons, each as wide as the bar is high.
TEST(NumberEditDialog, IsWideEnoughForItsCaption) {
  for (uint32_t caption : {22559u, 22530u, 22508u}) {
    SCOPED_TRACE(caption);
    CPWNumberRequest r;
    r.captionId = caption;
    r.labelId = 22558;
    r.mode = CPWNumberRequest::kDecimal;
    r.decimals = 2;
    r.upper = 1000;
    r.unit = u"pt";
    CPWNumberEditDlg dlg(r);
    dlg.show();
    QFont bold = dlg.font();
    bold.setBold(true);
    // The floor of 20 pixels keeps the check meaningful under a style that reports a very low
    // title bar, or none.
    const int bar = std::max(dlg.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &dlg), 20);
    // An empty title would let the width check below pass without proving anything.
    EXPECT_FALSE(dlg.windowTitle().isEmpty());
    EXPECT_GE(dlg.width(), QFontMetrics(bold).horizontalAdvance(dlg.windowTitle()) + 4 * bar) << dlg.width();
    if (caption == 22559u) wintest::Screenshot(dlg, "custom_size_dialog");
  }
}

TEST(PlacementDialog, UnchangedOkGivesNoChangedFieldAndStepsFollowTheUnit) {
  for (int decimals : {1, 2}) {
    SCOPED_TRACE(decimals);
    CPWPlacementRequest r;
    r.unit = decimals == 1 ? u"mm" : u"in";
    r.decimals = decimals;
    // Codes are not list positions: 5 shows as the centre entry, while index 0, the top left
    // corner, is stored as 7 at the end.
    r.code = 5;
    // The value has one digit more than the field displays, 12.34 against 12.3. An OK without
    // edits must not take that rounding for a change.
    for (auto& f : r.fields) f = Field(decimals == 1 ? 12.34 : 1.234, -400, 400);
    // The dialog writes its results into the request it is given, so each run gets a copy and r
    // stays as the starting point.
    CPWPlacementRequest edited = r;
    CPlacementDlg dlg(edited);
    EXPECT_EQ(dlg.anchor()->currentText(), Q("中央"));
    EXPECT_EQ(dlg.anchor()->count(), 9);
    EXPECT_EQ(dlg.anchor()->itemText(0), Q("左上隅"));
    EXPECT_EQ(dlg.unitLabel(3)->text(), decimals == 1 ? Q("mm") : Q("in"));
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    for (const auto& f : edited.fields) EXPECT_FALSE(f.changed);
    EXPECT_FALSE(edited.codeChanged);

    CPWPlacementRequest again = r;
    CPlacementDlg dlg2(again);
    EXPECT_EQ(dlg2.field(0)->edit()->text(), decimals == 1 ? Q("12.3") : Q("1.23"));
    // The step starts from the shown text, so the stored result is 12.4 and not 12.44; in inches
    // 1.23 becomes 1.24.
    dlg2.field(0)->stepBy(1);
    EXPECT_EQ(dlg2.field(0)->edit()->text(), decimals == 1 ? Q("12.4") : Q("1.24"));
    dlg2.anchor()->setCurrentIndex(0);
    dlg2.accept();
    EXPECT_TRUE(again.fields[0].changed);
    EXPECT_DOUBLE_EQ(again.fields[0].value, decimals == 1 ? 12.4 : 1.24);
    EXPECT_TRUE(again.codeChanged);
    EXPECT_EQ(again.code, 7);
  }
}

TEST(PositionDialog, AnEndXBelowZeroIsRefusedUnderANegativeMinimum) {
  CPWPositionRequest r;
  r.decimals = 1;
  // Fields 0 and 2 share the lower limit -300, so any stricter limit on field 2 comes from the
  // dialog itself.
  r.fields[0] = r.fields[2] = Field(10, -300, 300);
  r.fields[1] = r.fields[3] = Field(10, -400, 400);
  CPositionDlg dlg(r);
  Shown shown;
  dlg.showMessage = shown.hook();
  Type(dlg.field(0), "-20");
  // -1 lies inside the field's own range, yet the message names 0.00 as the lower limit. The -20
  // in field 0 passes, as the single message and the selection in field 2 show.
  Type(dlg.field(2), "-1");
  dlg.accept();
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  ASSERT_EQ(shown.texts.size(), 1u);
  EXPECT_EQ(shown.texts[0], Q("入力された値は範囲外です。\r\n0.00 ～ 300.00 の範囲で指定してください。"));
  EXPECT_EQ(dlg.field(2)->edit()->selectedText(), Q("-1"));
  // Field 0 was valid and edited, but a refusal anywhere stores nothing.
  EXPECT_FALSE(r.fields[0].changed);
}

TEST(TrimmingDialog, ALeftEdgeAsWideAsTheImageIsRefused) {
  CPWTrimmingRequest r;
  r.unit = u"in";
  r.decimals = 2;
  r.imageWidth = 2.0;
  r.imageHeight = 1.0;
  // The size is given twice and must agree: 1440 twips to the inch makes 2.0 by 1.0 inches 2880 by
  // 1440.
  r.imageWidthTwips = 2880;
  r.imageHeightTwips = 1440;
  r.fields[0] = r.fields[1] = Field(0, 0, 2);
  r.fields[2] = r.fields[3] = Field(0, 0, 1);
  CTrimingRangeDlg dlg(r);
  Shown shown;
  dlg.showMessage = shown.hook();
  EXPECT_EQ(dlg.widthLabel()->text(), Q("2.00"));
  dlg.field(0)->stepBy(1);
  EXPECT_EQ(dlg.field(0)->edit()->text(), Q("0.01"));
  // 2.00 is within the field's range of 0 to 2, so the refusal comes from the comparison with the
  // image width. Trimming exactly the whole width already counts as too much, since nothing would
  // be left.
  Type(dlg.field(0), "2.00");
  dlg.accept();
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  ASSERT_EQ(shown.texts.size(), 1u);
  EXPECT_EQ(shown.texts[0], Q("トリミングサイズ（左右）が画像サイズ幅を超えています。"));
  EXPECT_FALSE(r.fields[0].changed);
  Type(dlg.field(0), "0.50");
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(r.fields[0].changed);
  // The right edge was not touched and stays unmarked, although the left one is stored.
  EXPECT_FALSE(r.fields[1].changed);
}

// Odd texts in every field of every geometry dialog: a message, the dialog
// open, nothing stored.
TEST(GeometryDialogs, OddTextsChangeNothing) {
  // Full-width digits, a Unicode minus sign in place of the hyphen, a number of 100,000 digits, an
  // exponent beyond what a double can hold, plain letters, and a word that some number parsers
  // accept as a value.
  const QString texts[] = {Q("１２"), Q("\u22125"), QString(100000, '9'), Q("1e400"), Q("abc"), Q("nan")};
  for (int field = 0; field < 4; ++field)
    for (const QString& t : texts) {
      SCOPED_TRACE(field);
      CPWPlacementRequest p;
      p.decimals = 1;
      for (auto& f : p.fields) f = Field(10, -300, 300);
      CPWTrimmingRequest q;
      q.decimals = 1;
      // About 69 inches a side, far above the zero trims in the untouched fields, so those give no
      // cause for a message.
      q.imageWidthTwips = q.imageHeightTwips = 100000;
      for (auto& f : q.fields) f = Field(0, 0, 50);
      CPlacementDlg a(p);
      CTrimingRangeDlg b(q);
      // The list's type is spelled out because the two pointers have different types, from which a
      // bare braced list could not deduce one.
      for (CPWGeometryDlg* d : std::initializer_list<CPWGeometryDlg*>{&a, &b}) {
        Shown shown;
        d->showMessage = shown.hook();
        Type(d->field(field), t);
        d->accept();
        EXPECT_NE(d->result(), QDialog::Accepted);
        // Exactly one message for each dialog: the first bad field ends the check.
        EXPECT_EQ(shown.ids.size(), 1u);
      }
      // Looked at after both dialogs have refused, and over all four fields, so a partial store
      // would show up too.
      for (int k = 0; k < 4; ++k) EXPECT_FALSE(p.fields[k].changed || q.fields[k].changed);
    }
}

TEST(OutPagesDialog, AListMustNameAnExistingPage) {
  CPWOutPagesRequest r;
  r.type = 1;
  r.pageCount = 3;
  r.area = u"1-3\n";
  COutPagesDlg dlg(r);
  Shown shown;
  dlg.showMessage = shown.hook();
  EXPECT_FALSE(dlg.area()->isEnabled());
  // A real click, since choosing this option is what enables the page list.
  QTest::mouseClick(dlg.choice(2), Qt::LeftButton);
  EXPECT_TRUE(dlg.area()->isEnabled());
  // The document has three pages, so a list naming just page 5 matches nothing.
  dlg.area()->setText("5");
  dlg.accept();
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  ASSERT_EQ(shown.texts.size(), 1u);
  EXPECT_EQ(shown.texts[0], Q("ページ番号の指定に誤りがあります。"));
  EXPECT_EQ(dlg.area()->selectedText(), Q("5"));
  // The clicked option must not reach the request while the list is refused.
  EXPECT_EQ(r.type, 1);
  // One existing page is enough: 2 exists and 5 does not. The list is stored as typed, without
  // dropping the 5.
  dlg.area()->setText("2,5");
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(r.type, 2);
  EXPECT_EQ(r.area, u"2,5");
}

// A PDF whose pages carry a filled rectangle and a stroked line.
std::string DrawnPdf(int pages) {
  std::vector<std::string> objects;
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Objects 1 and 2 are the catalog and the page tree; page i then takes number 3 + 2i and its
  // content 4 + 2i. Three pages give 3, 5 and 7. The order of the push_back calls must match these
  // numbers.
  for (int i = 0; i < pages; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  for (int i = 0; i < pages; ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents " + std::to_string(4 + 2 * i) +
                      " 0 R >>");
    // The rectangle is 100, 140 and 180 points wide on the first three pages, so a preview of the
    // wrong page can be told apart.
    const std::string content = "1 0 0 rg 30 40 " + std::to_string(100 + 40 * i) +
                                " 80 re f 0 0 1 RG 6 w 20 300 m 280 380 l S";
    // Length counts the content alone, without the line break before endstream.
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  return fptest::AssemblePdf(objects);
}

// The page choice model remembers settings beyond the life of a dialog. Resetting it before and
// after each test keeps a zoom set in one from deciding how the next one opens.
class PdfPageDialog : public ::testing::Test {
protected:
  void SetUp() override { fpdlg::PdfPageChoiceModel::ResetRemembered(); }
  void TearDown() override { fpdlg::PdfPageChoiceModel::ResetRemembered(); }
  std::string Write(const char* name, int pages) {
    const std::string path = dir.file(name);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is handed out.
    std::ofstream(path, std::ios::binary) << DrawnPdf(pages);
    return path;
  }
  doctest::TempDir dir;
};

TEST_F(PdfPageDialog, OnePageDisablesNavigation) {
  CPWPdfPageRequest r;
  r.path = icu::UnicodeString::fromUTF8(Write("one page.pdf", 1));
  CSelectPdfPageDlg dlg(r);
  ASSERT_TRUE(dlg.IsOpen());
  EXPECT_EQ(dlg.pageEdit()->text(), Q("1 / 1"));
  EXPECT_FALSE(dlg.pageEdit()->isEnabled() || dlg.pageLabel()->isEnabled());
  // With a single page there is nowhere to go, in either direction.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(dlg.button(i)->isEnabled());
}

TEST_F(PdfPageDialog, EnterAppliesThePageZoomIsKeptAndThePreviewIsThePage) {
  CPWPdfPageRequest r;
  r.path = icu::UnicodeString::fromUTF8(Write("three pages.pdf", 3));
  {
    CSelectPdfPageDlg dlg(r);
    dlg.show();
    ASSERT_TRUE(dlg.IsOpen());
    EXPECT_FALSE(dlg.button(0)->isEnabled());
    EXPECT_TRUE(dlg.button(3)->isEnabled());
    dlg.pageEdit()->setFocus();
    // A number past the end is brought back to the last page, 3. Return applies the number and
    // must not press OK, hence the check that the dialog is still visible.
    dlg.pageEdit()->setText("9");
    QTest::keyClick(dlg.pageEdit(), Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.pageEdit()->text(), Q("3 / 3"));
    EXPECT_FALSE(dlg.button(2)->isEnabled());
    dlg.zoom()->setValue(500);
    // The slider counts in percent and the model in factors: 500 is 5.0.
    EXPECT_DOUBLE_EQ(fpdlg::PdfPageChoiceModel::Zoom(), 5.0);
    // Steps back one page, from 3 to 2, the page the comparison below expects.
    QTest::mouseClick(dlg.button(1), Qt::LeftButton);
    EXPECT_EQ(dlg.page(), 2);

    // The preview against the page as pdftoppm draws it at the same size.
    const QImage& preview = dlg.preview();
    ASSERT_FALSE(preview.isNull());
    const QString shot = QString::fromStdString(dir.file("preview shot.png"));
    ASSERT_TRUE(preview.save(shot));
    // Pixels that differ from poppler's rendering of a page at the preview's size.
    auto differing = [&](int page) {
      const QString prefix = QString::fromStdString(dir.file("poppler page " + std::to_string(page)));
      QProcess tool;
      tool.start("pdftoppm", QStringList{"-png", "-singlefile", "-f", QString::number(page), "-l",
                                         QString::number(page), "-scale-to-x", QString::number(preview.width()),
                                         "-scale-to-y", QString::number(preview.height()),
                                         pwwindow::ToQString(r.path), prefix});
      EXPECT_TRUE(tool.waitForFinished(60000));
      EXPECT_EQ(tool.exitCode(), 0);
      QProcess compare;
      // The AE metric counts pixels, and the 20% fuzz lets slight colour differences pass. The
      // tool prints the count on its error stream, and it also exits with a failure code for
      // images that merely differ, so the exit code is not checked here.
      compare.start("compare", QStringList{"-metric", "AE", "-fuzz", "20%", shot, prefix + ".png", "null:"});
      EXPECT_TRUE(compare.waitForFinished(60000));
      bool ok = false;
      const double n = compare.readAllStandardError().trimmed().split(' ').value(0).toDouble(&ok);
      EXPECT_TRUE(ok);
      // Without a readable count the huge value cannot pass for a match.
      return ok ? n : 1e18;
    };
    // Edges may differ by anti-aliasing; the shapes must match, and another
    // page's must not.
    const double area = preview.width() * preview.height();
    EXPECT_LT(differing(2), area * 0.01);
    // Pages 2 and 3 differ by a strip of 40 by 80 points, 3200 of the page's 120,000, or about
    // 2.7%. That leaves room above this limit, while page 2 itself must stay below 1%.
    EXPECT_GT(differing(3), area * 0.02);
    dlg.fillBackground()->setChecked(true);
    dlg.accept();
  }
  EXPECT_EQ(r.page, 2);
  EXPECT_TRUE(r.fillBackground);
  // A new dialog on the same request: the zoom has outlived the first dialog, which is already
  // destroyed.
  CSelectPdfPageDlg again(r);
  EXPECT_EQ(again.zoom()->value(), 500);
  EXPECT_TRUE(again.fillBackground()->isChecked());
}

TEST(FrameDialogs, TheSeamRunsTheDialogsAndRoutesTheirMessages) {
  CPWScriptedDialogs fallback;
  CPWFrameDialogs frame(nullptr, fallback);
  std::vector<QString> messages;
  // Takes the place of a message box, which would wait for someone to close it.
  frame.m_showMessage = [&](const QString& t) { messages.push_back(t); };
  // Called with the dialog that EditNumber opens, so the typing and the OK happen from inside that
  // call.
  frame.m_opened = [](QDialog& d) {
    auto* field = d.findChild<CPWStepLengthField*>("1161");
    // In a lambda this assertion leaves just the lambda, which is enough to keep the null field
    // from being used.
    ASSERT_NE(field, nullptr);
    Type(field, "100.1");
    d.accept();
  };
  CPWNumberRequest r;
  r.mode = CPWNumberRequest::kDecimal;
  r.decimals = 1;
  r.upper = 1000;
  double value = 0;
  EXPECT_FALSE(frame.EditNumber(r, value));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], kRange100);
  frame.m_opened = [](QDialog& d) {
    Type(d.findChild<CPWStepLengthField*>("1161"), "100.0");
    d.accept();
  };
  EXPECT_TRUE(frame.EditNumber(r, value));
  EXPECT_DOUBLE_EQ(value, 100.0);
  // The scripted dialogs behind the frame were never asked, so the real dialog answered both
  // calls.
  EXPECT_TRUE(fallback.asked.empty());
}

class TextFormatDialog : public ::testing::Test {
protected:
  // The locale table has to be filled before a format dialog is built; the currency test also
  // reads it directly.
  void SetUp() override { CTextFormatter::InitLocaleInfo(); }
};

TEST_F(TextFormatDialog, ANumberFormatOpensOnItsChoices) {
  // The two sections are the positive and the negative format. Category, type, decimals and
  // grouping are all worked out from this text, and -1234.5 serves as the sample for the result
  // line.
  CTextFormatDlg dlg({u"#,##0.00;-#,##0.00", u"-1234.5"}, u"ja-JP");
  EXPECT_EQ(dlg.categories()->currentItem()->text(), Q("数値"));
  EXPECT_EQ(dlg.types()->currentRow(), 0);
  EXPECT_EQ(dlg.types()->item(1)->text(), Q("(1234)"));
  EXPECT_EQ(dlg.decimals()->edit()->text(), Q("2"));
  EXPECT_TRUE(dlg.grouping()->isChecked());
  EXPECT_EQ(dlg.resultLabel()->text(), Q("表示結果:\t-1,234.50"));
  EXPECT_FALSE(dlg.custom()->isVisibleTo(&dlg));
  dlg.decimals()->edit()->selectAll();
  // Sent as key presses so that the field's limit acts during typing: 20 becomes 15.
  QTest::keyClicks(dlg.decimals()->edit(), "20");
  EXPECT_EQ(dlg.decimals()->edit()->text(), Q("15"));
  dlg.decimals()->edit()->setText("0");
  QTest::keyClicks(dlg.decimals()->edit(), "");
  // Stepping far below zero stops at 0.
  dlg.decimals()->stepBy(-20);
  EXPECT_EQ(dlg.decimals()->edit()->text(), Q("0"));
  // With no decimals the point disappears from both sections, not just the digits after it.
  EXPECT_EQ(dlg.formatLine()->text(), Q("表示形式:\t#,##0;-#,##0"));
  dlg.accept();
  EXPECT_EQ(dlg.Format(), u"#,##0;-#,##0");
}

TEST_F(TextFormatDialog, CategoriesShowTheirControlsAndCurrencyBuildsItsTag) {
  // An empty format selects the first category, which has no types to choose from.
  CTextFormatDlg dlg({u"", u"1234"}, u"ja-JP");
  EXPECT_EQ(dlg.categories()->currentRow(), 0);
  EXPECT_EQ(dlg.description()->text(), Q("テキストボックスには入力されたままの内容が表示されます。"));
  EXPECT_FALSE(dlg.typeLabel()->isVisibleTo(&dlg));
  EXPECT_FALSE(dlg.types()->isVisibleTo(&dlg));
  dlg.categories()->setCurrentRow(2);
  EXPECT_TRUE(dlg.currency()->isVisibleTo(&dlg));
  EXPECT_TRUE(dlg.currencyStyles()->isVisibleTo(&dlg));
  const LocaleInfo* ja = nullptr;
  for (const LocaleInfo* l : CTextFormatter::GetLocaleTable())
    if (l->m_strLocCodeName == icu::UnicodeString(u"ja-JP")) ja = l;
  // Stops here if the table has no ja-JP entry, since the pointer is used from the next statement
  // on.
  ASSERT_NE(ja, nullptr);
  // The yen sign, kept as the code page's backslash, shows as "¥".
  ASSERT_EQ(ja->Formats().currencySymbol, icu::UnicodeString(u"\\"));
  EXPECT_EQ(dlg.currency()->currentText(), Q("¥ ") + pwwindow::ToQString(ja->Name()));
  dlg.grouping()->setChecked(true);
  const QString symbol = pwwindow::ToQString(ja->Formats().currencySymbol);
  // The symbol stands in both sections and the locale tag comes once, at the very end. The format
  // keeps the backslash; the yen sign appears in the labels alone.
  EXPECT_EQ(pwwindow::ToQString(dlg.Format()), symbol + "#,##0;-" + symbol + "#,##0[ja-JP]");
  EXPECT_FALSE(dlg.resultLabel()->text().contains('\\')) << dlg.resultLabel()->text().toStdString();
  EXPECT_TRUE(dlg.resultLabel()->text().contains(Q("¥1,234"))) << dlg.resultLabel()->text().toStdString();
  EXPECT_TRUE(dlg.formatLine()->text().contains(Q("¥#,##0"))) << dlg.formatLine()->text().toStdString();
  dlg.categories()->setCurrentRow(7);
  EXPECT_TRUE(dlg.custom()->isVisibleTo(&dlg));
  // Choosing a sample copies it into the edit field, and the format follows from there.
  dlg.samples()->setCurrentRow(6);
  EXPECT_EQ(dlg.custom()->text(), Q("0.00%"));
  EXPECT_EQ(dlg.Format(), u"0.00%");
  // A yen sign typed into the format is the program's.
  dlg.custom()->setText(Q("¥#,##0"));
  // The reverse of what the labels do: the typed yen sign goes back to the backslash in the stored
  // format.
  EXPECT_EQ(dlg.Format(), u"\\#,##0");
  Screenshot(dlg, "text_format_yen");
}

}  // namespace
