// The scanner layer's host in the window: the selection and source dialogs
// over Qt, calls and source messages queued on the event loop, and the
// device's descriptor watched with a socket notifier.
#pragma once
#include <QDialog>
#include <QObject>

#include <functional>
#include <memory>

#include "twain/source_manager.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSocketNotifier;
class QSpinBox;

namespace fptwain {

// The list of scanners; the chosen row, -1 when cancelled.
class CTwainSelectDlg : public QDialog {
public:
  CTwainSelectDlg(const std::vector<std::string>& names, int current, QWidget* parent = nullptr);
  int selectedIndex() const;
  QListWidget* list() const { return m_list; }
  // Says that no scanner was found; hidden while the list has some.
  QLabel* note() const { return m_note; }
  QPushButton* selectButton() const { return m_select; }

private:
  QListWidget* m_list;
  QLabel* m_note;
  QPushButton* m_select;
};

// The source's own dialog: mode, resolution and source.
class CTwainSourceDlg : public QDialog {
public:
  CTwainSourceDlg(const std::string& device, const ScanSettings& settings, QWidget* parent = nullptr);
  // The dialog's choices written back.
  void apply(ScanSettings& settings) const;
  QComboBox* modeBox() const { return m_mode; }
  QSpinBox* resolutionBox() const { return m_resolution; }
  QComboBox* sourceBox() const { return m_source; }

private:
  QComboBox* m_mode;
  QSpinBox* m_resolution;
  QComboBox* m_source;
};

class QtTwainHost : public QObject, public TwainHost {
public:
  explicit QtTwainHost(QWidget* owner = nullptr);
  ~QtTwainHost() override;

  // Receives the source's messages, from the event loop.
  std::function<void(const TW_WINMSG&)> onMessage;
  // Shows (true) and hides (false) a modal window of the program while a wait
  // lasts longer than kBusyWindowDelayMs; without one, the wait takes no
  // input at all.
  std::function<void(bool busy)> onBusy;
  static constexpr int kBusyWindowDelayMs = 200;

  int SelectSource(const std::vector<std::string>& names, int current) override;
  bool ShowSourceDialog(const std::string& device, ScanSettings& settings) override;
  void Post(std::function<void()> call) override;
  void PostMessage(const TW_WINMSG& message) override;
  void Watch(int fd, std::function<void()> ready) override;
  void Unwatch() override;
  void Pump() override;
  // Paints and runs timers meanwhile, with the busy cursor.
  void WaitUntil(const std::function<bool()>& done) override;

private:
  QWidget* m_owner;
  QSocketNotifier* m_notifier = nullptr;
};

}  // namespace fptwain
