// Windows that keep the user informed while the program is busy or starting:
// the progress window with Cancel of long document steps, the wait window
// that closes when its event is set, and the start-up picture.
#pragma once
#include <QDialog>
#include <QImage>
#include <QWidget>

#include <atomic>
#include <memory>

#include <unicode/unistr.h>

#include "mfc/progress_ctrl.h"

class QLabel;
class QPushButton;
class QTimer;

// A long step's progress window (modeless), with a Cancel button whose press
// the step reads at its next part.
class CCancelDialog : public QDialog {
public:
  explicit CCancelDialog(QWidget* parent);
  ~CCancelDialog() override;

  void Configure(const icu::UnicodeString& caption, bool showProgress, bool showCounter);
  // Makes and shows the window one caption height right of and two below
  // the parent's top-left corner.
  bool Create();
  CProgressCtrl& GetProgress() { return m_progress; }
  // The counter's text ("9999/10000").
  void SetCounterText(const icu::UnicodeString& text);
  QString GetCounterText() const;
  bool IsCancelled() const { return m_bCancelled; }
  // Advances the bar by one every 150 ms until cancelled or destroyed.
  void StartStepTimer();
  bool IsStepTimerRunning() const;
  // One tick of the step timer.
  void OnStepTimer();
  // Cancel and Escape: the timer stops, the window hides, the flag is set.
  void reject() override;
  // Ends the window; the main window comes to the front.
  void DestroyWindow();

private:
  icu::UnicodeString m_strCaption;
  bool m_bShowProgress = true;
  bool m_bShowCounter = false;
  bool m_bCancelled = false;
  QLabel* m_counter = nullptr;
  CProgressCtrl m_progress;
  QTimer* m_stepTimer = nullptr;
};

// The shared manual-reset event of a wait window: set to close the window,
// set by the window when the user cancels; it stays set until reset.
class CWaitEvent {
public:
  void Set() { m_set.store(true); }
  void Reset() { m_set.store(false); }
  // Taken without waiting.
  bool IsSet() const { return m_set.load(); }

private:
  std::atomic<bool> m_set{false};
};

class CWaitDlg : public QDialog {
public:
  CWaitDlg(std::shared_ptr<CWaitEvent> event, QWidget* parent = nullptr);

  bool m_bCancellable = true;
  int m_nPeriod = 100;
  icu::UnicodeString m_strMessage;
  int m_nRangeStart = 1;
  int m_nRangeEnd = 100;

  // Builds the controls from the members and starts the timer.
  void Start();
  // One tick: closes with OK once the event is set, else advances the bar
  // once the window has been painted.
  void OnTimer();
  int TimerInterval() const;
  CProgressCtrl& GetProgress() { return m_progress; }
  bool IsPainted() const { return m_bPainted; }
  bool IsCancelShown() const;
  QString GetMessageText() const;
  void reject() override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  std::shared_ptr<CWaitEvent> m_event;
  bool m_bPainted = false;
  QLabel* m_text = nullptr;
  QPushButton* m_cancel = nullptr;
  CProgressCtrl m_progress;
  QTimer* m_timer = nullptr;
};

// The start-up picture: shown once the main window is made when the command
// line asks for it, for 750 ms or until a key or a mouse button is pressed
// (which it swallows).
class CSplashWnd : public QWidget {
public:
  // Shows the splash over the parent unless one is shown already or
  // enabled is false; answers the splash shown.
  static CSplashWnd* ShowSplash(QWidget* parent, bool enabled);
  static CSplashWnd* Current();
  // A press while a splash shows hides it and answers true.
  static bool FilterAppMessage(QEvent* event);
  static void HideSplash();
  // The splash's timer (750 ms).
  int TimerInterval() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  explicit CSplashWnd(QWidget* parent);
  ~CSplashWnd() override;
  QImage m_image;
  QTimer* m_timer = nullptr;
};
