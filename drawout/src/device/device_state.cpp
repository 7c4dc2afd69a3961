#include "drawout/device_state.h"

namespace QelRender {

void DeviceState::init() {
  m_values = Values();
  m_saved.clear();
}

void DeviceState::clearState() {
  const QXLength unit = m_values.coordsUnit;
  m_values = Values();
  m_values.coordsUnit = unit;
}

void DeviceState::restore() {
  if (m_saved.empty()) return;
  m_values = std::move(m_saved.back());
  m_saved.pop_back();
}

const QXTransMatrix& DeviceState::concat(const QXTransMatrix& m) {
  m_values.matrix = QXTransMatrix::multiply(m, m_values.matrix);
  return m_values.matrix;
}

QXCommonNS::QXPointT<float> DeviceState::translate(const QXCommonNS::QXPointT<float>& p) const {
  QXCommonNS::QXPointT<float> out;
  m_values.matrix.transform(p.x, p.y, out.x, out.y);
  return out;
}

QXCommonNS::QXRectT<float> DeviceState::translate(const QXCommonNS::QXRectT<float>& r) const {
  QXCommonNS::QXRectT<float> out;
  m_values.matrix.transform(r.left, r.top, out.left, out.top);
  m_values.matrix.transform(r.right, r.bottom, out.right, out.bottom);
  return out;
}

void DeviceState::setLineDash(const QXLength* dashes, int count, QXLength offset) {
  m_values.lineDash.clear();
  for (int i = 0; dashes && i < count; ++i) m_values.lineDash.push_back(dashes[i]);
  m_values.lineDashOffset = offset;
}

}  // namespace QelRender
