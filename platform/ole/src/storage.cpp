/*
 * Keeps an opened compound file as a tree of nodes and serves storages, streams and enumerators as
 * views onto it. Opening takes a lock, lets libgsf read the directory and builds the tree, while
 * stream bytes stay in the file until a stream is first changed. The views share one document
 * object, and changes only touch the tree and mark that document dirty. The whole file is written
 * anew by Commit on a writable root, or when the last view lets go of the document. Reference
 * counts and the tree itself have no locking, so one document belongs to one thread at a time.
 */
#include "ole/storage.h"

#include <fcntl.h>
#include <gsf/gsf.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include "fpbase/atomic_file.h"

namespace ole {
namespace {

// Counted in UTF-16 units: with the terminating zero, 31 units fill the 64-byte name field of a
// directory entry.
constexpr size_t kMaxNameUnits = 31;
// Nesting deeper than this is refused when a file is read.
constexpr int kMaxDepth = 64;

// gsf_init has to run before other libgsf calls, so the three functions that make a document call
// this first; later calls do nothing.
void initGsf() {
  static std::once_flag once;
  std::call_once(once, [] { gsf_init(); });
}

std::string toUtf8(const std::u16string& s) {
  std::string out;
  // The false tells ICU that the buffer need not end in a zero; the string is only borrowed for
  // the conversion.
  icu::UnicodeString(false, reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size())).toUTF8String(out);
  return out;
}

std::u16string fromUtf8(const char* s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(s ? s : "");
  return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), static_cast<size_t>(u.length()));
}

