// A group: owns its member objects, draws and hit-tests them as one, maps them
// with its frame, nests them in its element and shows their shared properties.
#pragma once
#include <vector>

#include "pageobjects/pw_rect_object.h"

class CPWGroupObject : public CPWRectObject {
public:
  CPWGroupObject(int32_t id = 0, const RECT& frame = RECT{0, 0, 0, 0});
  ~CPWGroupObject() override;
  static CPWObject* CreateObject();
  const char* GetRuntimeClassName() const override { return "CPWGroupObject"; }

  CPWObject& Copy(const CPWObject& other) override;
  void Serialize(CUXArchive& ar) override;
  int32_t GetLineColor() const override;
  void SetLineColor(int32_t c) override;
  int32_t GetLineWidth() const override;
  void SetLineWidth(int32_t w) override;
  int32_t GetLineStyle() const override;
  void SetLineStyle(int32_t s) override;
  int32_t GetFillColor() const override;
  void SetFillColor(int32_t c) override;
  int32_t GetFillTransparency() const override;
  void SetFillTransparency(int32_t t) override;
  int32_t GetOutputPageType() const override;
  icu::UnicodeString GetOutputPageArea() const override;
  CUXValue GetCustomLineWidth() const override;
  void SetCustomLineWidth(const CUXValue& v) override;
  icu::UnicodeString GetNamePrefix() const override { return icu::UnicodeString(u"G"); }
  void Draw(CPWCanvas& canvas) override;
  void DrawTracker(HDC dc) override;
  int HitTest(POINT devicePoint) override;
  void Invalidate() override;
  void SetRect(const RECT& rect, bool repaint) override;
  bool SaveToXml(QXCommonNS::QXXmlSerializer* serializer) override;
  bool LoadFromXml(int32_t version, QXCommonNS::QXElement* element, CPWObjectDocument* doc) override;
  bool IsGroup() const override { return true; }
  bool IsConnectable() const override;
  bool IsPropertySupported(int id, bool toolMode) const override;
  bool HitTestOutline(POINT point, POINT& nearest, int32_t& id, int32_t& edge) const override;
  // The edge of the member with that object id; nothing when there is none.
  void GetEdge(int edge, POINT& first, POINT& second, int32_t id) const;
  using CPWRectObject::GetEdge;
  int32_t GetDiagonalLineType() const override;
  void SetDiagonalLineType(int32_t t) override;
  const std::vector<CPWObject*>* GetMemberObjects() const override { return &m_members; }

  // Copies of the sources (tables and objects with merge settings left out)
  // with the sources' ids; as members they belong to the group.
  static void CopyMembers(const CPWGroupObject& group, const std::vector<CPWObject*>& source,
                          std::vector<CPWObject*>& dest, bool asMembers);
  void CalcBounds();
  void SetMembers(const std::vector<CPWObject*>& source);
  void DeleteMembers();
  CPWObject* FindMemberById(int32_t id) const;
  int HitTestConnectable(POINT devicePoint);

  // Over the line members: -1 when there is none or they differ.
  int32_t GetLineCount() const;
  void SetLineCount(int32_t n);
  int32_t GetArrowType() const;
  void SetArrowType(int32_t t);
  int32_t GetArrowTypeEnd() const;
  void SetArrowTypeEnd(int32_t t);
  // The closed flag of the members with point lists; -1 when none or mixed.
  int32_t GetBothEndState() const;

  // Members of one kind, for tests and the property pane.
  void AddMember(CPWObject* member) {
    m_members.push_back(member);
    StateChanged();
  }

  static void RegisterClass();

private:
  std::vector<CPWObject*> m_members;
};

// True when every object supports the property (false for none).
bool PWObjectsSupportProperty(bool toolMode, const std::vector<CPWObject*>& objects, int id);
// True when some id of the category below limit is supported by all.
bool PWObjectsSupportCategory(bool toolMode, const std::vector<CPWObject*>& objects, int limit);

// The two answers above for one list asked of many properties: the list is
// looked through once, and of the objects whose answers follow from their
// class alone (all but groups and tables, which answer by their members and
// cell mode) one of each class is asked.
class PWPropertySupport {
public:
  PWPropertySupport(bool toolMode, const std::vector<CPWObject*>& objects);
  bool Supported(int id) const;
  bool Category(int limit) const;

private:
  bool m_toolMode;
  bool m_none;  // empty, or holding a null
  std::vector<const CPWObject*> m_asked;
};
