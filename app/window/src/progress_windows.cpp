/*
 * Shows the user that work is going on, through two progress dialogs and a splash window.
 * CCancelDialog is modeless: it pumps messages from a step timer and records a cancel in a flag,
 * staying alive until DestroyWindow(). CWaitDlg polls a shared event on a timer and ends with
 * Accepted when the event is set, or sets it itself on cancel. The splash is a single window held
 * in g_splash, which goes after a timeout or at the first key or mouse press.
 */
#include "window/progress_windows.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "mfc/win_app.h"
#include "uicommon/qxm_trace.h"
#include "window/product_picture.h"
#include "view/qt_text.h"

// ---- CCancelDialog

CCancelDialog::CCancelDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("199");
  setWindowTitle("処理中...");
}

CCancelDialog::~CCancelDialog() { m_progress.DestroyWindow(); }

// Only stores the values; Create() reads them once, so this has to be called first.
void CCancelDialog::Configure(const icu::UnicodeString& caption, bool showProgress, bool showCounter) {
  m_strCaption = caption;
  m_bShowProgress = showProgress;
  m_bShowCounter = showCounter;
}

// Call it once, after Configure(): a widget takes only one layout.
bool CCancelDialog::Create() {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("現在処理中です。しばらくお待ち下さい。", this));
  m_counter = new QLabel("9999/10000", this);
  m_counter->setObjectName("1243");
  m_counter->setVisible(m_bShowCounter);
  layout->addWidget(m_counter);
  m_progress.Create(this, m_bShowProgress);
  m_progress.GetSafeHwnd()->setObjectName("1078");
  layout->addWidget(m_progress.GetSafeHwnd());
  auto* cancel = new QPushButton("キャンセル", this);
  cancel->setObjectName("2");
  connect(cancel, &QPushButton::clicked, this, &CCancelDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(cancel);
  layout->addLayout(row);
  if (!m_strCaption.isEmpty()) setWindowTitle(pwwindow::ToQString(m_strCaption));
  setModal(false);
  if (QWidget* parent = parentWidget()) {
    // Places the dialog one title bar height to the right of the parent's corner and two below it:
    // a height of 30 gives an offset of (30, 60).
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    move(parent->frameGeometry().topLeft() + QPoint(caption, 2 * caption));
  }
  show();
  return true;
}

void CCancelDialog::SetCounterText(const icu::UnicodeString& text) {
  if (m_counter) m_counter->setText(pwwindow::ToQString(text));
}

QString CCancelDialog::GetCounterText() const { return m_counter ? m_counter->text() : QString(); }

// The timer is made on first use and fires once per start. Calling this while it runs begins the
// 150 ms again.
void CCancelDialog::StartStepTimer() {
  if (!m_stepTimer) {
    m_stepTimer = new QTimer(this);
    m_stepTimer->setSingleShot(true);
    connect(m_stepTimer, &QTimer::timeout, this, &CCancelDialog::OnStepTimer);
  }
  m_stepTimer->start(150);
}

bool CCancelDialog::IsStepTimerRunning() const { return m_stepTimer && m_stepTimer->isActive(); }

// Pumping comes first because it may deliver the click on the cancel button. The flag is tested
// after it; otherwise StartStepTimer() would restart the timer that reject() has just stopped.
void CCancelDialog::OnStepTimer() {
  mfcwin::PumpWaitingMessages();
  if (m_bCancelled) return;
  m_progress.OffsetPos(1);
  update();
  StartStepTimer();
}

// Does not call QDialog::reject(): the window is only hidden, and m_bCancelled tells of the
// cancel.
void CCancelDialog::reject() {
  if (m_stepTimer) m_stepTimer->stop();
  hide();
  m_bCancelled = true;
}

// Deletion waits for the event loop, so this may be called from the dialog's own slots, but the
// dialog must have been created with new.
void CCancelDialog::DestroyWindow() {
  if (m_stepTimer) m_stepTimer->stop();
  hide();
  if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr) {
    main->raise();
    main->activateWindow();
  }
  deleteLater();
}

// ---- CWaitDlg

CWaitDlg::CWaitDlg(std::shared_ptr<CWaitEvent> event, QWidget* parent) : QDialog(parent), m_event(std::move(event)) {
  setObjectName("24013");
  setWindowTitle("処理中...");
}

