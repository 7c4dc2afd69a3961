/*
 * Runs the scanner layer's dialogs, queued calls and waits on Qt's event loop. The two dialogs are
 * built from plain names and settings, run modally, and hand back a row or changed settings only
 * when accepted. Posted calls and messages run later from the loop, never inside the call that
 * queued them. Watching holds one descriptor at a time, and a new watch replaces the old one. A
 * wait runs nested loops, first with user input held back, then, if it lasts and a busy handler is
 * set, with input let through to the busy window.
 */
#include "twain/qt_twain_host.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace fptwain {
namespace {

struct ModeChoice {
  // The value is what the settings store; the label is only shown.
  const char* value;
  const char* label;
};
const ModeChoice kScanModes[] = {{"Color", "カラー"}, {"Gray", "グレースケール"}, {"Lineart", "白黒"}};

}  // namespace

CTwainSelectDlg::CTwainSelectDlg(const std::vector<std::string>& names, int current, QWidget* parent)
    : QDialog(parent), m_list(new QListWidget(this)), m_note(new QLabel(this)) {
  setWindowTitle(QString::fromUtf8("スキャナーの選択"));
  for (const std::string& n : names) m_list->addItem(QString::fromStdString(n));
  // An index out of range, such as -1, sets no row.
  if (current >= 0 && current < m_list->count()) m_list->setCurrentRow(current);
  // An empty list alone says nothing: the reason and what to check.
  m_note->setWordWrap(true);
  m_note->setText(QString::fromUtf8("スキャナーが見つかりません。スキャナーの接続と電源を確かめてください。"
                                    "ネットワークのスキャナーは SANE の設定 (saned, net.conf) が要ります。"));
  m_note->setVisible(names.empty());
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  m_select = buttons->button(QDialogButtonBox::Ok);
  m_select->setText(QString::fromUtf8("選択"));
  // Set by hand here, because the signal is connected below only after the first row was set.
  m_select->setEnabled(m_list->currentRow() >= 0);
  connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { m_select->setEnabled(row >= 0); });
  buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("キャンセル"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_note);
  layout->addWidget(m_list);
  layout->addWidget(buttons);
}

int CTwainSelectDlg::selectedIndex() const { return m_list->currentRow(); }

CTwainSourceDlg::CTwainSourceDlg(const std::string& device, const ScanSettings& settings, QWidget* parent)
    : QDialog(parent), m_mode(new QComboBox(this)), m_resolution(new QSpinBox(this)), m_source(new QComboBox(this)) {
  setWindowTitle(QString::fromStdString(device));
  for (const ModeChoice& m : kScanModes) {
    m_mode->addItem(QString::fromUtf8(m.label), QString::fromUtf8(m.value));
    // The item just added is the last: "Gray" comes second, so the count is 2 and the index 1. A
    // mode not in the table leaves the first entry chosen.
    if (settings.mode == m.value) m_mode->setCurrentIndex(m_mode->count() - 1);
  }
  // The range must come before the value: a spin box starts at 0 to 99 and would cut 300 down to
  // 99. A limit of 0 or less falls back to 1 or 4800.
  m_resolution->setRange(settings.minResolution > 0 ? settings.minResolution : 1,
                         settings.maxResolution > 0 ? settings.maxResolution : 4800);
  m_resolution->setSuffix(" dpi");
  m_resolution->setValue(settings.resolution);
  for (const std::string& s : settings.sources) {
    m_source->addItem(QString::fromStdString(s));
    if (s == settings.source) m_source->setCurrentIndex(m_source->count() - 1);
  }
  // With one source or none there is nothing to choose.
  m_source->setEnabled(m_source->count() > 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8("スキャン"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("閉じる"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* form = new QFormLayout;
  form->addRow(QString::fromUtf8("モード"), m_mode);
  form->addRow(QString::fromUtf8("解像度"), m_resolution);
  form->addRow(QString::fromUtf8("読み取り元"), m_source);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void CTwainSourceDlg::apply(ScanSettings& settings) const {
  settings.mode = m_mode->currentData().toString().toStdString();
  settings.resolution = m_resolution->value();
  // With no sources listed, the old source stays instead of being overwritten with an empty text.
  if (m_source->count() > 0) settings.source = m_source->currentText().toStdString();
}

QtTwainHost::QtTwainHost(QWidget* owner) : m_owner(owner) {}

QtTwainHost::~QtTwainHost() { Unwatch(); }

int QtTwainHost::SelectSource(const std::vector<std::string>& names, int current) {
  CTwainSelectDlg dlg(names, current, m_owner);
  if (dlg.exec() != QDialog::Accepted) return -1;
  return dlg.selectedIndex();
}

bool QtTwainHost::ShowSourceDialog(const std::string& device, ScanSettings& settings) {
  CTwainSourceDlg dlg(device, settings, m_owner);
  // On cancel the settings stay as they were.
  if (dlg.exec() != QDialog::Accepted) return false;
  dlg.apply(settings);
  return true;
}

void QtTwainHost::Post(std::function<void()> call) {
  // Queued even when called on the host's own thread, so this returns before the call runs. A call
  // still waiting when the host is destroyed is dropped.
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void QtTwainHost::PostMessage(const TW_WINMSG& message) {
  QMetaObject::invokeMethod(
      this,
      [this, message] {
        // The handler is looked up on delivery, so one set after posting still gets the message.
        if (onMessage) onMessage(message);
      },
      Qt::QueuedConnection);
}

void QtTwainHost::Watch(int fd, std::function<void()> ready) {
  Unwatch();
  m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  // The signal repeats while the descriptor stays readable, so the callback has to read from it or
  // stop the watch.
  connect(m_notifier, &QSocketNotifier::activated, this, [ready] { ready(); });
}

void QtTwainHost::Unwatch() {
  if (!m_notifier) return;
  // The call may come from the notifier's own signal.
  m_notifier->setEnabled(false);
  // Deleted only once control is back in the event loop; deleting it here could destroy the
  // callback that is still running.
  m_notifier->deleteLater();
  m_notifier = nullptr;
}

// Handles waiting events for at most 20 ms, and returns at once when there are none.
void QtTwainHost::Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }

void QtTwainHost::WaitUntil(const std::function<bool()>& done) {
  if (done()) return;
  // Override cursors stack, so this one is paired with the restore at the end.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QEventLoop loop;
  QTimer poll;
  QElapsedTimer waited;
  waited.start();
  // A short wait keeps the input for later; a long one gets the busy window,
  // which takes it.
  bool windowShown = false;
  // Checked every 10 ms. Work done after 90 ms ends the first loop with no window shown; work of
  // 500 ms leaves it at about 200 ms, opens the window and waits on in the second loop. Once the
  // window is shown, only the finished work quits a loop.
  connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done() || (onBusy && !windowShown && waited.elapsed() >= kBusyWindowDelayMs)) loop.quit();
  });
  poll.start(10);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!done() && onBusy) {
    onBusy(true);
    windowShown = true;
    // Input is let in here, since the modal window is there to take it.
    loop.exec();
  }
  while (!done()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (windowShown) onBusy(false);
  QApplication::restoreOverrideCursor();
}

}  // namespace fptwain