// Names compare as the compound file format orders them: shorter first, then unit by
// unit after upper-casing.
int compareNames(const std::u16string& a, const std::u16string& b) {
  // Length decides before content: "Z" sorts before "aa", while "abc" and "ABC" compare equal.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    UChar32 x = u_toupper(a[i]), y = u_toupper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Applied to names of new elements only; names read from a file are taken as they stand.
bool validName(const std::u16string& n) {
  if (n.empty() || n.size() > kMaxNameUnits) return false;
  for (char16_t c : n)
    if (c == u'/' || c == u'\\' || c == u':' || c == u'!') return false;
  return true;
}

// One storage or stream of the tree. While loaded is false, a stream's bytes are the first
// sourceSize bytes of source; once it is true, data alone counts and source is no longer read.
// Children stay sorted by compareNames with no two names equal: callers of insert check with find
// first.
struct Node {
  std::u16string name;
  bool storage = false;
  CLSID clsid;
  uint64_t mtime = 0;
  uint64_t ctime = 0;
  std::vector<std::shared_ptr<Node>> children;
  // Stream bytes: from the file until written, then held here.
  GsfInput* source = nullptr;
  uint64_t sourceSize = 0;
  bool loaded = false;
  std::string data;
  // While this is not zero, the element can be neither opened again, replaced nor destroyed.
  // Clones add to it, so a stream with one clone counts 2 and stays closed to others until both
  // are released.
  int open = 0;  // streams and storages opened on it

  ~Node() {
    if (source) g_object_unref(source);
  }
  uint64_t size() const { return loaded ? data.size() : sourceSize; }

  std::shared_ptr<Node> find(const std::u16string& n) const {
    for (const auto& c : children)
      if (compareNames(c->name, n) == 0) return c;
    return nullptr;
  }
  void remove(const std::shared_ptr<Node>& n) { children.erase(std::remove(children.begin(), children.end(), n), children.end()); }
  void insert(std::shared_ptr<Node> n) {
    // The binary search relies on the children already being in compareNames order.
    auto at = std::lower_bound(children.begin(), children.end(), n,
                               [](const std::shared_ptr<Node>& a, const std::shared_ptr<Node>& b) {
                                 return compareNames(a->name, b->name) < 0;
                               });
    children.insert(at, std::move(n));
  }

  // Brings the bytes into memory before a change.
  bool load() {
    if (loaded) return true;
    std::string bytes;
    try {
      if (source && sourceSize) {
        bytes.resize(sourceSize);
        // gsf_input_seek returns true on failure, gsf_input_read a null pointer.
        if (gsf_input_seek(source, 0, G_SEEK_SET) || !gsf_input_read(source, sourceSize, reinterpret_cast<guint8*>(bytes.data())))
          return false;
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
    // The node changes only after the complete read, so a failed load leaves it reading from its
    // source as before.
    data = std::move(bytes);
    loaded = true;
    return true;
  }

  // Emptying needs none of the old bytes.
  void clear() {
    data.clear();
    // Marking it loaded cuts the node off from its source without reading it, so emptying works
    // even where the old bytes cannot be read.
    loaded = true;
  }

  // Returns how many bytes were copied, cut at the end: at position 8 of a 10-byte stream, a
  // request for 5 gives 2. The result is 0 both past the end and on a failed read, so loops that
  // run only while pos < size() take 0 as a failure.
  size_t readAt(uint64_t pos, void* out, size_t n) {
    if (pos >= size()) return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, size() - pos));
    if (loaded) {
      std::memcpy(out, data.data() + pos, n);
      return n;
    }
    // The source has a single position shared by all streams on this node, so it is set before
    // each read; the streams keep positions of their own.
    if (gsf_input_seek(source, static_cast<gsf_off_t>(pos), G_SEEK_SET)) return 0;
    return gsf_input_read(source, n, static_cast<guint8*>(out)) ? n : 0;
  }
};

// The time belongs to the input (it is lent, not given).
uint64_t fileTimeOf(GDateTime* t) {
  if (!t) return 0;
  // 11644473600 seconds lie between 1601 and 1970.
  gint64 unix = g_date_time_to_unix(t);
  // Seconds become units of 100 ns and microseconds count ten each: 1 s and 5 µs after the start
  // of 1970 gives 116444736010000050.
  uint64_t ft = static_cast<uint64_t>(unix + 11644473600LL) * 10000000ull +
                static_cast<uint64_t>(g_date_time_get_microsecond(t)) * 10ull;
  return ft;
}

// The state of one opened file, shared by its storages, streams and enumerators, so it dies with
// the last of them. lockFd only carries the lock: reading goes through input, and writing through
// a new file at path.
struct Document {
  std::string path;
  int lockFd = -1;
  int lockMode = LOCK_EX;  // 0: the file is shared
  bool writable = false;
  bool dirty = false;
  GsfInfile* infile = nullptr;
  GsfInput* input = nullptr;
  std::shared_ptr<Node> root;

  ~Document() {
    // Saving comes first because unloaded streams are still read from the source inputs. The tree
    // then drops its sources before the container and the input go, and closing lockFd gives up
    // the lock last.
    if (writable && dirty) save();
    root.reset();
    if (infile) g_object_unref(infile);
    if (input) g_object_unref(input);
    if (lockFd >= 0) close(lockFd);
  }

  static bool writeNode(GsfOutfile* parent, Node& n) {
    std::string name = toUtf8(n.name);
    GsfOutput* out = gsf_outfile_new_child(parent, name.c_str(), n.storage);
    if (!out) return false;
    bool ok = true;
    if (n.storage) {
      gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out), n.clsid.bytes);
      // After the first failure the remaining children are skipped, but the output is still closed
      // and released below.
      for (auto& c : n.children) ok = ok && writeNode(GSF_OUTFILE(out), *c);
    } else {
      // Copies in pieces, so an unloaded stream is not pulled into its node just to be saved:
      // 150000 bytes go as 65536, 65536 and 18928.
      std::vector<char> buf(65536);
      for (uint64_t pos = 0; ok && pos < n.size();) {
        size_t got = n.readAt(pos, buf.data(), buf.size());
        // A read of 0 before the end is a failure; without this test the loop would never advance.
        ok = got > 0 && gsf_output_write(out, got, reinterpret_cast<const guint8*>(buf.data()));
        pos += got;
      }
    }
    // The close stands first in the condition so that it runs even when something failed before
    // it.
    ok = gsf_output_close(out) && ok;
    g_object_unref(out);
    return ok;
  }

  // The whole tree into a new file beside the old one, renamed over it.
  bool save() {
    // The compound file is built completely in memory, so a failure in the tree walk leaves the
    // file at the path untouched.
    GsfOutput* mem = gsf_output_memory_new();
    GsfOutfile* outfile = gsf_outfile_msole_new(mem);
    bool ok = outfile != nullptr;
    if (ok) {
      gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(outfile), root->clsid.bytes);
      for (auto& c : root->children) ok = ok && writeNode(outfile, *c);
      ok = gsf_output_close(GSF_OUTPUT(outfile)) && ok;
      g_object_unref(outfile);
    }
    if (ok) {
      const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(mem));
      fpbase::AtomicFile file(path);
      ok = file.open() && file.write(bytes, static_cast<size_t>(gsf_output_size(mem))) && file.commit();
    }
    // Closing the compound file closed its memory sink too.
    if (!gsf_output_is_closed(mem)) gsf_output_close(mem);
    g_object_unref(mem);
    // Only a successful save clears the mark; after a failed one the changes are still due, and
    // the destructor tries again.
    if (ok) dirty = false;
    return ok;
  }

  // Saves now; the lock moves to the file that now stands at the path.
  bool commit() {
    if (!save()) return false;
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    // The rename put a different file at the path, and flock belongs to the opened file, not to
    // its name: the new one must be locked afresh. Mode 0, a shared opening, takes no lock.
    if (lockMode && flock(fd, lockMode | LOCK_NB) != 0) {
      close(fd);
      return false;
    }
    // The old descriptor goes only once the new lock is held. Unloaded streams keep reading the
    // replaced file, which lives on while input has it open.
    if (lockFd >= 0) close(lockFd);
    lockFd = fd;
    return true;
  }
};

