/*
 * Shows a save dialog that embeds a Qt file chooser above a panel of PDF output options. The
 * constructor copies the request's options into m_options, fills the panel from that copy and then
 * connects the panel's signals, so filling it runs none of its handlers. From then on the controls
 * edit m_options, and the file type and range mode decide which of them are enabled. accept()
 * checks the name and page range and then writes path, type, options and password to m_request;
 * cancelling writes nothing there.
 */
#include "window/save_as_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/resource_strings.h"
#include "window/frame_dialogs.h"
#include "view/qt_text.h"

namespace {

QString SaveDlgText(const char* utf8) { return QString::fromUtf8(utf8); }

// The leading digits of a page edit, as the edit stores them; no digits: 0.
int LeadingPageNumber(const QString& text) {
  // Leading spaces are skipped and the scan stops at the first character outside 0 to 9, so " 12a"
  // gives 12, while "-3" and an empty edit give 0. As the first page is at least 1, a 0 counts as
  // out of range.
  int value = 0;
  int i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i].unicode() - '0');
    if (value > 1000000000) return 1000000000;
  }
  return value;
}

}  // namespace

CPWPageStepField::CPWPageStepField(QWidget* parent) : QAbstractSpinBox(parent) {
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  setAccelerated(false);
  setKeyboardTracking(true);
}

// Passes the signed step count on without touching the text; the owner decides whether the step is
// allowed and writes the new number. Without onStep the arrows do nothing.
void CPWPageStepField::stepBy(int steps) {
  if (onStep) onStep(steps);
}

// Sets a width measure, not a limit: m_largest feeds sizeHint(), while the range checks are in the
// dialog. updateGeometry() makes the layout ask for the hint again.
void CPWPageStepField::SetLargest(int largest) {
  m_largest = std::max(1, largest);
  updateGeometry();
}

// As a spin box measures its widest value: the digits of the largest number (five
// at least) at the widest digit's advance, room for the cursor, and the style's
// frame and buttons.
QSize CPWPageStepField::sizeHint() const {
  ensurePolished();
  const QFontMetrics fm(fontMetrics());
  int digit = 0;
  for (char c = '0'; c <= '9'; ++c) digit = std::max(digit, fm.horizontalAdvance(QLatin1Char(c)));
  const int digits = std::max(5, static_cast<int>(QString::number(m_largest).size()));
  const int w = digit * digits + fm.horizontalAdvance(QLatin1Char(' ')) + 2;
  const QMargins margins = lineEdit()->textMargins() + lineEdit()->contentsMargins();
  QStyleOptionSpinBox opt;
  initStyleOption(&opt);
  const QSize text(w + margins.left() + margins.right(), lineEdit()->sizeHint().height());
  return style()->sizeFromContents(QStyle::CT_SpinBox, &opt, text, this);
}

