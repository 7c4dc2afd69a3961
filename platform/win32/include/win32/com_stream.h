// COM byte streams: a counted stream of bytes in memory, as
// CreateStreamOnHGlobal hands out, for callers that take or give an IStream.
#pragma once
#include <cstdint>
#include <vector>

#include "win32/global_memory.h"
#include "win32/win32_types.h"

using ULONG = uint32_t;
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

// The calls of a stream the libraries use. A new stream's count is 1;
// Release deletes it at 0.
class IStream {
public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Up to size bytes from the position; *done (when given) the bytes read, 0 at the end.
  virtual HRESULT Read(void* data, ULONG size, ULONG* done) = 0;
  // Writes at the position, growing the stream.
  virtual HRESULT Write(const void* data, ULONG size, ULONG* done) = 0;
  // The position moved from the origin; a position before the start is refused.
  virtual HRESULT Seek(int64_t move, DWORD origin, uint64_t* position) = 0;
  virtual HRESULT SetSize(uint64_t size) = 0;

protected:
  virtual ~IStream() = default;
};

extern "C" {
// A stream in memory: an empty one for a null block; a block given is copied
// (freed on release when deleteOnRelease). E_POINTER without out.
HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** out);
}
