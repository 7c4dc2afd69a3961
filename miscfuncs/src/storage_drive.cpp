// Storage drives: a compound file as a drive, its storages as folders and its
// streams as files.
#include <unistd.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "backend.h"
#include "cp932.h"
#include "miscfuncs/jstring.h"
#include "ole/storage.h"

namespace miscfuncs {
namespace {

// The access sets differ in one point from the usual file modes: each opens its element
// exclusively, so a second open of the same element would be refused while the first lasts. That
// is why sub-storages go through a shared cache.
constexpr uint32_t kExclusiveRead = ole::STGM_SHARE_EXCLUSIVE | ole::STGM_READ;
constexpr uint32_t kExclusiveWrite = ole::STGM_SHARE_EXCLUSIVE | ole::STGM_WRITE;
constexpr uint32_t kExclusiveReadWrite = ole::STGM_SHARE_EXCLUSIVE | ole::STGM_READWRITE;
constexpr uint32_t kCreateReadWrite = ole::STGM_CREATE | kExclusiveReadWrite;
constexpr uint32_t kCreateRead = ole::STGM_CREATE | kExclusiveRead;
constexpr uint32_t kPriorityDenyWrite = ole::STGM_PRIORITY | ole::STGM_SHARE_DENY_WRITE;

// The cache is shared by all bound drives. When no entry is free, openCached fails and the path
// counts as not found.
constexpr size_t kCacheSize = 260;
constexpr size_t kOpenStreams = 50;

// Indexed by drive number, 0 for A. A null entry means the drive is not bound; a non-null one
// holds the reference that end() releases.
std::array<ole::IStorage*, 26> g_roots{};

// Sub-storages opened once and shared by every path that passes through them.
struct CacheEntry {
  // Zero marks a free entry. Above zero it counts the walkers that hold the storage.
  int uses = 0;
  // Compared as a pointer, so the key is the open parent object and the name inside it, not a full
  // path.
  ole::IStorage* parent = nullptr;
  std::u16string name;
  ole::IStorage* storage = nullptr;
};
std::array<CacheEntry, kCacheSize> g_cache;

// Returns the named storage with one use counted for the caller, who must hand it back through
// giveBack. Returns null when it cannot be opened or the cache is full.
ole::IStorage* openCached(ole::IStorage* parent, const std::u16string& name) {
  for (CacheEntry& e : g_cache)
    if (e.uses > 0 && e.parent == parent && e.name == name) {
      ++e.uses;
      return e.storage;
    }
  ole::IStorage* s = nullptr;
  // Read and write access is tried first because the entry serves later callers too; read access
  // alone is the fallback, for instance in a file opened for reading.
  if (ole::FAILED(parent->OpenStorage(name.c_str(), kExclusiveReadWrite, &s)) &&
      ole::FAILED(parent->OpenStorage(name.c_str(), kExclusiveRead, &s)))
    return nullptr;
  for (CacheEntry& e : g_cache)
    if (e.uses == 0) {
      e = {1, parent, name, s};
      return s;
    }
  // No entry is free. The storage just opened has no owner in the cache, so its reference is
  // dropped here.
  s->Release();
  return nullptr;
}

// Drops one use. Only the last one releases the storage and frees the entry, so a folder shared by
// two open streams stays open until both are closed.
void giveBack(ole::IStorage* s) {
  for (CacheEntry& e : g_cache)
    if (e.uses > 0 && e.storage == s) {
      if (--e.uses == 0) {
        e.storage->Release();
        e = CacheEntry();
      }
      return;
    }
}

std::string nameOf(const std::u16string& u) { return utf16ToCp932Lossy(u); }

// The storages a path passes through, held until the walker goes.
class Walker {
public:
  // The root is not added to held_: its reference belongs to g_roots, and the walker must not give
  // it back.
  explicit Walker(ole::IStorage* root) : resolved_(root) {}
  ~Walker() {
    // Gives back the deepest storage first, so a child is released before the parent it was opened
    // from.
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) giveBack(*it);
  }
  Walker(const Walker&) = delete;
  Walker& operator=(const Walker&) = delete;