CPWPdfOutSaveAsFileDlg::CPWPdfOutSaveAsFileDlg(CPWSaveDialogRequest& request, bool suiteLink, QWidget* parent)
    : QDialog(parent),
      m_request(request),
      m_options(request.options),
      m_saveAs(request.showPassword),
      m_suiteLink(suiteLink) {
  setWindowTitle(request.title.isEmpty() ? SaveDlgText("名前を付けて保存") : pwwindow::ToQString(request.title));
  auto* layout = new QVBoxLayout(this);

  // The chooser, embedded: its Save and Cancel end this dialog.
  m_files = new QFileDialog(this);
  m_files->setWindowFlags(Qt::Widget);
  // A native dialog cannot be embedded, and FileName() and SetFileName() look for the name edit
  // inside Qt's own dialog.
  m_files->setOption(QFileDialog::DontUseNativeDialog, true);
  m_files->setAcceptMode(QFileDialog::AcceptSave);
  m_files->setFileMode(QFileDialog::AnyFile);
  const QStringList filters = pwwindow::QtFileFilter(request.filter).split(";;", Qt::SkipEmptyParts);
  if (!filters.isEmpty()) m_files->setNameFilters(filters);
  // File types count from 1, list entries from 0. With two filters an index of 0 becomes 1 and 5
  // becomes 2; the inner max keeps the upper bound at 1 when there are no filters, because clamp
  // needs its bounds in order.
  m_fileType = std::clamp(request.filterIndex, 1, std::max<int>(1, filters.size()));
  if (!filters.isEmpty()) m_files->selectNameFilter(filters[m_fileType - 1]);
  // A proposal in a folder the user cannot write to (the paper's, say)
  // starts in the last folder used or the documents folder instead.
  QString proposal = pwwindow::ToQString(request.path);
  QString folder = pwwindow::ToQString(request.initialFolder);
  // An initial folder that is not an existing directory is taken as a file path and cut to the
  // folder that holds it.
  if (!folder.isEmpty() && !QFileInfo(folder).isDir()) folder = QFileInfo(folder).absolutePath();
  const QString proposalFolder = QFileInfo(proposal).isAbsolute() ? QFileInfo(proposal).absolutePath() : folder;
  if (!proposalFolder.isEmpty()) {
    const QString start = pwwindow::DialogStartFolder(proposalFolder, true);
    if (start != proposalFolder) {
      folder = start;
      if (!proposal.isEmpty()) proposal = QDir(start).filePath(QFileInfo(proposal).fileName());
    }
  }
  if (!folder.isEmpty()) m_files->setDirectory(folder);
  // The suffix is wanted without star or dot: *.pdf and .pdf both become pdf. In save-as mode it
  // follows the file type, otherwise the request's default extension.
  QString suffix = m_saveAs ? Extension(m_fileType) : pwwindow::ToQString(request.defaultExtension);
  suffix.remove(QLatin1Char('*'));
  if (suffix.startsWith('.')) suffix.remove(0, 1);
  m_files->setDefaultSuffix(suffix);
  if (!proposal.isEmpty()) m_files->selectFile(proposal);
  layout->addWidget(m_files, 1);
  // A dialog made as a child stays hidden until shown.
  m_files->setVisible(true);
  connect(m_files, &QFileDialog::accepted, this, [this] { accept(); });
  connect(m_files, &QFileDialog::rejected, this, [this] { reject(); });
  connect(m_files, &QFileDialog::filterSelected, this, [this, filters](const QString& f) {
    const int at = static_cast<int>(filters.indexOf(f));
    if (at >= 0) SetFileType(at + 1);
  });

  // The options.
  auto* options = new QWidget(this);
  auto* grid = new QGridLayout(options);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* rangeBox = new QGroupBox(SaveDlgText("出力するページの範囲"), options);
  auto* range = new QGridLayout(rangeBox);
  m_all = new QRadioButton(SaveDlgText("全て(&A)"), rangeBox);
  m_current = new QRadioButton(SaveDlgText("現在のページ(&C)"), rangeBox);
  m_pages = new QRadioButton(SaveDlgText("ページ指定(&G):"), rangeBox);
  auto* group = new QButtonGroup(rangeBox);
  for (QRadioButton* b : {m_all, m_current, m_pages}) group->addButton(b);
  m_from = new CPWPageStepField(rangeBox);
  m_to = new CPWPageStepField(rangeBox);
  m_fromLabel = new QLabel(SaveDlgText("ページから(&F)"), rangeBox);
  m_toLabel = new QLabel(SaveDlgText("ページまで(&E)"), rangeBox);
  m_fromLabel->setBuddy(m_from);
  m_toLabel->setBuddy(m_to);
  range->addWidget(m_all, 0, 0, 1, 5);
  range->addWidget(m_current, 1, 0, 1, 5);
  range->addWidget(m_pages, 2, 0);
  range->addWidget(m_from, 2, 1);
  range->addWidget(m_fromLabel, 2, 2);
  range->addWidget(m_to, 2, 3);
  range->addWidget(m_toLabel, 2, 4);
  grid->addWidget(rangeBox, 0, 0, 4, 1);

  m_objectsOnly = new QCheckBox(SaveDlgText("オブジェクトのみを出力する(&K)"), options);
  m_showAfter = new QCheckBox(SaveDlgText("出力後、PDFを表示する(&V)"), options);
  m_layers = new QCheckBox(SaveDlgText("レイヤーの表示/非表示を無視する(&L)"), options);
  m_header = new QCheckBox(SaveDlgText("ヘッダー(&D)"), options);
  m_footer = new QCheckBox(SaveDlgText("フッター(&J)"), options);
  m_pdfSettings = new QPushButton(SaveDlgText("PDF出力設定(&O)..."), options);
  m_hfButton = new QPushButton(SaveDlgText("ヘッダー/フッター設定(&H)..."), options);
  m_passwordLabel = new QLabel(SaveDlgText("編集情報にパスワードを設定(&P):"), options);
  m_password = new QLineEdit(options);
  m_password->setEchoMode(QLineEdit::Password);
  m_passwordLabel->setBuddy(m_password);
  grid->addWidget(m_objectsOnly, 0, 1, 1, 2);
  grid->addWidget(m_showAfter, 1, 1, 1, 2);
  grid->addWidget(m_layers, 2, 1, 1, 2);
  grid->addWidget(m_header, 3, 1);
  grid->addWidget(m_footer, 3, 2);
  grid->addWidget(m_hfButton, 4, 1, 1, 2);
  grid->addWidget(m_pdfSettings, 4, 0);
  grid->addWidget(m_passwordLabel, 5, 0);
  grid->addWidget(m_password, 5, 1, 1, 2);
  grid->setRowStretch(6, 1);
  layout->addWidget(options, 0);

  // The options shown, in order.
  m_objectsOnly->setChecked(m_options.objectsOnly);
  // With a suite link the choice is cleared in m_options too, not just in the box, so accept()
  // hands back false; ApplyEnableRule() disables the box.
  if (m_suiteLink) m_options.openAfterOutput = false;
  m_showAfter->setChecked(m_options.openAfterOutput);
  m_password->setVisible(m_saveAs);
  m_passwordLabel->setVisible(m_saveAs);
  // The box says ignore and the option says respect, so the value is inverted here and again in
  // the click handler.
  m_layers->setChecked(!m_options.respectLayers);
  m_layers->setVisible(false);
  m_header->setChecked(m_options.header);
  m_footer->setChecked(m_options.footer);
  // These two are the fixed limits of the page range, while m_options.firstPage and lastPage hold
  // the numbers being edited. A request with first page 0 and limit 0 gives the range 1 to 1.
  m_firstPage = std::max(1, m_options.firstPage);
  m_pageCount = std::max(1, m_options.rangeLimit);
  for (CPWPageStepField* f : {m_from, m_to}) f->SetLargest(m_pageCount);
  // A single page leaves nothing to choose, so the mode becomes 1, all pages.
  if (m_pageCount == 1) m_options.rangeKind = 1;
  m_all->setChecked(m_options.rangeKind == 1);
  m_current->setChecked(m_options.rangeKind == 2);
  m_pages->setChecked(m_options.rangeKind == 3);
  EnableRangeControls(m_options.rangeKind == 3);
  ShowNumber(m_from, m_firstPage);
  ShowNumber(m_to, m_pageCount);
  // The text signals are not connected yet, so the numbers just shown are copied into m_options by
  // hand.
  m_options.firstPage = m_firstPage;
  m_options.lastPage = m_pageCount;
  ApplyEnableRule();
  m_password->setText(pwwindow::ToQString(request.password));

  // What the controls change.
  connect(m_all, &QRadioButton::clicked, this, [this] { SetRangeMode(1); });
  connect(m_current, &QRadioButton::clicked, this, [this] { SetRangeMode(2); });
  connect(m_pages, &QRadioButton::clicked, this, [this] { SetRangeMode(3); });
  m_from->onStep = [this](int steps) { StepFrom(steps); };
  m_to->onStep = [this](int steps) { StepTo(steps); };
  // Typing, arrow steps and resets all reach m_options through the edit's text, so the stored
  // numbers follow what is shown, even while it is out of range.
  connect(m_from->edit(), &QLineEdit::textChanged, this,
          [this](const QString& t) { m_options.firstPage = LeadingPageNumber(t); });
  connect(m_to->edit(), &QLineEdit::textChanged, this,
          [this](const QString& t) { m_options.lastPage = LeadingPageNumber(t); });
  m_from->installEventFilter(this);
  m_to->installEventFilter(this);
  connect(m_objectsOnly, &QCheckBox::clicked, this, [this](bool on) { m_options.objectsOnly = on; });
  connect(m_showAfter, &QCheckBox::clicked, this, [this](bool on) { m_options.openAfterOutput = on; });
  connect(m_layers, &QCheckBox::clicked, this, [this](bool on) { m_options.respectLayers = !on; });
  connect(m_header, &QCheckBox::clicked, this, [this](bool on) { m_options.header = on; });
  connect(m_footer, &QCheckBox::clicked, this, [this](bool on) { m_options.footer = on; });
  connect(m_pdfSettings, &QPushButton::clicked, this, [this] {
    if (onPdfSettings) onPdfSettings();
  });
  connect(m_hfButton, &QPushButton::clicked, this, [this] {
    if (onHeaderFooter) onHeaderFooter();
  });
}

