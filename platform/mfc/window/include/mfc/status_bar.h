// A status bar of indicator panes: the first pane of id 0 takes the free
// width, every other pane is as wide as its id's sizing text in the bar's
// font. Pane texts are set by index.
#pragma once
#include <QStatusBar>

#include <cstdint>
#include <vector>

#include <unicode/unistr.h>

class QLabel;

class CStatusBar : public QStatusBar {
public:
  explicit CStatusBar(QWidget* parent = nullptr);

  // One pane per id, in order, each sized by IndicatorText(id).
  bool SetIndicators(const uint32_t* ids, int count);
  int GetCount() const { return static_cast<int>(m_panes.size()); }
  uint32_t GetItemID(int index) const;
  // -1 for an id without a pane.
  int CommandToIndex(uint32_t id) const;
  bool SetPaneText(int index, const icu::UnicodeString& text);
  icu::UnicodeString GetPaneText(int index) const;
  // The pane's rectangle in the bar's coordinates; empty for a wrong index.
  QRect GetItemRect(int index) const;
  // The width the pane was given (0 for the stretching pane).
  int GetPaneWidth(int index) const;

protected:
  // The text whose width a pane of the id takes; the bar itself has no
  // strings, so the owner's table answers (empty: a pane of the frame only).
  virtual icu::UnicodeString IndicatorText(uint32_t id) const;
  // After the panes have been laid out anew.
  virtual void OnSize() {}
  void resizeEvent(QResizeEvent* event) override;

private:
  struct Pane {
    uint32_t id;
    QLabel* label;
    int width;
  };
  std::vector<Pane> m_panes;
};
