/*
 * Helps the user build a display format by category, with a live preview. The choices live in
 * m_model: each control's handler passes its change to the model and then calls ShowPreview, which
 * reads the result back. A category change goes through ShowCategory, which also refills the lists
 * and shows only the controls that category uses. Controls filled from the model must not signal
 * back as if the user had acted, so they are filled before their signals are connected or with
 * signals blocked.
 */
#include "window/text_format_dlg.h"
#include "window/context_help.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "textformat/format_tables.h"
#include "window/print_dlg.h"
#include "view/qt_text.h"

using pwwindow::FromQString;
using pwwindow::FromYenShown;
using pwwindow::ToQString;
using pwwindow::ToYenShown;

namespace {

// Signals are blocked because clearing and selecting would emit currentRowChanged, and the
// handlers would write those passing rows, -1 among them, into the model. An index outside the
// items leaves nothing selected.
void FillList(QListWidget* list, const std::vector<icu::UnicodeString>& items, int selected) {
  const QSignalBlocker block(list);
  list->clear();
  for (const auto& item : items) list->addItem(ToYenShown(item));
  list->setCurrentRow(selected >= 0 && selected < list->count() ? selected : -1);
}

}  // namespace

// The model is built first, since the controls take their texts and starting values from it.
CTextFormatDlg::CTextFormatDlg(const fpdlg::TextFormatModel::Source& source, const icu::UnicodeString& locale,
                               QWidget* parent)
    : QDialog(parent), m_model(source, locale) {
  setWindowTitle(QString::fromUtf8("表示形式入力支援"));
  pwwindow::InstallContextHelp(this, [] { return 201; });
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* categoryCaption = new QLabel(QString::fromUtf8("分類(&C)"), this);
  left->addWidget(categoryCaption);
  m_categories = new QListWidget(this);
  m_categories->setObjectName("1063");
  categoryCaption->setBuddy(m_categories);
  for (int i = 0; i < fpdlg::TextFormatModel::CategoryCount(); ++i)
    m_categories->addItem(ToQString(LoadFormatCategoryName(i)));
  left->addWidget(m_categories, 1);
  layout->addLayout(left);

  auto* right = new QVBoxLayout;
  m_result = new QLabel(this);
  m_result->setObjectName("1181");
  m_formatLine = new QLabel(this);
  m_formatLine->setObjectName("1182");
  right->addWidget(m_result);
  right->addWidget(m_formatLine);

  auto* grid = new QGridLayout;
  m_decimalsLabel = new QLabel(QString::fromUtf8("小数部の桁数(&F):"), this);
  // The callback ignores the text it is given and steps the count held in the model, then returns
  // the model's new count as text. Any limit on the count is therefore the model's to apply.
  m_decimals = new CPWStepLengthField(
      [this](const icu::UnicodeString&, int32_t step) {
        m_model.StepDecimals(step);
        ShowPreview();
        return icu::UnicodeString::fromUTF8(std::to_string(m_model.Decimals()));
      },
      this);
  m_decimals->setObjectName("1203");
  m_decimalsLabel->setBuddy(m_decimals);
  grid->addWidget(m_decimalsLabel, 0, 0);
  grid->addWidget(m_decimals, 0, 1);
  m_currencyLabel = new QLabel(QString::fromUtf8("通貨記号(&M):"), this);
  m_currencyLabel->setObjectName("1070");
  m_currency = new QComboBox(this);
  m_currency->setObjectName("1065");
  for (const auto& item : m_model.CurrencyItems()) m_currency->addItem(ToYenShown(item));
  m_currencyLabel->setBuddy(m_currency);
  grid->addWidget(m_currencyLabel, 1, 0);
  grid->addWidget(m_currency, 1, 1);
  m_grouping = new QCheckBox(ToQString(m_model.GroupingLabel()), this);
  m_grouping->setObjectName("1067");
  grid->addWidget(m_grouping, 2, 0, 1, 2);
  right->addLayout(grid);

  m_typeLabel = new QLabel(this);
  m_typeLabel->setObjectName("1069");
  right->addWidget(m_typeLabel);
  m_custom = new QLineEdit(ToYenShown(m_model.CustomText()), this);
  m_custom->setObjectName("1073");
  right->addWidget(m_custom);
  m_types = new QListWidget(this);
  m_types->setObjectName("1064");
  m_currencyStyles = new QListWidget(this);
  m_currencyStyles->setObjectName("1068");
  m_samples = new QListWidget(this);
  m_samples->setObjectName("1072");
  // One place for the category's list: the dialog keeps its size as the
  // category changes.
  m_lists = new QStackedWidget(this);
  // An empty page for categories that have no list. ShowCategory fetches it as widget(0), so it
  // must stay the first one added.
  m_lists->addWidget(new QWidget(m_lists));
  m_lists->addWidget(m_types);
  m_lists->addWidget(m_currencyStyles);
  m_lists->addWidget(m_samples);
  right->addWidget(m_lists, 1);
  m_description = new QLabel(this);
  m_description->setObjectName("1244");
  m_description->setWordWrap(true);
  right->addWidget(m_description);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("キャンセル"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  right->addWidget(buttons);
  layout->addLayout(right, 1);

  // Controls a category hides keep their room.
  for (QWidget* w : std::initializer_list<QWidget*>{m_decimalsLabel, m_decimals, m_currencyLabel, m_currency, m_grouping,
                                                    m_typeLabel, m_custom}) {
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
  }
  // Room for two lines is reserved, so a change between a one-line and a two-line description does
  // not move the layout.
  m_description->setMinimumHeight(m_description->fontMetrics().lineSpacing() * 2);

  // The starting values are set before the connections below, so they are not sent back to the
  // model. That is also why ShowCategory has to be called by hand here.
  m_grouping->setChecked(m_model.Grouping());
  m_decimals->edit()->setText(QString::number(m_model.Decimals()));
  m_categories->setCurrentRow(m_model.Category());
  ShowCategory();

  connect(m_categories, &QListWidget::currentRowChanged, this, [this](int row) {
    // A row of -1 means that no category is current; the model then keeps its last one.
    if (row < 0) return;
    m_model.SetCategory(row);
    ShowCategory();
  });
  connect(m_types, &QListWidget::currentRowChanged, this, [this](int row) {
    m_model.SetTypeIndex(row);
    ShowPreview();
  });
  connect(m_currencyStyles, &QListWidget::currentRowChanged, this, [this](int row) {
    m_model.SetCurrencyStyleIndex(row);
    ShowPreview();
  });
  // Choosing a sample replaces the custom text in the model, and the edit follows. The edit is
  // blocked meanwhile, or its textChanged would pass the same text to SetCustomText as though it
  // had been typed.
  connect(m_samples, &QListWidget::currentRowChanged, this, [this](int row) {
    m_model.SelectCustomSample(row);
    const QSignalBlocker block(m_custom);
    m_custom->setText(ToYenShown(m_model.CustomText()));
    ShowPreview();
  });
  connect(m_currency, &QComboBox::currentIndexChanged, this, [this](int item) {
    m_model.SetCurrencyItem(item);
    ShowPreview();
  });
  connect(m_grouping, &QCheckBox::toggled, this, [this](bool on) {
    m_model.SetGrouping(on);
    ShowPreview();
  });
  // The edit holds the text in its shown form, so it is converted back before the model gets it.
  connect(m_custom, &QLineEdit::textChanged, this, [this](const QString& text) {
    m_model.SetCustomText(FromYenShown(text));
    ShowPreview();
  });
  // textEdited is emitted for the user's typing but not for setText, so the correction made inside
  // this handler does not call it again.
  connect(m_decimals->edit(), &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!m_initialised) return;
    const QString shown = ToQString(m_model.SetDecimalsText(FromQString(text)));
    // Digits past 15 show 15; a text that is no number stays to be corrected.
    static const QRegularExpression kDigits("^[0-9]+$");
    // A typed "20" is replaced by "15". Text such as "3x", or an empty field, does not match the
    // pattern and is left as typed, even where the model's answer differs.
    if (shown != text && kDigits.match(text).hasMatch()) m_decimals->edit()->setText(shown);
    ShowPreview();
  });
  m_initialised = true;
}