QString CPWPdfOutSaveAsFileDlg::Extension(int type) const {
  if (type == 1) return pwwindow::ToQString(FormpenLoadString(41525));
  if (type == 2) return pwwindow::ToQString(FormpenLoadString(41526));
  return QString();
}

// Reads the name as typed from the chooser's own line edit, found by its object name; if there is
// none, the first selected file stands in.
QString CPWPdfOutSaveAsFileDlg::FileName() const {
  if (auto* edit = m_files->findChild<QLineEdit*>("fileNameEdit")) return edit->text();
  const QStringList chosen = m_files->selectedFiles();
  return chosen.isEmpty() ? QString() : QFileInfo(chosen.first()).fileName();
}

void CPWPdfOutSaveAsFileDlg::SetFileName(const QString& name) {
  if (auto* edit = m_files->findChild<QLineEdit*>("fileNameEdit"))
    edit->setText(name);
  else
    m_files->selectFile(name);
}

// Brings filter, file name, default suffix and enabled controls in line with a 1-based file type.
// When the user has picked the filter, the test before selectNameFilter() finds it already
// selected.
void CPWPdfOutSaveAsFileDlg::SetFileType(int type) {
  m_fileType = type;
  const QStringList filters = m_files->nameFilters();
  if (type >= 1 && type <= filters.size() && m_files->selectedNameFilter() != filters[type - 1])
    m_files->selectNameFilter(filters[type - 1]);
  if (m_saveAs) {
    // The name keeps its title and takes the type's extension.
    const QString name = FileName();
    // The dot must not be the first character: plan.pdf has the title plan, while .pdf counts as a
    // title as a whole.
    const int dot = static_cast<int>(name.lastIndexOf('.'));
    const QString title = dot > 0 ? name.left(dot) : name;
    const QString ext = Extension(type);
    SetFileName(title + ext);
    if (!ext.isEmpty()) m_files->setDefaultSuffix(ext.mid(1));
  }
  ApplyEnableRule();
}

