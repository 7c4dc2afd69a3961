// Document properties and storage services on storage drives.
#include "miscfuncs/oledoc.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "backend.h"
#include "cp932.h"
#include "propset.h"

namespace miscfuncs {
namespace {

// Every stream here is opened share-exclusive, as OLE structured storage requires for streams
// inside a storage. A stream must therefore be released before the same one is opened again or
// destroyed. OleStreamRef does this at the end of a scope, and OleDeleteStream does it by hand.
constexpr uint32_t kOleRead = ole::STGM_SHARE_EXCLUSIVE | ole::STGM_READ;
constexpr uint32_t kOleReadWrite = ole::STGM_SHARE_EXCLUSIVE | ole::STGM_READWRITE;
constexpr uint32_t kOleCreate = ole::STGM_CREATE | kOleReadWrite;
// 64 << 20 is 67,108,864 bytes. oleReadAll tests the reported size against it before it allocates,
// so a stream of exactly that size still loads, and the size always fits the 32-bit count that
// Read takes.
constexpr uint64_t kLargestStream = 64u << 20;

const char16_t kSummaryName[] = u"\u0005SummaryInformation";
const char16_t kDocSummaryName[] = u"\u0005DocumentSummaryInformation";

// Owns one reference to a stream and gives it back when the scope ends, which is why the functions
// below can return early without cleaning up. OpenStream and CreateStream fill it through &s.s. It
// must stay in its scope, as a copy would release the same reference twice.
struct OleStreamRef {
  ole::IStream* s = nullptr;
  ~OleStreamRef() {
    if (s) s->Release();
  }
};

// Returns the whole stream, or nothing when it cannot be measured, is too large or comes back
// short. Callers that edit a property set rely on this: they never rewrite a stream from half its
// bytes.
std::optional<std::vector<uint8_t>> oleReadAll(ole::IStream* s) {
  ole::STATSTG st;
  if (ole::FAILED(s->Stat(&st, ole::STATFLAG_NONAME)) || st.size > kLargestStream) return std::nullopt;
  std::vector<uint8_t> data(static_cast<size_t>(st.size));
  uint64_t pos;
  s->Seek(0, ole::STREAM_SEEK_SET, &pos);
  uint32_t got = 0;
  // An empty stream skips the read and counts as a success with an empty vector.
  if (!data.empty() && (ole::FAILED(s->Read(data.data(), static_cast<uint32_t>(data.size()), &got)) || got != data.size()))
    return std::nullopt;
  return data;
}

// Replaces the whole content, each step running only if the one before it succeeded. SetSize comes
// before Write so that shorter data leaves no old tail: 300 bytes written over 500 would otherwise
// keep the last 200.
bool oleWriteAll(ole::IStream* s, const std::vector<uint8_t>& data) {
  uint64_t pos;
  uint32_t put = 0;
  return ole::SUCCEEDED(s->Seek(0, ole::STREAM_SEEK_SET, &pos)) && ole::SUCCEEDED(s->SetSize(data.size())) &&
         ole::SUCCEEDED(s->Write(data.data(), static_cast<uint32_t>(data.size()), &put)) && put == data.size() &&
         ole::SUCCEEDED(s->Commit(0));
}

// The root storage of a drive string ("X:").
ole::IStorage* oleRootOf(const char* drive, std::optional<ResolvedStorage>& held) {
  // The tests run left to right, so an empty string stops at its first byte and a one-letter
  // string at its NUL. Text after the colon is ignored: "X:\Name" also gives the root of X:.
  if (!drive || !drive[0] || drive[1] != ':') return nullptr;
  char d[3] = {drive[0], ':', 0};
  // The root pointer comes out of held, so each caller declares held in its own frame and keeps it
  // there for as long as it uses the pointer.
  held = resolveStorage(d);
  return held ? held->root : nullptr;
}

// Passes rc through unchanged and copies only on success. No buffer size is known here, so the
// caller's buffer must have room for the whole property value.
int32_t oleDeliver(int32_t rc, const std::vector<uint8_t>& value, void* buffer) {
  if (rc == 0 && buffer && !value.empty()) std::memcpy(buffer, value.data(), value.size());
  return rc;
}

// Shared reader behind the three property getters. A non-null exact replaces name, for callers
// whose stream name comes from a path. Kind 0 reads the summary section, 1 the document summary
// and anything else the user-defined one. A null storage, a missing stream or an unreadable one
// gives -1; otherwise the result is what propset returns.
int32_t readProperty(ole::IStorage* storage, const char16_t* name, const std::u16string* exact, void* buffer,
                     uint32_t id, int kind) {
  if (!storage) return -1;
  OleStreamRef s;
  if (ole::FAILED(storage->OpenStream(exact ? exact->c_str() : name, kOleRead, &s.s))) return -1;
  auto data = oleReadAll(s.s);
  if (!data) return -1;
  std::vector<uint8_t> value;
  // Without a buffer the property code gets a null output, so the caller still learns the return
  // code and nothing is copied.
  std::vector<uint8_t>* out = buffer ? &value : nullptr;
  if (kind == 0) return oleDeliver(propset::read(*data, propset::kSummary, id, false, out), value, buffer);
  const propset::Fmtid& fmt = kind == 1 ? propset::kDocSummary : propset::kUserDefined;
  // Identifier 2 has its own reader in both document summary sections. For kind 0 it is an
  // ordinary identifier, since that case has already returned.
  if (id == 2) return oleDeliver(propset::readLinkBase(*data, fmt, out), value, buffer);
  return oleDeliver(propset::read(*data, fmt, id, true, out), value, buffer);
}

// Null is allowed and gives a default-constructed class identifier. Otherwise 16 bytes must be
// readable at the pointer.
ole::CLSID clsidOf(const uint8_t* bytes) {
  ole::CLSID c;
  if (bytes) std::memcpy(c.bytes, bytes, 16);
  return c;
}

// The class stream of an object: its header, the user type, no clipboard format, and
// the program identifier (here the OLE 1 class name; no class identifier is known).
std::vector<uint8_t> ole1CompObj(const std::string& className) {
  std::vector<uint8_t> c = {0x01, 0x00, 0xFE, 0xFF, 0x03, 0x0A, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  // 12 header bytes and 16 zeros make 28, the offset at which ole1ClassOf starts reading. The two
  // must change together.
  c.resize(c.size() + 16, 0);
  auto text = [&](const std::string& t) {
    // The length counts the closing NUL and is stored low byte first: "Paint" becomes 06 00 00 00,
    // the five letters and a zero, 10 bytes in all.
    uint32_t n = static_cast<uint32_t>(t.size() + 1);
    for (int i = 0; i < 4; ++i) c.push_back(static_cast<uint8_t>(n >> (8 * i)));
    c.insert(c.end(), t.begin(), t.end());
    c.push_back(0);
  };
  text(className);
  // These four zero bytes are the clipboard format length, which ole1ClassOf reads as "none"
  // before going straight on to the next text. For "Paint" the whole stream is 28 + 10 + 4 + 10 =
  // 52 bytes.
  c.insert(c.end(), {0, 0, 0, 0});
  text(className);
  return c;
}

// The program identifier of a class stream; none when it is cut short.
std::optional<std::string> ole1ClassOf(const std::vector<uint8_t>& c) {
  size_t p = 28;
  auto u32 = [&](uint32_t& v) {
    // Each successful read leaves p at or below c.size(), so the unsigned subtractions c.size() -
    // p further down cannot wrap.
    if (c.size() < p + 4) return false;
    v = uint32_t(c[p]) | uint32_t(c[p + 1]) << 8 | uint32_t(c[p + 2]) << 16 | uint32_t(c[p + 3]) << 24;
    p += 4;
    return true;
  };
  uint32_t n;
  if (!u32(n) || c.size() - p < n) return std::nullopt;  // the user type
  p += n;
  uint32_t clip;
  if (!u32(clip)) return std::nullopt;
  // These two values are markers, not lengths: a four-byte format number follows them. Any other
  // nonzero value is the length of a format name to pass over.
  if (clip == 0xFFFFFFFF || clip == 0xFFFFFFFE) {
    if (c.size() < p + 4) return std::nullopt;
    p += 4;
  } else if (clip != 0) {
    if (c.size() - p < clip) return std::nullopt;
    p += clip;
  }
  // An empty identifier is refused too, so &c[p] below always points at a real byte. strnlen then
  // stops at the first NUL or after n bytes, so text without a terminator is still bounded.
  if (!u32(n) || c.size() - p < n || n == 0) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(&c[p]), strnlen(reinterpret_cast<const char*>(&c[p]), n));
}

}  // namespace
}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

