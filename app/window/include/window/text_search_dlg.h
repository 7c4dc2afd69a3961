// "検索": the main window's modeless search box, over the active page view's
// page text or its text boxes, with a history of the texts found.
#pragma once
#include <QDialog>

#include <functional>

#include <unicode/unistr.h>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class CPenwickView;

class CPWTextSearchDlg : public QDialog {
public:
  explicit CPWTextSearchDlg(QWidget* parent = nullptr);

  // The text into the search box; the buttons follow it.
  void SetSearchText(const icu::UnicodeString& text);
  // The options (a view's flags when its frame is activated); the highlight
  // box is enabled for the page text only.
  void SetSearchState(bool highlightAll, bool matchCase, bool textBoxes);
  // Searches the active view with the box's text and options; true on a hit.
  bool Search(bool backward);

  // The view searched; null or a view without a document: nothing happens.
  std::function<CPenwickView*()> activeView;

  QComboBox* textBox() const { return m_text; }
  QCheckBox* matchCaseBox() const { return m_matchCase; }
  QCheckBox* highlightBox() const { return m_highlight; }
  QRadioButton* pageTextButton() const { return m_pageText; }
  QRadioButton* textBoxesButton() const { return m_textBoxes; }
  QPushButton* nextButton() const { return m_next; }
  QPushButton* previousButton() const { return m_previous; }

  // Cancel hides the box and gives the focus back to the main window.
  void reject() override;

private:
  void UpdateControls();

  QComboBox* m_text = nullptr;
  QCheckBox* m_matchCase = nullptr;
  QCheckBox* m_highlight = nullptr;
  QRadioButton* m_pageText = nullptr;
  QRadioButton* m_textBoxes = nullptr;
  QPushButton* m_next = nullptr;
  QPushButton* m_previous = nullptr;
};