// Reads the directory of an opened file into nodes; streams stay in the file.
// No stream of a file is larger than the file: a size beyond it is damage.
bool readTree(GsfInfile* dir, Node& into, int depth, uint64_t fileSize) {
  // The root is depth 0. Going too deep fails the whole opening as corrupt rather than cutting the
  // tree short.
  if (depth > kMaxDepth) return false;
  int n = gsf_infile_num_children(dir);
  for (int i = 0; i < n; ++i) {
    GsfInput* child = gsf_infile_child_by_index(dir, i);
    if (!child) return false;
    auto node = std::make_shared<Node>();
    node->name = fromUtf8(gsf_input_name(child));
    node->mtime = fileTimeOf(gsf_input_get_modtime(child));
    // A storage without children counts 0 and is still a storage; a negative count marks a stream.
    bool isStorage = GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0;
    if (isStorage) {
      node->storage = true;
      gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(child), node->clsid.bytes);
      bool ok = readTree(GSF_INFILE(child), *node, depth + 1, fileSize);
      // A storage's input is finished with once its children are read. A stream's input is handed
      // to its node instead, which releases it in its destructor.
      g_object_unref(child);
      if (!ok) return false;
    } else {
      node->source = child;
      // Bounds what load() may allocate: a directory entry claiming 1 GB in a 20000-byte file
      // yields at most 20000, and a negative size yields 0.
      node->sourceSize = std::min(static_cast<uint64_t>(std::max<gsf_off_t>(gsf_input_size(child), 0)), fileSize);
    }
    // A name seen twice in one storage is kept once.
    if (!into.find(node->name)) into.insert(std::move(node));
  }
  return true;
}

// A position over a shared node. Several streams on one node see each other's changes at once,
// since the bytes live in the node and only pos_ is their own.
class Stream : public IStream {
public:
  Stream(std::shared_ptr<Document> doc, std::shared_ptr<Node> node, bool writable)
      : doc_(std::move(doc)), node_(std::move(node)), writable_(writable) {
    ++node_->open;
  }
  ~Stream() override { --node_->open; }

  HRESULT Read(void* buffer, uint32_t count, uint32_t* read) override {
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    // Reaching the end is not an error: the call succeeds with fewer bytes, or with 0.
    size_t got = count ? node_->readAt(pos_, buffer, count) : 0;
    pos_ += got;
    if (read) *read = static_cast<uint32_t>(got);
    return S_OK;
  }

