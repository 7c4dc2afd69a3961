// The page view: one page of a document's paper with its objects on top,
// edited with the mouse and the keys. It is the document's view (its
// DocumentObserver) and, while its frame is active, the program's active
// page view (its ViewMapping).
#pragma once
#include <QCursor>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "commands/object_search.h"
#include "document/app_context.h"
#include "document/page_index.h"
#include "gdi/gdi_font.h"
#include "pageview/view_printing.h"
#include "view/preview_view.h"
#include "pagectl/page_view_ctrl.h"

class CPenwickDoc;
class CPWObject;
class CCmdUI;
class CUndoObject;
class CPWViewEditBox;
class CInkDrawTool;
class CInkQtInput;
class CPWInkToolPenInput;

class CPenwickView : public Viewkit::WBKPageViewCtrl, public ViewMapping, public DocumentObserver {
public:
  // Control styles: annotations shown (the setting's bit 0x200) or hidden.
  static constexpr uint32_t kStyleAnnotationsShown = 0x3004070;
  static constexpr uint32_t kStyleAnnotationsHidden = 0x30040F0;

  CPenwickView(CPenwickDoc* doc, QWidget* parent = nullptr);
  ~CPenwickView() override;

  CPenwickDoc* GetDocument() const { return m_doc; }
  // The in-place text editor over the viewport (view_text_edit.h).
  CPWViewEditBox* GetEditBox() const { return m_editBox.get(); }

  // ViewMapping: a context on the window's picture with the current page's
  // mapping; drawing on it shows at once.
  HDC GetPageDC() override;
  void ReleasePageDC(HDC dc) override;
  // Sets the page mapping of the current page and resets the world
  // transform. False without a page.
  bool PreparePageDC(HDC dc);

  // DocumentObserver.
  void OnUpdate(CPenwickDoc* doc, UpdateHint hint, void* object) override;
  void OnInvalidatePage(CPenwickDoc* doc, const PageArea& area) override;

  // The commands this view handles (page, zoom, fit, annotations) and their
  // update handlers; false for a command it does not handle.
  bool OnCmdMsg(uint32_t id);
  bool OnUpdateCmdMsg(CCmdUI& ui);
  // Sets the zoom (percent) after storing the edit box.
  void SetZoomPercent(double percent);
  // Goes to a page typed into the page box, after storing the edit box and
  // ending an ink drawing; false for a page the document does not have.
  bool GotoPageNumber(int32_t page);
  // Scrolls an object of the current page into view.
  void EnsureObjectVisible(const CPWObject& object);
  // The part of the current page in the window, in page units (empty
  // without a page).
  RECT GetVisiblePageRect() const;
  // The position indicator's text for a client point ("" outside the page).
  icu::UnicodeString GetPositionText(POINT client) const;
  // The same for a point in control coordinates of a page of that rotation
  // and displayed size, in millimetres or inches.
  static icu::UnicodeString PositionText(POINT logical, int32_t rotation, SIZE turned, bool millimetres);

  // The tool bar fields the view keeps up to date: the page box ("%d / %d")
  // and the zoom box; set by the frame.
  std::function<void(int32_t page, int32_t count)> onPageShown;
  std::function<void(double percent)> onZoomShown;

  // The main window's command handler (arrow-key moves go there).
  std::function<void(uint32_t id)> onCommand;

  // Printing (view_print.cpp): 57607 print, 57608 print directly, 57609 the
  // preview. The preview window while it is open.
  bool OnPrintCmdMsg(uint32_t id);
  bool OnUpdatePrintCmdMsg(CCmdUI& ui);
  CPWPrintCommandResult OnFilePrint(bool direct);
  PWPreviewView* OnFilePrintPreview();
  PWPreviewView* GetPreview() const;
  // The frame closes its panes for the preview (true) and brings back the
  // ones it closed (false).
  std::function<void(bool begin)> onPreviewPanes;
  // The main window disabled while a job prints (false), enabled again.
  std::function<void(bool enable)> onEnableMainWindow;

