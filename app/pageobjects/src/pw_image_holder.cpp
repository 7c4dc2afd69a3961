/*
 * Stores the pictures of a document in temporary files and opens them for drawing, with a list
 * that finds them by id and reuses a picture whose bytes it already has. A holder gets its bytes
 * from a stream, a file, an archive or a packed entry; a packed entry reaches the disk when
 * GetFileName first needs it. Opening can be put off with OpenImageLater until OpenPending runs.
 * m_openLock guards the open state and the verdict, m_fileLock the packed entry and its file.
 * OpenNow takes m_fileLock while m_openLock is held, so the two must not be taken in the opposite
 * order.
 */
#include "pageobjects/pw_image_holder.h"

#include <unistd.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "foundation/utf8_text.h"
#include "corelib/qxerror.h"
#include "pageobjects/packed_entry.h"
#include "foundation/cux_archive.h"
#include "foundation/resource_strings.h"
#include "fpbase/atomic_file.h"
#include "fpbase/scope_guard.h"
#include "pageobjects/object_document.h"

using fpcore::Utf8;

using QXCommonNS::QXCStr;

namespace {

constexpr size_t kBlock = 10240;

// Length of a stream from its end; -1 when it cannot be told.
std::streamoff StreamLength(std::istream& in) {
  // Flags left by earlier reading would make the seek fail, so they are cleared first. The stream
  // ends up at its start, which SameBytes relies on for its reads.
  in.clear();
  in.seekg(0, std::ios::end);
  const std::streamoff n = in.tellg();
  in.seekg(0, std::ios::beg);
  return in ? n : -1;
}

// Compares two streams block by block from their starts.
bool SameBytes(std::istream& a, std::istream& b) {
  // Lengths are compared first, so pictures of different size cost no reading. Two empty streams
  // count as equal.
  const std::streamoff la = StreamLength(a), lb = StreamLength(b);
  if (la < 0 || la != lb) return false;
  std::vector<char> ba(kBlock), bb(kBlock);
  for (std::streamoff left = la; left > 0;) {
    // The last block is cut to what is left: 25000 bytes are read as 10240, 10240 and 4520, so a
    // failed read here means a real error and not the end.
    const std::streamsize n = static_cast<std::streamsize>(std::min<std::streamoff>(left, kBlock));
    if (!a.read(ba.data(), n) || !b.read(bb.data(), n)) return false;
    if (std::memcmp(ba.data(), bb.data(), static_cast<size_t>(n)) != 0) return false;
    left -= n;
  }
  return true;
}

// Copies the whole stream into a new temporary file of the holder; false when
// the stream or the file fails (the file is then removed).
bool CopyToTemp(std::istream& in, QXCommonNS::QXTempFile& file, const char16_t* extension) {
  // The stream may have been read before, for instance by IsSameStream, so copying starts again
  // from the beginning.
  in.clear();
  in.seekg(0, std::ios::beg);
  try {
    file.setFileName(nullptr, icu::UnicodeString(u"wbk"), icu::UnicodeString(extension));
  } catch (const QXCommonNS::QXError&) {
    return false;
  }
  std::ofstream out(Utf8(file.getFileName()), std::ios::binary | std::ios::trunc);
  if (!in.good() || !out) {
    file.remove();
    return false;
  }
  std::vector<char> block(kBlock);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    // The last read usually comes up short and sets the fail flag, yet its bytes still have to be
    // written: 12000 bytes arrive as 10240 and then 1760.
    const std::streamsize n = in.gcount();
    if (n > 0 && !out.write(block.data(), n)) break;
  }
  // Reaching the end of the input tells a full copy from a loop that stopped on an error. The
  // output is checked again after close, since buffered bytes may fail to be written then.
  const bool complete = in.eof() && !in.bad() && out.good();
  out.close();
  if (!complete || out.fail()) {
    file.remove();
    return false;
  }
  return true;
}

}  // namespace

// Pictures

CPWImageHolder::CPWImageHolder() = default;

// The picture is closed before its file is removed, because the open document was read from that
// file.
CPWImageHolder::~CPWImageHolder() {
  DropPacked();
  m_openPending = false;
  m_image.closeDocument();
  m_file.remove();
  m_file.releaseFileName();
}

// The old picture is given up before the new one is copied, so a failure does not bring it back.
// If the bytes arrive but cannot be opened, the file is removed and the reason stays available to
// GetRefusalText.
int CPWImageHolder::LoadFromStream(std::istream& in) {
  m_image.closeDocument();
  DropPacked();
  if (!CopyToTemp(in, m_file, u".img")) return 0;
  if (!OpenImage()) {
    m_file.remove();
    return 0;
  }
  return 1;
}

