// The program's document: the paper, the page objects of every page, their
// stores, the settings that travel with a project, the undo and redo
// records, the connector links, the layers and the view state.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxtempfile.h"
#include "document/app_context.h"
#include "document/connector_links.h"
#include "document/default_objects.h"
#include "document/document_base.h"
#include "document/layer.h"
#include "document/neighbours.h"
#include "document/print_settings.h"
#include "document/undo_object.h"
#include "gdi/gdi_types.h"
#include "pagectl/pdfctrl_document.h"
#include "pageobjects/object_document.h"
#include "pdfwriter/pdf_settings.h"

class CPWObject;
class CPWObjectCopyBuffer;
class PWPropertySupport;
class CUXArchive;
class C_ImpPdf;
class CPWDataSourceIterator;
class CPWPaperPages;
class CPWPdfCreator;
class CPWTrayEntry;
struct PWFloatRect;
struct PWPdfOutputRequest;


// What the document owns on behalf of others (the layout analyser, the raster
// frame detector): deleted on reset.
class CPWDocAttachment {
public:
  virtual ~CPWDocAttachment() = default;
};

using CPWObjectArray = std::vector<CPWObject*>;

// Each group of methods names the file that defines it: a bare name is in
// app/document/src, "commands/" is app/commands/document/src and
// "pdfoutput/" app/pdfoutput/src.
class CPenwickDoc : public CDocument, public CPWObjectDocument {
public:
  static constexpr size_t kUndoLimit = 40;

  // penwick_doc.cpp: life cycle, reset, modified state, images in use, views.
  CPenwickDoc();
  ~CPenwickDoc() override;
  static CPenwickDoc* CreateObject() { return new CPenwickDoc(); }

  bool OnNewDocument() override;
  // The full reset.
  void DeleteContents() override;
  // The reset itself: false the full reset, true the partial one that keeps
  // the pages and their objects.
  void DeleteContents(bool keepObjects);
  bool IsModified() override { return m_bModified; }
  // Stores the flag and marks the title with " *" while modified.
  void SetModifiedFlag(bool modified = true) override;
  void SetPathName(const icu::UnicodeString& path, bool addToMRU = true) override;

  void GetUsingImageIds(std::map<int32_t, int32_t>& used);
  bool GetUsingImageIdsInGroup(CPWObject* group, int32_t imageId, std::map<int32_t, int32_t>& used);
  // Views, and in window mode the side panes; nothing without a main window.
  void UpdateAllViews(UpdateHint hint, void* object);

  // Inline, but HasCurrentPage (penwick_doc.cpp) and
  // IsCreateObjectTypeFromInsertMode (commands/insert_modes.cpp).
  icu::UnicodeString GetSourcePath() const { return m_sourcePath; }
  icu::UnicodeString GetDataSourcePath() const { return m_dataSourcePath; }
  icu::UnicodeString GetTempFileName() const { return m_internalFile.getFileName(); }
  bool HasCurrentPage() const;
  static bool IsCreateObjectTypeFromInsertMode(int32_t insertMode);
  int32_t GetPageCount() const override { return static_cast<int32_t>(m_pages.size()); }
  // page_painter.cpp: the objects the output may show on pages other than their own (on all
  // pages, or on a page range), each with its page, in page order; found again once an object or
  // a page's list of objects has changed.
  const std::vector<std::pair<int32_t, CPWObject*>>& ObjectsShownElsewhere() const;

  // project_xml.cpp: the project package.
  // The project package at path: project.xml, the pictures in use, the ink
  // data and the paper, under the project password when one is set. The
  // previous file stays until the new one is complete; false when any part
  // could not be written. Block writers' exceptions leave the call.
  bool SaveToXml(const icu::UnicodeString& path);
  // Reads a package (kind 100: enciphered) into this emptied document and
  // returns 1; failures raise CUXError (22002, 22003, 22006, 22010) whose
  // text is the path. readFrom, when given, is the name the bytes are read
  // under (the file already opened as path, fpbase::DescriptorPath).
  int32_t LoadFromXml(const icu::UnicodeString& path, int32_t kind, const std::string& readFrom = std::string());
  // Blanks a malformed header and footer title in an extracted project.xml;
  // true when the file was changed.
  bool repair5948ProjectFile(const icu::UnicodeString& xmlPath);

