// The ink tool object: the picture of committed pen strokes as an image
// object, with the id of the strokes' ink data, the pen they were written
// with and two rectangles of the moment they were committed.
#pragma once
#include "pageobjects/pw_image_object.h"

// The active page view's pen input, as far as ink tool objects reach it. The
// program installs its own; without one there is no pen input.
class CPWInkPenInput {
public:
  virtual ~CPWInkPenInput() = default;
  // The view has an ink drawing tool, its library is loaded and it is active.
  virtual bool IsActive() const = 0;
  virtual void SetPenType(int kind) = 0;
  virtual void SetPenWidth(int level) = 0;
  virtual void SetPenColor(int color) = 0;
  virtual void SetUsePressure(int on) = 0;
  // The picture resolution of the view's drawing tool (no library call).
  virtual void SetImageDpi(int dpi) = 0;
};

// No view, no drawing tool: never active, and every call does nothing.
class CPWNullInkPenInput : public CPWInkPenInput {
public:
  bool IsActive() const override { return false; }
  void SetPenType(int) override {}
  void SetPenWidth(int) override {}
  void SetPenColor(int) override {}
  void SetUsePressure(int) override {}
  void SetImageDpi(int) override {}
};

// The installed pen input; the null one until the program installs its own
// (null installs the null one again).
CPWInkPenInput& GetActiveInkPenInput();
void SetActiveInkPenInput(CPWInkPenInput* input);

class CPWInkToolObject : public CPWImageObject {
public:
  CPWInkToolObject(int32_t id = 0, const RECT& frame = RECT{0, 0, 0, 0}, bool select = true);
  static CPWObject* CreateObject();
  const char* GetRuntimeClassName() const override { return "CPWInkToolObject"; }

  CPWObject& Copy(const CPWObject& other) override;
  // No legacy record at all.
  void Serialize(CUXArchive&) override {}
  icu::UnicodeString GetNamePrefix() const override { return icu::UnicodeString(u"N"); }
  void CopyStyle(const CPWObject& other) override;
  void DrawTracker(HDC dc) override { DrawCornerTracker(dc); }
  bool SaveToXml(QXCommonNS::QXXmlSerializer* serializer) override;
  bool LoadFromXml(int32_t version, QXCommonNS::QXElement* element, CPWObjectDocument* doc) override;
  bool HasInkToolData() const override { return true; }
  bool IsConnectable() const override { return false; }
  bool IsFixRatio() const override { return true; }
  bool IsPropertySupported(int id, bool toolMode) const override;
  int HitTestHandle(POINT devicePoint, const RECT& deviceFrame) const override;

  // Each stores the value and passes it to the active pen input.
  void SetPenType(int32_t kind);
  void SetPenWidth(int32_t level);
  void SetPenColor(int32_t color);
  void SetUsePressure(bool on);
  void SetImageDpi(int32_t dpi);

  int32_t GetInkToolDataId() const { return m_inkToolDataId; }
  void SetInkToolDataId(int32_t id) { m_inkToolDataId = id; }
  int32_t GetPenType() const { return m_penKind; }
  int32_t GetPenWidth() const { return m_penThickness; }
  int32_t GetPenColor() const { return m_penColor; }
  int32_t GetPenOpacity() const { return m_penOpacity; }
  void SetPenOpacity(int32_t percent) { m_penOpacity = percent; }
  bool IsUsePressure() const { return m_penPressure; }
  int32_t GetImageDpi() const { return m_imageDpi; }
  const RECT& GetDrawRect() const { return m_drawRect; }
  void SetDrawRect(const RECT& r) { m_drawRect = r; }
  const RECT& GetImageRect() const { return m_imageRect; }
  void SetImageRect(const RECT& r) { m_imageRect = r; }

  static void RegisterClass();

private:
  void CopyInkFields(const CPWInkToolObject& o);

  int32_t m_inkToolDataId = 0;
  int32_t m_penKind = 0;
  int32_t m_penThickness = 1;
  int32_t m_penColor = 0;
  int32_t m_penOpacity = 0;
  bool m_penPressure = true;
  int32_t m_imageDpi = 200;
  RECT m_drawRect;
  RECT m_imageRect{0, 0, 0, 0};
};