  ole::IStorage* storage() const { return resolved_; }

  // Enters the storage named like the component (ignoring case); false when none is.
  bool enter(const std::string& component) {
    ole::IEnumSTATSTG* e = nullptr;
    if (ole::FAILED(resolved_->EnumElements(&e))) return false;
    ole::STATSTG st;
    uint32_t got = 0;
    std::u16string match;
    bool found = false;
    // Fetches one element at a time until a storage matches. The stored spelling, not the
    // caller's, goes on to openCached, so "docs" and "DOCS" both reach the entry of a storage
    // named "Docs".
    while (!found && e->Next(1, &st, &got) == ole::S_OK && got == 1)
      if (st.type == ole::STGTY_STORAGE && fjstricmp(nameOf(st.name).c_str(), component.c_str()) == 0) {
        match = st.name;
        found = true;
      }
    e->Release();
    if (!found) return false;
    ole::IStorage* s = openCached(resolved_, match);
    if (!s) return false;
    // Recorded at once, so that the destructor gives it back even when a later component of the
    // path fails.
    held_.push_back(s);
    resolved_ = s;
    return true;
  }

private:
  ole::IStorage* resolved_;
  std::vector<ole::IStorage*> held_;
};


// Splits "X:\A\B\Name" into the storages A, B and the name; the walk fails on a
// storage that does not exist (it never falls back to the root's element).
struct ParsedPath {
  std::vector<std::string> folders;
  std::string name;
};

// "X:\A\B\Name" gives the folders A and B and the name "Name". A trailing backslash leaves the
// name empty, repeated backslashes add no empty folder, and a null path gives no folders and an
// empty name.
std::optional<ParsedPath> parse(const char* path) {
  std::string p(path ? path : "");
  size_t start = p.size() >= 2 && p[1] == ':' ? 2 : 0;
  ParsedPath out;
  std::string current;
  for (size_t i = start; i < p.size();) {
    // Steps by whole characters: the second byte of a double-byte character can have the value of
    // a backslash and must not split the path.
    size_t len = charLen(p.c_str() + i);
    if (len == 1 && p[i] == '\\') {
      if (!current.empty()) out.folders.push_back(current);
      current.clear();
    } else {
      current.append(p, i, len);
    }
    i += len;
  }
  out.name = current;
  return out;
}

// The drive index of a path on a bound storage drive, else -1.
int rootIndex(const char* path) {
  int i = driveIndex(path);
  return i >= 0 && i < 26 && g_roots[static_cast<size_t>(i)] ? i : -1;
}

// Fills *parsed only on success. When a folder is missing, the walker goes out of scope and gives
// back the storages already entered.
std::unique_ptr<Walker> walk(const char* path, ParsedPath* parsed) {
  int index = rootIndex(path);
  auto p = parse(path);
  if (index < 0 || !p) return nullptr;
  auto w = std::make_unique<Walker>(g_roots[static_cast<size_t>(index)]);
  for (const std::string& f : p->folders)
    if (!w->enter(f)) return nullptr;
  *parsed = std::move(*p);
  return w;
}

// An empty name is refused, so a path that ends in a backslash cannot be opened, created or
// removed as an element.
std::optional<std::u16string> elementName(const std::string& name) {
  if (name.empty()) return std::nullopt;
  return cp932ToUtf16(name);
}

// One entry of the open table. A null stream marks it free.
struct OpenStream {
  ole::IStream* stream = nullptr;
  // A reserved descriptor that serves as the number only: data moves through the stream, and
  // close() frees the descriptor.
  int handle = -1;
  // Keeps the folders above the stream open for as long as the stream is.
  std::unique_ptr<Walker> walker;
};

struct StorageSearch {
  std::unique_ptr<Walker> walker;
  ole::IEnumSTATSTG* items = nullptr;
  // The body runs before the members are destroyed, so the enumerator is released first and the
  // walker then gives back the folder it enumerates.
  ~StorageSearch() {
    if (items) items->Release();
  }
};

class StorageBackend : public Backend {
public:
  // Releases the root and clears its slot, after which registerRoot accepts the drive again. A
  // drive that is out of range or not bound is ignored.
  void end(int drive) override {
    if (drive < 0 || drive > 25) return;
    ole::IStorage*& root = g_roots[static_cast<size_t>(drive)];
    if (root) root->Release();
    root = nullptr;
  }