  // open_document.cpp (repair5948ProjectFile too): opening.
  // Opening (the framework's open step): the file's kind decides how it is
  // read; the paper is opened on the internal file. False on failure, which
  // has then been reported (message box, or error stream and exit code).
  virtual bool OnOpenDocument(const icu::UnicodeString& path);
  // The paper from the user's file: a PDF's edit information, or a copy of
  // the file as the internal file; the page arrays follow the paper.
  void OpenInternalFile(bool isPdf, const icu::UnicodeString& path, bool editInfo);
  // Opens the internal file in the page-view kit, asking for the password
  // again while it is wrong. Failures raise CUXError.
  void OpenInternalFile2(const icu::UnicodeString& internalPath, const icu::UnicodeString& password,
                         const icu::UnicodeString& userPath);
  // The legacy archive's project password against the user's entry or the
  // command-line password.
  bool CheckProjectPassword();
  // legacy_archive.cpp.
  // The legacy tagged archive read into this emptied document; storing
  // writes nothing (projects are saved as packages). Failures raise CUXError
  // or the archive's exception.
  void Serialize(CUXArchive& ar);

  // penwick_doc.cpp: pages and objects, but SetEditingObject (commands/selection.cpp).
  // Appends an empty page; returns its number.
  int32_t AddPage();
  // Deletes the page's objects, last first, then the page; std::out_of_range
  // for a page that does not exist.
  void DeletePageObjects(int32_t page);
  CPWObjectArray& GetPage(int32_t page) override;
  // The object of that id on any page, or null.
  CPWObject* FindObjectById(int32_t id) const;
  // Moves m_nextObjectId past every id the objects hold, group members too (a counter
  // already past them stays), so that a new object never takes an id the file holds.
  void KeepNextObjectIdPastObjects();
  // Takes the object out of its page and deletes it, and drops the undo and
  // redo records that refer to it.
  bool DeleteObjectById(int32_t id);
  bool DeselectAllExcept(int32_t id);
  void SetEditingObject(CPWObject* object) override;
  // Asks every view to repaint a rectangle of twips on the current page,
  // widened by margin pixels of each view.
  void InvalidatePageRect(const RECT& pageRect, int margin) override;
  // The same for an area measured in pixels of the active view (one that
  // scales with the zoom, such as a label or an arrow head): it is taken back
  // to twips through that view first.
  void InvalidateActiveViewRect(const RECT& deviceRect, int margin) override;
  // An area of a page to repaint: every view of the document, and in window
  // use the side panes (the thumbnails show the objects too).
  void InvalidatePageArea(const PageArea& area);
  // While one lives, the areas to repaint are gathered and handed on when the
  // last one ends: a few as they came, more than kBatchedAreas as one repaint
  // of the whole view that carries them (PageArea::parts), so that a command
  // on thousands of objects (select all, delete, undo) repaints once. Scopes
  // may nest.
  class RepaintBatch {
  public:
    explicit RepaintBatch(CPenwickDoc& doc);
    ~RepaintBatch();
    RepaintBatch(const RepaintBatch&) = delete;
    RepaintBatch& operator=(const RepaintBatch&) = delete;

  private:
    CPenwickDoc& m_doc;
  };
  static constexpr size_t kBatchedAreas = 64;
  // Whether an open batch repaints the whole views already: an object's own
  // areas need not be worked out then.
  bool RepaintsWhole() const { return m_repaintBatches > 0 && m_batchedWhole; }
  // Beyond this many the areas are dropped and the panes redraw whole too:
  // keeping and marking them would cost more than the redraw they save.
  static constexpr size_t kPassedAreas = 16384;
  // While one lives, the areas to repaint are those of selection handles
  // alone (PageArea::handlesOnly): the side panes leave them.
  class HandlesRepaint {
  public:
    explicit HandlesRepaint(CPenwickDoc& doc) : m_doc(doc) { ++m_doc.m_handlesRepaints; }
    ~HandlesRepaint() { --m_doc.m_handlesRepaints; }
    HandlesRepaint(const HandlesRepaint&) = delete;
    HandlesRepaint& operator=(const HandlesRepaint&) = delete;