void CPWPdfOutSaveAsFileDlg::EnableRangeControls(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{m_fromLabel, m_from, m_toLabel, m_to}) w->setEnabled(on);
}

// Sets the enabled states from file type, page count, range mode and suite link, and has to run
// again when the file type changes. m_all is not touched, so all pages can still be chosen.
void CPWPdfOutSaveAsFileDlg::ApplyEnableRule() {
  const std::initializer_list<QWidget*> pdfOptions{m_pdfSettings, m_objectsOnly, m_layers, m_hfButton, m_header,
                                                   m_footer};
  if (m_saveAs && m_fileType == 1) {
    for (QWidget* w : {m_current, m_pages}) w->setEnabled(false);
    EnableRangeControls(false);
    for (QWidget* w : pdfOptions) w->setEnabled(false);
    m_showAfter->setEnabled(false);
    return;
  }
  // In save-as mode, types other than 1 and 2 leave the controls as they were.
  if (m_saveAs && m_fileType != 2) return;
  if (m_pageCount < 2) {
    for (QWidget* w : {m_current, m_pages}) w->setEnabled(false);
    EnableRangeControls(false);
  } else {
    for (QWidget* w : {m_current, m_pages}) w->setEnabled(true);
    // Back from the project type the range follows its mode again.
    EnableRangeControls(m_options.rangeKind == 3);
  }
  for (QWidget* w : pdfOptions) w->setEnabled(true);
  m_showAfter->setEnabled(!m_suiteLink);
}

