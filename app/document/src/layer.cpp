#include "document/layer.h"

#include <cstdio>

namespace {
const char kLayerName[] = "拡張";
}

CPWLayer::CPWLayer(int32_t number, int32_t pageCount) : m_number(number) {
  if (number == 1) {
    m_name = icu::UnicodeString::fromUTF8(kLayerName);
  } else {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %d", kLayerName, number - 1);
    m_name = icu::UnicodeString::fromUTF8(buf);
  }
  for (int32_t i = 0; i < pageCount; ++i) m_attrs.push_back(new CPWLayerAttr());
}

CPWLayer::~CPWLayer() {
  for (CPWLayerAttr* a : m_attrs) delete a;
}

CPWLayerAttr* CPWLayer::GetAttr(int32_t page) const {
  if (page < 1 || page > static_cast<int32_t>(m_attrs.size())) return nullptr;
  return m_attrs[page - 1];
}