  private:
    CPenwickDoc& m_doc;
  };
  // While one lives, the side panes' updates that HoldUpdate takes wait until
  // its end and run once each (the last one asked for by each pane).
  class UpdateHold {
  public:
    explicit UpdateHold(CPenwickDoc& doc);
    ~UpdateHold();
    UpdateHold(const UpdateHold&) = delete;
    UpdateHold& operator=(const UpdateHold&) = delete;

  private:
    CPenwickDoc& m_doc;
  };
  // Within an UpdateHold, keeps run for its end in place of what the pane
  // (key) kept before, and returns true; else false (run it now). A null run
  // drops what the pane kept.
  bool HoldUpdate(const void* key, std::function<void()> run);
  // The views repainted whole, the side panes not: for a change of the
  // selection alone, which the thumbnails do not show.
  void InvalidateViews();
  void ResetVariableMap();

  // penwick_doc.cpp: object factory.
  // A new object of the class of the type id (NewPWObjectOfType).
  static CPWObject* NewPWObject3(bool select, const RECT& frame, int32_t type, int32_t id, int32_t seqNo,
                                 const std::vector<POINT>& points, int32_t rotation);
  // With id -1 the next object id; with rotation -1 the current page's.
  CPWObject* NewPWObject2(int32_t id, int32_t type, const RECT& frame, const std::vector<POINT>& points,
                          int32_t flag, int32_t rotation) override;
  // A new object like the source (its copy), with that id (negative: the next).
  CPWObject* NewPWObject(const CPWObject& source, int32_t id) override;

  // Undo history: AddUndo, ClearUndoList, ClearRedoList and OnSaved in
  // penwick_doc.cpp, OnEditUndo and OnEditRedo in undo_object.cpp.
  // Appends a record of a change: the oldest goes beyond 40, redo is emptied.
  void AddUndo(CUndoObject* record);
  // Applies the newest undo (redo) record and moves its reverse to the other
  // list; false when there is none.
  bool OnEditUndo();
  bool OnEditRedo();
  // Takes back the newest undo step when it is of that kind, leaving no redo
  // step (a change abandoned, as a cancelled load of merge data); false when
  // the newest step is another.
  bool TakeBackLastStep(int32_t kind);
  void ClearUndoList();
  void ClearRedoList();
  // A successful save: the save point is the current undo count.
  void OnSaved();

  // PDF output: OutputPDF and ImportInternalFile in
  // pdfoutput/document_pdf_output.cpp, OutputObjectsToPdf in
  // commands/output_objects_pdf.cpp (over DrawPageObjects, page_painter.cpp).
  // The document written as a new PDF, one copy of the merge
  // page per further record; true when the file was written and not
  // cancelled. In batch mode failures are thrown as CUXError.
  bool OutputPDF(const std::vector<CPWDataSourceIterator>& records, PWPdfOutputRequest request);
  // Places paper page `page` on the current output page: imported as it is
  // (direct), drawn anew from the paper, or the image paper.
  bool ImportInternalFile(const PWFloatRect& rect, CPWPdfCreator& creator, C_ImpPdf** import, int32_t page,
                          bool direct, bool paperIsImage, int32_t rotation, CPWPaperPages* paper);
  // Draws the objects that appear on the page (1-based); false when drawing
  // stopped on an error of the creator. A non-zero option draws only the
  // object list's search results, with their markers.
  bool OutputObjectsToPdf(CPWPdfCreator& creator, int32_t page, int32_t option);

  // penwick_doc.cpp: document commands' factory, undo list and page services.
  // Adds an object to a page (page < 1: the current page): with the default
  // style of its type, an undo step of its own, a view update and invalidation
  // as asked. std::out_of_range for a page that does not exist.
  void AddPWObject(int32_t page, CPWObject* object, bool applyDefault, bool recordUndo, bool updateViews,
                   bool invalidate);
  // commands/data_tray_insert.cpp: data tray entries put on the page.
  // The entry as a new object at point (page twips), or into the target,
  // which is replaced when its kind differs; false when nothing was put.
  bool InsertDataTrayEntry(CPWObject* target, POINT point, CPWTrayEntry* entry);
  // The new object in place of the old one on the current page: one undo step.
  void ReplaceObject(CPWObject* oldObject, CPWObject* newObject);
  // A new picture or ink object placed at point kept within the page's
  // right edge (portrait) or lower edge (landscape).
  void FitObjectToPage(POINT point, CPWObject* object);