// Returns 0 when the stream is found, -1 when the root has no such stream, and -2 when the drive
// has no root storage or cannot be listed.
int32_t ChkStreamExist(const char* path) {
  std::optional<ResolvedStorage> held;
  ole::IStorage* root = oleRootOf(path, held);
  if (!root) return -2;
  // Skips the three characters of "X:\". The remainder is compared as a whole, case included, with
  // the names of the root's own streams; sub-storages are not searched.
  std::string want = std::strlen(path) > 3 ? std::string(path + 3) : std::string();
  ole::IEnumSTATSTG* e = nullptr;
  if (ole::FAILED(root->EnumElements(&e))) return -2;
  ole::STATSTG st;
  uint32_t got = 0;
  int32_t rc = -1;
  while (rc != 0 && e->Next(1, &st, &got) == ole::S_OK && got == 1)
    if (st.type == ole::STGTY_STREAM && utf16ToCp932Lossy(st.name) == want) rc = 0;
  e->Release();
  return rc;
}

// Opens a compound file by its native path rather than through a mounted drive, and copies the
// 16-byte class identifier of its root storage.
int32_t GetClassID(const char* path, uint8_t* clsid) {
  auto native = path ? nativePath(path) : std::nullopt;
  if (!native || !clsid) return -1;
  ole::IStorage* s = nullptr;
  if (ole::FAILED(ole::StgOpenStorage(native->c_str(), ole::STGM_SHARE_DENY_WRITE | ole::STGM_READ, &s))) return -1;
  ole::STATSTG st;
  bool ok = ole::SUCCEEDED(s->Stat(&st, ole::STATFLAG_NONAME));
  // Released before the result is tested, so the file is closed whether or not Stat succeeded.
  s->Release();
  if (!ok) return -1;
  std::memcpy(clsid, st.clsid.bytes, 16);
  return 0;
}

