// The counted part every picture shares: its kind, handle and size in 0.01 mm.
#pragma once
#include <atomic>

#include "gdi/gdi_picture.h"

namespace gdi {

class CountedPicture : public IPicture {
public:
  CountedPicture(short type, OLE_HANDLE handle, long width, long height)
      : m_width(width), m_height(height), m_type(type), m_handle(handle) {}
  ULONG AddRef() override { return ++m_count; }
  ULONG Release() override {
    const ULONG n = --m_count;
    if (n == 0) delete this;
    return n;
  }
  HRESULT get_Handle(OLE_HANDLE* handle) override {
    if (!handle) return E_POINTER;
    *handle = m_handle;
    return S_OK;
  }
  HRESULT get_Type(short* type) override {
    if (!type) return E_POINTER;
    *type = m_type;
    return S_OK;
  }
  HRESULT get_Width(long* width) override {
    if (!width) return E_POINTER;
    *width = m_width;
    return S_OK;
  }
  HRESULT get_Height(long* height) override {
    if (!height) return E_POINTER;
    *height = m_height;
    return S_OK;
  }

protected:
  ~CountedPicture() override = default;
  const long m_width, m_height;

private:
  std::atomic<ULONG> m_count{1};
  const short m_type;
  const OLE_HANDLE m_handle;
};

}  // namespace gdi
