// PDF functions: sampled (type 0), exponential (2), stitching (3) and PostScript
// calculator (4), evaluated on the operand stack of a parser.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "pdfcore/qxpdfbuffer.h"
#include "pdfcore/qxpdfobjectimpl.h"

namespace QXPDFNS {

class QXPDFParser;
class QXPDFPageImpl;

// x mapped linearly from [x0, x1] onto [y0, y1]; y0 when the source is one point.
float interpolate(float x, float x0, float x1, float y0, float y1);

class QXPDFFunction : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFFunction, QXRCObject, 0x5A1E0F01u)
public:
  ~QXPDFFunction() override = default;
  // Takes the inputs from the top of the parser's stack (input 0 deepest) and pushes the
  // outputs (output 0 first); with reuseOutputs the function's own output objects.
  virtual bool evaluate(QXPDFParser& parser, bool reuseOutputs) = 0;

protected:
  QXPDFFunction() = default;
};

class QXPDFFunctionImpl : public QXPDFFunction {
  QX_DECLARE_TYPE_INFO(QXPDFFunctionImpl, QXPDFFunction, 0x5A1E0F02u)
public:
  // Functions inside one another (stitching) evaluate no deeper than this.
  static constexpr int MAX_EVALUATION_DEPTH = 32;

  bool evaluate(QXPDFParser& parser, bool reuseOutputs) override;
  virtual int getFunctionType() const { return 0; }
  // The inputs where a one-input function bends; false for another input count.
  virtual bool collectSamplePoints(std::set<float>& points) const;

  int32_t getInputCount() const { return m_; }
  int32_t getOutputCount() const { return n_; }
  const std::vector<float>& getDomain() const { return domain_; }
  const std::vector<float>& getRange() const { return range_; }
  QXPtr<QXPDFBuffer> getData() const { return data_; }
  void setData(const QXPtr<QXPDFBuffer>& data) { data_ = data; }

  // Process colorants among the names of a Separation or DeviceN space over DeviceCMYK
  // (0 Cyan, 1 Magenta, 2 Yellow, 3 Black); empty until a colour space sets them.
  const std::vector<bool>& getProcessColorants() const { return processColorants_; }
  void setProcessColorants(const std::vector<bool>& flags) { processColorants_ = flags; }

  // The entries every type reads (Domain, Range); false after a warning.
  bool readCommon(QXPDFPageImpl* context, const QXPDFObjectDictionary* dict, bool rangeRequired);
  void makeScratch();

protected:
  QXPDFFunctionImpl() = default;
  // Clips the m inputs on the stack to the Domain; false (1191) when there are too few.
  bool clipInputs(QXPDFParser& parser);
  bool clipOutputs(QXPDFParser& parser);
  void pushOutput(QXPDFParser& parser, int32_t j, float value, bool reuseOutputs);
  int32_t warn(QXPDFParser& parser, int32_t code);

  int32_t m_ = 0;
  std::vector<float> domain_;
  int32_t n_ = 0;
  std::vector<float> range_;
  QXPtr<QXPDFBuffer> data_;
  std::vector<QXPtr<QXPDFObjectReal>> inputs_;
  std::vector<QXPtr<QXPDFObjectReal>> outputs_;
  std::vector<bool> processColorants_;
  uint32_t position_ = 0;

  friend class QXPDFFunctionReader;
};

class QXPDFFunctionSampled : public QXPDFFunctionImpl {
  QX_DECLARE_TYPE_INFO(QXPDFFunctionSampled, QXPDFFunctionImpl, 0x5A1E0F10u)
public:
  QXPDFFunctionSampled() = default;
  bool evaluate(QXPDFParser& parser, bool reuseOutputs) override;
  int getFunctionType() const override { return 0; }
  bool collectSamplePoints(std::set<float>& points) const override;
  bool readEntries(QXPDFPageImpl* context, const QXPDFObjectDictionary* dict);
  // The bytes of data that /Size, the outputs and /BitsPerSample ask for.
  int64_t bytesNeeded() const;

private:
  uint32_t fetch(uint64_t index) const;

  std::vector<int32_t> size_;
  int32_t bitsPerSample_ = 0;
  int32_t order_ = 1;
  std::vector<float> encode_;
  std::vector<float> decode_;
};

class QXPDFFunctionExponential : public QXPDFFunctionImpl {
  QX_DECLARE_TYPE_INFO(QXPDFFunctionExponential, QXPDFFunctionImpl, 0x5A1E0F12u)
public:
  QXPDFFunctionExponential() = default;
  bool evaluate(QXPDFParser& parser, bool reuseOutputs) override;
  int getFunctionType() const override { return 2; }
  bool collectSamplePoints(std::set<float>& points) const override;
  bool readEntries(QXPDFPageImpl* context, const QXPDFObjectDictionary* dict);

private:
  float N_ = 1;
  std::vector<float> c0_;
  std::vector<float> c1_;
};

class QXPDFFunctionStitching : public QXPDFFunctionImpl {
  QX_DECLARE_TYPE_INFO(QXPDFFunctionStitching, QXPDFFunctionImpl, 0x5A1E0F13u)
public:
  QXPDFFunctionStitching() = default;
  bool evaluate(QXPDFParser& parser, bool reuseOutputs) override;
  int getFunctionType() const override { return 3; }
  bool collectSamplePoints(std::set<float>& points) const override;
  bool readEntries(QXPDFPageImpl* context, const QXPDFObjectDictionary* dict);
  const std::vector<QXPtr<QXPDFFunction>>& getFunctions() const { return functions_; }

  // The points of each function met on one walk, in its own input space; a function used
  // again (at any depth) is looked up, not walked again.
  using SamplePointWalk = std::map<const QXPDFFunctionImpl*, std::vector<float>>;

private:
  const std::vector<float>& walkSamplePoints(SamplePointWalk& walk) const;

  std::vector<QXPtr<QXPDFFunction>> functions_;
  std::vector<float> bounds_;
  std::vector<float> encode_;
  QXPtr<QXPDFObjectReal> scratch_;
};

class QXPDFFunctionPostScript : public QXPDFFunctionImpl {
  QX_DECLARE_TYPE_INFO(QXPDFFunctionPostScript, QXPDFFunctionImpl, 0x5A1E0F14u)
public:
  QXPDFFunctionPostScript() = default;
  bool evaluate(QXPDFParser& parser, bool reuseOutputs) override;
  int getFunctionType() const override { return 4; }
};

// Evaluates the function on the inputs without a document; its last output, 0 on failure.
float applyFunction(const QXPDFFunction* function, int count, const double* inputs);

}  // namespace QXPDFNS