// Gives the class of the storage that holds the named stream, not one kept in the stream itself. A
// stream directly in the root is refused. clsid may be null when only the check is wanted.
int32_t GetClassID2(const char* path, uint8_t* clsid) {
  auto r = path ? resolveStorage(path) : std::nullopt;
  if (!r || r->name.empty()) return -1;
  auto name = cp932ToUtf16(r->name);
  OleStreamRef s;
  // The stream is opened only to prove that it exists; nothing is read from it.
  if (!name || ole::FAILED(r->storage->OpenStream(name->c_str(), kOleRead, &s.s))) return -1;
  if (r->storage == r->root) return -1;  // the walk stopped at no storage
  ole::STATSTG st;
  if (ole::FAILED(r->storage->Stat(&st, ole::STATFLAG_NONAME))) return -1;
  if (clsid) std::memcpy(clsid, st.clsid.bytes, 16);
  return 0;
}

// Returns 0 on success, -1 when the path does not resolve fully to a storage, and 23 when the
// class cannot be set.
int32_t Set_ClassStg(const char* path, const uint8_t* clsid) {
  auto r = path ? resolveStorage(path, true) : std::nullopt;
  if (!r) return -1;
  if (!r->name.empty()) return -1;  // the path names no storage
  return ole::SUCCEEDED(r->storage->SetClass(clsidOf(clsid))) ? 0 : 23;
}

