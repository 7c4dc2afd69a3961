// The seal: an image object whose picture is the rendered seal, carrying the
// seal's description so that it can be edited again. Resized from its
// corners only; drawn as its picture file unchanged.
#pragma once
#include "pageobjects/pw_image_object.h"
#include "seals/seal_data.h"

class CPWSealObject : public CPWImageObject {
public:
  CPWSealObject(int32_t id = 0, const RECT& frame = RECT{0, 0, 0, 0}, bool select = true);
  static CPWObject* CreateObject();
  const char* GetRuntimeClassName() const override { return "CPWSealObject"; }

  CPWObject& Copy(const CPWObject& other) override;
  void Serialize(CUXArchive& ar) override;
  icu::UnicodeString GetNamePrefix() const override { return icu::UnicodeString(u"S"); }
  void Draw(CPWCanvas& canvas) override;
  void DrawTracker(HDC dc) override;
  bool SaveToXml(QXCommonNS::QXXmlSerializer* serializer) override;
  bool LoadFromXml(int32_t version, QXCommonNS::QXElement* element, CPWObjectDocument* doc) override;
  bool IsConnectable() const override { return false; }
  bool IsPropertySupported(int id, bool toolMode) const override;
  int HitTestHandle(POINT devicePoint, const RECT& deviceFrame) const override;
  bool UpdateRatios() override;

  CSealData& GetSealData() { return m_sealData; }
  const CSealData& GetSealData() const { return m_sealData; }
  const icu::UnicodeString& GetSealText() const { return m_sealText; }
  void SetSealText(const icu::UnicodeString& text) { m_sealText = text; }
  // The picture's size times the seal's image scale, truncated.
  SIZE GetNaturalSize();

  static void RegisterClass();

protected:
  SIZE GetBaseSize() override;

private:
  CSealData m_sealData{CSealData::kDateSeal};
  icu::UnicodeString m_sealText;
};