int CPWImageHolder::LoadFromFile(const icu::UnicodeString& path) {
  // Opened through the walk of the writes, once: the file the caller's checks
  // passed, never through another user's link swapped in since, nor a FIFO.
  const int fd = fpbase::OpenForReading(Utf8(path));
  if (fd < 0) return 0;
  // The descriptor has to stay open until the stream has opened it by number. LoadFromStream
  // copies the bytes, so the source is not needed afterwards.
  const auto closer = fpbase::onScopeExit([fd] { ::close(fd); });
  std::ifstream in("/proc/self/fd/" + std::to_string(fd), std::ios::binary);
  if (!in) return 0;
  return LoadFromStream(in);
}

void CPWImageHolder::ForgetVerdict() {
  // -1 means not yet tried; OpenNow sets 1 for readable and 0 for refused.
  m_readable = -1;
  m_refusal.remove();
  m_refusalReported = false;
}

// True while the packed bytes have not been written out, or when the written file still holds the
// same bytes.
bool CPWImageHolder::PackedIsCurrent() const {
  std::lock_guard<std::mutex> lock(m_fileLock);
  if (!m_packed) return false;
  return !m_file.isTempFile() || FileHoldsPacked(Utf8(m_file.getFileName()), *m_packed);
}

// The old file name is released because GetFileName writes the packed entry out only while there
// is no temporary file.
void CPWImageHolder::KeepPacked(std::unique_ptr<CPWPackedEntry> packed) {
  std::lock_guard<std::mutex> lock(m_fileLock);
  m_file.remove();
  m_file.releaseFileName();
  m_packed = std::move(packed);
}

void CPWImageHolder::DropPacked() {
  std::lock_guard<std::mutex> lock(m_fileLock);
  m_packed.reset();
}

// Expects the caller to hold m_fileLock and to have checked that m_packed is set.
void CPWImageHolder::WritePackedFile() const { WritePackedEntryFile(m_file, *m_packed, u".img"); }

QXCStr CPWImageHolder::GetFileName() const {
  std::lock_guard<std::mutex> lock(m_fileLock);
  // Writing under the lock keeps two threads from unpacking the same entry at once; the second
  // finds the file in place.
  if (m_packed && !m_file.isTempFile()) WritePackedFile();
  return m_file.getFileName();
}

// Empties the holder and returns the name of a fresh temporary file. The caller fills that file
// and then calls OpenImage or OpenImageLater.
const QXCStr& CPWImageHolder::NewFile() {
  m_image.closeDocument();
  DropPacked();
  ForgetVerdict();
  m_openPending = false;
  return m_file.setFileName(nullptr, icu::UnicodeString(u"wbk"), icu::UnicodeString(u".img"));
}

bool CPWImageHolder::OpenImage() {
  std::lock_guard<std::mutex> lock(m_openLock);
  m_openPending = false;
  ForgetVerdict();
  return OpenNow();
}

void CPWImageHolder::OpenImageLater() {
  std::lock_guard<std::mutex> lock(m_openLock);
  m_image.closeDocument();
  ForgetVerdict();
  m_openPending = true;
}

// The caller holds m_openLock. The outcome is kept in m_readable, along with the error text on
// failure, so later questions need no second attempt.
bool CPWImageHolder::OpenNow() const {
  const bool opened = m_image.openDocument(GetFileName());
  if (opened) m_image.setSmoothing(true, true, true);
  m_readable = opened ? 1 : 0;
  if (!opened) m_refusal = m_image.getErrorMessage();
  return opened;
}

void CPWImageHolder::OpenPending() const {
  std::lock_guard<std::mutex> lock(m_openLock);
  if (!m_openPending) return;
  // Cleared before the attempt, so a picture that cannot be opened is not tried again at every
  // drawing.
  m_openPending = false;
  OpenNow();
}

bool CPWImageHolder::IsReadable() const {
  std::lock_guard<std::mutex> lock(m_openLock);
  if (m_readable < 0) {
    if (m_image.isOpen()) {
      m_readable = 1;
    } else if (OpenNow() && m_openPending) {
      // Opened only to ask: the pixels wait for the first drawing.
      m_image.closeDocument();
    }
  }
  return m_readable == 1;
}

icu::UnicodeString CPWImageHolder::GetRefusalText() const {
  icu::UnicodeString text = FormpenLoadString(22008);
  std::lock_guard<std::mutex> lock(m_openLock);
  if (!m_refusal.isEmpty()) text += u"\n" + m_refusal;
  return text;
}

// Gives true once per verdict, so several callers meeting the same bad picture produce one report.
// ClearRefusalReport or a new verdict allows another.
bool CPWImageHolder::TakeRefusalReport() const {
  std::lock_guard<std::mutex> lock(m_openLock);
  if (m_refusalReported) return false;
  m_refusalReported = true;
  return true;
}