// Message, range, period and the cancel option are read here once, so they must be set before.
void CWaitDlg::Start() {
  setWindowTitle("Quillmark６");
  auto* layout = new QVBoxLayout(this);
  m_text = new QLabel("しばらくお待ちください。", this);
  m_text->setObjectName("1243");
  if (!m_strMessage.isEmpty()) m_text->setText(pwwindow::ToQString(m_strMessage));
  layout->addWidget(m_text);
  m_progress.Create(this, true);
  m_progress.GetSafeHwnd()->setObjectName("1078");
  m_progress.SetRange32(m_nRangeStart, m_nRangeEnd);
  layout->addWidget(m_progress.GetSafeHwnd());
  m_cancel = new QPushButton("キャンセル", this);
  m_cancel->setObjectName("2");
  m_cancel->setVisible(m_bCancellable);
  connect(m_cancel, &QPushButton::clicked, this, &CWaitDlg::reject);
  layout->addWidget(m_cancel, 0, Qt::AlignRight);
  m_timer = new QTimer(this);
  connect(m_timer, &QTimer::timeout, this, &CWaitDlg::OnTimer);
  m_timer->start(m_nPeriod);
}

int CWaitDlg::TimerInterval() const { return m_timer ? m_timer->interval() : -1; }

// Asks isHidden() rather than isVisible(), so the answer is right even before the dialog itself is
// on screen.
bool CWaitDlg::IsCancelShown() const { return m_cancel && !m_cancel->isHidden(); }

QString CWaitDlg::GetMessageText() const { return m_text ? m_text->text() : QString(); }

void CWaitDlg::paintEvent(QPaintEvent* event) {
  m_bPainted = true;
  QDialog::paintEvent(event);
}

// Completion is noticed at the next tick, up to one m_nPeriod late. The bar waits for the first
// paint, so no progress is used up unseen.
void CWaitDlg::OnTimer() {
  if (m_event && m_event->IsSet()) {
    QXMFCCommon::qxm_DebugTrace(0, "CWaitDlg::OnTimer() OK\n");
    if (m_timer) m_timer->stop();
    done(QDialog::Accepted);
    return;
  }
  // The bar stays full at its end.
  if (m_bPainted) m_progress.OffsetPos(1);
}

// Escape and the close box also arrive here, so a dialog that cannot be cancelled ignores them
// too. Setting the event tells its other holders to stop; Rejected tells this from a normal end.
void CWaitDlg::reject() {
  if (!m_bCancellable) return;
  if (m_event) m_event->Set();
  QXMFCCommon::qxm_DebugTrace(0, "CWaitDlg::OnCancel() Cancel\n");
  if (m_timer) m_timer->stop();
  done(QDialog::Rejected);
}

// ---- CSplashWnd

namespace {
CSplashWnd* g_splash = nullptr;
}

CSplashWnd::CSplashWnd(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName("CSplashWnd");
  m_image = pwwindow::PaintProductPicture(420, 240);
  setFixedSize(m_image.size());
  setCursor(Qt::ArrowCursor);
  // close() also deletes the window, so nobody else may delete it.
  setAttribute(Qt::WA_DeleteOnClose);
  if (parent) {
    const QRect p = parent->frameGeometry();
    move(p.center() - QPoint(width() / 2, height() / 2));
  }
  m_timer = new QTimer(this);
  m_timer->setSingleShot(true);
  connect(m_timer, &QTimer::timeout, this, [] { HideSplash(); });
  m_timer->start(750);
}

// HideSplash() clears the pointer before the deletion happens, and a new splash may be up by then;
// only its own entry may be cleared.
CSplashWnd::~CSplashWnd() {
  if (g_splash == this) g_splash = nullptr;
}

// Gives nullptr also when a splash is already up; Current() returns that one.
CSplashWnd* CSplashWnd::ShowSplash(QWidget* parent, bool enabled) {
  if (!enabled || g_splash) return nullptr;
  g_splash = new CSplashWnd(parent);
  g_splash->show();
  // Paints at once, without waiting for the event loop to run.
  g_splash->repaint();
  return g_splash;
}

CSplashWnd* CSplashWnd::Current() { return g_splash; }

int CSplashWnd::TimerInterval() const { return m_timer ? m_timer->interval() : -1; }

// Returns true for the event that hides the splash. Qt sends ShortcutOverride ahead of KeyPress,
// so a key usually takes effect there.
bool CSplashWnd::FilterAppMessage(QEvent* event) {
  if (!g_splash || !event) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
      HideSplash();
      return true;
    default:
      return false;
  }
}

void CSplashWnd::HideSplash() {
  CSplashWnd* splash = g_splash;
  if (!splash) return;
  // Cleared before close(), so a nested call finds no splash and returns.
  g_splash = nullptr;
  QWidget* parent = splash->parentWidget();
  splash->close();
  if (parent) parent->update();
}

void CSplashWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, m_image);
}