  HRESULT Write(const void* buffer, uint32_t count, uint32_t* written) override {
    if (written) *written = 0;
    if (!writable_) return STG_E_ACCESSDENIED;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    // The first change brings the entire old content into memory, even if only one byte is
    // written.
    if (!node_->load()) return STG_E_DOCFILECORRUPT;
    try {
      // A write past the end fills the gap with zeros: 2 bytes at position 10 of a 4-byte stream
      // make it 12 long, with bytes 4 to 9 zero.
      if (node_->data.size() < pos_ + count) node_->data.resize(pos_ + count);
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    if (count) std::memcpy(node_->data.data() + pos_, buffer, count);
    pos_ += count;
    doc_->dirty = true;
    if (written) *written = count;
    return S_OK;
  }

  HRESULT Seek(int64_t offset, uint32_t origin, uint64_t* position) override {
    // An unknown origin gives -1 and is refused below.
    int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(pos_)
                   : origin == STREAM_SEEK_END ? static_cast<int64_t>(node_->size())
                                               : -1;
    if (base < 0) return STG_E_INVALIDFUNCTION;
    // Only positions before the start are refused: from the end of a 10-byte stream, -3 gives 7
    // and -11 fails. Positions past the end are allowed; reads there give 0 bytes.
    if (offset < 0 && -offset > base) return STG_E_INVALIDFUNCTION;
    pos_ = static_cast<uint64_t>(base + offset);
    if (position) *position = pos_;
    return S_OK;
  }

  HRESULT SetSize(uint64_t size) override {
    if (!writable_) return STG_E_ACCESSDENIED;
    if (size == 0) {
      node_->clear();
      doc_->dirty = true;
      return S_OK;
    }
    if (!node_->load()) return STG_E_DOCFILECORRUPT;
    try {
      // Growing adds zeros. The position does not move, so after shrinking it may lie past the
      // end, as after such a Seek.
      node_->data.resize(size);
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    doc_->dirty = true;
    return S_OK;
  }

  HRESULT Stat(STATSTG* stat, uint32_t flag) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG();
    if (flag != STATFLAG_NONAME) stat->name = node_->name;
    stat->type = STGTY_STREAM;
    stat->size = node_->size();
    stat->mtime = node_->mtime;
    stat->ctime = node_->ctime;
    return S_OK;
  }

  HRESULT Clone(IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    // Built directly, because OpenStream refuses a node that is already open. The clone inherits
    // the right to write.
    auto* c = new Stream(doc_, node_, writable_);
    c->pos_ = pos_;
    *out = c;
    return S_OK;
  }

  HRESULT Commit(uint32_t) override { return S_OK; }

private:
  std::shared_ptr<Document> doc_;
  // Declared after doc_ and therefore destroyed before it, so the node is let go while the
  // document still holds its inputs.
  std::shared_ptr<Node> node_;
  bool writable_;
  uint64_t pos_ = 0;
};

class Enumerator : public IEnumSTATSTG {
public:
  // Copies the child list, so elements created or destroyed later do not disturb a running
  // enumeration. The nodes themselves are shared: Next reports their sizes as they are at that
  // moment.
  Enumerator(std::shared_ptr<Document> doc, std::shared_ptr<Node> node) : doc_(std::move(doc)), items_(node->children) {}

  HRESULT Next(uint32_t count, STATSTG* out, uint32_t* fetched) override {
    uint32_t n = 0;
    for (; n < count && next_ < items_.size(); ++n, ++next_) {
      const Node& e = *items_[next_];
      out[n] = STATSTG();
      out[n].name = e.name;
      out[n].type = e.storage ? STGTY_STORAGE : STGTY_STREAM;
      out[n].size = e.storage ? 0 : e.size();
      out[n].mtime = e.mtime;
      out[n].ctime = e.ctime;
      out[n].clsid = e.clsid;
    }
    if (fetched) *fetched = n;
    // With 3 elements left, a request for 5 fills 3 and returns S_FALSE.
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    next_ = 0;
    return S_OK;
  }

private:
  std::shared_ptr<Document> doc_;
  std::vector<std::shared_ptr<Node>> items_;
  size_t next_ = 0;
};

// The access mode is a value in the two low bits, not a set of flags: STGM_READ is 0 and cannot be
// tested for. Mode 0x12 gives 2 and wants writing.
bool wantsWrite(uint32_t mode) { return (mode & 3) == STGM_WRITE || (mode & 3) == STGM_READWRITE; }

uint64_t nowFileTime() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec + 11644473600LL) * 10000000ull + static_cast<uint64_t>(ts.tv_nsec / 100);
}

// A view onto a storage node. Rights narrow on the way down: a storage opened for reading hands
// out no writable child. The root is not counted in open, and only its Commit reaches the file.
class Storage : public IStorage {
public:
  Storage(std::shared_ptr<Document> doc, std::shared_ptr<Node> node, bool writable, bool isRoot)
      : doc_(std::move(doc)), node_(std::move(node)), writable_(writable), root_(isRoot) {
    if (!root_) ++node_->open;
  }
  ~Storage() override {
    if (!root_) --node_->open;
  }