void CPWImageHolder::ClearRefusalReport() const {
  std::lock_guard<std::mutex> lock(m_openLock);
  m_refusalReported = false;
}

SIZE CPWImageHolder::GetImageSize() const {
  // A size set from outside, as AddImage does, wins when both sides are non-zero; otherwise the
  // picture has to be opened to measure it.
  if (m_cx != 0 && m_cy != 0) return SIZE{m_cx, m_cy};
  OpenPending();
  return m_image.getSize();
}

int CPWImageHolder::IsSameFile(const icu::UnicodeString& path) const {
  {
    // A picture still in its package is told apart by its size before it is written out.
    std::lock_guard<std::mutex> lock(m_fileLock);
    struct stat st {};
    if (m_packed && !m_file.isTempFile() && ::stat(Utf8(path).c_str(), &st) == 0 &&
        static_cast<uint64_t>(st.st_size) != m_packed->size)
      return 0;
  }
  // The block above has let go of m_fileLock by now. GetFileName takes it again, and a std::mutex
  // must not be locked twice by one thread.
  std::ifstream mine(Utf8(GetFileName()), std::ios::binary);
  std::ifstream other(Utf8(path), std::ios::binary);
  if (!mine || !other) return 0;
  return SameBytes(mine, other) ? 1 : 0;
}

int CPWImageHolder::IsSameStream(std::istream& in) const {
  std::ifstream mine(Utf8(GetFileName()), std::ios::binary);
  if (!mine) return 0;
  const bool same = SameBytes(mine, in);
  // Leaves the stream without error flags but not rewound; SameBytes and CopyToTemp both go back
  // to the start themselves.
  in.clear();
  return same ? 1 : 0;
}

void CPWImageHolder::Serialize(CUXArchive& ar) {
  if (ar.IsStoring()) {
    std::ifstream in(Utf8(GetFileName()), std::ios::binary);
    ar.WriteShort(1).WriteFileData(in);
    ar.WriteShort(static_cast<int16_t>(CUXArchive::kEndMarker));
    return;
  }
  NewFile();
  for (;;) {
    uint16_t tag = 0;
    ar.ReadShort(tag);
    if (tag == CUXArchive::kEndMarker) break;
    // Unknown tags are skipped, so records of other kinds do not stop the reading.
    if (tag != 1) {
      ar.SkipValue();
      continue;
    }
    {
      // The inner scope closes the output, which puts the last buffered bytes into the file before
      // OpenImage reads it.
      std::ofstream out(Utf8(m_file.getFileName()), std::ios::binary | std::ios::trunc);
      ar.ReadFileData(out);
    }
    OpenImage();
  }
}

// The list keeps ownership; the pointer is good until the picture is removed or replaced. Null for
// an unknown id.
CPWImageHolder* CPWImageList::GetImageHolder(int32_t id) const {
  auto it = m_images.find(id);
  return it == m_images.end() ? nullptr : it->second.get();
}

int32_t CPWImageList::AddImage(CPWObjectDocument* doc, const icu::UnicodeString& path, const SIZE* size) {
  if (!doc) return -1;
  // A picture with the same bytes is reused under its existing id, and the size passed in does not
  // change it.
  for (const auto& [id, holder] : m_images)
    if (holder->IsSameFile(path)) return id;
  auto holder = std::make_unique<CPWImageHolder>();
  if (!holder->LoadFromFile(path)) return -1;
  if (size) {
    holder->m_cx = size->cx;
    holder->m_cy = size->cy;
  }
  // The id is taken after loading has succeeded, so a failed picture uses up no number.
  const int32_t id = doc->TakeImageId();
  m_images[id] = std::move(holder);
  return id;
}

int32_t CPWImageList::AddImageStream(CPWObjectDocument* doc, std::istream& in) {
  if (!doc) return -1;
  for (const auto& [id, holder] : m_images)
    if (holder->IsSameStream(in)) return id;
  auto holder = std::make_unique<CPWImageHolder>();
  if (!holder->LoadFromStream(in)) return -1;
  const int32_t id = doc->TakeImageId();
  m_images[id] = std::move(holder);
  return id;
}