  // commands/ink_objects.cpp: ink drawings become objects.
  // Registers the picture (when a path is given) and the ink data and adds an
  // ink object of the current page's rotation at frame, with one undo step;
  // drawRect is the view's client area and imageRect the strokes' bounds as
  // the ink tool gave them. Null when nothing could be added.
  CPWObject* AddInkToolObject(const icu::UnicodeString& imagePath, const icu::UnicodeString& inkDataPath,
                              const RECT& frame, const RECT& drawRect, const RECT& imageRect);
  // Commits the strokes of the active view's running ink drawing (before
  // saving and printing).
  void EndInkDrawing();

  // commands/close_document.cpp: closing and the save prompt.
  // The document closes: the tool windows hide, the insert mode ends and the
  // views and panes drop their editing state (hint 4).
  void OnCloseDocument();
  // Pending ink of the active view is committed first; then a modified
  // document asks prompt (false: cancelled). True when closing may go on.
  bool SaveModified(const std::function<bool(CPenwickDoc&)>& prompt);

  // commands/place_pictures.cpp: pictures, PDF pages and scans placed as
  // image objects. A position is a point of the current page in twips.
  // A PDF file asks for its page first; any other file is registered.
  bool AddObjPdfOrImage(const icu::UnicodeString& path, const POINT* position);
  // Registers a picture file (its size in twips when given) and places it.
  bool AddObjImage(const icu::UnicodeString& path, const POINT* position, const SIZE* size = nullptr);
  // Places a registered picture: fitted to the room, centred in the view
  // when it fits and no position is given, kept on the page; one undo step.
  // Null (message 22008) for id -1.
  CPWObject* AddObjIdToImage(int32_t id, const POINT* position);
  // A page of a PDF as a picture file at outPath, white behind it only with
  // fillBackground; pageSize receives the page's size in twips.
  static bool ConvPdfToEmfPage(const icu::UnicodeString& pdfPath, const icu::UnicodeString& outPath, int32_t page,
                               bool fillBackground, SIZE* pageSize = nullptr);
  // Scanned pages cascaded by 5 mm from the top left of the visible area;
  // each file is deleted once registered and the list emptied.
  bool AddScannedImages(std::vector<icu::UnicodeString>& files);
  // Whether an image or seal object of any page shows the picture.
  bool IsSameImageObjectExist(int32_t id);

  // Objects of type a or b on all pages (a = 0: all); 0 without a shown page.
  // The count of field boxes and tables is kept as the SelectionAnswers are.
  int32_t CountPWObjects(int32_t typeA, int32_t typeB) const;
  // While one lives, the new objects' merge order (the count of field boxes
  // and tables, plus one) comes from one count taken at its start and kept
  // by AddPWObject, instead of a count of every page for each new object:
  // for a run of new objects that reach the pages through AddPWObject only,
  // removing none.
  class NewObjectRun {
  public:
    explicit NewObjectRun(CPenwickDoc& doc);
    ~NewObjectRun();
    NewObjectRun(const NewObjectRun&) = delete;
    NewObjectRun& operator=(const NewObjectRun&) = delete;

