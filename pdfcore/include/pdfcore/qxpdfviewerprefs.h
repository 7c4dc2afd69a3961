// The catalog's /ViewerPreferences as read: the entries of the right kind, nothing filled in.
#pragma once
#include <memory>

#include "pdfcore/qxpdfdefs.h"
#include "pdfcore/qxpdfname.h"

namespace QXPDFNS {

class QXPDFViewerPreferences : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFViewerPreferences, QXRCObject, 0x5B3E91A7u)
public:
  struct Record {
    bool hideToolbar = false, hideMenubar = false, hideWindowUI = false, fitWindow = false, centerWindow = false,
         displayDocTitle = false;
    QXPDFName nonFullScreenPageMode, direction, viewArea, viewClip, printArea, printClip, printScaling, duplex;
  };
  QXPDFViewerPreferences() : record_(new Record) {}

  bool getHideToolbar() const { return record_->hideToolbar; }
  bool getHideMenubar() const { return record_->hideMenubar; }
  bool getHideWindowUI() const { return record_->hideWindowUI; }
  bool getFitWindow() const { return record_->fitWindow; }
  bool getCenterWindow() const { return record_->centerWindow; }
  bool getDisplayDocTitle() const { return record_->displayDocTitle; }
  QXPDFName getNonFullScreenPageMode() const { return record_->nonFullScreenPageMode; }
  QXPDFName getDirection() const { return record_->direction; }
  QXPDFName getViewArea() const { return record_->viewArea; }
  QXPDFName getViewClip() const { return record_->viewClip; }
  QXPDFName getPrintArea() const { return record_->printArea; }
  QXPDFName getPrintClip() const { return record_->printClip; }
  QXPDFName getPrintScaling() const { return record_->printScaling; }
  QXPDFName getDuplex() const { return record_->duplex; }

  Record& record() { return *record_; }

private:
  std::unique_ptr<Record> record_;
};

}  // namespace QXPDFNS
