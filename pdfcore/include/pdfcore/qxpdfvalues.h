// Small values the library hands out by copy.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "corelib/qxname.h"
#include "corelib/qxuri.h"
#include "pdfcore/qxpdfbuffer.h"
#include "pdfcore/qxpdfdate.h"
#include "pdfcore/qxpdfname.h"
#include "pdfcore/qxpdftextstring.h"

namespace QXPDFNS {

class QXPDFObjectIdPair {
public:
  QXPDFObjectIdPair() = default;
  QXPDFObjectIdPair(uint32_t objectNumber, uint32_t generationNumber)
      : objectNum_(objectNumber), generationNum_(generationNumber) {}
  uint32_t getObjectNum() const { return objectNum_; }
  uint32_t getGenerationNum() const { return generationNum_; }
  bool isEmpty() const { return objectNum_ == 0; }
  bool operator==(const QXPDFObjectIdPair& o) const {
    return objectNum_ == o.objectNum_ && generationNum_ == o.generationNum_;
  }
  bool operator!=(const QXPDFObjectIdPair& o) const { return !(*this == o); }
  bool operator<(const QXPDFObjectIdPair& o) const {
    return objectNum_ != o.objectNum_ ? objectNum_ < o.objectNum_ : generationNum_ < o.generationNum_;
  }

private:
  uint32_t objectNum_ = 0;
  uint32_t generationNum_ = 0;
};

class QXPDFRect {
public:
  QXPDFRect() = default;
  QXPDFRect(float l, float b, float r, float t) : left(l), bottom(b), right(r), top(t) {}
  bool operator==(const QXPDFRect& o) const {
    return left == o.left && bottom == o.bottom && right == o.right && top == o.top;
  }
  bool operator!=(const QXPDFRect& o) const { return !(*this == o); }
  float left = 0, bottom = 0, right = 0, top = 0;
};

class QXPDFRadial {
public:
  QXPDFRadial() = default;
  float x = 0, y = 0, radius = 0;
};

class QXPDFLineEnding {
public:
  QXPDFLineEnding() = default;
  QXPDFLineEnding(QXPDFName s, QXPDFName e) : start(s), end(e) {}
  QXPDFName start = QXPDFN_None;
  QXPDFName end = QXPDFN_None;
};

class QXPDFDashPattern {
public:
  QXPDFDashPattern() = default;
  explicit QXPDFDashPattern(float dash) : array_{dash} {}
  const std::vector<float>& getDashArray() const { return array_; }
  std::vector<float>& getDashArray() { return array_; }
  float phase = 0;

private:
  std::vector<float> array_;
};

class QXPDFBorderStyle {
public:
  QXPDFBorderStyle() : dash_(3.0f) {}
  float getWidth() const { return width_; }
  QXPDFName getStyle() const { return style_.isEmpty() ? QXPDFName(QXPDFN_S) : style_; }
  const QXPDFDashPattern& getDashPattern() const { return dash_; }
  QXPDFName getEffect() const { return effect_.isEmpty() ? QXPDFName(QXPDFN_S) : effect_; }
  float getCloudyIntensity() const { return cloudy_; }

  void setWidth(float w) { width_ = w; }
  void setStyle(QXPDFName s) { style_ = s; }
  void setDashPattern(const QXPDFDashPattern& d) { dash_ = d; }
  void setEffect(QXPDFName e) { effect_ = e; }
  void setCloudyIntensity(float c) { cloudy_ = c; }

private:
  float width_ = 1;
  QXPDFName style_;
  QXPDFDashPattern dash_;
  QXPDFName effect_;
  float cloudy_ = 0;
};

class QXPDFFileIdentifier {
public:
  std::string id[2];
};

class QXPDFEmbededFileStreamParam {
public:
  int size = 0;
  QXPDFDate creationDate;
  QXPDFDate modDate;
  QXPDFTextString checkSum;
};

class QXPDFEmbededFileStream {
public:
  QXCommonNS::QXName subtype;
  QXPDFEmbededFileStreamParam params;
  QXPtr<QXPDFBuffer> data;
};

class QXPDFFileSpec {
public:
  QXCommonNS::QXUri fileName;
  QXPDFFileIdentifier id;
  bool isVolatile = false;
  QXPDFTextString description;
  QXPDFEmbededFileStream embeddedFile;
};

}  // namespace QXPDFNS