// The result tells the failing stage: 12 for no root storage on the drive, 1 for a path that does
// not resolve, 13 for a stream that cannot be opened for writing, 23 for a failed write. The root
// is looked up first only to separate 12 from 1.
int32_t Set_ClassStm(const char* path, const uint8_t* clsid) {
  std::optional<ResolvedStorage> held;
  if (!oleRootOf(path, held)) return 12;
  auto r = resolveStorage(path);
  if (!r) return 1;
  auto name = cp932ToUtf16(r->name);
  OleStreamRef s;
  if (!name || name->empty() || ole::FAILED(r->storage->OpenStream(name->c_str(), kOleReadWrite, &s.s))) return 13;
  return ole::SUCCEEDED(ole::WriteClassStm(s.s, clsidOf(clsid))) ? 0 : 23;
}

int32_t GetDocProperty(const char* drive, void* buffer, uint32_t id) {
  std::optional<ResolvedStorage> held;
  return readProperty(oleRootOf(drive, held), kSummaryName, nullptr, buffer, id, 0);
}

int32_t GetDocProperty2(const char* streamPath, void* buffer, uint32_t id) {
  auto r = streamPath ? resolveStorage(streamPath) : std::nullopt;
  if (!r) return -1;
  auto name = cp932ToUtf16(r->name);
  if (!name) return -1;
  // The converted name goes in as exact, so the null in the fixed-name position is never used.
  return readProperty(r->storage, nullptr, &*name, buffer, id, 0);
}

int32_t GetDocSummaryInfo(const char* drive, void* buffer, uint32_t id, int32_t kind) {
  std::optional<ResolvedStorage> held;
  // Only 1 selects the document summary section; every other value, 0 included, selects the
  // user-defined one and never the summary section that readProperty knows as kind 0.
  return readProperty(oleRootOf(drive, held), kDocSummaryName, nullptr, buffer, id, kind == 1 ? 1 : 2);
}

int32_t SetDocProperty(const char* drive, const void* value, uint32_t id) {
  std::optional<ResolvedStorage> held;
  ole::IStorage* root = oleRootOf(drive, held);
  // A trial edit of an empty set whose result is dropped. A bad identifier or value ends here, so
  // it neither creates a stream nor changes one.
  if (!root || !propset::setSummary({}, id, value)) return -1;  // refused before anything is written
  OleStreamRef s;
  std::vector<uint8_t> data;
  if (ole::SUCCEEDED(root->OpenStream(kSummaryName, kOleReadWrite, &s.s))) {
    auto d = oleReadAll(s.s);
    if (!d) return -1;
    data = std::move(*d);
  } else if (ole::FAILED(root->CreateStream(kSummaryName, kOleCreate, &s.s))) {
    return -1;
  }
  // The real edit. When the stream was just created, data is still empty and the set is built from
  // nothing, as in the trial.
  auto edited = propset::setSummary(data, id, value);
  if (!edited || !oleWriteAll(s.s, *edited)) return -1;
  // Commits go from the inside out: oleWriteAll has committed the stream, now the root follows. A
  // failed root commit is reported as -1.
  return ole::SUCCEEDED(root->Commit(0)) ? 0 : -1;
}

int32_t SetDocSummaryInfo(const char* drive, const void* value, int32_t length, uint32_t id, int32_t kind) {
  std::optional<ResolvedStorage> held;
  ole::IStorage* root = oleRootOf(drive, held);
  if (!root) return -1;
  OleStreamRef s;
  std::vector<uint8_t> data;
  if (ole::SUCCEEDED(root->OpenStream(kDocSummaryName, kOleReadWrite, &s.s))) {
    auto d = oleReadAll(s.s);
    if (!d) return -1;
    data = std::move(*d);
  } else {
    if (ole::FAILED(root->CreateStream(kDocSummaryName, kOleCreate, &s.s))) return -1;
    // A new stream first gets a 28-byte header, written and committed before the edit.
    // setDocSummary thus works on a header here, not on an empty vector, and a refused edit leaves
    // the header in place.
    std::vector<uint8_t> head(28, 0);
    head[0] = 0xFE, head[1] = 0xFF, head[4] = 2;
    if (!oleWriteAll(s.s, head)) return -1;
    root->Commit(0);
    data = head;
  }
  auto edited = propset::setDocSummary(data, kind, id, value, length);
  if (!edited || !oleWriteAll(s.s, *edited)) return -1;
  return ole::SUCCEEDED(root->Commit(0)) ? 0 : -1;
}

