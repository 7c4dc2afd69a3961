// The page object base: the attributes every object on a page has, the
// virtual protocol through which the document, the view, printing and PDF
// output treat all objects alike, and the helpers the object classes share.
// Coordinates are twips in page space; colours COLORREF with -1 for none.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include <unicode/unistr.h>

#include "gdi/gdi_types.h"
#include "foundation/cux_value.h"

namespace QXCommonNS {
class QXXmlSerializer;
class QXElement;
}  // namespace QXCommonNS

class CUXArchive;
class CFormulaObject;
class CPWCanvas;
class CPWObjectDocument;

// Object type ids.
enum PWObjectType : int32_t {
  PWOBJ_TEXT = 1,
  PWOBJ_RECT = 2,
  PWOBJ_TAPE = 3,
  PWOBJ_ELLIPSE = 4,
  PWOBJ_LINE = 5,
  PWOBJ_CURVE = 6,
  PWOBJ_IMAGE = 7,
  PWOBJ_CHECK = 8,
  PWOBJ_SEAL = 9,
  PWOBJ_FIELDBOX = 10,
  PWOBJ_TABLE = 11,
  PWOBJ_CELL = 12,
  PWOBJ_GROUP = 13,
  PWOBJ_POLYLINE = 14,
  PWOBJ_INKTOOL = 15,
  PWOBJ_CONNECTOR = 16,
};

// Hit codes.
enum PWHitCode : int {
  PWHIT_NONE = -1,
  PWHIT_BODY = 8,
  PWHIT_LOCKED = 15,
};

class CPWObject {
public:
  CPWObject(bool select, int32_t id, int32_t type, int32_t rotation);
  CPWObject(const CPWObject&) = delete;
  CPWObject& operator=(const CPWObject&) = delete;
  virtual ~CPWObject();

  // Dynamic creation: selected, id 0, type 0, rotation 0.
  static CPWObject* CreateObject();
  virtual const char* GetRuntimeClassName() const { return "CPWObject"; }

  // Copies every base member but the id; classes copy theirs after it.
  virtual CPWObject& Copy(const CPWObject& other);
  // The legacy archive record, by the archive's direction.
  virtual void Serialize(CUXArchive& ar);

