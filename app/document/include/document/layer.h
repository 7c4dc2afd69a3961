// Layers: groups of objects across all pages, with per-page switches.
#pragma once
#include <cstdint>
#include <vector>

#include <unicode/unistr.h>

class CPWLayerAttr {
public:
  virtual ~CPWLayerAttr() = default;
  int32_t m_visible = 1;
  bool m_locked = false;
};

class CPWLayer {
public:
  // "拡張" for number 1, else "拡張 n-1"; one switch record per page.
  CPWLayer(int32_t number, int32_t pageCount);
  CPWLayer(const CPWLayer&) = delete;
  CPWLayer& operator=(const CPWLayer&) = delete;
  virtual ~CPWLayer();

  icu::UnicodeString GetName() const { return m_name; }
  int32_t GetNumber() const { return m_number; }
  // The switches of page n (1-based); null outside the pages the layer has.
  CPWLayerAttr* GetAttr(int32_t page) const;

  int32_t m_number;
  icu::UnicodeString m_name;
  std::vector<CPWLayerAttr*> m_attrs;
};