int32_t OleCopyTo(const char* source, const char* destination) {
  auto from = source ? resolveStorage(source, true) : std::nullopt;
  auto to = destination ? resolveStorage(destination, true) : std::nullopt;
  if (!from || !to) return -1;
  // CopyTo adds to what the destination holds: elements of the same name are replaced, others
  // stay.
  return ole::SUCCEEDED(from->storage->CopyTo(to->storage)) ? 0 : -1;
}

// Deletes the stream from the named storage and, when flag is 0, also from sub-storages one level
// down. Only a failure in the named storage gives -1 after the arguments are accepted.
int32_t OleDeleteStream(const char* storagePath, const char* streamName, int32_t flag, const uint8_t* clsid) {
  auto r = storagePath ? resolveStorage(storagePath, true) : std::nullopt;
  auto name = streamName ? cp932ToUtf16(streamName) : std::nullopt;
  if (!r || !name || name->empty()) return -1;
  auto removeIn = [&](ole::IStorage* st) {
    OleStreamRef s;
    // A stream that is not there counts as deleted, so calling this twice succeeds twice.
    if (ole::FAILED(st->OpenStream(name->c_str(), kOleRead, &s.s))) return true;  // none there
    s.s->Release();
    // Cleared because the destructor would otherwise release the reference a second time. The
    // release itself has to come before DestroyElement, as the stream is open exclusively.
    s.s = nullptr;
    return ole::SUCCEEDED(st->DestroyElement(name->c_str()));
  };
  if (!removeIn(r->storage)) return -1;
  if (flag) return 0;
  // Also in each sub-storage before the first of that class.
  ole::IEnumSTATSTG* e = nullptr;
  // The main deletion is already done, so a failed listing still returns 0.
  if (ole::FAILED(r->storage->EnumElements(&e))) return 0;
  std::vector<std::u16string> visit;
  ole::STATSTG st;
  uint32_t got = 0;
  while (e->Next(1, &st, &got) == ole::S_OK && got == 1) {
    if (st.type != ole::STGTY_STORAGE) continue;
    // Enumeration order decides what is visited: with sub-storages A, B and C, and B of the given
    // class, only A is. With a null clsid nothing stops the scan.
    if (clsid && std::memcmp(st.clsid.bytes, clsid, 16) == 0) break;
    visit.push_back(st.name);
  }
  e->Release();
  // Names are collected first and the enumerator released, so no sub-storage is opened or changed
  // during the listing. Failures in sub-storages are passed over.
  for (const auto& n : visit) {
    ole::IStorage* sub = nullptr;
    if (ole::FAILED(r->storage->OpenStorage(n.c_str(), kOleReadWrite, &sub))) continue;
    removeIn(sub);
    sub->Release();
  }
  return 0;
}

