// The straight line: two end points, single or double, with a head of nine
// kinds at either end. Its "rectangle" is the pair of end points.
#pragma once
#include "pageobjects/pw_object.h"

class CPWLineObject : public CPWObject {
public:
  CPWLineObject(bool select = false, int32_t id = 0, int x1 = 0, int y1 = 0, int x2 = 0, int y2 = 0,
                int32_t rotation = 0);
  static CPWObject* CreateObject();
  const char* GetRuntimeClassName() const override { return "CPWLineObject"; }

  CPWObject& Copy(const CPWObject& other) override;
  void Serialize(CUXArchive& ar) override;
  icu::UnicodeString GetNamePrefix() const override { return icu::UnicodeString(u"L"); }
  void CopyStyle(const CPWObject& other) override;
  void Draw(CPWCanvas& canvas) override;
  int HitTest(POINT devicePoint) override;
  void Invalidate() override;
  void Move(int dx, int dy, bool repaint) override;
  void GetRect(RECT& rect, int flag) const override;
  void SetRect(const RECT& rect, bool repaint) override;
  void CreatePath(CPWCanvas& canvas) override;
  uint32_t GetPenFlags() const override { return 0x200; }
  bool SaveToXml(QXCommonNS::QXXmlSerializer* serializer) override;
  bool LoadFromXml(int32_t version, QXCommonNS::QXElement* element, CPWObjectDocument* doc) override;
  void SetRotation(int32_t angle, SIZE pageSize) override;
  bool IsPropertySupported(int id, bool toolMode) const override;
  // Handles at both ends and the dotted XOR line of keyboard focus (device context
  // in the page mapping).
  void DrawTracker(HDC dc) override;
  void DrawFocusFrame(HDC dc) override;

  // The head of an arrow type at p pointing from q towards it; with no canvas
  // the head's device-unit bounding box is united into *area instead.
  static void DrawArrowHead(POINT p, CPWCanvas* canvas, const CPWObject& owner, POINT q, int32_t color, int type,
                            int widthIndex, float factor, RECT* area);

  int32_t GetLineCount() const { return m_lineCount; }
  void SetLineCount(int32_t n) { m_lineCount = n; }
  int32_t GetArrowDir() const { return m_arrowDir; }
  void SetArrowDir(int32_t dir) { m_arrowDir = dir; }
  int32_t GetStartArrowType() const { return m_startArrowType; }
  int32_t GetEndArrowType() const { return m_endArrowType; }
  void SetStartArrowType(int32_t t) { m_startArrowType = t; }
  void SetEndArrowType(int32_t t) { m_endArrowType = t; }
  float GetStartArrowFactor() const { return m_startArrowFactor; }
  float GetEndArrowFactor() const { return m_endArrowFactor; }
  void SetArrowFactors(float start, float end) { m_startArrowFactor = start, m_endArrowFactor = end; }

  // Registers the class with the object factory (done once at start).
  static void RegisterClass();

protected:
  int32_t m_x1, m_y1, m_x2, m_y2;
  int32_t m_lineCount = 0;
  int32_t m_arrowDir = 0;
  int32_t m_startArrowType = 0;
  int32_t m_endArrowType = 0;
  float m_startArrowFactor = 1.0f;
  float m_endArrowFactor = 1.0f;
};

// The arrow types of an element ("bs-artype-s"/"-e" in version 6, else
// "arrow-type"/"-e", the older single style converted through the direction).
void ReadArrowTypes(int32_t version, QXCommonNS::QXElement* element, int32_t arrowDir, int32_t& start, int32_t& end);

// Width in twips of the thinner line of a double line.
float DoubleLineInnerWidth(const CPWObject& object, int32_t widthIndex);