  private:
    CPenwickDoc& m_doc;
    int32_t m_outer;
  };
  // Appends an undo record: beyond 40 the oldest goes and the save point
  // moves down; clearRedo empties the redo list.
  void PushUndo(CUndoObject* record, bool clearRedo);
  // The current page's rotation (0..359).
  int32_t GetCurrentPageRotation() const override;
  // What the page objects read of the document (pageobjects/object_document.h).
  int32_t InsertMode() const override { return m_insertMode; }
  CPWImageList& ImageList() override { return m_imageList; }
  HBRUSH PatternBrush(int which) const override { return which == 1 ? m_patternBrush1 : m_patternBrush2; }
  bool ShowsObjectNames() const override { return m_showObjectNames; }
  bool ShowsSequenceNumbers() const override { return m_showSequenceNumbers; }
  int64_t OpenFileTime() const override { return m_openFileTime; }
  int32_t TakeImageId() override { return m_nextImageId++; }
  CPWObject* EditingObject() const override { return m_pEditingObject; }
  CPWObject* FocusedObject() const override { return m_pFocusedObject; }
  void AddChangeUndo(CPWObject* before) override;
  void MarkModified() override { SetModifiedFlag(true); }
  CPWObject* DefaultObject(int32_t type) override { return m_defaultObjects.Get(type); }
  void ShowDataSourceRow(bool invalidate) override;
  icu::UnicodeString OpenedPathName() const override { return GetPathName(); }
  icu::UnicodeString NamingFileName() const override;
  icu::UnicodeString TrustedDataFileName() const override;
  std::string MergeImagePath(const icu::UnicodeString& value) const override;
  const std::vector<std::string>& ImageAllowList() const override;
  // An object laid out on the page as shown at its own rotation, turned with
  // the paper to the page's rotation now (a snapshot taken before the pages
  // were turned, put back by undo or redo).
  void TurnToPageRotation(CPWObject& object, int32_t page);
  // Whether the paper is open and a page is shown.
  bool IsPaperOpen() const { return HasCurrentPage(); }

  // commands/insert_modes.cpp: insert modes.
  static int32_t GetCreateObjectTypeFromInsertMode(int32_t insertMode, int32_t currentMode);
  int32_t GetCreateObjectTypeFromInsertMode(int32_t insertMode = -1) const {
    return GetCreateObjectTypeFromInsertMode(insertMode, m_insertMode);
  }
  bool IsCreateTextObjectType(int32_t& type) const;
  bool IsInsertModeDrawing() const { return (m_insertMode & 1) != 0; }
  void SetInsertMode(int32_t mode);
  void CheckInsertTextAndFieldBox(int32_t mode);
  void InvalidateTextObject(int32_t page);
  // The continuous flag of a tool command: option 0x10, inverted under Ctrl.
  void SetContinuousFromSettings();

  // commands/selection.cpp: selection, deletion, object names and badges.
  void InvalidateRgn(const RECT* deviceRect);
  int32_t GetSelectedPWObjects(CPWObjectArray* result, bool expandCells, bool includeLocked) const;
  bool IsOnlyTextObjSelected(bool textBoxesOnly) const;
  // Whether an object of any page takes merge data (a field object), or
  // with lockedOnly a locked one does.
  bool HasFieldObjects(bool lockedOnly) const;
  // Whether a text box or a table's cell on any page has a formula or a
  // result text: without one a recalculation finds every result as it is.
  bool HasFormulaTexts() const;
  // Whether every selected object (a table as a whole, or with expandCells
  // its selected cells) supports the property and none is locked (a cell by
  // its table); true when nothing is selected.
  bool SelectionTakesProperty(int id, bool expandCells = false) const;
  // What `find` answers of the selected objects of the page shown (locked ones included, tables
  // whole; none without a page). Inside a SelectionAnswers scope the answer is kept under `key`
  // (a command's id) with the other selection answers and the objects are not copied.
  int SelectionAnswer(uint32_t key, const std::function<int(const CPWObjectArray& selected)>& find) const;
  // GetSelectedPWObjects's objects without a copy inside a SelectionAnswers scope (the kept list,
  // valid until the scope ends); outside one they are put in `scratch`, which is answered.
  const CPWObjectArray& SelectedPWObjectsView(CPWObjectArray& scratch, bool expandCells, bool includeLocked) const;
  // While one lives, the four queries above answer from what they found
  // last, as long as no object's state or selection (CPWObject's stamps), no
  // page's list and not the page shown changed since; otherwise they look
  // again, once.
  // One pass of the command updates asks them of every command, and nothing
  // in the pass changes the selection or the objects. Scopes may nest.
  class SelectionAnswers {
  public:
    explicit SelectionAnswers(const CPenwickDoc* doc);
    ~SelectionAnswers();
    SelectionAnswers(const SelectionAnswers&) = delete;
    SelectionAnswers& operator=(const SelectionAnswers&) = delete;