  bool ownsHandle(int handle) override { return handle >= 0 && find(handle) != nullptr; }

  int open(const char* path, int mode) override {
    if (!hasFreeEntry()) return -1;
    ParsedPath p;
    auto w = walk(path, &p);
    if (!w) return -1;
    auto name = elementName(p.name);
    if (!name) return -1;
    // Mode 0 reads, 1 writes, and any other value does both.
    uint32_t m = mode == 0 ? kExclusiveRead : mode == 1 ? kExclusiveWrite : kExclusiveReadWrite;
    ole::IStream* s = nullptr;
    if (ole::FAILED(w->storage()->OpenStream(name->c_str(), m, &s))) return -1;
    // Opening for writing empties the stream, as a native open with mode 1 does.
    if (mode == 1) s->SetSize(0);
    return adopt(s, std::move(w));
  }

  int create(const char* path, int attributes) override {
    // A full table refuses before anything is made in the file.
    if (!hasFreeEntry()) return -1;
    ParsedPath p;
    auto w = walk(path, &p);
    if (!w) return -1;
    auto name = elementName(p.name);
    if (!name) return -1;
    ole::IStream* s = nullptr;
    // Attributes of exactly 1 ask for a stream with read access; any other value gives read and
    // write.
    if (ole::FAILED(w->storage()->CreateStream(name->c_str(), attributes == 1 ? kCreateRead : kCreateReadWrite, &s)))
      return -1;
    return adopt(s, std::move(w));
  }

  int close(int handle) override {
    OpenStream* o = find(handle);
    if (!o) return -1;
    // The stream goes before the entry is reset, because the reset destroys the walker and with it
    // the hold on the parent storages.
    o->stream->Release();
    ::close(o->handle);
    *o = OpenStream();
    return 0;
  }

  int read(int handle, void* buffer, int count) override {
    OpenStream* o = find(handle);
    uint32_t got = 0;
    // An unknown handle, a count of zero or less and a failed read all give 0, the same value as
    // the end of the stream.
    if (!o || count <= 0 || ole::FAILED(o->stream->Read(buffer, static_cast<uint32_t>(count), &got))) return 0;
    return static_cast<int>(got);
  }

  int write(int handle, const void* buffer, int count) override {
    OpenStream* o = find(handle);
    uint32_t put = 0;
    if (!o || count <= 0 || ole::FAILED(o->stream->Write(buffer, static_cast<uint32_t>(count), &put))) return 0;
    return static_cast<int>(put);
  }

  // -1 on failure, so that a failed seek cannot be taken for position 0.
  int seek(int handle, int offset, int origin) override {
    OpenStream* o = find(handle);
    if (!o) return -1;
    // Origin 2 counts from the end, 0 from the start, and any other value from the current
    // position.
    uint32_t from = origin == 2 ? ole::STREAM_SEEK_END : origin != 0 ? ole::STREAM_SEEK_CUR : ole::STREAM_SEEK_SET;
    uint64_t pos = 0;
    // Positions are returned as int, so one above 0x7FFFFFFF is reported as a failure instead of
    // turning negative.
    if (ole::FAILED(o->stream->Seek(offset, from, &pos)) || pos > 0x7FFFFFFF) return -1;
    return static_cast<int>(pos);
  }

