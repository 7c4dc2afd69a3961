// The print preview: the sheets a print job would give, with their merge
// records, one or two at a time, with the preview bar's print, page, zoom
// and close buttons. Given a parent, it lies over the whole of it (the main
// window) and follows its size, so nothing of what is below shows while it
// is open; without one it is a window of its own.
#pragma once
#include <QWidget>

#include <functional>
#include <memory>

#include "pageview/view_printing.h"

class CPenwickDoc;
class QLabel;
class QPushButton;
class QScrollArea;

class PWPreviewView : public QWidget {
public:
  // Starts the preview's job on the document (not owned).
  PWPreviewView(CPenwickDoc* doc, int32_t firstSheet, QWidget* parent = nullptr);
  ~PWPreviewView() override;

  int32_t GetSheetCount() const { return m_sheets; }
  int32_t GetCurrentSheet() const { return m_sheet; }
  bool IsTwoPages() const { return m_twoPages; }
  // Preview pixels (logical) per inch at the current zoom.
  double GetDpi() const;
  void ShowSheet(int32_t sheet);
  void SetTwoPages(bool two);
  void ZoomIn();
  void ZoomOut();
  // The picture of a sheet as shown, at the screen's device pixels (null
  // without it); owned by the view.
  cairo_surface_t* GetSheetPicture(int32_t index) const;

  // The bar's print button (the view prints after the preview closed) and
  // the end of the preview.
  std::function<void()> onPrint;
  std::function<void()> onClosed;

  QPushButton* printButton() const { return m_print; }
  QPushButton* nextButton() const { return m_next; }
  QPushButton* previousButton() const { return m_previous; }
  QPushButton* pagesButton() const { return m_pages; }
  QPushButton* zoomInButton() const { return m_zoomIn; }
  QPushButton* zoomOutButton() const { return m_zoomOut; }
  QPushButton* closeButton() const { return m_close; }
  QLabel* pageNumberLabel() const { return m_pageNumber; }

protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Render();
  void UpdateButtons();
  void Finish();
  void Cover();

  CPenwickDoc* m_doc;
  std::unique_ptr<CPWMergePrinting> m_job;
  int32_t m_sheets = 0;
  int32_t m_sheet = 1;
  bool m_twoPages = false;
  int m_zoomStep = 0;
  bool m_finished = false;
  cairo_surface_t* m_pictures[2] = {nullptr, nullptr};
  QScrollArea* m_area = nullptr;
  QLabel* m_picture = nullptr;
  QLabel* m_pageNumber = nullptr;
  QPushButton* m_print = nullptr;
  QPushButton* m_next = nullptr;
  QPushButton* m_previous = nullptr;
  QPushButton* m_pages = nullptr;
  QPushButton* m_zoomIn = nullptr;
  QPushButton* m_zoomOut = nullptr;
  QPushButton* m_close = nullptr;
  QPushButton* m_setup = nullptr;
};
