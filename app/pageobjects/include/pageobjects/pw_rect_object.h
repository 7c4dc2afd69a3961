// Objects defined by a frame rectangle: the rectangle with its diagonal lines,
// the correction tape and the ellipse; the base of every class but the line.
#pragma once
#include "pageobjects/pw_object.h"

class CPWRectObject : public CPWObject {
public:
  CPWRectObject(bool select, int32_t id, const RECT& rect, int32_t type = PWOBJ_RECT, int32_t rotation = 0);
  static CPWObject* CreateObject();
  const char* GetRuntimeClassName() const override { return "CPWRectObject"; }

  CPWObject& Copy(const CPWObject& other) override;
  void Serialize(CUXArchive& ar) override;
  POINT& GetAnchorPoint(POINT& point) const override;
  icu::UnicodeString GetNamePrefix() const override { return icu::UnicodeString(u"R"); }
  void CopyStyle(const CPWObject& other) override;
  void Draw(CPWCanvas& canvas) override;
  // The eight selection handles on a context that maps page twips.
  void DrawTracker(HDC dc) override;
  // For the classes that draw these eight handles and nothing else.
  bool GetTrackerKey(TrackerKey& key) const override;
  // The dotted XOR frame in device pixels; none when locked.
  void DrawFocusFrame(HDC dc) override;
  int HitTest(POINT devicePoint) override;
  void Invalidate() override;
  void Move(int dx, int dy, bool repaint) override;
  void GetRect(RECT& rect, int flag) const override;
  void SetRect(const RECT& rect, bool repaint) override;
  void CreatePath(CPWCanvas& canvas) override;
  bool SaveToXml(QXCommonNS::QXXmlSerializer* serializer) override;
  bool LoadFromXml(int32_t version, QXCommonNS::QXElement* element, CPWObjectDocument* doc) override;
  void SetRotation(int32_t angle, SIZE pageSize) override;
  bool IsConnectable() const override { return true; }
  bool IsPropertySupported(int id, bool toolMode) const override;
  bool HitTestOutline(POINT point, POINT& nearest, int32_t& id, int32_t& edge) const override;
  void GetEdge(int edge, POINT& first, POINT& second) const override;
  int HitTestHandle(POINT devicePoint, const RECT& deviceFrame) const override;
  void InvalidateHandles() override;

  virtual POINT& ScalePointToRect(POINT& out, const RECT& newFrame, POINT point);
  virtual int32_t GetDiagonalLineType() const { return m_diagonalLineType; }
  virtual void SetDiagonalLineType(int32_t t) { m_diagonalLineType = t; }

  // The frame hit test shared by the frame-based classes.
  static int HitTestFrame(const RECT& frame, const CPWObject& object, POINT devicePoint, int widthIndex,
                          int32_t fillColor);
  float GetLineWidthTwips(int32_t index) const { return LineWidthTwips(index); }

protected:
  // The record of the subclasses without entries: only the end tag.
  static void SerializeEmptyRecord(CUXArchive& ar);
  // The eight handle points in drawing order (page twips).
  void HandlePoints(POINT out[8]) const;

  RECT m_rect;
  int32_t m_diagonalLineType = 0;
};

class CPWTapeObject : public CPWRectObject {
public:
  CPWTapeObject(bool select, int32_t id, const RECT& rect, int32_t rotation = 0)
      : CPWRectObject(select, id, rect, PWOBJ_TAPE, rotation) {}
  static CPWObject* CreateObject();
  const char* GetRuntimeClassName() const override { return "CPWTapeObject"; }
  void Serialize(CUXArchive& ar) override;
  icu::UnicodeString GetNamePrefix() const override { return icu::UnicodeString(u"P"); }
  bool IsConnectable() const override { return false; }
  bool IsPropertySupported(int id, bool toolMode) const override;
};

class CPWEllipseObject : public CPWRectObject {
public:
  CPWEllipseObject(bool select, int32_t id, const RECT& rect, int32_t rotation = 0)
      : CPWRectObject(select, id, rect, PWOBJ_ELLIPSE, rotation) {}
  static CPWObject* CreateObject();
  const char* GetRuntimeClassName() const override { return "CPWEllipseObject"; }
  void Serialize(CUXArchive& ar) override;
  icu::UnicodeString GetNamePrefix() const override { return icu::UnicodeString(u"O"); }
  void Draw(CPWCanvas& canvas) override;
  void DrawFocusFrame(HDC dc) override;
  int HitTest(POINT devicePoint) override;
  void CreatePath(CPWCanvas& canvas) override;
  bool HitTestOutline(POINT point, POINT& nearest, int32_t& id, int32_t& edge) const override;
};
