// What a page object asks of the document it lies in: the insert mode, the document's pictures and hatching brushes, the current page's rotation, repaints
// of an area, the object edited in place, copies of objects, undo steps, its files and merge
// data. The document implements it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "gdi/gdi_types.h"

class CPWImageList;
class CPWObject;

class CPWObjectDocument {
public:
  virtual ~CPWObjectDocument() = default;

  // The insert mode of the document's window (the tool in use).
  virtual int32_t InsertMode() const = 0;
  // The pictures of the document's objects.
  virtual CPWImageList& ImageList() = 0;
  // The hatch of a text box's selection band (1) and the tint of selected table cells (2);
  // null when there is none.
  virtual HBRUSH PatternBrush(int which) const = 0;
  // The number of pages and a page's objects (pages from 1).
  virtual int32_t GetPageCount() const = 0;
  virtual std::vector<CPWObject*>& GetPage(int32_t page) = 0;
  // The current page's rotation (0..359).
  virtual int32_t GetCurrentPageRotation() const = 0;
  // Whether the objects' names and merge orders are shown.
  virtual bool ShowsObjectNames() const = 0;
  virtual bool ShowsSequenceNumbers() const = 0;
  // When the document was opened (the creation time of objects read without one).
  virtual int64_t OpenFileTime() const = 0;
  // The id for a picture added to the list.
  virtual int32_t TakeImageId() = 0;

  // Asks every view to repaint a rectangle of twips on the current page, widened by margin
  // pixels of each view.
  virtual void InvalidatePageRect(const RECT& pageRect, int margin) = 0;
  // The same for an area measured in pixels of the active view.
  virtual void InvalidateActiveViewRect(const RECT& deviceRect, int margin) = 0;

  // The object edited in place and the focus object (null: none).
  virtual CPWObject* EditingObject() const = 0;
  virtual CPWObject* FocusedObject() const = 0;
  virtual void SetEditingObject(CPWObject* object) = 0;
  // A new object like the source (its copy), with that id (negative: the next).
  virtual CPWObject* NewPWObject(const CPWObject& source, int32_t id) = 0;
  // A new object of the type: with id -1 the next object id, with rotation -1 the current
  // page's.
  virtual CPWObject* NewPWObject2(int32_t id, int32_t type, const RECT& frame, const std::vector<POINT>& points,
                                  int32_t flag, int32_t rotation) = 0;
  // Records a change of one object for undo: before is its copy as it was (taken over).
  virtual void AddChangeUndo(CPWObject* before) = 0;
  // Marks the document changed since it was saved.
  virtual void MarkModified() = 0;
  // The style new objects of the type take (a table's new cells); null when none.
  virtual CPWObject* DefaultObject(int32_t type) = 0;
  // Writes the data source's current record into the field objects again.
  virtual void ShowDataSourceRow(bool invalidate) = 0;

  // The file the user opened as the document (empty: untitled), and the file it is named
  // after: its own, else the one its project was made from (empty: none).
  virtual icu::UnicodeString OpenedPathName() const = 0;
  virtual icu::UnicodeString NamingFileName() const = 0;
  // The data file whose folder merge values may name pictures in; empty: none.
  virtual icu::UnicodeString TrustedDataFileName() const = 0;
  // An image file a merge value names, inside that folder or under a folder the program
  // allows; empty when the value names no such file.
  virtual std::string MergeImagePath(const icu::UnicodeString& value) const = 0;
  // Folders whose image files merge values may name by an absolute path.
  virtual const std::vector<std::string>& ImageAllowList() const = 0;
};

// The document of the active view, null without one.
CPWObjectDocument* ActiveObjectDocument();

// The brushes PatternBrush gives, made for a document, which frees them (DeleteObject): the
// hatch of a text box's selection band and the tint of selected table cells.
void MakePatternBrushes(HBRUSH& hatch, HBRUSH& tint);
