// What the document and the page objects need of the application, the main
// window and the active page view, behind narrow interfaces. The program
// installs its own context; without one the process runs headless: no main
// window, no active document or view.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "document/update_hint.h"
#include "gdi/gdi_types.h"

class CPenwickDoc;
class CPWSettings;
class CPWPdfSettings;
struct CPWHeldLinkFile;
class CPWObject;

// The page view's in-place editor of a text box's rich text (the edit box
// window over the frame).
class InPlaceTextEditor {
public:
  virtual ~InPlaceTextEditor() = default;
  virtual bool IsVisible() const = 0;
  // The formatting size in page twips, and the window moved over a device
  // rectangle with repainting.
  virtual void SetFormatSize(SIZE size) = 0;
  virtual void MoveWindow(const RECT& deviceRect) = 0;
  // Stores the edited text back into the edited object (and hides the box).
  virtual void SaveEditBoxWnd(bool hide) = 0;
  // Undo and redo inside the box.
  virtual bool CanUndo() const { return false; }
  virtual bool CanRedo() const { return false; }
  virtual void Undo() {}
  virtual void Redo() {}
  // Opens the box over a text box without growth.
  virtual void Open(CPWObject* /*object*/) {}
  // What property edits pass on to the open box: margins in twips (left and
  // right, or top and bottom), the character and line counts of its grid,
  // its writing mode (QXWritingMode's number) with the alignment kept, a
  // redraw at a zoom, and a fresh background.
  virtual void SetMargins(bool /*leftRight*/, int32_t /*twips*/) {}
  virtual void SetCharCount(int /*count*/) {}
  virtual void SetLineCount(int /*count*/) {}
  virtual void SetWritingModeKeepAlign(int /*mode*/) {}
  virtual void SetScaling(double /*zoom*/) {}
  virtual void ReleaseBackgroundBitmap() {}
};

// A part of a page to repaint: a rectangle of twips on the page, widened on
// each side by margin device pixels of the view that paints it (pen widths,
// handles and arrow heads are drawn in pixels). wholeView asks for the view's
// whole client area instead.
struct PageArea {
  int32_t page = 0;
  RECT rect{0, 0, 0, 0};
  int margin = 0;
  bool wholeView = false;
  // Only the selection's handles changed there: nothing that a picture of the
  // page without handles (a thumbnail) shows.
  bool handlesOnly = false;
  // A whole-view repaint that stands for many areas gathered at once: those
  // areas, for an observer that repaints less than a view (only while the
  // call lasts); null when the whole view changed.
  const std::vector<PageArea>* parts = nullptr;
};

// The page view's mapping of page twips to device pixels: zoom, resolution,
// the device position of the page's top-left corner and the view rotation
// (the page of pageWidth x pageHeight twips turned clockwise).
class ViewMapping {
public:
  virtual ~ViewMapping() = default;

  double zoom = 1.0;
  double dpiX = 96.0;
  double dpiY = 96.0;
  POINT origin{0, 0};
  int rotation = 0;
  LONG pageWidth = 0;
  LONG pageHeight = 0;
  bool hasCurrentPage = true;
  RECT clientRect{0, 0, 0, 0};
  // The colour of the merge-order badges: RGB 49, 104, 192, and RGB 255,
  // 102, 0 while the merge order is set by clicks.
  int32_t seqNoColor = 0xC06831;
  // The view's in-place text editor; none while the view has not made one.
  InPlaceTextEditor* editBox = nullptr;

  // Rounded to the nearest pixel or twip, as the Windows conversions round.
  virtual POINT LogicalToDevice(POINT p) const;
  virtual POINT DeviceToLogical(POINT p) const;
  // A size: only the scale, neither origin nor rotation.
  virtual SIZE DeviceToLogicalSize(SIZE s) const;
  virtual SIZE LogicalToDeviceSize(SIZE s) const;
  // A page area in this view's pixels: the rectangle mapped and normalised,
  // then widened by the margin; the client rectangle for the whole view.
  RECT PageAreaToDevice(const PageArea& area) const;
  // A client device context of the view set up for its current page (page
  // mapping, identity world transform), for drawing feedback straight onto
  // the window; null when the view cannot give one. Released with ReleasePageDC.
  virtual HDC GetPageDC() { return nullptr; }
  virtual void ReleasePageDC(HDC) {}
  // Sets a context's mapping to this one: page twips to device pixels in the
  // anisotropic mode, the rotation as the world transform (identity for 0).
  // False for a null context or a scale that is not positive.
  bool ApplyToDC(HDC dc) const;
  // Logical pixels per inch of the view's device.
  double LogPixelsX() const { return dpiX; }
  double LogPixelsY() const { return dpiY; }
};

// Side panes and views hear of document changes through this.
class DocumentObserver {
public:
  virtual ~DocumentObserver() = default;
  virtual void OnUpdate(CPenwickDoc* doc, UpdateHint hint, void* object) = 0;
  // A part of a page to repaint; each view maps it through its own mapping
  // and ignores areas of pages it does not show.
  virtual void OnInvalidatePage(CPenwickDoc*, const PageArea&) {}
};