// Loads the whole OLE 1 file, mounts a new compound file as a drive and makes one storage per
// object. Returns 2 for missing arguments or an unreadable source, 22 when the compound file
// cannot be made, -1 when a stream cannot be written, else 0.
int32_t OleConvert1to2(const char* ole1File, const char* compoundFile, const char* prefix, int32_t first) {
  if (!ole1File || !compoundFile || !prefix) return 2;
  int in = dos_open(ole1File, 0);
  if (in < 0) return 2;
  std::vector<uint8_t> data;
  uint8_t block[4096];
  for (int n; (n = dos_read(in, block, sizeof block)) > 0;) data.insert(data.end(), block, block + n);
  dos_close(in);
  dos_delete(compoundFile);
  char drive[8] = {};
  if (iodisp_stg_create(compoundFile, nullptr, drive) != 0) return 22;
  size_t p = 0;
  auto u32 = [&](uint32_t& v) {
    // p never passes data.size(), so this subtraction cannot wrap. The other helpers depend on the
    // same rule and move p only after their check.
    if (data.size() - p < 4) return false;
    v = uint32_t(data[p]) | uint32_t(data[p + 1]) << 8 | uint32_t(data[p + 2]) << 16 | uint32_t(data[p + 3]) << 24;
    p += 4;
    return true;
  };
  auto skip = [&](uint64_t n) {
    if (data.size() - p < n) return false;
    p += static_cast<size_t>(n);
    return true;
  };
  auto text = [&](std::string* out) {
    uint32_t n;
    if (!u32(n) || data.size() - p < n) return false;
    if (out) out->assign(reinterpret_cast<const char*>(&data[p]), strnlen(reinterpret_cast<const char*>(&data[p]), n));
    p += n;
    return true;
  };
  // A presentation's body after its format word: the standard or the generic form.
  auto presentationBody = [&]() {
    std::string cls;
    if (!text(&cls)) return false;
    uint32_t w, h, size, clip;
    if (cls == "METAFILEPICT" || cls == "BITMAP" || cls == "DIB") return u32(w) && u32(h) && u32(size) && skip(size);
    if (!u32(clip)) return false;
    // A zero format word means that the format is given by name, in a text that is passed over.
    if (clip == 0 && !text(nullptr)) return false;
    return u32(size) && skip(size);
  };
  int32_t result = 0;
  // A record that is cut short or of an unknown format leaves the loop by break, not return, so
  // iodisp_end below still runs and objects already written are kept.
  for (int32_t n = first; result == 0 && p < data.size(); ++n) {
    uint32_t version, format;
    if (!u32(version) || !u32(format)) break;
    std::vector<uint8_t> native;
    std::string className;
    bool embedded = format == 2;
    if (format == 5) {  // a static object: a presentation alone
      if (!presentationBody()) break;
    } else if (format == 1 || format == 2) {
      // The class name is kept for the CompObj stream; the two texts after it are only passed
      // over.
      if (!text(&className) || !text(nullptr) || !text(nullptr)) break;
      if (embedded) {
        uint32_t nativeSize;
        if (!u32(nativeSize) || data.size() - p < nativeSize) break;
        native.assign(data.begin() + static_cast<ptrdiff_t>(p), data.begin() + static_cast<ptrdiff_t>(p + nativeSize));
        p += nativeSize;
      } else {  // linked: the network name and two words
        uint32_t reserved, update;
        if (!text(nullptr) || !u32(reserved) || !u32(update)) break;
      }
      uint32_t pv, pf;
      if (!u32(pv) || !u32(pf) || (pf != 0 && !presentationBody())) break;
    } else {
      break;
    }
    char storage[300];
    // With first 1 and prefix "Obj" the storages are Obj#001, Obj#002 and so on. n also advances
    // when a storage cannot be made, so the number follows the object's place in the file.
    std::snprintf(storage, sizeof storage, "%s\\%s#%03d", drive, prefix, n);
    // The object has been parsed completely by now, so p already stands at the next one and
    // skipping is possible.
    if (dos_mkdir(storage) != 0) continue;
    if (embedded) {
      std::string stream = std::string(storage) + "\\\x01Ole10Native";
      int h = dos_create(stream.c_str(), 0);
      // The native data is preceded by its length, low byte first: 300 bytes give 2C 01 00 00.
      // OleConvert2to1 reads this same prefix back.
      uint8_t size[4] = {uint8_t(native.size()), uint8_t(native.size() >> 8), uint8_t(native.size() >> 16),
                         uint8_t(native.size() >> 24)};
      bool ok = h >= 0 && dos_write(h, size, 4) == 4 &&
                (native.empty() || dos_write(h, native.data(), static_cast<int>(native.size())) == static_cast<int>(native.size()));
      if (h >= 0) dos_close(h);
      if (!ok) result = -1;
    }
    if (format != 5 && result == 0) {  // the object's class, by its program identifier
      // The literal is split because \x takes as many hex digits as follow, and the C of CompObj
      // is one.
      std::string compObj = std::string(storage) + "\\\x01" "CompObj";
      std::vector<uint8_t> c = ole1CompObj(className);
      int h = dos_create(compObj.c_str(), 0);
      if (h < 0 || dos_write(h, c.data(), static_cast<int>(c.size())) != static_cast<int>(c.size())) result = -1;
      if (h >= 0) dos_close(h);
    }
  }
  iodisp_end(drive);
  return result;
}

