// The data of an image the library hands out (image XObjects, inline images, their mask
// images): what its dictionary says, and its result stream, an image file in memory
// (the stored JPEG data, a BMP or a PNG).
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "corelib/qxname.h"
#include "pdfcore/qxpdfbuffer.h"
#include "pdfcore/qxpdfcolorspace.h"
#include "pdfcore/qxpdfimagecomponent.h"
#include "pdfcore/qxpdfimagesamples.h"
#include "pdfcore/qxpdfobjectimpl.h"

namespace QXPDFNS {

class QXPDFPageImpl;

class QXPDFOperatorXObjectImageImpl {
public:
  enum ResultType { RESULT_NONE = 0, RESULT_JPEG = 1, RESULT_BMP = 2, RESULT_PNG = 3 };

  QXPDFOperatorXObjectImageImpl();
  ~QXPDFOperatorXObjectImageImpl() = default;
  QXPDFOperatorXObjectImageImpl(const QXPDFOperatorXObjectImageImpl&) = delete;
  QXPDFOperatorXObjectImageImpl& operator=(const QXPDFOperatorXObjectImageImpl&) = delete;

  // Readers of the dictionary's values (null when absent); false when the value is not
  // taken.
  bool readWidth(const QXPDFObjectImpl* value);
  bool readHeight(const QXPDFObjectImpl* value);
  bool readImageMask(const QXPDFObjectImpl* value);
  bool readBitsPerComponent(const QXPDFObjectImpl* value, QXPDFPageImpl* context, QXPDFName key);
  bool readMask(const QXPDFObjectPtr& value, QXPDFPageImpl* context);
  bool readSMask(const QXPDFObjectPtr& value, QXPDFPageImpl* context);
  bool readAlternates(const QXPDFObjectImpl*) { return false; }
  bool readInterpolate(const QXPDFObjectImpl* value);
  bool readIntent(const QXPDFObjectImpl* value);
  bool readColorSpace(const QXPDFObjectPtr& value, QXPDFPageImpl* context);
  bool readDecode(const QXPDFObjectImpl* value, QXPDFPageImpl* context, QXPDFName key);
  bool readMatte(const QXPDFObjectImpl* value, QXPDFPageImpl* context);
  void setFilters(const std::vector<QXPDFName>* filters);
  void setDecodeParms(const std::vector<QXPDFObjectPtr>* parms);

  // The whole dictionary in the reading order of an image XObject, then the result
  // stream; false when the image gives none.
  bool readImageXObject(QXPDFObjectStream* stream, QXPDFPageImpl* context);
  // The same, with the data decoded when they are first asked for (by settle, which the
  // result stream and the operator's getters of what decoding sets call), while the
  // context lives.
  void readImageXObjectDeferred(QXPDFObjectStream* stream, QXPDFPageImpl* context);
  static std::shared_ptr<QXPDFOperatorXObjectImageImpl> readMaskImage(QXPDFObjectStream* stream,
                                                                     QXPDFPageImpl* context);
  bool decodeData(QXPDFObjectStream* stream, QXPDFPageImpl* context);
  bool makeResultStream(const QXPDFBuffer* raw, uint32_t position, const QXPDFBuffer* decoded,
                        const std::vector<QXPDFName>* filters, QXPDFPageImpl* context);
  bool useJpegAsResult(const QXPDFBuffer* raw);
  // The result stream; made as a BMP of the decoded data for images that have only that.
  QXPDFBuffer* getResultStream();
  // Runs a decoding that was put off; false when it gave no result stream. Only an image
  // mask can become a stencil, so the stencil flag of another image needs none.
  bool settle();

  // Chooses and runs a PNG encoder for the request; false when none applies.
  bool makePNG(const ImageOutputRequest& request);

  // The non-stroking colour (packed) and the transfer functions in force where the image
  // is painted (a content interpreter sets them; none by default).
  void setPaintState(uint32_t fillColor, const QXPDFTransferList* transfer) {
    fillColor_ = fillColor;
    transfer_ = transfer;
  }

  // The bytes the decoded samples of an image take: rows of width x bits x components, each
  // in whole bytes, times the height; past what int64_t holds, its largest value. No image
  // whose samples take more than kMaxImageBytes (those of an RGB image of 2^28 pixels at 8
  // bits a sample) gets a result stream.
  static int64_t sampleBytes(int64_t width, int64_t height, int32_t bits, int32_t components);
  static constexpr int64_t kMaxImageBytes = int64_t(3) << 28;

  int32_t getWidth() const { return component.width; }
  int32_t getHeight() const { return component.height; }
  int32_t getBitsPerComponent() const { return component.bitsPerComponent; }
  const QXPDFColorSpace& getColorSpace() const { return colorSpace; }
  int32_t getResultStreamType() const { return resultStreamType; }
  QXPDFBuffer* getJpegStream() const { return jpegStream.get(); }
  bool isStencilMask() const { return stencil; }
  const std::vector<QXPDFName>* getFilters() const { return filters.get(); }

  uint32_t sourcePosition = 0;
  uint32_t objectNumber = 0;
  uint32_t generation = 0;
  bool imageMask = false;
  bool interpolate = false;
  QXCommonNS::QXName intent;
  QXPDFColorSpace colorSpace;
  // A /ColorSpace given that names no space the document or the device knows.
  bool unknownColorSpace = false;
  QXPDFImageComponent component;
  std::vector<std::pair<float, float>> colorKey;
  std::shared_ptr<QXPDFOperatorXObjectImageImpl> explicitMask;
  std::shared_ptr<QXPDFOperatorXObjectImageImpl> softMask;
  QXPtr<QXPDFBuffer> decodedData;
  QXPtr<QXPDFBuffer> resultStream;
  int32_t resultStreamType = RESULT_NONE;
  QXPtr<QXPDFBuffer> jpegStream;
  bool stencil = false;
  std::unique_ptr<std::vector<QXPDFName>> filters;
  std::unique_ptr<std::vector<QXPDFObjectPtr>> decodeParms;

private:
  bool makeStencilPNG(const ImageOutputRequest& q);
  bool makeColorKeyPNG(const ImageOutputRequest& q);
  bool makeMaskPNG(const ImageOutputRequest& q, bool soft);
  int32_t warn(QXPDFPageImpl* context, int32_t code);
  void readImageDictionary(QXPDFObjectStream* stream, QXPDFPageImpl* context);

  // The stream and context of a decoding put off.
  QXPtr<QXPDFObjectStream> pendingStream_;
  QXPDFPageImpl* pendingContext_ = nullptr;

  std::unique_ptr<QXPDFDecodeList> decode_;
  QXPDFDecodeList workDecode_;
  uint32_t fillColor_ = 0;
  const QXPDFTransferList* transfer_ = nullptr;
};

}  // namespace QXPDFNS