  virtual int32_t GetLineColor() const { return m_lineColor; }
  virtual void SetLineColor(int32_t c) { m_lineColor = c; }
  virtual int32_t GetLineWidth() const { return m_lineWidth; }
  virtual void SetLineWidth(int32_t w) { m_lineWidth = w; }
  virtual int32_t GetLineStyle() const { return m_lineStyle; }
  virtual void SetLineStyle(int32_t s) { m_lineStyle = s; }
  virtual int32_t GetFillColor() const { return m_fillColor; }
  virtual void SetFillColor(int32_t c) { m_fillColor = c; }
  virtual int32_t GetFillTransparency() const { return m_fillTransparency; }
  virtual void SetFillTransparency(int32_t t) { m_fillTransparency = t; }
  virtual bool IsOutputAllPages() const { return m_bOutputAllPages; }
  virtual bool SetOutputAllPages(bool b) { return m_bOutputAllPages = b; }
  virtual int32_t GetOutputPageType() const { return m_outputPageType; }
  virtual void SetOutputPageType(int32_t t) {
    StateChanged();
    m_outputPageType = t;
  }
  virtual icu::UnicodeString GetOutputPageArea() const { return m_outputPageArea; }
  virtual void SetOutputPageArea(const icu::UnicodeString& s) {
    StateChanged();
    m_outputPageArea = s;
  }
  virtual bool IsOutput() const { return m_bOutput; }
  virtual bool SetOutput(bool b) {
    StateChanged();
    return m_bOutput = b;
  }
  virtual bool IsLocked() const { return m_bLock; }
  virtual bool SetLock(bool b) {
    StateChanged();
    return m_bLock = b;
  }
  virtual int32_t GetPosRectArrange() const { return m_posRectArrange; }
  virtual void SetPosRectArrange(int32_t code) { m_posRectArrange = code; }
  virtual POINT& GetAnchorPoint(POINT& point) const { return point; }
  virtual bool IsDraw() const { return m_bDraw; }
  virtual void SetDraw(bool b);
  virtual int64_t GetCreateTime() const { return m_createTime; }
  virtual void SetCreateTime(int64_t t) { m_createTime = t; }
  virtual icu::UnicodeString GetCreator() const { return m_creator; }
  virtual void SetCreator(const icu::UnicodeString& s) { m_creator = s; }
  virtual CUXValue GetCustomLineWidth() const { return m_customLineWidth; }
  virtual void SetCustomLineWidth(const CUXValue& v) { m_customLineWidth = v; }
  virtual void SetLayerNo(int32_t n) { m_layerNo = n; }
  virtual int32_t GetLayerNo() const { return m_layerNo; }
  virtual icu::UnicodeString GetNamePrefix() const { return icu::UnicodeString(); }
  virtual void InitDefaultStyle() {}
  virtual void CopyStyle(const CPWObject& other);
  virtual void Draw(CPWCanvas& canvas);
  // Selection handles on a context that maps page twips.
  virtual void DrawTracker(HDC) {}
  // What the handles drawn by DrawTracker depend on, where that is all of it:
  // two objects with equal keys draw the same handles, and drawing them again
  // sets every pixel they touch to what drawing them once gives, whatever was
  // drawn between (solid squares, a hatch that ANDs black or leaves a pixel).
  // False: no such key.
  struct TrackerKey {
    int kind = 0;
    RECT frame{0, 0, 0, 0};
    bool locked = false;
    bool operator==(const TrackerKey& o) const {
      return kind == o.kind && locked == o.locked && frame.left == o.frame.left && frame.top == o.frame.top &&
             frame.right == o.frame.right && frame.bottom == o.frame.bottom;
    }
  };
  virtual bool GetTrackerKey(TrackerKey&) const { return false; }
  // The XOR outline of the focused object on a context in device pixels.
  virtual void DrawFocusFrame(HDC) {}
  virtual void Invalidate() {}
  virtual void Move(int dx, int dy, bool repaint);
  virtual void GetRect(RECT& rect, int flag) const;
  virtual void SetRect(const RECT& rect, bool repaint);
  virtual void SetSelect(bool select, bool repaint);
  virtual bool IsRepeatData() const { return false; }
  virtual void SetRepeatData(bool) {}
  virtual int32_t GetSequenceNumber() const { return 0; }
  virtual void SetSequenceNumber(int32_t, bool) {}
  // A device point of the active page view -> hit code.
  virtual int HitTest(POINT devicePoint);
  virtual void CreatePath(CPWCanvas&) {}
  virtual uint32_t GetPenFlags() const { return 0x2000; }
  virtual bool SaveToXml(QXCommonNS::QXXmlSerializer* serializer);
  virtual bool LoadFromXml(int32_t version, QXCommonNS::QXElement* element, CPWObjectDocument* doc);
  virtual void SetRotation(int32_t angle, SIZE pageSize);
  virtual void DrawOverlay(CPWCanvas&, const RECT&) {}
  virtual bool IsTextObject() const { return false; }
  virtual bool IsFieldObject() const { return false; }
  virtual bool IsImageObject() const { return false; }
  virtual bool HasImage() const { return false; }
  virtual bool HasInkToolData() const { return false; }
  virtual bool IsGroup() const { return false; }
  virtual bool HasPointList() const { return false; }
  virtual bool IsConnectable() const { return false; }
  virtual bool IsFixRatio() const { return false; }
  virtual int32_t GetImageId() const { return -1; }
  virtual void SetImageId(int32_t) {}
  virtual bool IsPropertySupported(int id, bool toolMode) const;
  virtual bool IsPropertyGroupSupported(int bound, bool toolMode) const;
  // A page point -> the nearest outline point, this object's id and the side.
  virtual bool HitTestOutline(POINT point, POINT& nearest, int32_t& id, int32_t& edge) const;
  virtual void GetEdge(int edge, POINT& first, POINT& second) const;
  virtual int HitTestHandle(POINT devicePoint, const RECT& deviceFrame) const;
  virtual void InvalidateHandle(POINT pagePoint);
  virtual void InvalidateHandles() {}
  // The objects a group holds, or a table's cells row by row; null for others.
  virtual const std::vector<CPWObject*>* GetMemberObjects() const { return nullptr; }

  // Non-virtual.
  int32_t GetType() const { return m_type; }
  void SetType(int32_t type) {
    m_type = type;
    StateChanged();
  }
  int32_t GetId() const { return m_id; }
  void SetId(int32_t id) { m_id = id; }
  bool IsSelected() const { return m_bSelect; }
  // The flag alone, without the repaint and edit handling of SetSelect.
  void SetSelectedFlag(bool b) {
    m_bSelect = b;
    SelectionChanged();
  }
  int32_t GetSpcKind() const { return m_spcKind; }
  void SetSpcKind(int32_t kind) { m_spcKind = kind; }
  bool IsBelongToGroup() const { return m_bBelongToGroup; }
  void SetBelongToGroup(bool b, int32_t groupId) { m_bBelongToGroup = b; m_groupId = groupId; }
  int32_t GetGroupId() const { return m_groupId; }
  int32_t GetRotation() const { return m_rotation; }
  // The object as formulas read it (text boxes, field boxes, tables and
  // cells); null for the others. Worked out once: recalculation asks it of
  // every object on every record.
  CFormulaObject* AsFormulaObject();
  // Prefix and decimal id ("R12").
  icu::UnicodeString GetDefaultName() const;
  // The display name of the type from the string table; empty outside 1..16.
  icu::UnicodeString GetTypeDisplayName() const;
  // The creator and the creation time anew (objects the commands create).
  void StampCreator();
  // The object's default name in a dark red box at the frame's top-left
  // corner while the document shows object names (draw false: its area is
  // repainted instead). Never for group members, in PDF or while printing.
  void DrawNameLabel(CPWCanvas& canvas, bool draw);
  // The name label's device rectangle in the context; unchanged without an active document.
  void GetNameLabelRect(HDC dc, RECT& rect) const;
  // The merge order number left of the frame's top-left corner while the
  // document shows sequence numbers.
  void DrawSequenceLabel(CPWCanvas& canvas, int number, bool draw);

