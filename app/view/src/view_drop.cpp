// Files dropped into the page view: a picture can be placed where it was
// dropped; anything else is opened by the main window.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>

#include "document/penwick_doc.h"
#include "foundation/resource_strings.h"
#include "mfc/drop_files.h"
#include "uicommon/qxm_resource.h"
#include "view/penwick_view.h"
#include "viewkit/image_document.h"

namespace {

// Accepts drags that carry files and, once the drop is over, either places the first file on the
// current page or hands all paths to onOpenDropped. dropEvent only collects the paths and the
// position and queues OnDropFiles, which tests the first file and asks the user.
constexpr int32_t kAskInsertDropped = 22506;

// Decides by actually opening the file rather than by its extension; PDF files are ruled out
// first.
bool droppedFileIsPicture(const icu::UnicodeString& path) {
  if (QXMFCCommon::qxm_IsPdfFile(path)) return false;
  Viewkit::ImageDocument probe;
  const bool opened = probe.openDocument(path);
  probe.closeDocument();
  return opened;
}

QString dropQString(const icu::UnicodeString& s) {
  // The length is passed because ICU's getBuffer() does not promise a terminating zero.
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(s.getBuffer()), s.length());
}

}  // namespace

void CPenwickView::dragEnterEvent(QDragEnterEvent* event) {
  if (mfcwin::CarriesFiles(event->mimeData())) event->acceptProposedAction();
  else event->ignore();
}

void CPenwickView::dragMoveEvent(QDragMoveEvent* event) {
  if (mfcwin::CarriesFiles(event->mimeData())) event->acceptProposedAction();
  else event->ignore();
}

void CPenwickView::dropEvent(QDropEvent* event) {
  std::vector<icu::UnicodeString> paths = mfcwin::DroppedFiles(event->mimeData());
  if (paths.empty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Copied out now, since the event no longer exists when the queued call runs.
  const QPoint at = event->position().toPoint();
  // After the drag has ended, so that the source does not wait for our question.
  QMetaObject::invokeMethod(
      this, [this, paths = std::move(paths), at] { OnDropFiles(paths, POINT{at.x(), at.y()}); },
      Qt::QueuedConnection);
}

void CPenwickView::OnDropFiles(const std::vector<icu::UnicodeString>& paths, POINT client) {
  if (paths.empty()) return;
  window()->activateWindow();
  window()->raise();
  if (m_doc && GetCurrentPageNumber() > 0 && droppedFileIsPicture(paths.front())) {
    const QString question = dropQString(FormpenLoadString(kAskInsertDropped));
    const QMessageBox::StandardButton answer =
        askQuestion ? askQuestion(question)
                    : QMessageBox::question(this, "Formpen", question,
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Cancel ends the drop with nothing done, while No falls through and opens the files like any
    // others.
    if (answer == QMessageBox::Cancel) return;
    if (answer == QMessageBox::Yes) {
      const POINT at = DeviceToLogical(client);
      m_doc->AddObjPdfOrImage(paths.front(), &at);
      return;
    }
  }
  // Also reached when there is no current page or the first file is no picture.
  if (onOpenDropped) onOpenDropped(paths);
}
