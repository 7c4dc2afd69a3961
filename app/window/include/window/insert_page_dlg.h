// "白紙ページ挿入" and "ページコピー挿入": what the page insertion commands
// ask for, the blank pages' size and count or the pages to copy, and where
// they go. The caller gives the current page and the page count and reads
// the answers after OK; the dialogs change no document.
#pragma once
#include <QDialog>

#include <cstdint>
#include <functional>

class QComboBox;
class QLineEdit;
class QRadioButton;
class CSpinButtonCtrl;
class CPWPaperSizeFields;

// Where the new pages go: the current page or a page given, before or after it.
struct CPWInsertPlace {
  QRadioButton* current = nullptr;
  QRadioButton* given = nullptr;
  QLineEdit* page = nullptr;
  QComboBox* side = nullptr;  // "前" 0, "後" 1
};

class CInsertPageBlankDlg : public QDialog {
public:
  CInsertPageBlankDlg(int32_t currentPage, int32_t pageCount, QWidget* parent = nullptr);

  // After OK: size in the unit of the settings, orientation (kept for the
  // next opening), count, the place's page and side (0 before, 1 after).
  double Width() const { return m_width; }
  double Height() const { return m_height; }
  int32_t Orientation() const;
  int32_t SizeIndex() const;
  int32_t Count() const { return m_count; }
  int32_t Position() const { return m_position; }
  int32_t Page() const { return m_page; }
  int32_t Side() const { return m_side; }
  // The custom size in millimetres; the caller keeps it with the size
  // index (RememberedPaperChoice) for the next opening.
  double CustomWidthMm() const;
  double CustomHeightMm() const;

  CPWPaperSizeFields& fields() const { return *m_fields; }
  QLineEdit* countEdit() const { return m_countEdit; }
  const CPWInsertPlace& place() const { return m_place; }
  std::function<void(const QString&)> showMessage;

  void accept() override;

private:
  CPWPaperSizeFields* m_fields = nullptr;
  QLineEdit* m_countEdit = nullptr;
  CSpinButtonCtrl* m_countSpin = nullptr;
  CPWInsertPlace m_place;
  int32_t m_currentPage, m_pageCount;
  double m_width = 0, m_height = 0;
  int32_t m_count = 1, m_position = 0, m_page = 0, m_side = 1;
};

class CInsertPageCopyDlg : public QDialog {
public:
  CInsertPageCopyDlg(int32_t currentPage, int32_t pageCount, QWidget* parent = nullptr);

  // After OK: the page list text (as 1,3,5-7), its source (0 the current
  // page, 1 the list), and the place.
  QString Pages() const { return m_pages; }
  int32_t Source() const { return m_source; }
  int32_t Position() const { return m_position; }
  int32_t Page() const { return m_page; }
  int32_t Side() const { return m_side; }

  QRadioButton* currentSourceButton() const { return m_currentSource; }
  QRadioButton* listSourceButton() const { return m_listSource; }
  QLineEdit* pagesEdit() const { return m_pagesEdit; }
  const CPWInsertPlace& place() const { return m_place; }
  std::function<void(const QString&)> showMessage;

  void accept() override;

private:
  QRadioButton* m_currentSource = nullptr;
  QRadioButton* m_listSource = nullptr;
  QLineEdit* m_pagesEdit = nullptr;
  CPWInsertPlace m_place;
  int32_t m_currentPage, m_pageCount;
  QString m_pages;
  int32_t m_source = 0, m_position = 0, m_page = 0, m_side = 1;
};