class AppContext {
public:
  virtual ~AppContext() = default;

  // Main window (absent in headless runs) and the batch-mode switches
  // (0, or with 0x2000 for a bare file argument, is window mode).
  bool hasMainWindow = false;
  uint32_t batchFlags = 0;
  CPWSettings* settings = nullptr;
  CPWPdfSettings* pdfSettings = nullptr;
  // The current XML prefix: "pw" while a project is written, "o" for settings,
  // "d" for the data tray (set through ScopedXmlPrefix); empty otherwise.
  icu::UnicodeString xmlPrefix;
  // The per-user settings folder, ending with a path separator.
  std::string settingsFolder;
  // Horizontal pixels per inch of the main window's screen.
  double screenDpiX = 96.0;
  // The active child frame's document and page view; null when none.
  CPenwickDoc* activeDoc = nullptr;
  ViewMapping* activeView = nullptr;
  // The object list, thumbnail and property list panes, in that order.
  std::vector<DocumentObserver*> panes;
  // The wait dialog's event: none, or signalled (true), stops bitmap writing.
  std::function<bool()> waitEventSignalled;
  // The main window's recalculation request (the queued message 32770).
  std::function<void()> postRecalculate;
  // The main window's data-source viewer: whether it shows data, and clearing it.
  std::function<bool()> dataSourceViewerHasData;
  std::function<void()> clearDataSourceViewer;
  // Hides the main window's second modeless tool window when it has one.
  std::function<void()> hideSecondToolWindow;
  // A project being opened in the window: how many bytes of its description
  // have been read of how many; false stops the opening (cancelled).
  std::function<bool(uint64_t done, uint64_t total)> loadProgress;
  // The pen-tablet ink kit: start (false when it cannot) and stop.
  std::function<bool()> startInkKit;
  std::function<void()> stopInkKit;

  // The most that a project package may unpack to, per entry and in all
  // (0: the reader's own bounds).
  uint64_t maxUnpackedBytes = uint64_t(512) << 20;

  // The password of the "/K" switch (empty: none given).
  icu::UnicodeString commandLinePassword;
  // The password dialog: shows the prompt, false when cancelled, else the
  // typed text in password. None: every prompt reads as cancelled.
  std::function<bool(const icu::UnicodeString& prompt, icu::UnicodeString& password)> askPassword;

  // A message box with an OK button; none: the text goes to the error stream.
  std::function<void(const icu::UnicodeString& text)> showMessage;
  // The same box shown once the event in hand is done, so a repaint never
  // waits on it; none: nothing is shown.
  std::function<void(const icu::UnicodeString& text)> showMessageLater;
  // Batch runs: the run's exit code (the first failure's error code) and the
  // error stream (none: the process's standard error).
  int32_t exitCode = 0;
  std::ostream* errorStream = nullptr;
  // The link file opened last, held open since it was read, and the document it named.
  icu::UnicodeString linkFilePath;
  icu::UnicodeString linkTargetPath;
  std::shared_ptr<CPWHeldLinkFile> linkFile;

  bool IsBatchMode() const { return batchFlags != 0 && !(batchFlags & 0x2000); }
  bool IsWindowMode() const { return hasMainWindow && (batchFlags == 0 || (batchFlags & 0x2000)); }
  icu::UnicodeString GetXmlPrefix() const { return xmlPrefix; }
  std::string GetSettingsFolder() const { return settingsFolder; }
};

// The process's context; a headless default until SetAppContext installs one.
AppContext& GetAppContext();
// Installs a context (null: back to the headless default). Not owned.
void SetAppContext(AppContext* context);

// Restores the previous context when it goes out of scope (tests).
class ScopedAppContext {
public:
  explicit ScopedAppContext(AppContext& context);
  ~ScopedAppContext();
  ScopedAppContext(const ScopedAppContext&) = delete;
  ScopedAppContext& operator=(const ScopedAppContext&) = delete;

private:
  AppContext* m_previous;
};

// Gives the context's XML prefix to one writer and puts the previous one back, so a
// writer's prefix never reaches objects written later by another.
class ScopedXmlPrefix {
public:
  explicit ScopedXmlPrefix(const icu::UnicodeString& prefix) : m_saved(GetAppContext().xmlPrefix) {
    GetAppContext().xmlPrefix = prefix;
  }
  ~ScopedXmlPrefix() { GetAppContext().xmlPrefix = m_saved; }
  ScopedXmlPrefix(const ScopedXmlPrefix&) = delete;
  ScopedXmlPrefix& operator=(const ScopedXmlPrefix&) = delete;

private:
  icu::UnicodeString m_saved;
};

// The user name of the current login (getpwuid_r); empty when unknown.
icu::UnicodeString GetLoginUserName();