namespace {

// The top byte is widened before the shift, since 128 or more shifted by 24 does not fit a signed
// int. Bytes 40, 0, 0, 0 give 40.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// A packed DIB is a BMP file without its 14-byte file header, so the header is built here and the
// data follows unchanged. The size check guarantees that the fields read below lie inside the
// data.
bool WritePackedDibAsBmp(const void* dib, size_t size, std::ostream& out) {
  const uint8_t* p = static_cast<const uint8_t*>(dib);
  if (!p || size < 40) return false;
  uint32_t headerSize = le32(p);
  if (headerSize < 40 || headerSize > size) return false;
  uint16_t bitCount = le16(p + 14);
  uint32_t compression = le32(p + 16);
  uint32_t colorsUsed = le32(p + 32);
  // A 40-byte header keeps the masks of BI_BITFIELDS (3) and BI_ALPHABITFIELDS
  // (6) after it; larger headers hold them inside.
  uint64_t masks = 0;
  if (headerSize == 40 && compression == 3) masks = 12;
  if (headerSize == 40 && compression == 6) masks = 16;
  uint64_t palette = 0;
  // A stated colour count decides the palette size; zero means a full palette for 1, 4 or 8 bits,
  // at four bytes a colour. For 8 bits that is 1024 bytes, so with a 40-byte header the pixels
  // start at 1064, or 1078 in the file.
  if (colorsUsed != 0)
    palette = 4ull * colorsUsed;
  else if (bitCount == 1 || bitCount == 4 || bitCount == 8)
    palette = 4ull << bitCount;
  uint64_t bitsAt = uint64_t(headerSize) + masks + palette;
  // The pixels must start within the data, and the size plus the file header must fit the 32-bit
  // size field.
  if (bitsAt > size || size > 0xFFFFFFFFull - 14) return false;
  uint8_t fh[14] = {'B', 'M'};
  uint32_t fileSize = static_cast<uint32_t>(size + 14);
  uint32_t offset = static_cast<uint32_t>(bitsAt + 14);
  // Written byte by byte, low byte first, whatever the byte order of the machine. Bytes 6 to 9 are
  // reserved and stay zero.
  for (int i = 0; i < 4; ++i) {
    fh[2 + i] = static_cast<uint8_t>(fileSize >> (8 * i));
    fh[10 + i] = static_cast<uint8_t>(offset >> (8 * i));
  }
  out.write(reinterpret_cast<const char*>(fh), sizeof fh);
  out.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

int32_t CPWImageList::AddClipboardImage(CPWObjectDocument* doc, int format, const void* data, size_t size) {
  std::stringstream picture(std::ios::in | std::ios::out | std::ios::binary);
  // Format 8 gets a file header first, format 14 is taken byte for byte, and others are refused
  // with -1. Both then go through AddImageStream, so pasting the same picture twice gives the same
  // id.
  switch (format) {
    case 8:
      if (!WritePackedDibAsBmp(data, size, picture)) return -1;
      break;
    case 14:
      if (data && size) picture.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
      break;
    default:
      return -1;
  }
  return AddImageStream(doc, picture);
}

void CPWImageList::RemoveImage(int32_t id) { m_images.erase(id); }

// Appends to ids without clearing it.
void CPWImageList::GetImageIds(std::vector<int32_t>& ids) const {
  for (const auto& entry : m_images) ids.push_back(entry.first);
}

std::vector<int32_t> CPWImageList::GetImageIds() const {
  std::vector<int32_t> ids;
  GetImageIds(ids);
  return ids;
}

// When storing, used limits the pictures to the ids it has as keys; null stores the whole list.
// Loading ignores it and adds to the pictures already present.
void CPWImageList::Serialize(CUXArchive& ar, const std::map<int32_t, int32_t>* used) {
  if (ar.IsStoring()) {
    std::vector<std::pair<int32_t, CPWImageHolder*>> written;
    for (const auto& [id, holder] : m_images)
      if (!used || used->count(id)) written.emplace_back(id, holder.get());
    // The count is of the records that follow, so an id in use that no picture
    // holds cannot leave the reader short.
    ar.WriteShort(1).WriteInt(static_cast<int32_t>(written.size()));
    for (auto& [id, holder] : written) {
      ar.WriteInt(id);
      holder->Serialize(ar);
    }
    ar.WriteShort(static_cast<int16_t>(CUXArchive::kEndMarker));
    return;
  }
  for (;;) {
    uint16_t tag = 0;
    ar.ReadShort(tag);
    if (tag == CUXArchive::kEndMarker) break;
    if (tag != 1) {
      ar.SkipValue();
      continue;
    }
    int32_t count = 0;
    ar.ReadInt(count);
    // Each record takes bytes of the archive, which ends the loop when they run out.
    for (int32_t i = 0; i < count; ++i) {
      auto holder = std::make_unique<CPWImageHolder>();
      int32_t id = 0;
      ar.ReadInt(id);
      holder->Serialize(ar);
      // Pictures keep the ids they had in the archive, and a repeated id replaces the earlier
      // picture.
      m_images[id] = std::move(holder);
    }
  }
}

void CPWImageList::SetImageHolder(int32_t id, std::unique_ptr<CPWImageHolder> holder) {
  // A null holder is ignored and leaves the present picture in place. Otherwise the former holder
  // of this id is destroyed together with its temporary file.
  if (holder) m_images[id] = std::move(holder);
}
