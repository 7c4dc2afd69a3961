// Compound files (structured storage): storages hold streams and further storages.
//
// Stand-in over libgsf. libgsf writes compound files only whole, so a file opened
// for writing keeps its changes in memory and is rewritten once, beside the file and
// renamed over it, when its last object is released; a file only read is never
// rewritten. Exclusive and shared opening are kept with advisory locks on the file
// (flock), so two opens of one file conflict inside a process and between processes
// that use this layer. Element names are UTF-16 and compared ignoring case.
#pragma once
#include <cstdint>
#include <string>

namespace ole {

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001);
constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002);
constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005);
constexpr HRESULT STG_E_INSUFFICIENTMEMORY = static_cast<HRESULT>(0x80030008);
constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009);
constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001D);
constexpr HRESULT STG_E_SHAREVIOLATION = static_cast<HRESULT>(0x80030020);
constexpr HRESULT STG_E_FILEALREADYEXISTS = static_cast<HRESULT>(0x80030050);
constexpr HRESULT STG_E_INVALIDPARAMETER = static_cast<HRESULT>(0x80030057);
constexpr HRESULT STG_E_INVALIDHEADER = static_cast<HRESULT>(0x800300FB);
constexpr HRESULT STG_E_INVALIDNAME = static_cast<HRESULT>(0x800300FC);
constexpr HRESULT STG_E_DOCFILECORRUPT = static_cast<HRESULT>(0x80030109);

inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

// Mode bits.
constexpr uint32_t STGM_READ = 0x0;
constexpr uint32_t STGM_WRITE = 0x1;
constexpr uint32_t STGM_READWRITE = 0x2;
constexpr uint32_t STGM_SHARE_EXCLUSIVE = 0x10;
constexpr uint32_t STGM_SHARE_DENY_WRITE = 0x20;
constexpr uint32_t STGM_SHARE_DENY_READ = 0x30;
constexpr uint32_t STGM_SHARE_DENY_NONE = 0x40;
constexpr uint32_t STGM_CREATE = 0x1000;
constexpr uint32_t STGM_PRIORITY = 0x40000;

enum STGTY : uint32_t { STGTY_STORAGE = 1, STGTY_STREAM = 2 };
enum STREAM_SEEK : uint32_t { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum STATFLAG : uint32_t { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1 };

struct CLSID {
  uint8_t bytes[16] = {};
};

// Times are FILETIMEs: 100 ns units since 1601-01-01 UTC; 0 when unknown.
struct STATSTG {
  std::u16string name;
  uint32_t type = 0;
  uint64_t size = 0;
  uint64_t mtime = 0;
  uint64_t ctime = 0;
  uint64_t atime = 0;
  uint32_t mode = 0;
  CLSID clsid;
};

class Unknown {
public:
  void AddRef() { ++refs_; }
  void Release() {
    if (--refs_ == 0) delete this;
  }

protected:
  virtual ~Unknown() = default;

private:
  int refs_ = 1;
};

class IStream : public Unknown {
public:
  virtual HRESULT Read(void* buffer, uint32_t count, uint32_t* read) = 0;
  virtual HRESULT Write(const void* buffer, uint32_t count, uint32_t* written) = 0;
  virtual HRESULT Seek(int64_t offset, uint32_t origin, uint64_t* position) = 0;
  virtual HRESULT SetSize(uint64_t size) = 0;
  virtual HRESULT Stat(STATSTG* stat, uint32_t flag) = 0;
  // A second stream on the same bytes with a seek pointer of its own, at this one's position.
  virtual HRESULT Clone(IStream** out) = 0;
  // Changes go straight to the stream's bytes: nothing to do.
  virtual HRESULT Commit(uint32_t flags) = 0;
};

class IEnumSTATSTG : public Unknown {
public:
  // Fills up to count records; S_FALSE when fewer were left.
  virtual HRESULT Next(uint32_t count, STATSTG* out, uint32_t* fetched) = 0;
  virtual HRESULT Reset() = 0;
};

class IStorage : public Unknown {
public:
  virtual HRESULT OpenStream(const char16_t* name, uint32_t mode, IStream** out) = 0;
  virtual HRESULT CreateStream(const char16_t* name, uint32_t mode, IStream** out) = 0;
  virtual HRESULT OpenStorage(const char16_t* name, uint32_t mode, IStorage** out) = 0;
  virtual HRESULT CreateStorage(const char16_t* name, uint32_t mode, IStorage** out) = 0;
  virtual HRESULT DestroyElement(const char16_t* name) = 0;
  virtual HRESULT EnumElements(IEnumSTATSTG** out) = 0;
  virtual HRESULT SetClass(const CLSID& clsid) = 0;
  virtual HRESULT Stat(STATSTG* stat, uint32_t flag) = 0;
  // Copies every element and the class into the destination: its storages of the same
  // names are merged into, its streams of the same names replaced. A destination inside
  // this storage is refused.
  virtual HRESULT CopyTo(IStorage* destination) = 0;
  // The root of a file opened for writing rewrites the file now (as at the last release);
  // other storages have nothing to do.
  virtual HRESULT Commit(uint32_t flags) = 0;
};

// Writes the 16 bytes of the class identifier at the stream's position.
HRESULT WriteClassStm(IStream* stream, const CLSID& clsid);

// Paths are native file names (UTF-8).
HRESULT StgIsStorageFile(const char* path);
HRESULT StgOpenStorage(const char* path, uint32_t mode, IStorage** out);
HRESULT StgCreateDocfile(const char* path, uint32_t mode, IStorage** out);
// A compound file held in memory, read only (what a fuzz entry feeds).
HRESULT StgOpenStorageOnBytes(const void* data, size_t size, IStorage** out);

// FILETIME to a DOS date and time in local time; false outside 1980-2107.
bool CoFileTimeToDosDateTime(uint64_t filetime, uint16_t* dosDate, uint16_t* dosTime);

}  // namespace ole