  // Search (view_search.cpp): 33656 the search box, 33657 and 33658 the next
  // and previous match.
  bool OnSearchCmdMsg(uint32_t id);
  bool OnUpdateSearchCmdMsg(CCmdUI& ui);
  CPWSearchState& GetSearchState() { return m_search; }
  // The search box's two searches: the text boxes and field boxes (an object
  // search), and the paper's page text through the control, which keeps
  // the text and the flags (backward, highlight all, match case) on a hit.
  // True on a hit.
  bool SearchTextBoxes(const icu::UnicodeString& text, bool backward, bool matchCase);
  bool SearchPageText(const icu::UnicodeString& text, bool backward, bool highlightAll, bool matchCase);
  // Shows the search box with the last text; without it the view asks with
  // its own box.
  std::function<void(const icu::UnicodeString& text)> onShowSearch;
  // The font dialog of the in-place text box, which the window shows: in, the font at the
  // view's resolution and the colour; out, what was chosen. False when cancelled; without
  // it the box shows no dialog.
  struct FontChoice {
    LOGFONTW font{};
    double dpi = 96.0;
    COLORREF color = 0;
    LONG weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int size = 0;  // as the dialog gives it
    icu::UnicodeString face;
  };
  std::function<bool(FontChoice& choice, QWidget* parent)> chooseFont;
  // The context menu: its pop-up (0 nothing selected, 1 objects, 2 the edit
  // box, 3 page text) at a screen point.
  std::function<void(int popup, const QPoint& screen)> onContextMenu;

  // Pointer handling. SetCursorA chooses the cursor for a mode and a hit
  // part and returns the part; the cursor's role is kept for tests.
  int SetCursorA(int mode, int part);
  enum class CursorRole {
    kArrow, kBody, kMoving, kCross, kSizeNESW, kSizeNS, kSizeNWSE, kSizeWE, kForbidden, kText,
    kTableColumn, kTableRow, kTableColumnBorder, kTableRowBorder, kPick, kDropper, kLocked, kVertex,
    kVertexCtrl, kConnectorAttach, kTrimBody, kTrimHandle,
    // The pens: tablet input, tablet with pen type 2, mouse input, mouse with pen type 2.
    kInkTablet, kInkTabletMarker, kInkMouse, kInkMouseMarker
  };
  CursorRole GetCursorRole() const { return m_cursorRole; }
  // The topmost hit for hovering: selected objects first, then the others.
  int HoverHitTest(POINT client, CPWObject** object = nullptr);
  // The objects of the current page that may draw on a rectangle of page
  // twips (their frames widened by their lines, the selected ones' handles
  // and the labels shown), in page order; through the page's index.
  void GetObjectsNear(const RECT& area, std::vector<CPWObject*>& objects);
  // The index as the last GetObjectsNear left it: the page's objects of then,
  // for a command that adds objects and looks only among those that were there.
  const PageObjectIndex& ObjectIndex() const { return m_index; }
  // The drag frames of an operation under way (page units).
  struct DragFrame {
    CPWObject* object = nullptr;
    int32_t type = 0;
    RECT rect{0, 0, 0, 0};
    std::vector<POINT> points;
    // The frames of the connectors linked to the object, which move with it.
    std::vector<DragFrame> subFrames;
    // A connector frame moved as a whole (not one end following).
    bool whole = false;
  };
  const std::vector<DragFrame>& GetDragFrames() const { return m_frames; }
  void ClearDragFrames();
  // The colour (0x00BBGGRR) of the window's picture one pixel right of and
  // below a client point; fallback outside it.
  int32_t GetPixelColor(POINT client, int32_t fallback);
  // Ends the curve, polyline or connector being entered (modes 19, 43, 63):
  // the object is made from the points; false in any other mode.
  bool FinishPointsObject(bool dropRubberBand, bool endOperation, bool closed);
  // The points of a curve or polyline being entered, the rubber-band point
  // last (page units).
  const std::vector<POINT>& GetPointList() const { return m_points; }
  // The part grabbed by the last press (-1: nothing).
  int GetGrabbedPart() const { return m_hitPart; }