  private:
    const CPenwickDoc* m_doc;
  };
  void DeletePageObject(int32_t page, int32_t index, bool invalidate, bool deleteObject);
  // (penwick_doc.cpp) The objects at those indexes (ascending, each once) as
  // DeletePageObject takes each, the page closed up in one pass; out_of_range
  // before anything changes for an index off the page.
  void DeletePageObjectsAt(int32_t page, const std::vector<int32_t>& indexes, bool invalidate, bool deleteObjects);
  bool DeletePageObjectById(int32_t page, int32_t id);
  void SetAsDefault();
  void SelectNextObject(bool previous);
  void SetShowObjectNames(bool show);
  void SetShowSequenceNumbers(bool show);
  void SetStatusBarPageSize(int32_t width, int32_t height);

  // commands/align_stack.cpp: alignment, stacking order, merge order.
  // Align: 0 left, 1 right, 2 top, 3 bottom.
  void AlignObjects(int32_t side);
  // Nudge: 0 up, 1 down, 2 left, 3 right.
  void NudgeObjects(int32_t direction);
  void BringToFront();
  void SendToBack();
  void RenumberSequence(CUndoObject* record);
  void ModifySequence(CPWObject* object, int32_t number, CUndoObject* record);
  bool SetSequenceByClick(CPWObject* object);

  // commands/grouping.cpp: groups and distribution.
  CPWObject* GroupObjects(const CPWObjectArray& objects, bool selectGroup, bool recordUndo);
  void UngroupObjects(const CPWObjectArray& groups, CPWObjectArray& members);
  void OnGroup();
  // Vertical (true) or horizontal even distribution of the selected objects.
  void DistributeObjects(bool vertical);

  // commands/connector_reattach.cpp.
  // The connector ends attached to the object follow it; before, when given,
  // is the object as it was (its sides then give each end's old place).
  // Connectors whose ids are in `settled` are left as they are.
  void ReattachConnectors(CPWObject* object, const CPWObject* before = nullptr,
                          const std::vector<int32_t>* settled = nullptr);
  void UpdatePageConnectors();
  // Connectors linked to objects just moved, each given with its copy from
  // before the move, follow them as in a drag: a connector whose other end is
  // free, on the same object or on one moved by the same offset moves whole;
  // otherwise each linked end keeps its place along its side. Connectors that
  // were moved themselves stay; each one changed goes into the record once,
  // as it was (a connector in a group: its group).
  void CarryConnectors(const std::vector<std::pair<CPWObject*, const CPWObject*>>& moved, CUndoObject* record);
  // A connector with an end linked to an object: it follows its objects and
  // is not aligned, spread or sized as an object of its own.
  bool FollowsLinkedObjects(const CPWObject* object) const;

  // Posts the recalculation request (32770) when a main window exists
  // (penwick_doc.cpp).
  void PostRecalculate();
  // commands/edit_services.cpp: recalculation, made and linked objects, scrolling.
  bool RequestRecalcAll();
  CPWObject* NewTextObjectWithText(const icu::UnicodeString& text, const CPWObject* templ, int32_t x, int32_t y);
  void UpdateImageLinkedObject(const icu::UnicodeString& path, const SIZE* size, CPWObject* object);
  void UpdateInkLinkedObject(CPWObject* object, const icu::UnicodeString& path);
  // `made`, a new copy of an object buffered for pasting (with its pictures in
  // `pictures`, its ink data in `inks`), linked to this document's own
  // registrations of the copied files, its members' too; what was named and not
  // copied, or cannot be registered, is named no more (0), so that no id of
  // the source document names another file here.
  void LinkCopiedFiles(const CPWObjectCopyBuffer& pictures, const CPWObjectCopyBuffer& inks, const CPWObject& buffered,
                       CPWObject& made);
  void EnsureObjectVisible(CPWObject* object);

  // undo_object.cpp.
  bool CanUndo() const;
  bool CanRedo() const;
  // commands/layer_commands.cpp. Layer command 33545: a new current layer; its index.
  int32_t OnAddLayer();

  // Tool state of the insert modes.
  bool m_bContinuous = false;
  // What the colour dropper (insert mode 34) takes: 0 the line colour, 1 the fill colour.
  int32_t m_dropperTarget = 0;