void CPWPdfOutSaveAsFileDlg::SetRangeMode(int mode) {
  m_options.rangeKind = mode;
  EnableRangeControls(mode == 3);
}

// setText() sends textChanged when the text differs, and the connected handler stores the number,
// so the step and focus code need not set m_options itself.
void CPWPdfOutSaveAsFileDlg::ShowNumber(CPWPageStepField* field, int value) {
  field->edit()->setText(QString::number(value));
}

// A step past a limit is refused, not shortened: with limits 1 and 10, a step of -10 from page 5
// leaves 5. From an empty edit, stored as 0, one step up gives 1.
void CPWPdfOutSaveAsFileDlg::StepFrom(int steps) {
  const int value = m_options.firstPage + steps;
  if (value < m_firstPage || value > m_options.lastPage) return;
  ShowNumber(m_from, value);
}

void CPWPdfOutSaveAsFileDlg::StepTo(int steps) {
  const int value = m_options.lastPage + steps;
  if (value < m_options.firstPage || value > m_pageCount) return;
  ShowNumber(m_to, value);
}

bool CPWPdfOutSaveAsFileDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && (watched == m_from || watched == m_to)) {
    CPWPageStepField* field = static_cast<CPWPageStepField*>(watched);
    bool reset = false;
    // The first page falls back to the lowest page and the last page to the highest, not to the
    // nearest valid number: with 1 to 10 allowed, an emptied last page becomes 10.
    if (field == m_from && (m_options.firstPage < m_firstPage || m_options.firstPage > m_options.lastPage)) {
      ShowNumber(m_from, m_firstPage);
      reset = true;
    } else if (field == m_to && (m_options.lastPage < m_options.firstPage || m_options.lastPage > m_pageCount)) {
      ShowNumber(m_to, m_pageCount);
      reset = true;
    }
    // The focus goes back once the change of focus is over.
    if (reset) QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
  }
  return QDialog::eventFilter(watched, event);
}

void CPWPdfOutSaveAsFileDlg::accept() {
  QStringList chosen = m_files->selectedFiles();
  if (chosen.isEmpty() || QFileInfo(chosen.first()).fileName().isEmpty()) {
    // The embedded chooser hides itself when it accepts, so it is shown again for the user to pick
    // a name.
    m_files->show();
    return;
  }
  // A range still out of its limits (OK pressed from the edit) is corrected
  // as leaving the edit would.
  if (m_options.rangeKind == 3) {
    // The first page is settled before the last is tested against it: with limits 1 and 10, a
    // range of 8 to 3 becomes 1 to 3.
    if (m_options.firstPage < m_firstPage || m_options.firstPage > m_options.lastPage)
      m_options.firstPage = m_firstPage;
    if (m_options.lastPage < m_options.firstPage || m_options.lastPage > m_pageCount) m_options.lastPage = m_pageCount;
  }
  QString path = chosen.first();
  // A name without a suffix gets the default one: plan becomes plan.pdf when the suffix is pdf,
  // while plan.v2 stays, because v2 counts as its suffix.
  if (QFileInfo(path).suffix().isEmpty() && !m_files->defaultSuffix().isEmpty())
    path += '.' + m_files->defaultSuffix();
  m_request.path = pwwindow::FromQString(path);
  m_request.filterIndex = m_fileType;
  m_request.options = m_options;
  // The password field is hidden outside save-as mode, so the request keeps its own password then.
  if (m_saveAs) m_request.password = pwwindow::FromQString(m_password->text());
  QDialog::accept();
}
