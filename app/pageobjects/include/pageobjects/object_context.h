// What the page objects read of the program around them: the active page view and its
// mapping, the screen, the run's mode, the current XML prefix, a message box, the user's
// settings that change how objects look and the active view's document. The program's
// context (the document's AppContext) is one; without one the objects run headless.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include <unicode/unistr.h>

#include "gdi/gdi_types.h"

class CPWObject;
class CPWObjectDocument;
class CPWObjectSettings;
namespace QxEditbox {
class EbFormatter;
}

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
  // The document was just written while the box is open: what it holds now
  // is the file's.
  virtual void Saved() {}
  // The text as the open box shows it now (null: none).
  virtual const QxEditbox::EbFormatter* ShownText() const { return nullptr; }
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
  // Only the pictures of the page beside its views changed there: the view
  // shows it through its open edit box.
  bool picturesOnly = false;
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

  // The zoom as the objects measure their parts in pixels with (labels, reaches, arrow heads).
  float Scale() const { return static_cast<float>(zoom * 100.0f) / 100.0f; }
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

class ObjectContext {
public:
  virtual ~ObjectContext() = default;

  // Main window (absent in headless runs) and the batch-mode switches
  // (0, or with 0x2000 for a bare file argument, is window mode).
  bool hasMainWindow = false;
  uint32_t batchFlags = 0;
  // The current XML prefix: "pw" while a project is written, "o" for settings,
  // "d" for the data tray (set through ScopedXmlPrefix); empty otherwise.
  icu::UnicodeString xmlPrefix;
  // Horizontal pixels per inch of the main window's screen.
  double screenDpiX = 96.0;
  // The active child frame's page view; null when none.
  ViewMapping* activeView = nullptr;
  // A message box with an OK button shown once the event in hand is done, so a repaint never
  // waits on it; none: nothing is shown.
  std::function<void(const icu::UnicodeString& text)> showMessageLater;

  // The settings and the active view's document; null when none.
  virtual const CPWObjectSettings* ObjectSettings() const { return nullptr; }
  virtual CPWObjectDocument* ActiveDocument() const { return nullptr; }

  bool IsBatchMode() const { return batchFlags != 0 && !(batchFlags & 0x2000); }
  bool IsWindowMode() const { return hasMainWindow && (batchFlags == 0 || (batchFlags & 0x2000)); }
  icu::UnicodeString GetXmlPrefix() const { return xmlPrefix; }
};

// The objects' context; a headless default until SetObjectContext installs one.
ObjectContext& GetObjectContext();
// Installs a context (null: back to the headless default). Not owned.
void SetObjectContext(ObjectContext* context);

// Gives the context's XML prefix to one writer and puts the previous one back, so a
// writer's prefix never reaches objects written later by another.
class ScopedXmlPrefix {
public:
  explicit ScopedXmlPrefix(const icu::UnicodeString& prefix) : m_saved(GetObjectContext().xmlPrefix) {
    GetObjectContext().xmlPrefix = prefix;
  }
  ~ScopedXmlPrefix() { GetObjectContext().xmlPrefix = m_saved; }
  ScopedXmlPrefix(const ScopedXmlPrefix&) = delete;
  ScopedXmlPrefix& operator=(const ScopedXmlPrefix&) = delete;

private:
  icu::UnicodeString m_saved;
};
