/*
 * Shows the sheets of a merge print job on screen: sheets are rendered to cairo surfaces, composed
 * on one grey canvas and put as a pixmap into a scroll area. The sheet number, the two-page flag
 * and the zoom step are the state; the commands that change them end in Render, which redraws from
 * that state and then updates the buttons. The constructor counts the sheets and begins the job
 * before its first Render, and Finish ends the job once, on close or on destruction.
 */
#include "view/preview_view.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "document/app_context.h"
#include "document/penwick_doc.h"

namespace {

QString PreviewText(const char* utf8) { return QString::fromUtf8(utf8); }

constexpr double kPreviewBaseDpi = 48.0;

}  // namespace

PWPreviewView::PWPreviewView(CPenwickDoc* doc, int32_t firstSheet, QWidget* parent)
    : QWidget(parent, parent ? Qt::Widget : Qt::Window), m_doc(doc) {
  setObjectName("printPreview");
  setWindowTitle(doc ? PreviewText("印刷プレビュー") : QString());
  // An opaque ground of its own: what it covers never shows through.
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  m_print = new QPushButton(PreviewText("印刷(&P)..."), this);
  m_next = new QPushButton(PreviewText("次ページ(&N)"), this);
  m_previous = new QPushButton(PreviewText("前ページ(&V)"), this);
  m_pages = new QPushButton(PreviewText("2ページ(&T)"), this);
  m_zoomIn = new QPushButton(PreviewText("拡大(&I)"), this);
  m_zoomOut = new QPushButton(PreviewText("縮小(&O)"), this);
  m_close = new QPushButton(PreviewText("閉じる(&C)"), this);
  m_setup = new QPushButton(PreviewText("設定(&R)..."), this);
  m_setup->setVisible(false);
  for (QPushButton* b : {m_print, m_next, m_previous, m_pages, m_zoomIn, m_zoomOut, m_close, m_setup}) {
    b->setAutoDefault(false);
    bar->addWidget(b);
  }
  bar->addStretch(1);
  // Which sheet is shown, of how many.
  m_pageNumber = new QLabel(this);
  m_pageNumber->setObjectName("previewPageNumber");
  bar->addWidget(m_pageNumber);
  layout->addLayout(bar);
  m_area = new QScrollArea(this);
  m_area->setAlignment(Qt::AlignCenter);
  m_area->setBackgroundRole(QPalette::Dark);
  m_picture = new QLabel(m_area);
  m_area->setWidget(m_picture);
  layout->addWidget(m_area, 1);
  // The keys go to the sheets (arrows and page keys scroll them).
  setFocusProxy(m_area);

  // The step may overshoot, as ShowSheet clamps it: going back two from sheet 2 asks for 0 and
  // shows 1.
  connect(m_next, &QPushButton::clicked, this, [this] { ShowSheet(m_sheet + (m_twoPages ? 2 : 1)); });
  connect(m_previous, &QPushButton::clicked, this, [this] { ShowSheet(m_sheet - (m_twoPages ? 2 : 1)); });
  connect(m_pages, &QPushButton::clicked, this, [this] { SetTwoPages(!m_twoPages); });
  connect(m_zoomIn, &QPushButton::clicked, this, [this] { ZoomIn(); });
  connect(m_zoomOut, &QPushButton::clicked, this, [this] { ZoomOut(); });
  connect(m_close, &QPushButton::clicked, this, [this] { close(); });
  connect(m_print, &QPushButton::clicked, this, [this] {
    // Copied before close(), which runs Finish and so onClosed; after that no member is touched,
    // and printing starts with the preview's own job already ended.
    std::function<void()> print = onPrint;
    close();
    if (print) print();
  });

  if (m_doc) {
    m_job = std::make_unique<CPWMergePrinting>(*m_doc);
    int32_t current = std::max(1, firstSheet);
    m_sheets = m_job->CountSheets(current);
    m_doc->m_outputPageCount = m_sheets;
    m_job->Begin();
    // The inner max keeps the upper bound at 1 or more, as std::clamp needs, even with no sheets.
    // A first sheet of 7 in a job of 5 opens at 5.
    m_sheet = std::clamp(current, 1, std::max(1, m_sheets));
  }
  if (parent) {
    parent->installEventFilter(this);
    Cover();
  } else {
    resize(720, 900);
  }
  Render();
}

void PWPreviewView::Cover() {
  QWidget* host = parentWidget();
  if (!host) return;
  setGeometry(host->rect());
  raise();
}

bool PWPreviewView::eventFilter(QObject* watched, QEvent* event) {
  // The host's new size, and children it gains later (a tool bar shown, a
  // pane put back), stay under the preview.
  if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
    Cover();
  return QWidget::eventFilter(watched, event);
}

PWPreviewView::~PWPreviewView() {
  // Covers a view deleted without being closed; after a normal close this returns at once.
  Finish();
  for (cairo_surface_t*& s : m_pictures)
    if (s) cairo_surface_destroy(s), s = nullptr;
}