  // The type id of an element's "type" (0 for none or an unknown name) and the
  // special kind of its "type-spc".
  static int32_t GetTypeFromName(QXCommonNS::QXElement* element);
  static int32_t GetSpcKindFromName(QXCommonNS::QXElement* element);
  // "rectangle" ... for 1..16; null otherwise.
  static const char* GetTypeName(int32_t type);

  // Answers about pages kept for speed hold while these and the pages' lists
  // are as they were. The state stamp moves on whenever an object's lock,
  // type, output or output pages, a table's cells or cell mode, a group's
  // members or a text's formula or result text change, or an
  // object is read, copied onto or deleted; the selection stamp when an
  // object's selection changes.
  static uint64_t StateStamp() { return s_stateStamp.load(std::memory_order_relaxed); }
  static uint64_t SelectionStamp() { return s_selectionStamp.load(std::memory_order_relaxed); }

protected:
  static void StateChanged() { s_stateStamp.fetch_add(1, std::memory_order_relaxed); }
  static void SelectionChanged() { s_selectionStamp.fetch_add(1, std::memory_order_relaxed); }

  // Fill and outline of CreatePath's path.
  void DrawFrame(CPWCanvas& canvas);
  // Repaints the name label (widened by a pixel) and, with a number, the
  // sequence label, measured on a memory context with the active view's mapping.
  void InvalidateLabelAreas(bool name, const int* sequenceNumber);
  // The line width in twips of a width index (index 5: the custom width).
  float LineWidthTwips(int32_t index) const;

  int32_t m_type;
  int32_t m_spcKind = 0;
  bool m_bSelect;
  int32_t m_lineColor = 0;
  int32_t m_lineWidth = 1;
  int32_t m_lineStyle = 0;
  int32_t m_fillColor = -1;
  int32_t m_fillTransparency = 0;
  int32_t m_id;
  bool m_bOutputAllPages = false;
  int32_t m_outputPageType = 0;
  icu::UnicodeString m_outputPageArea;
  bool m_bOutput = true;
  bool m_bLock = false;
  bool m_bBelongToGroup = false;
  int32_t m_groupId = 0;
  int32_t m_posRectArrange = 7;
  int32_t m_rotation;
  bool m_bDraw = true;
  int64_t m_createTime;
  CUXValue m_customLineWidth;
  icu::UnicodeString m_creator;
  int32_t m_layerNo = 0;

private:
  CFormulaObject* m_formulaView = nullptr;
  bool m_formulaViewKnown = false;
  static std::atomic<uint64_t> s_stateStamp;
  static std::atomic<uint64_t> s_selectionStamp;
};

// Shared functions of the object classes.
// 5, 15, 30, 45, 75 twips for 0..4; 0 for anything else (5 included).
double GetPresetLineWidth(int index);
// The custom line width of a new object (0.25 pt), and of one read that cannot be drawn.
CUXValue DefaultCustomLineWidth();
// Whether a custom line width in twips can be drawn: a number from 0 up to the
// widest page (14,400 points), not one that is not a number, infinite or negative.
bool IsUsableLineWidth(double twips);
// A custom line width in twips as drawn: the default's where it cannot be.
double UsableLineWidthTwips(const CUXValue& width);
// The object's line width in screen pixels for a width index.
float GetLineWidthPixels(int index, const CPWObject& object);
// Arrow-head and line-end sizes in twips.
float GetLineEndSize(const CPWObject& object, int index, float scale, float factor, float addend);
// The square of a selection handle centred on a page point (twips).
void GetTrackerHandleRect(POINT point, RECT& rect);
// -1 without an active document, 15 for a locked object, else the code.
int GetHitCode(const CPWObject& object, int code);
// The band of a chain of segments around a device point.
int HitTestSegments(const CPWObject& object, POINT devicePoint, const POINT* points, int count, int width,
                    bool closed, POINT& nearest);
// XOR lines from a page point to the four edges of the active view's client area.
void DrawGuideLines(POINT point, HDC dc);

// A device context prepared for XOR feedback in device pixels for as long as
// it lives: state saved, plain pixel mapping, XOR drawing with a one-pixel pen
// of the style and colour, no brush. Restored and the objects freed at the end.
class XorFeedbackDC {
public:
  XorFeedbackDC(HDC dc, int penStyle, COLORREF colour);
  ~XorFeedbackDC();
  XorFeedbackDC(const XorFeedbackDC&) = delete;
  XorFeedbackDC& operator=(const XorFeedbackDC&) = delete;

private:
  HDC m_dc;
  int m_saved;
  HPEN m_pen;
  HBRUSH m_brush;
};
// The pen colour of dotted focus outlines. XOR with black would change no
// pixel; white inverts them, so the outline shows and a second drawing removes it.
inline constexpr COLORREF kFocusXorColor = 0xFFFFFF;

// The user name of the application settings (the creator of new objects).
icu::UnicodeString GetSettingsUserName();
// The modification time of the file the active document is opening (0: none).
int64_t GetOpeningFileTime();
