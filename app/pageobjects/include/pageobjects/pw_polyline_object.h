// The poly-line or polygon over the curve's vertices with straight edges, and
// the connector: a poly-line whose ends record the ids of the objects joined.
#pragma once
#include <functional>

#include "pageobjects/pw_curve_object.h"

class CPWPolyLineObject : public CPWCurveObject {
public:
  CPWPolyLineObject(bool select = false, int32_t id = 0, const std::vector<POINT>& points = {}, int32_t rotation = 0,
                    int32_t type = PWOBJ_POLYLINE);
  static CPWObject* CreateObject();
  const char* GetRuntimeClassName() const override { return "CPWPolyLineObject"; }

  void Serialize(CUXArchive&) override {}  // no legacy archive form
  icu::UnicodeString GetNamePrefix() const override { return icu::UnicodeString(u"Y"); }
  void Draw(CPWCanvas& canvas) override;
  int HitTest(POINT devicePoint) override;
  void CreatePath(CPWCanvas& canvas) override;
  bool IsPropertySupported(int id, bool toolMode) const override;
  bool HitTestOutline(POINT point, POINT& nearest, int32_t& id, int32_t& edge) const override;
  void DrawFocusFrame(HDC dc) override;

  static void RegisterClass();

protected:
  // The outline's band hit test over the segments (closing one when closed).
  int HitTestOutlineBand(POINT devicePoint, int tolerance);
  void DrawOutlineXor(HDC dc) const;
};

class CPWConnectorObject : public CPWPolyLineObject {
public:
  CPWConnectorObject(bool select = false, int32_t id = 0, const std::vector<POINT>& points = {}, int32_t rotation = 0);
  static CPWObject* CreateObject();
  const char* GetRuntimeClassName() const override { return "CPWConnectorObject"; }

  CPWObject& Copy(const CPWObject& other) override;
  icu::UnicodeString GetNamePrefix() const override { return icu::UnicodeString(u"F"); }
  void InitDefaultStyle() override;
  void Draw(CPWCanvas& canvas) override;
  int HitTest(POINT devicePoint) override;
  bool SaveToXml(QXCommonNS::QXXmlSerializer* serializer) override;
  bool LoadFromXml(int32_t version, QXCommonNS::QXElement* element, CPWObjectDocument* doc) override;
  bool IsPropertySupported(int id, bool toolMode) const override;
  void DrawFocusFrame(HDC dc) override;
  // Handles at every vertex: ends as circles coloured by their link.
  void DrawTracker(HDC dc) override;

  int32_t GetStartLink() const { return m_startLink; }
  int32_t GetEndLink() const { return m_endLink; }
  void SetStartLink(int32_t id) { m_startLink = id; }
  void SetEndLink(int32_t id) { m_endLink = id; }
  // The fill colour of an end handle (first: the start).
  COLORREF EndHandleColor(bool first) const;

  static void RegisterClass();

private:
  int32_t m_startLink = -1;
  int32_t m_endLink = -1;
};

// What the connector class answers about its ends: setting the id of the
// object an end is attached to, and the end point (0 start, 1 end). Until a
// connector class installs them, nothing is set and no point is known.
struct ConnectorHooks {
  std::function<void(CPWObject*, int, int32_t)> setLinkedId;
  std::function<bool(CPWObject*, int, POINT&)> endPoint;
};
ConnectorHooks& GetConnectorHooks();
