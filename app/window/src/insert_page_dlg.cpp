/*
 * Asks where and how many pages to insert, in one dialog for blank pages and one for copies of
 * existing pages. Both build the same row for the place and the same OK and Cancel buttons, and
 * both report a bad entry through the function InsertRefusal() makes. OK leads to accept(), which
 * reads the fields into local values, returns at the first one refused, and sets the result
 * members after the last check. The caller reads the results once the dialog has been accepted.
 */
#include "window/insert_page_dlg.h"
#include "window/context_help.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>

#include <algorithm>

#include "uicommon/qxm_text.h"
#include "mfc/spin_button.h"
#include "view/qt_text.h"
#include "window/set_paper_dlg.h"

namespace {

QString InsText(const char* utf8) { return QString::fromUtf8(utf8); }

// The place row: two buttons, the page edit (enabled for the page given,
// else showing the current page), "の" and the side box.
void MakeInsertPlace(QDialog* dlg, CPWInsertPlace& place, int32_t currentPage, const char* currentText,
                     QGridLayout* grid, int row) {
  place.current = new QRadioButton(InsText(currentText), dlg);
  place.given = new QRadioButton(InsText("指定ページ(&E)"), dlg);
  place.page = new QLineEdit(QString::number(currentPage), dlg);
  place.side = new QComboBox(dlg);
  place.side->addItem(InsText("前"));
  place.side->addItem(InsText("後"));
  // Inserting after the page is the default; index 0 is before and 1 is after.
  place.side->setCurrentIndex(1);
  // The group keeps this pair exclusive by itself. The copy dialog has a second pair of radio
  // buttons with the same parent, and ungrouped the four would act as one set.
  auto* group = new QButtonGroup(dlg);
  group->addButton(place.current);
  group->addButton(place.given);
  place.current->setChecked(true);
  place.page->setEnabled(false);
  // The handlers keep a copy of the pointer, so they do not depend on the place reference after
  // this function returns.
  QLineEdit* page = place.page;
  QObject::connect(place.current, &QRadioButton::clicked, dlg, [page, currentPage] {
    // accept() reads this field whichever button is chosen, so going back to the current page must
    // also undo a typed number: with page 3 shown and 8 typed, the field returns to 3.
    page->setText(QString::number(currentPage));
    page->setEnabled(false);
  });
  QObject::connect(place.given, &QRadioButton::clicked, dlg, [page] { page->setEnabled(true); });
  auto* line = new QHBoxLayout;
  line->addWidget(place.current);
  line->addWidget(place.given);
  line->addWidget(place.page);
  line->addWidget(new QLabel(InsText("の"), dlg));
  line->addWidget(place.side);
  grid->addLayout(line, row, 0, 1, 4);
}

void AddInsertButtons(QDialog* dlg, QGridLayout* grid, int row) {
  auto* buttons = new QDialogButtonBox(dlg);
  buttons->addButton(InsText("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(InsText("キャンセル"), QDialogButtonBox::RejectRole);
  grid->addWidget(buttons, row, 0, 1, 4);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
}

std::function<void(const QString&, QLineEdit*)> InsertRefusal(QDialog* dlg,
                                                             const std::function<void(const QString&)>& show) {
  // The function to show the text is captured by value, so the result does not depend on the
  // caller's object. After the message the refused field gets the focus with its text selected,
  // ready to be typed over.
  return [dlg, show](const QString& text, QLineEdit* field) {
    if (show)
      show(text);
    else
      QMessageBox::warning(dlg, "Formpen", text);
    field->setFocus();
    field->selectAll();
  };
}

}  // namespace

// ---- blank pages

CInsertPageBlankDlg::CInsertPageBlankDlg(int32_t currentPage, int32_t pageCount, QWidget* parent)
    : QDialog(parent), m_currentPage(currentPage), m_pageCount(pageCount) {
  setWindowTitle(InsText("白紙ページ挿入"));
  pwwindow::InstallContextHelp(this, [] { return 24016; });
  const CPWPaperChoice& kept = RememberedPaperChoice();
  // The last custom size, in the dialog's unit; 100 mm each before there is one.
  const bool customKept = kept.customWidthMm > 0 && kept.customHeightMm > 0;
  // A custom size counts when both measures are above zero. A kept 210 by 0 is passed on as -1 and
  // -1, not as half a size.
  m_fields = new CPWPaperSizeFields(this, kept.paperIndex, kept.orientation, customKept ? kept.customWidthMm : -1,
                                    customKept ? kept.customHeightMm : -1);
  m_countEdit = new QLineEdit("1", this);
  // accept() checks the same range again, since a number can also be typed straight into the
  // field.
  m_countSpin = PaperSpinner(this, m_countEdit, 1, 32767);
  m_countSpin->SetPos32(1);

  auto* grid = new QGridLayout(this);
  m_fields->AddTo(grid, 0);
  auto* countLabel = new QLabel(InsText("挿入数(&N):"), this);
  countLabel->setBuddy(m_countEdit);
  // The count starts at row 4, which leaves rows 0 to 3 to the paper fields.
  grid->addWidget(countLabel, 4, 0);
  grid->addWidget(m_countEdit, 4, 1);
  grid->addWidget(m_countSpin, 4, 2);
  MakeInsertPlace(this, m_place, currentPage, "現在表示されているページ(&C)", grid, 5);
  AddInsertButtons(this, grid, 6);
}

int32_t CInsertPageBlankDlg::Orientation() const { return m_fields->Orientation(); }
int32_t CInsertPageBlankDlg::SizeIndex() const { return m_fields->PaperIndex(); }
// Converts from the unit of the dialog to millimetres, the unit in which the remembered custom
// size is passed to the fields.
double CInsertPageBlankDlg::CustomWidthMm() const { return m_fields->ToMillimetres(m_fields->CustomWidth()); }
double CInsertPageBlankDlg::CustomHeightMm() const { return m_fields->ToMillimetres(m_fields->CustomHeight()); }

void CInsertPageBlankDlg::accept() {
  const auto refuse = InsertRefusal(this, showMessage);
  // The starting values are those of the last accepted entry, or the current page where none has
  // been stored yet.
  int32_t count = m_count, page = m_page > 0 ? m_page : m_currentPage;
  if (!ReadWholeField(m_countEdit, 1, 32767, count, refuse)) return;
  double width = m_width, height = m_height;
  if (!m_fields->ReadSize(width, height, refuse, true)) return;
  // A page count of 0 still gives the range 1 to 1 instead of one whose end lies before its start.
  if (!ReadWholeField(m_place.page, 1, std::max(m_pageCount, 1), page, refuse)) return;
  m_count = count;
  m_width = width;
  m_height = height;
  m_page = page;
  m_position = m_place.given->isChecked() ? 1 : 0;
  m_side = m_place.side->currentIndex();
  // Written after the last check, so a refused entry does not change the orientation the next
  // dialog starts with.
  RememberedPaperChoice().orientation = m_fields->Orientation();
  QDialog::accept();
}

// ---- copies of pages

CInsertPageCopyDlg::CInsertPageCopyDlg(int32_t currentPage, int32_t pageCount, QWidget* parent)
    : QDialog(parent), m_currentPage(currentPage), m_pageCount(pageCount) {
  setWindowTitle(InsText("ページコピー挿入"));
  pwwindow::InstallContextHelp(this, [] { return 24017; });
  m_currentSource = new QRadioButton(InsText("現在表示されているページ(&C)"), this);
  m_listSource = new QRadioButton(InsText("指定ページ(&P)"), this);
  m_pagesEdit = new QLineEdit(QString::number(currentPage), this);
  auto* group = new QButtonGroup(this);
  group->addButton(m_currentSource);
  group->addButton(m_listSource);
  m_currentSource->setChecked(true);
  m_pagesEdit->setEnabled(false);
  connect(m_currentSource, &QRadioButton::clicked, this, [this] {
    // The list field is read whichever source is chosen, so it has to hold the current page again
    // when that source is picked.
    m_pagesEdit->setText(QString::number(m_currentPage));
    m_pagesEdit->setEnabled(false);
  });
  connect(m_listSource, &QRadioButton::clicked, this, [this] { m_pagesEdit->setEnabled(true); });

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(InsText("コピーするページ"), this), 0, 0, 1, 4);
  auto* source = new QHBoxLayout;
  source->addWidget(m_currentSource);
  source->addWidget(m_listSource);
  source->addWidget(m_pagesEdit);
  grid->addLayout(source, 1, 0, 1, 4);
  grid->addWidget(new QLabel(InsText("ページ番号をカンマで区切って指定します。範囲は 1-3 のように指定します。"), this), 2,
                  0, 1, 4);
  grid->addWidget(new QLabel(InsText("挿入する位置"), this), 3, 0, 1, 4);
  MakeInsertPlace(this, m_place, currentPage, "現在表示されているページ(&D)", grid, 4);
  AddInsertButtons(this, grid, 5);
}

void CInsertPageCopyDlg::accept() {
  const auto refuse = InsertRefusal(this, showMessage);
  int32_t page = m_page > 0 ? m_page : m_currentPage;
  if (!ReadWholeField(m_place.page, 1, std::max(m_pageCount, 1), page, refuse)) return;
  const icu::UnicodeString list = pwwindow::FromQString(m_pagesEdit->text());
  bool any = false;
  // Looks for the first page of the document that the list contains and stops there. In a document
  // of 5 pages "4,9" passes at page 4, while "7-9" matches nothing and is refused. With no pages
  // the loop does not run and any list is refused.
  for (int32_t p = 1; p <= m_pageCount && !any; ++p) any = QXMFCCommon::qxm_IsExistInNumberArea(list, p) != 0;
  if (!any) return refuse(InsText("ページ番号の指定に誤りがあります。"), m_pagesEdit);
  // The list is kept as typed, including numbers past the last page; the check above asks for one
  // existing page, not for all of them to exist.
  m_pages = m_pagesEdit->text();
  m_page = page;
  m_source = m_listSource->isChecked() ? 1 : 0;
  m_position = m_place.given->isChecked() ? 1 : 0;
  m_side = m_place.side->currentIndex();
  QDialog::accept();
}