  HRESULT OpenStream(const char16_t* name, uint32_t mode, IStream** out) override {
    if (!name || !out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (wantsWrite(mode) && !writable_) return STG_E_ACCESSDENIED;
    auto n = node_->find(name);
    if (!n || n->storage) return STG_E_FILENOTFOUND;
    // An element is held by one opening at a time, whatever share mode is asked for.
    if (n->open) return STG_E_ACCESSDENIED;
    *out = new Stream(doc_, n, wantsWrite(mode));
    return S_OK;
  }

  HRESULT CreateStream(const char16_t* name, uint32_t mode, IStream** out) override {
    if (!name || !out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    auto n = createElement(name, mode, false);
    if (!n.first) return n.second;
    *out = new Stream(doc_, n.first, true);
    return S_OK;
  }

  HRESULT OpenStorage(const char16_t* name, uint32_t mode, IStorage** out) override {
    if (!name || !out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (wantsWrite(mode) && !writable_) return STG_E_ACCESSDENIED;
    auto n = node_->find(name);
    if (!n || !n->storage) return STG_E_FILENOTFOUND;
    if (n->open) return STG_E_ACCESSDENIED;
    *out = new Storage(doc_, n, wantsWrite(mode), false);
    return S_OK;
  }

  HRESULT CreateStorage(const char16_t* name, uint32_t mode, IStorage** out) override {
    if (!name || !out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    auto n = createElement(name, mode, true);
    if (!n.first) return n.second;
    *out = new Storage(doc_, n.first, true, false);
    return S_OK;
  }

  HRESULT DestroyElement(const char16_t* name) override {
    if (!name) return STG_E_INVALIDPOINTER;
    if (!writable_) return STG_E_ACCESSDENIED;
    auto n = node_->find(name);
    if (!n) return STG_E_FILENOTFOUND;
    if (n->open) return STG_E_ACCESSDENIED;
    // A storage takes its whole subtree with it. A running enumeration may still hold the node,
    // which is freed with its last owner.
    node_->remove(n);
    doc_->dirty = true;
    return S_OK;
  }

  HRESULT EnumElements(IEnumSTATSTG** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = new Enumerator(doc_, node_);
    return S_OK;
  }

  HRESULT SetClass(const CLSID& clsid) override {
    if (!writable_) return STG_E_ACCESSDENIED;
    node_->clsid = clsid;
    doc_->dirty = true;
    return S_OK;
  }

  HRESULT Stat(STATSTG* stat, uint32_t flag) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG();
    if (flag != STATFLAG_NONAME) stat->name = node_->name;
    stat->type = STGTY_STORAGE;
    stat->mtime = node_->mtime;
    stat->ctime = node_->ctime;
    stat->clsid = node_->clsid;
    return S_OK;
  }

  HRESULT CopyTo(IStorage* destination) override {
    if (!destination) return STG_E_INVALIDPOINTER;
    // Copying into itself or a storage below it would keep finding its own copies. The test
    // compares nodes by address, so equal names in another document do not matter.
    if (auto* d = dynamic_cast<Storage*>(destination); d && contains(*node_, d->node_.get())) return STG_E_ACCESSDENIED;
    // A snapshot: elements made in the destination while copying are not copied again.
    std::vector<std::shared_ptr<Node>> items = node_->children;
    constexpr uint32_t kMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    for (const auto& e : items) {
      if (e->storage) {
        IStorage* to = nullptr;
        // Opening first is what merges into a storage of the same name. If that fails,
        // CreateStorage makes a new one, replacing a stream of that name; one that is open
        // elsewhere is refused there as well.
        if (FAILED(destination->OpenStorage(e->name.c_str(), kMode, &to))) {
          HRESULT hr = destination->CreateStorage(e->name.c_str(), kMode | STGM_CREATE, &to);
          if (FAILED(hr)) return hr;
        }
        // A temporary view on the stack, never given out or reference counted, that lets the
        // recursion use CopyTo itself. Built directly, it also works for a storage the caller
        // holds open.
        Storage from(doc_, e, false, false);
        HRESULT hr = from.CopyTo(to);
        to->Release();
        if (FAILED(hr)) return hr;
        continue;
      }
      IStream* to = nullptr;
      HRESULT hr = destination->CreateStream(e->name.c_str(), kMode | STGM_CREATE, &to);
      if (FAILED(hr)) return hr;
      std::vector<char> buf(65536);
      for (uint64_t pos = 0; pos < e->size();) {
        // Reads from the node rather than through OpenStream, so a stream the caller still has
        // open can be copied.
        size_t got = e->readAt(pos, buf.data(), buf.size());
        uint32_t wrote = 0;
        if (got == 0 || FAILED(to->Write(buf.data(), static_cast<uint32_t>(got), &wrote)) || wrote != got) {
          to->Release();
          return STG_E_WRITEFAULT;
        }
        pos += got;
      }
      to->Release();
    }
    // The class is set last, once the children are across. A failure before this returns at once
    // and leaves what was already copied in the destination.
    return destination->SetClass(node_->clsid);
  }

  HRESULT Commit(uint32_t) override {
    // Nested, read-only and unchanged storages report success without touching the file.
    if (!root_ || !writable_ || !doc_->dirty || doc_->path.empty()) return S_OK;
    return doc_->commit() ? S_OK : STG_E_WRITEFAULT;
  }

private:
  static bool contains(const Node& tree, const Node* n) {
    if (&tree == n) return true;
    for (const auto& c : tree.children)
      if (c->storage && contains(*c, n)) return true;
    return false;
  }

  std::pair<std::shared_ptr<Node>, HRESULT> createElement(const std::u16string& name, uint32_t mode, bool storage) {
    if (!writable_ || !wantsWrite(mode)) return {nullptr, STG_E_ACCESSDENIED};
    if (!validName(name)) return {nullptr, STG_E_INVALIDNAME};
    if (auto old = node_->find(name)) {
      // The lookup ignores case: creating "DATA" beside "Data" fails without STGM_CREATE, and with
      // it the old element goes and the new one is spelled "DATA".
      if (!(mode & STGM_CREATE)) return {nullptr, STG_E_FILEALREADYEXISTS};
      if (old->open) return {nullptr, STG_E_ACCESSDENIED};
      node_->remove(old);
    }
    auto n = std::make_shared<Node>();
    n->name = name;
    n->storage = storage;
    // A new element has no source, so its empty data counts from the start.
    n->loaded = true;
    // A new stream keeps the time 0, which means unknown.
    if (storage) n->mtime = n->ctime = nowFileTime();
    node_->insert(n);
    doc_->dirty = true;
    return {n, S_OK};
  }

  std::shared_ptr<Document> doc_;
  std::shared_ptr<Node> node_;
  bool writable_;
  bool root_;
};

HRESULT openDocument(std::shared_ptr<Document> doc, GsfInput* input, IStorage** out) {
  GError* err = nullptr;
  // The document takes over the input before anything can fail, so the early returns below release
  // it through the destructor. Nothing is dirty yet, so they write nothing.
  doc->input = input;
  doc->infile = gsf_infile_msole_new(input, &err);
  if (err) g_error_free(err);
  if (!doc->infile) return STG_E_INVALIDHEADER;
  doc->root = std::make_shared<Node>();
  doc->root->storage = true;
  doc->root->name = u"Root Entry";
  gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(doc->infile), doc->root->clsid.bytes);
  uint64_t fileSize = static_cast<uint64_t>(std::max<gsf_off_t>(gsf_input_size(input), 0));
  if (!readTree(doc->infile, *doc->root, 0, fileSize)) return STG_E_DOCFILECORRUPT;
  *out = new Storage(doc, doc->root, doc->writable, true);
  return S_OK;
}

}  // namespace

HRESULT StgIsStorageFile(const char* path) {
  if (!path) return STG_E_INVALIDPOINTER;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return STG_E_FILENOTFOUND;
  unsigned char sig[8];
  ssize_t n = ::read(fd, sig, sizeof sig);
  close(fd);
  static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  // A file shorter than 8 bytes is simply not a compound file. S_FALSE passes SUCCEEDED too, so
  // callers have to compare with S_OK.
  return n == 8 && std::memcmp(sig, kSignature, 8) == 0 ? S_OK : S_FALSE;
}

HRESULT StgOpenStorage(const char* path, uint32_t mode, IStorage** out) {
  if (!path || !out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  initGsf();
  auto doc = std::make_shared<Document>();
  doc->path = path;
  doc->writable = wantsWrite(mode);
  doc->lockFd = ::open(path, (doc->writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (doc->lockFd < 0) return errno == ENOENT ? STG_E_FILENOTFOUND : STG_E_ACCESSDENIED;
  // Isolates the share mode. Reading with 0x20 takes a shared lock, so several such readers
  // coexist; the same share mode with writing, 0x22, takes an exclusive one. A mode without share
  // bits is also exclusive.
  uint32_t share = mode & 0x70;
  // Exclusive and deny-write opens keep others from writing; an exclusive one also from reading.
  int lock = share == STGM_SHARE_DENY_NONE ? 0 : (share == STGM_SHARE_DENY_WRITE && !doc->writable) ? LOCK_SH : LOCK_EX;
  // LOCK_NB turns a conflict into an error at once instead of waiting for the other holder.
  if (lock && flock(doc->lockFd, lock | LOCK_NB) != 0) return STG_E_SHAREVIOLATION;
  doc->lockMode = lock;
  struct stat st;
  if (fstat(doc->lockFd, &st) != 0 || !S_ISREG(st.st_mode)) return STG_E_FILENOTFOUND;
  GError* err = nullptr;
  GsfInput* input = gsf_input_stdio_new(path, &err);
  if (err) g_error_free(err);
  if (!input) return STG_E_FILENOTFOUND;
  return openDocument(std::move(doc), input, out);
}

HRESULT StgOpenStorageOnBytes(const void* data, size_t size, IStorage** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  initGsf();
  auto doc = std::make_shared<Document>();
  // FALSE leaves the buffer with the caller and libgsf reads it in place, so it must outlive the
  // last object opened on it. The document has no path, lock or write access.
  GsfInput* input = gsf_input_memory_new(static_cast<const guint8*>(data), static_cast<gsf_off_t>(size), FALSE);
  if (!input) return STG_E_INSUFFICIENTMEMORY;
  return openDocument(std::move(doc), input, out);
}

HRESULT StgCreateDocfile(const char* path, uint32_t mode, IStorage** out) {
  if (!path || !out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  initGsf();
  if (!wantsWrite(mode)) return STG_E_INVALIDPARAMETER;
  struct stat st;
  if (stat(path, &st) == 0 && !(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
  auto doc = std::make_shared<Document>();
  doc->path = path;
  doc->writable = true;
  doc->root = std::make_shared<Node>();
  doc->root->storage = true;
  doc->root->name = u"Root Entry";
  // The new file exists at once, empty, as the platform's call leaves it.
  if (!doc->save()) return STG_E_ACCESSDENIED;
  // The lock is taken after the save, because the save puts a new file at the path. It is
  // exclusive whatever share mode was asked for, matching the default lockMode that a later commit
  // uses again.
  doc->lockFd = ::open(path, O_RDWR | O_CLOEXEC);
  if (doc->lockFd < 0 || flock(doc->lockFd, LOCK_EX | LOCK_NB) != 0) return STG_E_SHAREVIOLATION;
  *out = new Storage(doc, doc->root, true, true);
  return S_OK;
}

HRESULT WriteClassStm(IStream* stream, const CLSID& clsid) {
  if (!stream) return STG_E_INVALIDPOINTER;
  uint32_t wrote = 0;
  HRESULT hr = stream->Write(clsid.bytes, sizeof clsid.bytes, &wrote);
  if (FAILED(hr)) return hr;
  return wrote == sizeof clsid.bytes ? S_OK : STG_E_WRITEFAULT;
}

bool CoFileTimeToDosDateTime(uint64_t filetime, uint16_t* dosDate, uint16_t* dosTime) {
  if (!dosDate || !dosTime) return false;
  int64_t secs = static_cast<int64_t>(filetime / 10000000ull) - 11644473600LL;
  time_t t = static_cast<time_t>(secs);
  struct tm lt;
  if (!localtime_r(&t, &lt)) return false;
  int year = lt.tm_year + 1900;
  // Seven bits hold the years since 1980, hence the range; a time of 0 lands in 1601 or before and
  // is refused with the outputs untouched. 2024-03-15 packs as 44, 3 and 15 into 22639, and
  // 13:45:30 as 13, 45 and 15 into 28079, since seconds are kept in steps of two.
  if (year < 1980 || year > 2107) return false;
  *dosDate = static_cast<uint16_t>((year - 1980) << 9 | (lt.tm_mon + 1) << 5 | lt.tm_mday);
  *dosTime = static_cast<uint16_t>(lt.tm_hour << 11 | lt.tm_min << 5 | lt.tm_sec / 2);
  return true;
}

}  // namespace ole
