// OpenJPEG streams over byte buffers, and the box walker.
#include <algorithm>
#include <cstring>

#include "fpbase/reader.h"
#include "jpx_internal.h"

namespace jpx {
namespace {

OPJ_SIZE_T readBytes(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* io = static_cast<MemoryIO*>(user);
  const size_t size = io->bytes->size();
  if (io->pos >= size) return static_cast<OPJ_SIZE_T>(-1);
  const size_t n = std::min<size_t>(count, size - io->pos);
  std::memcpy(buffer, io->bytes->data() + io->pos, n);
  io->pos += n;
  return n;
}

OPJ_SIZE_T writeBytes(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* io = static_cast<MemoryIO*>(user);
  try {
    if (io->bytes->size() < io->pos + count) io->bytes->resize(io->pos + count);
  } catch (...) {
    return static_cast<OPJ_SIZE_T>(-1);
  }
  std::memcpy(io->bytes->data() + io->pos, buffer, count);
  io->pos += count;
  return count;
}

// Reading: a skip stops at the end. Writing may skip past the end (the gap is filled later).
OPJ_OFF_T skipInput(OPJ_OFF_T count, void* user) {
  auto* io = static_cast<MemoryIO*>(user);
  const size_t size = io->bytes->size();
  if (count < 0) {
    const size_t back = std::min<size_t>(static_cast<size_t>(-count), io->pos);
    io->pos -= back;
    return -static_cast<OPJ_OFF_T>(back);
  }
  if (io->pos >= size) return -1;
  const size_t n = std::min<size_t>(static_cast<size_t>(count), size - io->pos);
  io->pos += n;
  return static_cast<OPJ_OFF_T>(n);
}

OPJ_OFF_T skipOutput(OPJ_OFF_T count, void* user) {
  auto* io = static_cast<MemoryIO*>(user);
  if (count < 0 && static_cast<size_t>(-count) > io->pos) return -1;
  io->pos = static_cast<size_t>(static_cast<OPJ_OFF_T>(io->pos) + count);
  return count;
}

OPJ_BOOL seekInput(OPJ_OFF_T to, void* user) {
  auto* io = static_cast<MemoryIO*>(user);
  if (to < 0 || static_cast<uint64_t>(to) > io->bytes->size()) return OPJ_FALSE;
  io->pos = static_cast<size_t>(to);
  return OPJ_TRUE;
}

OPJ_BOOL seekOutput(OPJ_OFF_T to, void* user) {
  auto* io = static_cast<MemoryIO*>(user);
  if (to < 0) return OPJ_FALSE;
  io->pos = static_cast<size_t>(to);
  return OPJ_TRUE;
}

void quiet(const char*, void*) {}

}  // namespace

opj_stream_t* openReader(MemoryIO* io) {
  opj_stream_t* s = opj_stream_create(1 << 16, OPJ_TRUE);
  if (!s) return nullptr;
  opj_stream_set_user_data(s, io, nullptr);
  opj_stream_set_user_data_length(s, io->bytes->size());
  opj_stream_set_read_function(s, readBytes);
  opj_stream_set_skip_function(s, skipInput);
  opj_stream_set_seek_function(s, seekInput);
  return s;
}

opj_stream_t* openWriter(MemoryIO* io) {
  opj_stream_t* s = opj_stream_create(1 << 16, OPJ_FALSE);
  if (!s) return nullptr;
  opj_stream_set_user_data(s, io, nullptr);
  opj_stream_set_write_function(s, writeBytes);
  opj_stream_set_skip_function(s, skipOutput);
  opj_stream_set_seek_function(s, seekOutput);
  return s;
}

void silence(opj_codec_t* codec) {
  opj_set_info_handler(codec, quiet, nullptr);
  opj_set_warning_handler(codec, quiet, nullptr);
  opj_set_error_handler(codec, quiet, nullptr);
}

bool listBoxes(const std::vector<uint8_t>& file, size_t from, size_t to, std::vector<Box>& out) {
  if (to > file.size() || from > to) return false;
  fpbase::Reader r(file.data() + from, to - from);
  while (!r.atEnd()) {
    Box b;
    b.start = from + r.pos();
    uint32_t len32 = 0;
    if (!r.u32be(len32) || !r.u32be(b.type)) return false;
    uint64_t len = len32;
    if (len32 == 1) {
      if (!r.u64be(len) || len < 16) return false;
    } else if (len32 == 0) {
      len = (to - b.start);  // to the end
    } else if (len32 < 8) {
      return false;
    }
    b.payload = from + r.pos();
    if (len > to - b.start) return false;
    b.end = b.start + static_cast<size_t>(len);
    if (!r.seek(b.end - from)) return false;
    out.push_back(b);
  }
  return true;
}

}  // namespace jpx
