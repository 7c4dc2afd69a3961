// The check mark: a tick, circle, cross, triangle or double circle drawn in
// its frame, stretched over it or as a centred square.
#pragma once
#include "pageobjects/pw_rect_object.h"

class CPWCheckObject : public CPWRectObject {
public:
  CPWCheckObject(int32_t id = 0, const RECT& frame = RECT{0, 0, 0, 0}, bool select = true);
  static CPWObject* CreateObject();
  const char* GetRuntimeClassName() const override { return "CPWCheckObject"; }

  CPWObject& Copy(const CPWObject& other) override;
  void Serialize(CUXArchive& ar) override;
  icu::UnicodeString GetNamePrefix() const override { return icu::UnicodeString(u"K"); }
  void CopyStyle(const CPWObject& other) override;
  void DrawFocusFrame(HDC dc) override;
  int HitTest(POINT devicePoint) override;
  void CreatePath(CPWCanvas& canvas) override;
  uint32_t GetPenFlags() const override { return 0; }
  bool SaveToXml(QXCommonNS::QXXmlSerializer* serializer) override;
  bool LoadFromXml(int32_t version, QXCommonNS::QXElement* element, CPWObjectDocument* doc) override;
  bool IsPropertySupported(int id, bool toolMode) const override;

  virtual int32_t GetCheckMarkType() const { return m_checkMarkType; }
  virtual void SetCheckMarkType(int32_t t) { m_checkMarkType = t; }
  virtual bool IsStretch() const { return m_isStretch; }
  virtual void SetStretch(bool b) { m_isStretch = b; }

  // The mark of a frame: into the canvas path, drawn on a context (frame
  // rectangle first) or as a region enlarged by margin (new region in *region).
  // Exactly one target is given.
  static void DrawCheckMark(const RECT& frame, const CPWCheckObject& object, CPWCanvas* canvas, HDC dc, HRGN* region,
                            int margin);

  static void RegisterClass();

private:
  int32_t m_checkMarkType = 0;
  bool m_isStretch = true;
};