  uint32_t getfdate(int handle) override {
    OpenStream* o = find(handle);
    ole::STATSTG st;
    uint16_t date = 0, time = 0;
    if (!o || ole::FAILED(o->stream->Stat(&st, ole::STATFLAG_NONAME)) || !ole::CoFileTimeToDosDateTime(st.mtime, &date, &time))
      return 0;
    // The time goes in the high half and the date in the low half: time 0x6000 and date 0x5921
    // give 0x60005921.
    return static_cast<uint32_t>(time) << 16 | date;
  }

  int remove(const char* path) override {
    ParsedPath p;
    auto w = walk(path, &p);
    // The name stays empty when the walk failed, so the test of name below also guards the use of
    // w.
    auto name = w ? elementName(p.name) : std::nullopt;
    return name && ole::SUCCEEDED(w->storage()->DestroyElement(name->c_str())) ? 0 : -1;
  }

  int mkdir(const char* path) override {
    ParsedPath p;
    auto w = walk(path, &p);
    auto name = w ? elementName(p.name) : std::nullopt;
    ole::IStorage* s = nullptr;
    if (!name || ole::FAILED(w->storage()->CreateStorage(name->c_str(), kCreateReadWrite, &s))) return -1;
    // Only the new element is wanted; the open storage is dropped so that a later walk can open it
    // through the cache.
    s->Release();
    return 0;
  }

  int findfirst(const char* pattern, int attributes, DOS_FIND* find) override {
    int index = rootIndex(pattern);
    find->drive = static_cast<uint8_t>(index);
    find->filter = attributes;
    ParsedPath p;
    auto w = walk(pattern, &p);
    if (!w) return -1;
    auto s = std::make_unique<StorageSearch>();
    if (ole::FAILED(w->storage()->EnumElements(&s->items))) return -1;
    // The search takes over the walker, which keeps the enumerated folder open between calls of
    // findnext.
    s->walker = std::move(w);
    int32_t id = nextSearch_++;
    // The caller's record carries only the id; the enumerator stays in searches_. Ids start at 1,
    // so a cleared state refers to no search.
    std::memcpy(find->state, &id, sizeof id);
    searches_[id] = std::move(s);
    return fetch(find);
  }

  int findnext(DOS_FIND* find) override { return fetch(find); }

  int findclose(DOS_FIND* find) override {
    int32_t id;
    std::memcpy(&id, find->state, sizeof id);
    // Erasing an unknown id does nothing, so findclose may follow a search that fetch has already
    // ended.
    searches_.erase(id);
    std::memset(find->state, 0, sizeof find->state);
    return 0;
  }

  int getdfree(int, DOS_DFREE* record) override {
    std::memset(record, 0, sizeof *record);
    return 0;
  }

private:
  bool hasFreeEntry() const {
    for (const OpenStream& o : table_)
      if (!o.stream) return true;
    return false;
  }

  OpenStream* find(int handle) {
    for (OpenStream& o : table_)
      if (o.stream && o.handle == handle) return &o;
    return nullptr;
  }

  // Takes ownership of the stream and the walker. On failure both are let go here, so the callers
  // just pass on the result.
  int adopt(ole::IStream* s, std::unique_ptr<Walker> w) {
    for (OpenStream& o : table_) {
      if (o.stream) continue;
      int h = reserveHandle();
      if (h < 0) break;
      o.stream = s;
      o.handle = h;
      o.walker = std::move(w);
      return h;
    }
    s->Release();
    return -1;
  }