  // The re-registration of an object put back or restored (formula map,
  // recalculation request, repaint).
  void ReRegister(CPWObject* object) { ReRegisterObject(object, true); }

  // penwick_doc.cpp: layers.
  CPWLayer* AddLayer();
  // A negative index gives the current layer; null outside the list.
  CPWLayer* GetLayer(int32_t index) const;
  CPWLayer* FindLayer(const icu::UnicodeString& name) const;
  void DeleteLayer(const icu::UnicodeString& name);
  void SetLayerSwitch(int32_t layerIndex, bool visible, bool locked);

  // Content of the pages.
  std::vector<CPWObjectArray*> m_pages;
  CPWDefaultObjects m_defaultObjects;
  CPWDefaultSpcObjects m_defaultSpcObjects;
  CPWPdfSettings m_pdfSettings;
  CPWPrintSettings m_printSettings;
  int32_t m_nextObjectId = 1;
  // The field boxes and tables counted for a NewObjectRun; -1 outside one.
  int32_t m_runFieldCount = -1;
  int32_t m_nextImageId = 1;
  std::vector<CPWLayer*> m_layers;
  // The first layer takes number 1 ("拡張").
  int32_t m_nextLayerNo = 1;
  int32_t m_currentLayer = 0;
  CPWHeaderFooterSettings m_hfSettings;
  std::vector<CPWObjectArray*> m_hfObjects[2];
  std::vector<int32_t> m_outputPageList;
  int32_t m_lineWidthUnit = 9;
  CPWConnectorLinkStatList m_connectorLinks;
  int64_t m_hfTime = 0;

  // Undo, stores and resources.
  std::deque<CUndoObject*> m_undoList;
  std::deque<CUndoObject*> m_redoList;
  CPWImageList m_imageList;
  int32_t m_nextInkToolDataId = 1;
  CPWInkToolDataList m_inkDataList;
  // The hatch of a text box's selection band and the solid tint of selected
  // table cells: 8 x 8 monochrome patterns (clear bits take the text colour).
  HBRUSH m_patternBrush1 = nullptr;
  HBRUSH m_patternBrush2 = nullptr;

  // Editing and view state.
  POINT m_contextPoint{-1, -1};
  bool m_savedShowObjectNames = false;
  bool m_tempTextFrames = false;
  bool m_tempFieldFrames = false;
  bool m_bClosing = false;
  int32_t m_openKind = 0;
  int32_t m_internalFileType = 0;
  int32_t m_saveType = 0;
  icu::UnicodeString m_sourcePath;
  icu::UnicodeString m_outputPath;
  QXCommonNS::QXTempFile m_internalFile;
  // The opened paper (the page-view kit's document); null when none is open.
  std::unique_ptr<Viewkit::PDFCtrlDocument> m_pPdfDocument;
  int32_t m_initialPage = 1;
  int32_t m_initialViewMode = 2;
  float m_initialScale = 0.0f;
  int32_t m_insertMode = 0;
  int32_t m_previousInsertMode = 0;
  float m_viewScale = 1.0f;
  int32_t m_currentPage = 0;
  bool m_bKeepInsertMode = false;
  int32_t m_dragState = 0;
  icu::UnicodeString m_internalFilePassword;
  icu::UnicodeString m_projectPassword;
  bool m_showObjectNames = false;
  bool m_showSequenceNumbers = true;
  int32_t m_savedUndoCount = 0;
  std::unique_ptr<CPWDocAttachment> m_pLayoutscan;
  std::unique_ptr<CPWDocAttachment> m_pImageAnalyzer;
  CPWObject* m_pFocusedObject = nullptr;
  CPWObject* m_pEditingObject = nullptr;

  // Merge data, formulas and output.
  icu::UnicodeString m_dataSourcePath;
  CPWDataSource m_dataSource;
  std::map<int32_t, int32_t> m_pageToRotMap;
  std::map<int32_t, int32_t> m_pageToOrgRotMap;
  int32_t m_outputInfo[6] = {1, 1, 1, 1, 0, 1};
  std::unique_ptr<CFormulaVariableMap> m_pVariableMap;
  bool m_bRecalculate = false;
  int32_t m_outputPageNo = 0;
  int32_t m_outputPageCount = 0;
  bool m_bOutputting = false;
  int32_t m_nextSequenceNo = -1;
  bool m_bAllPagesRepeat = false;

