/*
 * Gathers helpers for embedded files, PDF and DIB data, XML nodes, the clipboard and opening a
 * target on the desktop. The resource table and the two replaceable handlers live in one
 * process-wide object behind a mutex. Each user copies what it needs under the lock and works
 * after releasing it, so a slow file write or handler does not hold up the others. The remaining
 * functions keep no state.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <istream>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "corelib/qxxml.h"
#include "fpbase/atomic_file.h"
#include "regular_file.h"
#include "uicommon/qxm_resource.h"
#include "byte_text.h"

extern char** environ;

namespace QXMFCCommon {

namespace {

using bytes::utf8;

// The lock guards all the members below it. The span only refers to the entries, so their owner
// must keep them alive as long as they are registered.
struct Hooks {
  std::mutex lock;
  std::span<const FileResourceEntry> files;
  std::function<void(const UnicodeString&)> shellOpen;
  std::function<void(const UnicodeString&)> clipboard;
};

// Built on first use, so setters may already be called while other static objects are being
// initialised.
Hooks& hooks() {
  static Hooks h;
  return h;
}

// "%PDF-1." or "%PDF-2." with the version digit within the bytes read.
bool isPdfHeader(const char* data, size_t n) {
  static const char kMagic[] = "%PDF-";
  // Eight bytes must be present from the match on: "%PDF-1.7" is accepted at i = 0, a bare
  // "%PDF-1." at the end of the data is not. The marker need not stand at the very start.
  for (size_t i = 0; i + 7 < n; ++i)
    if (std::memcmp(data + i, kMagic, 5) == 0 && (data[i + 5] == '1' || data[i + 5] == '2') && data[i + 6] == '.')
      return true;
  return false;
}

// Starts xdg-open on the target, with no shell in between, and reaps it on a
// thread of its own so that the caller does not wait.
void openWithDesktop(const UnicodeString& target) {
  std::string t = utf8(target);
  if (t.empty()) return;
  // A relative name that looks like an option stays a name.
  if (t[0] == '-') t = "./" + t;
  // The argv array takes pointers to writable characters, hence an array rather than a literal.
  char name[] = "xdg-open";
  char* argv[] = {name, t.data(), nullptr};
  pid_t pid;
  if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return;
  // Without the wait the finished child would stay a zombie. The pid is captured by value because
  // this function returns before the thread ends.
  std::thread([pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

using bytes::le32;
using bytes::le16;
void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

void qxm_SetFileResources(std::span<const FileResourceEntry> entries) {
  std::lock_guard<std::mutex> g(hooks().lock);
  hooks().files = entries;
}

// The loop runs on after a match, so the last of several entries with the same id wins. An entry
// of size 0 yields an empty file. The entry is read after the lock is released, which again relies
// on the table staying alive.
bool qxm_ExtractFileFromResource(unsigned int id, const UnicodeString& file) {
  const FileResourceEntry* found = nullptr;
  {
    std::lock_guard<std::mutex> g(hooks().lock);
    for (const FileResourceEntry& e : hooks().files)
      if (e.id == id) found = &e;
  }
  if (!found) return false;
  fpbase::AtomicFile out(utf8(file));
  return out.open() && (found->size == 0 || out.write(found->data, found->size)) && out.commit();
}

bool qxm_IsPdfFile(std::istream& file) {
  // A stream that has hit its end or failed would refuse the seek, so its state is reset first.
  file.clear();
  file.seekg(0);
  if (!file) return false;
  char buffer[1024];
  file.read(buffer, sizeof buffer);
  size_t n = static_cast<size_t>(file.gcount());
  // A file shorter than the buffer sets the end and fail bits, which must not be left for the
  // caller. The position stays behind the bytes read.
  file.clear();
  return isPdfHeader(buffer, n);
}

bool qxm_IsPdfFile(const UnicodeString& path) {
  std::vector<unsigned char> head;
  // Only the first 1024 bytes are read, and files of any size are accepted.
  if (!readRegularFile(utf8(path), 1024, SIZE_MAX, head)) return false;
  return isPdfHeader(reinterpret_cast<const char*>(head.data()), head.size());
}

void qxm_SetShellOpenHandler(std::function<void(const UnicodeString&)> handler) {
  std::lock_guard<std::mutex> g(hooks().lock);
  hooks().shellOpen = std::move(handler);
}

// The handler runs on a copy outside the lock, so it may itself install another handler without a
// deadlock.
void qxm_FindAndShellExecute(const UnicodeString& target) {
  std::function<void(const UnicodeString&)> h;
  {
    std::lock_guard<std::mutex> g(hooks().lock);
    h = hooks().shellOpen;
  }
  if (h) {
    h(target);
  } else {
    openWithDesktop(target);
  }
}

void qxm_SetClipboardHandler(std::function<void(const UnicodeString&)> handler) {
  std::lock_guard<std::mutex> g(hooks().lock);
  hooks().clipboard = std::move(handler);
}

void qxm_SetTextToClipboard(const UnicodeString& text) {
  std::function<void(const UnicodeString&)> h;
  {
    std::lock_guard<std::mutex> g(hooks().lock);
    h = hooks().clipboard;
  }
  // Without a handler the text is dropped.
  if (h) h(text);
}

// Returns the first direct text child only; later text nodes and text inside child elements are
// not joined to it. A null element gives an empty text.
UnicodeString qxm_GetElementText(QXCommonNS::QXElement* element) {
  if (!element) return UnicodeString();
  for (QXCommonNS::QXNode* n = element->getFirstChild(); n; n = n->getNextSibling())
    if (n->isText()) return n->getText();
  return UnicodeString();
}

// The node itself counts: an element is returned at once, so a caller stepping through a list has
// to pass the sibling after its last result.
QXCommonNS::QXPtr<QXCommonNS::QXElement> qxm_GetNextElement(QXCommonNS::QXNode* node) {
  for (QXCommonNS::QXNode* n = node; n; n = n->getNextSibling()) {
    if (n->isElementNode()) return QXCommonNS::QXPtr<QXCommonNS::QXElement>(dynamic_cast<QXCommonNS::QXElement*>(n));
  }
  return nullptr;
}

bool qxm_ConverDibToFile(const void* dib, size_t size, std::ostream& out) {
  const unsigned char* p = static_cast<const unsigned char*>(dib);
  // The upper bound keeps size + 14 within the 32-bit size field of the file header.
  if (!p || size < 40 || size > 0xFFFFFFFFu - 14) return false;
  // The pixels follow the information header (40 bytes, or a longer version
  // header), the colour masks of a 40-byte header with bit fields, and the
  // colour table.
  uint32_t headerSize = le32(p);
  if (headerSize < 40 || headerSize > size) return false;
  uint16_t bits = le16(p + 14);
  uint32_t compression = le32(p + 16);
  uint32_t used = le32(p + 32);
  uint64_t masks = 0;
  if (headerSize == 40 && compression == 3) masks = 12;  // BI_BITFIELDS
  if (headerSize == 40 && compression == 6) masks = 16;  // BI_ALPHABITFIELDS
  uint64_t table = 0;
  // With used at 0 the table is full: 8 bits give 4 << 8 = 1024 bytes, so the pixels of a 40-byte
  // header start at 14 + 40 + 1024 = 1078. The 64-bit factor keeps a huge count from wrapping past
  // the check below.
  if (bits == 1 || bits == 4 || bits == 8) table = used ? 4ull * used : 4ull << bits;
  if (headerSize + masks + table > size) return false;
  unsigned char header[14] = {'B', 'M'};
  put32(header + 2, static_cast<uint32_t>(size + 14));
  put32(header + 10, static_cast<uint32_t>(14 + headerSize + masks + table));
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(size));
  // Covers both writes, since a failed stream stays failed.
  return static_cast<bool>(out);
}

}  // namespace QXMFCCommon