  // Connectors (view_connectors.cpp). The outline point of a connectable
  // object of the current page nearest to a page point under it, with the
  // object's id and the side it lies on; false when none is under it. The
  // object of the id `keep` wins a tie.
  bool FindConnectionPoint(POINT at, POINT& found, int32_t& objectId, int32_t& side, int32_t keep = -1);
  // Moves a connector's ends onto the connection points under them and
  // links them (an end with none under it is unlinked); an end stays linked
  // to its object while that one is as near as any other.
  void SnapConnectorEnds(CPWObject* object);
  // The objects the start and the end of the connector being entered are
  // linked to (-1: none).
  int32_t GetEnteredLink(int end) const { return m_linkIds[end & 1]; }

  // Vertices (view_vertices.cpp) of the focus object: a vertex at a page
  // point on its nearest segment, and removing the selected vertices; each
  // one undo step, false when nothing changed.
  bool AddVertex(POINT at);
  bool DeleteVertices();

  // Dropped files (view_drop.cpp): the first one, a picture, is placed at
  // the client point when the user says so; otherwise the main window opens
  // them (onOpenDropped).
  void OnDropFiles(const std::vector<icu::UnicodeString>& paths, POINT client);
  std::function<void(const std::vector<icu::UnicodeString>& paths)> onOpenDropped;
  // A question with Yes, No and Cancel; none: a message box asks.
  std::function<QMessageBox::StandardButton(const QString& text)> askQuestion;

  // Pen-tablet ink (view_ink.cpp). StartInkDrawing opens the ink tool over
  // the client area with the default ink object's pen; false when it cannot.
  // CommitInkStrokes ends a running drawing: its strokes become an ink object,
  // and with restart a new drawing starts at once, else select mode follows.
  bool StartInkDrawing();
  void CommitInkStrokes(bool restart);
  bool IsInkDrawing() const { return m_inkDrawing; }
  // The kit loaded and the tool's tablet open.
  bool IsInkToolActive() const;
  CInkDrawTool* GetInkTool() const { return m_inkTool.get(); }
  // The frame gives and takes the activation: the tablet comes to the top
  // and an open edit box takes its place and the keys again, or a running
  // drawing is committed and the edit box stored (it stays open).
  void OnActivateView();
  void OnDeactivateView();

  // The pick tools (view_picks.cpp). What the dropper gives its colour to:
  // 0 the line, 1 the fill of the selected objects.
  int dropperTarget = 0;
  // The object a reference click names for a formula (a text box, field box
  // or table cell); the formula dialog takes it.
  std::function<void(CPWObject* target)> onObjectReference;

protected:
  void OnPageChanged(int32_t page) override;
  void OnZoomChanged(double percent) override;
  MiddleDrawn OnDrawMiddleground(HDC dc, int32_t page) override;
  // The objects keep to the page (clipped to it) unless ink is drawn.
  bool MiddlegroundKeepsToPage() const override;
  // The objects' state and selection stamps, the focused and edited objects,
  // the labels shown, the guides and colours of the settings and the page's list.
  uint64_t MiddlegroundStamp() const override;
  void OnLayoutChanged() override;

  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  // Zoom changes are recorded in the document once its stored view is shown.
  bool m_viewRestored = false;
  // While the window's size changes: a fitted zoom that follows it keeps
  // the text box being typed in open.
  bool m_resizing = false;
  void SyncMapping();
  void StoreEditBox();
  void InvalidateAll();