  // The modification time of the file being opened: the creation time of
  // objects whose file does not give one.
  int64_t m_openFileTime = 0;

private:
  // The kept selection answers (SelectionAnswers): per flag pair of
  // GetSelectedPWObjects its count and objects, per flag of
  // IsOnlyTextObjSelected and HasFieldObjects its answer; -1 not asked yet.
  struct KeptSelection {
    int32_t count = -1;
    CPWObjectArray objects;
  };
  mutable int m_selectionScopes = 0;
  // What the kept answers were found in: the object stamps, the page shown
  // and every page's list of objects. A change of the selection or of the
  // page shown alone keeps the answers about the whole document (field
  // objects, formulas).
  struct KeptSource {
    uint64_t stamp = 0;
    uint64_t selection = 0;
    int32_t page = -1;
    std::vector<size_t> sizes;
    CPWObjectArray objects;
    bool Matches(const CPenwickDoc& doc) const;
    // The same objects in the same lists, with the same state stamp.
    bool SameObjects(const CPenwickDoc& doc) const;
    void Take(const CPenwickDoc& doc);
  };
  // Brings the kept answers up to the document as it is now.
  void CheckKeptAnswers() const;
  // The selected objects of the page shown (locked ones included, tables
  // whole) as last kept, while that still holds; null otherwise.
  const CPWObjectArray* KeptSelectionNow() const;
  mutable KeptSource m_keptSource;
  // SelectionTakesProperty's view of the selection: whom to ask per class.
  mutable std::shared_ptr<const PWPropertySupport> m_keptSupport[2];
  mutable int m_keptAnyLocked[2] = {-1, -1};
  mutable int32_t m_keptFieldCount = -1;
  void ForgetKeptAnswers(bool selectionOnly) const;
  // The areas of the open repaint batches; whole once a whole view was asked
  // for or there were more than kPassedAreas.
  int m_repaintBatches = 0;
  int m_handlesRepaints = 0;
  int m_updateHolds = 0;
  std::vector<std::pair<const void*, std::function<void()>>> m_heldUpdates;
  std::vector<PageArea> m_batchedAreas;
  bool m_batchedWhole = false;
  void DispatchPageArea(const PageArea& area);
  mutable KeptSelection m_keptSelection[4];
  // ObjectsShownElsewhere's answer, with the object stamp and the pages' lists it was found in.
  struct ShownElsewhere {
    KeptSource source;
    std::vector<std::pair<int32_t, CPWObject*>> shown;
  };
  mutable ShownElsewhere m_shownElsewhere;
  mutable int m_keptOnlyText[2] = {-1, -1};
  mutable int m_keptFields[2] = {-1, -1};
  // SelectionAnswer's answers by key.
  mutable std::vector<std::pair<uint32_t, int>> m_keptByKey;
  mutable int m_keptFormulaTexts = -1;
  bool HasFormulaTextsNow() const;
  int32_t GetSelectedPWObjectsNow(CPWObjectArray* result, bool expandCells, bool includeLocked) const;
  bool IsOnlyTextObjSelectedNow(bool textBoxesOnly) const;
  bool HasFieldObjectsNow(bool lockedOnly) const;
  bool SelectionTakesPropertyNow(int id, bool expandCells) const;

  // PushLimited in penwick_doc.cpp, ApplyRecord and StepUndoRedo in
  // undo_object.cpp, ReRegisterObject and DropUndoRecordsOf in penwick_doc.cpp.
  void PushLimited(std::deque<CUndoObject*>& list, CUndoObject* record, bool undoList);
  // Applies a record; returns the record that reverses it.
  CUndoObject* ApplyRecord(CUndoObject* record, bool redo);
  // Formula map, recalculation request and repaint of an object put back.
  void ReRegisterObject(CPWObject* object, bool invalidate);
  bool StepUndoRedo(bool redo);
  void DropUndoRecordsOf(int32_t id);
};

// The active view's document (null when none).
CPenwickDoc* GetActiveDoc();
ViewMapping* GetActivePenwickView();
// The active view's in-place editor (null without a view or editor).
InPlaceTextEditor* GetActiveEditBox();