void PWPreviewView::Finish() {
  if (m_finished) return;
  // Set before the callback, so a close or delete from within onClosed can't end the job twice.
  m_finished = true;
  if (QWidget* host = parentWidget()) host->removeEventFilter(this);
  if (m_job) m_job->End(GetAppContext().IsBatchMode());
  m_job.reset();
  // Called last, when the job has already been ended and released.
  if (onClosed) onClosed();
}

void PWPreviewView::closeEvent(QCloseEvent* event) {
  Finish();
  QWidget::closeEvent(event);
}

void PWPreviewView::keyPressEvent(QKeyEvent* event) {
  // Escape ends the preview as its close button does.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    m_close->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Each zoom step doubles the resolution: steps 0 to 3 give 48, 96, 192 and 384 dpi.
double PWPreviewView::GetDpi() const { return kPreviewBaseDpi * std::pow(2.0, m_zoomStep); }

// The surface stays owned by the view and is destroyed by the next Render, so callers must not
// keep it. Null for a slot with no sheet.
cairo_surface_t* PWPreviewView::GetSheetPicture(int32_t index) const {
  return index >= 0 && index < 2 ? m_pictures[index] : nullptr;
}

void PWPreviewView::ShowSheet(int32_t sheet) {
  if (m_sheets <= 0) return;
  m_sheet = std::clamp(sheet, 1, m_sheets);
  Render();
}

void PWPreviewView::SetTwoPages(bool two) {
  m_twoPages = two;
  m_pages->setText(two ? PreviewText("1ページ(&T)") : PreviewText("2ページ(&T)"));
  Render();
}

void PWPreviewView::ZoomIn() {
  // The limits 0 and 3 are repeated in UpdateButtons and must change together with it.
  if (m_zoomStep < 3) ++m_zoomStep;
  Render();
}

void PWPreviewView::ZoomOut() {
  if (m_zoomStep > 0) --m_zoomStep;
  Render();
}

void PWPreviewView::Render() {
  for (cairo_surface_t*& s : m_pictures)
    if (s) cairo_surface_destroy(s), s = nullptr;
  // The sheets are drawn at the screen's device pixels (twice the dots on a
  // screen scaled by two) and shown at the logical size.
  const double ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
  if (m_doc && m_job && !m_finished) {
    m_pictures[0] = RenderPreviewSheet(*m_doc, *m_job, m_sheet, GetDpi() * ratio);
    // The last sheet has no partner, so it stands alone even in two-page mode.
    if (m_twoPages && m_sheet < m_sheets)
      m_pictures[1] = RenderPreviewSheet(*m_doc, *m_job, m_sheet + 1, GetDpi() * ratio);
  }
  // Both pictures side by side with a gap (in device pixels here).
  const int gap = static_cast<int>(std::lround(16 * ratio));
  // One gap before the first sheet and one after each: at ratio 1, two sheets 400 wide give 16 +
  // 416 + 416 = 848.
  int w = gap, h = 0;
  for (cairo_surface_t* s : m_pictures)
    if (s) {
      w += cairo_image_surface_get_width(s) + gap;
      h = std::max(h, cairo_image_surface_get_height(s));
    }
  QImage canvas(std::max(w, 1), h + 2 * gap, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(QColor(128, 128, 128));
  {
    // Scoped so that painting has ended before the canvas is converted to a pixmap.
    QPainter painter(&canvas);
    int x = gap;
    for (cairo_surface_t* s : m_pictures) {
      if (!s) continue;
      // Wraps the surface's pixels without copying them, so the surface must outlive this image.
      const QImage picture(cairo_image_surface_get_data(s), cairo_image_surface_get_width(s),
                           cairo_image_surface_get_height(s), cairo_image_surface_get_stride(s),
                           QImage::Format_ARGB32_Premultiplied);
      painter.drawImage(x, gap, picture);
      x += picture.width() + gap;
    }
  }
  // Set only after painting; earlier, the painter would scale the device pixel coordinates used
  // above.
  canvas.setDevicePixelRatio(ratio);
  m_picture->setPixmap(QPixmap::fromImage(canvas));
  // The scroll area leaves its widget's size alone by default, so the label is sized here.
  m_picture->resize(canvas.deviceIndependentSize().toSize());
  UpdateButtons();
}

void PWPreviewView::UpdateButtons() {
  // The last sheet position in view: of 5 sheets in two-page mode, sheet 3 gives 4 and Next leads
  // to 5, while sheet 4 gives 5 and Next is off.
  const int32_t last = m_sheet + (m_twoPages ? 1 : 0);
  m_next->setEnabled(last < m_sheets);
  m_previous->setEnabled(m_sheet > 1);
  m_pages->setEnabled(m_sheets > 1);
  m_zoomIn->setEnabled(m_zoomStep < 3);
  m_zoomOut->setEnabled(m_zoomStep > 0);
  if (m_sheets <= 0)
    m_pageNumber->clear();
  else if (m_twoPages && m_sheet < m_sheets)
    m_pageNumber->setText(PreviewText("ページ %1-%2 / %3").arg(m_sheet).arg(m_sheet + 1).arg(m_sheets));
  else
    m_pageNumber->setText(PreviewText("ページ %1 / %2").arg(m_sheet).arg(m_sheets));
}
