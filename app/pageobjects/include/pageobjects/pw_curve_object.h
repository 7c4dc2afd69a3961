// The free curve: vertices drawn as a smooth chain of cubic Béziers through
// the first and last vertex and the midpoints between inner ones, with arrow
// heads at both ends and vertex editing. Base of the poly-line and connector.
#pragma once
#include <vector>

#include "pageobjects/pw_rect_object.h"

// One coordinate of one cubic segment.
class CBezierUtil {
public:
  double p0 = 0, p1 = 0, p2 = 0, p3 = 0;
  double Evaluate(double t) const;
  // The polygon length through the chords at t = 0, 1/8, ..., 1.
  static double GetLength(const CBezierUtil& x, const CBezierUtil& y);
  // Point pairs about 16 units apart.
  static void Flatten(const CBezierUtil& x, const CBezierUtil& y, std::vector<POINT>& out);
};

class CPWCurveObject : public CPWRectObject {
public:
  CPWCurveObject(bool select = false, int32_t id = 0, int32_t type = PWOBJ_CURVE,
                 const std::vector<POINT>& points = {}, int32_t rotation = 0);
  static CPWObject* CreateObject();
  const char* GetRuntimeClassName() const override { return "CPWCurveObject"; }

  CPWObject& Copy(const CPWObject& other) override;
  void Serialize(CUXArchive& ar) override;
  icu::UnicodeString GetNamePrefix() const override { return icu::UnicodeString(u"V"); }
  void CopyStyle(const CPWObject& other) override;
  void Draw(CPWCanvas& canvas) override;
  // Vertex circles in vertex editing, else the frame's handles.
  void DrawTracker(HDC dc) override;
  // The dotted XOR outline of the curve in device pixels.
  void DrawFocusFrame(HDC dc) override;
  int HitTest(POINT devicePoint) override;
  void Invalidate() override;
  void Move(int dx, int dy, bool repaint) override;
  void GetRect(RECT& rect, int flag) const override;
  void SetRect(const RECT& rect, bool repaint) override;
  void SetSelect(bool select, bool repaint) override;
  void CreatePath(CPWCanvas& canvas) override;
  uint32_t GetPenFlags() const override { return 0x200; }
  bool SaveToXml(QXCommonNS::QXXmlSerializer* serializer) override;
  bool LoadFromXml(int32_t version, QXCommonNS::QXElement* element, CPWObjectDocument* doc) override;
  void SetRotation(int32_t angle, SIZE pageSize) override;
  bool IsPropertySupported(int id, bool toolMode) const override;
  bool HasPointList() const override { return true; }
  bool IsConnectable() const override { return false; }

  virtual void GetMappedPoints(const RECT& newFrame, std::vector<POINT>& out);
  virtual void GetMovedPoints(POINT offset, std::vector<POINT>& out, bool selectedOnly) const;
  virtual void SetPoints(const std::vector<POINT>& points, bool repaint);

  void InsertVertex(int index, int x, int y);
  void DeleteVertex(int index);
  void ClearVertexSelection();
  bool HasSelectedVertex() const;
  void SelectVertex(int index, bool on);
  bool IsVertexSelected(int index) const {
    return index >= 0 && index < static_cast<int>(m_vertexSelection.size()) && m_vertexSelection[index];
  }

  // 3n - 5 Bézier points of n >= 3 vertices; with a view, in device units.
  static void MakeBezierPoints(const std::vector<POINT>& vertices, std::vector<POINT>& out, bool toDevice);
  // When every vertex shares one x (or one y): the segment over their extent.
  static bool AxisAlignedSegment(const std::vector<POINT>& vertices, POINT& a, POINT& b);

  const std::vector<POINT>& GetPoints() const { return m_points; }
  int32_t GetPointCount() const { return m_pointCount; }
  int32_t GetCurrentVertex() const { return m_currentVertex; }
  int32_t GetStartArrowType() const { return m_startArrowType; }
  int32_t GetEndArrowType() const { return m_endArrowType; }
  void SetStartArrowType(int32_t t) { m_startArrowType = t; }
  void SetEndArrowType(int32_t t) { m_endArrowType = t; }
  int32_t GetArrowDir() const { return m_arrowDir; }
  void SetArrowDir(int32_t d) { m_arrowDir = d; }
  int32_t GetClosed() const { return m_closed; }
  void SetClosed(int32_t c) { m_closed = c; }

  static void RegisterClass();

protected:
  // The frame becomes the vertices' bounding box.
  void UpdateFrame();
  // The drawn path of a vertex list: straight for an axis-aligned chain.
  void AddCurvePath(CPWCanvas& canvas, const std::vector<POINT>& vertices);

  int32_t m_pointCount = 0;
  std::vector<POINT> m_points;
  int32_t m_currentVertex = -1;
  int32_t m_arrowDir = 0;
  int32_t m_startArrowType = 0;
  int32_t m_closed = 0;
  int32_t m_endArrowType = 0;
  std::vector<bool> m_vertexSelection;
};