  int fetch(DOS_FIND* find) {
    int32_t id;
    std::memcpy(&id, find->state, sizeof id);
    auto it = searches_.find(id);
    if (it == searches_.end()) return -1;
    ole::STATSTG st;
    uint32_t got = 0;
    while (it->second->items->Next(1, &st, &got) == ole::S_OK && got == 1) {
      // Storages carry 0x30 and streams 0x20. A filter of 0x10 therefore reports storages only,
      // 0x20 reports both, and 0 reports nothing.
      uint8_t attr = st.type == ole::STGTY_STORAGE ? 0x30 : 0x20;
      if (!(attr & find->filter)) continue;
      std::string name = nameOf(st.name);
      find->attrib = attr;
      find->size = static_cast<uint32_t>(st.size);
      find->wr_date = find->wr_time = 0;
      std::memset(find->name, 0, sizeof find->name);
      // The field is zeroed first and at most its size less one is copied, so a long name is cut
      // but still ends in a zero.
      std::memcpy(find->name, name.data(), std::min(name.size(), sizeof find->name - 1));
      std::memset(find->data.fileName, 0, sizeof find->data.fileName);
      std::memcpy(find->data.fileName, name.data(), std::min(name.size(), sizeof find->data.fileName - 1));
      return 0;
    }
    // The enumeration has ended: dropping the search releases the enumerator and its folders, and
    // the cleared state makes a further findnext return -1.
    searches_.erase(it);
    std::memset(find->state, 0, sizeof find->state);
    return -1;
  }

  std::array<OpenStream, kOpenStreams> table_;
  std::map<int32_t, std::unique_ptr<StorageSearch>> searches_;
  int32_t nextSearch_ = 1;
};

StorageBackend g_storage;

// Takes ownership of root in every case: it is stored, or released when the drive is out of range
// or already bound, which gives 1.
int registerRoot(int drive, ole::IStorage* root) {
  if (drive < 0 || drive > 25 || g_roots[static_cast<size_t>(drive)]) {
    root->Release();
    return 1;
  }
  g_roots[static_cast<size_t>(drive)] = root;
  return 0;
}

}  // namespace

Backend& storageBackend() { return g_storage; }

std::optional<ResolvedStorage> resolveStorage(const char* path, bool wholePath) {
  ParsedPath parsed;
  auto w = walk(path, &parsed);
  if (!w) return std::nullopt;
  // With wholePath, "X:\A\B" resolves to storage B and an empty name if B is a storage. Otherwise
  // the result is storage A and the name "B".
  if (wholePath && !parsed.name.empty() && w->enter(parsed.name)) parsed.name.clear();
  ResolvedStorage r;
  r.storage = w->storage();
  r.name = parsed.name;
  r.root = g_roots[static_cast<size_t>(rootIndex(path))];
  // The storage pointer is borrowed from the walker, so it is good only while a copy of hold
  // lives. The deleter restores the type that shared_ptr<void> hides.
  r.hold = std::shared_ptr<void>(w.release(), [](void* p) { delete static_cast<Walker*>(p); });
  return r;
}

int storageStart(int drive, const char* path) {
  auto native = nativePath(path);
  if (!native) return 21;
  // A missing file is not made here: binding one for reading must not create it.
  if (ole::StgIsStorageFile(native->c_str()) != ole::S_OK) return 21;
  ole::IStorage* root = nullptr;
  // Falls back to priority access with writers denied when the file cannot be opened exclusively
  // for reading and writing.
  if (ole::FAILED(ole::StgOpenStorage(native->c_str(), kExclusiveReadWrite, &root)) &&
      ole::FAILED(ole::StgOpenStorage(native->c_str(), kPriorityDenyWrite, &root)))
    return 21;
  return registerRoot(drive, root);
}

int storageCreate(int drive, const char* path, const uint8_t* clsid) {
  auto native = nativePath(path);
  if (!native) return 21;
  DOS_FIND f;
  if (dos_findfirst(path, 0x27, &f) == 0) {
    // The search is closed before the file it found is deleted.
    dos_findclose(&f);
    dos_delete(path);
  }
  ole::IStorage* root = nullptr;
  if (ole::FAILED(ole::StgCreateDocfile(native->c_str(), kCreateReadWrite, &root))) return 21;
  // A null clsid leaves the class unset; otherwise it must point to 16 bytes. If the class cannot
  // be set, the root has not been registered yet and is released here.
  if (clsid) {
    ole::CLSID c;
    std::memcpy(c.bytes, clsid, 16);
    if (ole::FAILED(root->SetClass(c))) {
      root->Release();
      return 1;
    }
  }
  return registerRoot(drive, root);
}

}  // namespace miscfuncs
