// A picture of the document's image list placed in a frame: the scale of the
// picture in the frame as width and height ratios, a fixed aspect ratio and
// the trimming rectangle that picks the part shown. The base of the seal and
// the ink tool objects.
#pragma once
#include "pageobjects/pw_rect_object.h"

class CPWImageHolder;

class CPWImageObject : public CPWRectObject {
public:
  CPWImageObject(int32_t id = 0, const RECT& frame = RECT{0, 0, 0, 0}, bool select = true);
  static CPWObject* CreateObject();
  const char* GetRuntimeClassName() const override { return "CPWImageObject"; }

  CPWObject& Copy(const CPWObject& other) override;
  void Serialize(CUXArchive& ar) override;
  icu::UnicodeString GetNamePrefix() const override { return icu::UnicodeString(u"I"); }
  void CopyStyle(const CPWObject& other) override;
  void Draw(CPWCanvas& canvas) override;
  void DrawTracker(HDC dc) override;
  int HitTest(POINT devicePoint) override;
  void SetRect(const RECT& rect, bool repaint) override;
  // The frame turns with the page, and the picture with it: it keeps its shape.
  void SetRotation(int32_t angle, SIZE pageSize) override;
  bool SaveToXml(QXCommonNS::QXXmlSerializer* serializer) override;
  bool LoadFromXml(int32_t version, QXCommonNS::QXElement* element, CPWObjectDocument* doc) override;
  bool IsImageObject() const override { return true; }
  bool HasImage() const override { return true; }
  bool IsConnectable() const override { return true; }
  bool IsFixRatio() const override { return m_fixRatio; }
  int32_t GetImageId() const override { return m_imageId; }
  void SetImageId(int32_t id) override;
  bool IsPropertySupported(int id, bool toolMode) const override;

  virtual float GetWidthRatio() const { return m_widthRatio; }
  virtual float GetHeightRatio() const { return m_heightRatio; }
  virtual void SetWidthRatio(float percent, bool resize);
  virtual void SetHeightRatio(float percent, bool resize);
  virtual bool SetFixRatio(bool fix) { return m_fixRatio = fix; }
  virtual bool UpdateRatios();
  virtual RECT GetTrimRect();
  virtual void ResizeTrimmed(const RECT& rect, bool repaint);
  virtual void SetTrimRect(const RECT& rect);
  virtual SIZE GetImageSize();

  // How far the picture is turned in its frame, clockwise (0, 90, 180 or 270): the turns of
  // its page since it was placed.
  int32_t GetPictureTurn() const { return m_pictureTurn; }
  // The frame as the picture lies in it, at the origin, and the transform that carries it
  // onto the frame; false (the frame itself) for a picture that is not turned.
  bool GetTurnedPlacement(RECT& upright, XFORM& toFrame) const;
  // After the frame's width (or height) was set with the ratios updated: the other side of the
  // frame follows at the same scale (for a picture turned a quarter, the frame's width is the
  // picture's height).
  void KeepScaleAfterFrameSide(bool frameWidth);

  // Left and top of the trimming rectangle, and the picture's width minus its
  // right and height minus its bottom.
  void GetTrimMargins(int32_t margins[4]);
  // A trimming handle by a keypad number (1 bottom-left ... 9 top-right) in
  // its square; 5 and other numbers draw nothing.
  static void DrawTriangleHandle(HDC dc, int kind, const RECT& square);

  // The trimming mode of the page view.
  static bool IsTrimmingMode(int32_t insertMode) { return insertMode == 40 || insertMode == 41; }

  static void RegisterClass();

protected:
  CPWImageObject(int32_t type, int32_t id, const RECT& frame, bool select);
  // The picture's holder in the active document's image list, or null.
  CPWImageHolder* FindHolder() const;
  // Width and height the ratios relate the frame to: the natural size, or
  // the trimming rectangle's size when trimming.
  virtual SIZE GetBaseSize();
  // The seal's and ink tool's tracker: four corner squares.
  void DrawCornerTracker(HDC dc) const;
  // The four corners of a device frame: 0 top-left, 3 top-right, 1
  // bottom-left, 2 bottom-right, each 3 pixels around; -1 for none.
  static int HitTestCorners(POINT devicePoint, const RECT& deviceFrame);
  // Stores a ratio, resizing the frame from the base size when asked.
  void ApplyRatio(bool width, float percent, bool resize);
  // Sets both ratios from a frame of fw x fh against the base size, and the
  // fixed flag when one ratio gives both sides to the frame's whole units.
  bool SetRatiosFromFrame(double fw, double fh, SIZE base);
  // The frame's width and height along the picture's own width and height.
  SIZE GetUprightFrameSize() const;

  int32_t m_imageId = 0;
  float m_widthRatio = 100.0f;
  float m_heightRatio = 100.0f;
  bool m_fixRatio = true;
  RECT m_trimRect{0, 0, 0, 0};
  SIZE m_imageSize{0, 0};
  int32_t m_pictureTurn = 0;
};