// Brings every control into line with the model's current category. It must run after SetCategory,
// and once at construction.
void CTextFormatDlg::ShowCategory() {
  m_description->setText(ToQString(m_model.Description()));
  const QString label = ToQString(m_model.TypeLabel());
  m_typeLabel->setText(label);
  m_typeLabel->setVisible(!label.isEmpty());
  // The type label names the control it stands over, and its key goes there.
  QWidget* list = m_model.ShowsCustom()     ? static_cast<QWidget*>(m_samples)
                  : m_model.ShowsCurrency() ? static_cast<QWidget*>(m_currencyStyles)
                  : m_model.ShowsTypeList() ? static_cast<QWidget*>(m_types)
                                            : m_lists->widget(0);
  // The tests above run in order, custom first, then currency, then the type list, so the first
  // that holds decides the page.
  m_lists->setCurrentWidget(list);
  // For the custom category the label's key leads to the edit field, not to the sample list shown
  // on the page.
  m_typeLabel->setBuddy(m_model.ShowsCustom() ? static_cast<QWidget*>(m_custom) : list);
  m_currency->setVisible(m_model.ShowsCurrency());
  m_currencyLabel->setVisible(m_model.ShowsCurrency());
  m_decimals->setVisible(m_model.ShowsDecimals());
  m_decimalsLabel->setVisible(m_model.ShowsDecimals());
  m_grouping->setVisible(m_model.ShowsGrouping());
  m_custom->setVisible(m_model.ShowsCustom());
  // A category without a type list gets an empty one. The model's type index then falls outside
  // it, and FillList selects nothing.
  FillList(m_types, m_model.ShowsTypeList() ? m_model.TypeItems() : std::vector<icu::UnicodeString>(),
           m_model.TypeIndex());
  FillList(m_currencyStyles, m_model.CurrencyStyleItems(), m_model.CurrencyStyleIndex());
  FillList(m_samples, m_model.CustomSamples(), m_model.CustomIndex());
  {
    // Without the block, selecting the model's own currency would call SetCurrencyItem and run an
    // extra preview.
    const QSignalBlocker block(m_currency);
    m_currency->setCurrentIndex(m_model.CurrencyItem());
  }
  ShowPreview();
}

// Only reads from the model, so it has to be called after the model has been changed.
void CTextFormatDlg::ShowPreview() {
  m_result->setText(ToYenShown(m_model.ResultLine()));
  m_formatLine->setText(ToYenShown(m_model.FormatLine()));
}