  void SetViewCursor(CursorRole role);
  // Ink: the pen cursor for the tool's input and pen; the mouse's data to an
  // active tool (true when it took them); the frame and the strokes drawn
  // over the objects in the ink modes.
  CursorRole InkCursorRole() const;
  bool ForwardInkMouse(const QMouseEvent& event);
  void DrawInkLayer(HDC dc);
  // Shows what the last ink input changed.
  void ShowInkInput();
  // The ink frame and strokes cover the whole window while ink is drawn.
  bool InkLayerShown() const;
  // Scrolling and paging keys commit, restarting with the continuous flag.
  void CommitInkForScroll();
  // The commands of view_vertices.cpp (add and delete vertex).
  bool OnVertexCmdMsg(uint32_t id);
  bool OnUpdateVertexCmdMsg(CCmdUI& ui);
  // Appends a frame with the frames of the connectors that follow its object.
  void AddDragFrames(DragFrame frame, int part, LONG dx, LONG dy);
  // The connector frames of a release put into effect, their old states in
  // the undo record.
  void ApplyConnectorFrames(const DragFrame& frame, CUndoObject& record, std::vector<int32_t>& groupsSaved);
  // Hover over connectable objects in the connector tool.
  int ConnectorHoverHitTest(POINT client, CPWObject** object);
  // The point of a connector's rubber band or click: the connection point
  // under the pointer when there is one.
  POINT ConnectorPoint(POINT at, int32_t* objectId);
  void DrawFrame(HDC dc, const DragFrame& frame);
  // Field table parts (view_table_parts.cpp): the press's selection, the
  // table following the pointer (or its border line taken away), the release.
  void TablePartPress(CPWObject* object, int part, bool onSelected, bool ctrlOrShift);
  void TrackTablePart(POINT at, bool takeLineAway);
  void ReleaseTablePart(POINT at);
  // A press and its release in the dropper, object reference and merge order
  // tools; PickPress is false when the press started no pick.
  bool PickPress(POINT client, CPWObject* object, int part, bool onSelected);
  void PickRelease();
  bool HitCheck(POINT client, CPWObject*& object, int& part, bool& onSelected);
  void SelectOnPress(CPWObject* object, int part, bool onSelected, Qt::KeyboardModifiers mods);
  void BuildMoveFrames(POINT at, Qt::KeyboardModifiers mods);
  void BuildCreateFrame(POINT at, Qt::KeyboardModifiers mods);
  void DrawFrames();
  void ReleaseMove(POINT at, Qt::KeyboardModifiers mods);
  void ReleaseCreate(POINT at, bool click);
  // Frame recognition after a click in the tools that fit printed frames, or
  // over a dragged range in the range tools; true when that handled the
  // release (objects made, or the answer that an equal one exists).
  bool RecogniseFrames(POINT at, bool click);
  void EndOperation();
  bool Moved(POINT at) const;
  void ShowPrompt(bool inside);
  POINT RubberBandPoint(POINT at, Qt::KeyboardModifiers mods);

  // Pixels past an object's frame that its outline's smoothing and the text
  // box's guide frame reach, and that a hit test looks beside it.
  static constexpr LONG kPenReach = 4;
  static constexpr LONG kHitReach = 12;
  // The objects near a client point, which a hit test there may find.
  void ObjectsAtClient(POINT client, std::vector<CPWObject*>& objects);

  CPenwickDoc* m_doc;
  // The current page's objects by area, and the page it was made for.
  PageObjectIndex m_index;
  int32_t m_indexPage = 0;
  std::unique_ptr<CPWViewEditBox> m_editBox;
  std::unique_ptr<QCursor> m_cursor;
  CursorRole m_cursorRole = CursorRole::kArrow;
  std::vector<DragFrame> m_frames;
  // The last left and right presses, in page units.
  POINT m_pressPoint{0, 0};
  POINT m_rightPressPoint{0, 0};
  // A selected text box pressed inside its text: a drag moves it, a click
  // opens it for editing at the release.
  CPWObject* m_editOnClick = nullptr;
  int m_hitPart = -1;
  bool m_capturing = false;
  // The point list of a curve or polyline being entered and how many of its
  // points are committed.
  std::vector<POINT> m_points;
  size_t m_committed = 0;
  // The mode whose prompt the status bar shows (-1: none).
  int m_promptMode = -1;
  // The objects a connector being entered starts and ends on (-1: none).
  int32_t m_linkIds[2] = {-1, -1};
  QPointer<PWPreviewView> m_preview;
  // The ink tool, its Qt input and the pen input the ink objects reach; the
  // context over the window's picture the kit draws live strokes on.
  std::unique_ptr<CInkDrawTool> m_inkTool;
  std::unique_ptr<CInkQtInput> m_inkInput;
  std::unique_ptr<CPWInkToolPenInput> m_inkPenInput;
  HDC m_inkMemDC = nullptr;
  bool m_inkDrawing = false;
  bool m_inkCommitting = false;
  CPWSearchState m_search;
};
