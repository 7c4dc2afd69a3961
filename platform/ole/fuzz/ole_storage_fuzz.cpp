// Opens a compound file held in memory and reads every stream of every storage, and
// a clone of each.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ole/storage.h"

namespace {

void walk(ole::IStorage* s, int depth) {
  if (depth > 80) return;
  ole::IEnumSTATSTG* e = nullptr;
  if (ole::FAILED(s->EnumElements(&e))) return;
  ole::STATSTG st;
  uint32_t got = 0;
  std::vector<char> buf(4096);
  while (e->Next(1, &st, &got) == ole::S_OK && got == 1) {
    if (st.type == ole::STGTY_STORAGE) {
      ole::IStorage* child = nullptr;
      if (ole::SUCCEEDED(s->OpenStorage(st.name.c_str(), ole::STGM_READ | ole::STGM_SHARE_EXCLUSIVE, &child))) {
        walk(child, depth + 1);
        child->Release();
      }
    } else {
      ole::IStream* stream = nullptr;
      if (ole::SUCCEEDED(s->OpenStream(st.name.c_str(), ole::STGM_READ | ole::STGM_SHARE_EXCLUSIVE, &stream))) {
        uint32_t n = 0;
        while (ole::SUCCEEDED(stream->Read(buf.data(), static_cast<uint32_t>(buf.size()), &n)) && n > 0) {
        }
        // A clone reads on its own from where the stream was put.
        ole::IStream* clone = nullptr;
        stream->Seek(0, ole::STREAM_SEEK_SET, nullptr);
        if (ole::SUCCEEDED(stream->Clone(&clone))) {
          clone->Read(buf.data(), static_cast<uint32_t>(buf.size()), &n);
          clone->Release();
        }
        stream->Release();
      }
    }
  }
  e->Release();
}

}  // namespace

// libgsf keeps the directory entry it made (ole_dirent_new) when it refuses a damaged directory.
// That function has no symbol in the installed library, so the leak is set aside by the first
// named frame, gsf_infile_msole_new, for this entry only. libgsf and glib keep no frame pointers:
// malloc stacks are unwound fully so that the frame is seen at all.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:gsf_infile_msole_new\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ole::IStorage* root = nullptr;
  if (ole::SUCCEEDED(ole::StgOpenStorageOnBytes(data, size, &root))) {
    walk(root, 0);
    root->Release();
  }
  return 0;
}