// The reverse for a single object: takes the native data and class name from the root of the
// compound file and writes one embedded OLE 1 object to the stream file. Both streams are
// required.
int32_t OleConvert2to1(const char* compoundFile, const char* ole1File) {
  if (!compoundFile || !ole1File) return 22;
  char drive[8] = {};
  if (iodisp_stg_start(compoundFile, drive) != 0) return 22;
  auto readStream = [&](const char* name) -> std::optional<std::vector<uint8_t>> {
    int h = dos_open((std::string(drive) + "\\" + name).c_str(), 0);
    if (h < 0) return std::nullopt;
    std::vector<uint8_t> data;
    uint8_t block[4096];
    for (int n; (n = dos_read(h, block, sizeof block)) > 0;) data.insert(data.end(), block, block + n);
    dos_close(h);
    return data;
  };
  auto native = readStream("\x01Ole10Native");
  auto compObj = readStream("\x01" "CompObj");
  // Both streams are in memory by now, so the drive is released here and the returns below need no
  // cleanup.
  iodisp_end(drive);
  std::optional<std::string> className = compObj ? ole1ClassOf(*compObj) : std::nullopt;
  if (!native || native->size() < 4 || !className) return -1;
  uint32_t size = uint32_t((*native)[0]) | uint32_t((*native)[1]) << 8 | uint32_t((*native)[2]) << 16 |
                  uint32_t((*native)[3]) << 24;
  // The stored length may be smaller than the data present, in which case the rest is dropped, but
  // never larger: a 304-byte stream allows at most 300.
  if (size > native->size() - 4) return -1;
  std::vector<uint8_t> out;
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto text = [&](const std::string& t) {
    put(static_cast<uint32_t>(t.size() + 1));
    out.insert(out.end(), t.begin(), t.end());
    out.push_back(0);
  };
  // The layout that OleConvert1to2 parses: version, format 2 for embedded, class name, two empty
  // texts, length and data. The closing format 0 says that no presentation follows.
  put(0x0501), put(2);
  text(*className), text(""), text("");
  put(size);
  out.insert(out.end(), native->begin() + 4, native->begin() + 4 + size);
  put(0x0501), put(0);
  // Appended to an existing stream file, else a new one; the search that finds it is closed.
  DOS_FIND f;
  const bool exists = dos_findfirst(ole1File, 0x27, &f) == 0;
  if (exists) dos_findclose(&f);
  int h = exists ? dos_open(ole1File, 2) : dos_create(ole1File, 0);
  if (h < 0) return -1;
  // Moves to the end so that an existing file keeps its earlier objects; in a new file this
  // changes nothing.
  dos_seek(h, 0, 2);
  bool ok = dos_write(h, out.data(), static_cast<int>(out.size())) == static_cast<int>(out.size());
  dos_close(h);
  return ok ? 0 : -1;
}

// Looks nothing up: each call reports failure and leaves an empty string in the buffer, if there
// is one.
int32_t GetProgIDFromCLSID(const uint8_t*, char16_t* buffer) {
  if (buffer) buffer[0] = 0;
  return -1;
}

}  // extern "C"
