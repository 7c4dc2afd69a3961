#include "pageobjects/pw_image_holder.h"

#include <cstring>
#include <fstream>

#include "corelib/qxerror.h"
#include "document/penwick_doc.h"

using QXCommonNS::QXCStr;

namespace {

constexpr size_t kBlock = 10240;

std::string Narrow(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Length of a stream from its end; -1 when it cannot be told.
std::streamoff StreamLength(std::istream& in) {
  in.clear();
  in.seekg(0, std::ios::end);
  const std::streamoff n = in.tellg();
  in.seekg(0, std::ios::beg);
  return in ? n : -1;
}

// Compares two streams block by block from their starts.
bool SameBytes(std::istream& a, std::istream& b) {
  const std::streamoff la = StreamLength(a), lb = StreamLength(b);
  if (la < 0 || la != lb) return false;
  std::vector<char> ba(kBlock), bb(kBlock);
  for (std::streamoff left = la; left > 0;) {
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
  in.clear();
  in.seekg(0, std::ios::beg);
  try {
    file.setFileName(nullptr, icu::UnicodeString(u"wbk"), icu::UnicodeString(extension));
  } catch (const QXCommonNS::QXError&) {
    return false;
  }
  std::ofstream out(Narrow(file.getFileName()), std::ios::binary | std::ios::trunc);
  if (!in.good() || !out) {
    file.remove();
    return false;
  }
  std::vector<char> block(kBlock);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::streamsize n = in.gcount();
    if (n > 0 && !out.write(block.data(), n)) break;
  }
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

CPWImageHolder::~CPWImageHolder() {
  m_image.closeDocument();
  m_file.remove();
  m_file.releaseFileName();
}

int CPWImageHolder::LoadFromStream(std::istream& in) {
  m_image.closeDocument();
  if (!CopyToTemp(in, m_file, u".img")) return 0;
  if (!OpenImage()) {
    m_file.remove();
    return 0;
  }
  return 1;
}

int CPWImageHolder::LoadFromFile(const icu::UnicodeString& path) {
  std::ifstream in(Narrow(path), std::ios::binary);
  if (!in) return 0;
  return LoadFromStream(in);
}

const QXCStr& CPWImageHolder::NewFile() {
  m_image.closeDocument();
  return m_file.setFileName(nullptr, icu::UnicodeString(u"wbk"), icu::UnicodeString(u".img"));
}

bool CPWImageHolder::OpenImage() {
  if (!m_image.openDocument(m_file.getFileName())) return false;
  m_image.setSmoothing(true, true, true);
  return true;
}

SIZE CPWImageHolder::GetImageSize() const {
  if (m_cx != 0 && m_cy != 0) return SIZE{m_cx, m_cy};
  return m_image.getSize();
}

int CPWImageHolder::IsSameFile(const icu::UnicodeString& path) const {
  std::ifstream mine(Narrow(m_file.getFileName()), std::ios::binary);
  std::ifstream other(Narrow(path), std::ios::binary);
  if (!mine || !other) return 0;
  return SameBytes(mine, other) ? 1 : 0;
}

int CPWImageHolder::IsSameStream(std::istream& in) const {
  std::ifstream mine(Narrow(m_file.getFileName()), std::ios::binary);
  if (!mine) return 0;
  const bool same = SameBytes(mine, in);
  in.clear();
  return same ? 1 : 0;
}

CPWImageHolder* CPWImageList::GetImageHolder(int32_t id) const {
  auto it = m_images.find(id);
  return it == m_images.end() ? nullptr : it->second.get();
}

int32_t CPWImageList::AddImage(CPenwickDoc* doc, const icu::UnicodeString& path, const SIZE* size) {
  if (!doc) return -1;
  for (const auto& [id, holder] : m_images)
    if (holder->IsSameFile(path)) return id;
  auto holder = std::make_unique<CPWImageHolder>();
  if (!holder->LoadFromFile(path)) return -1;
  if (size) {
    holder->m_cx = size->cx;
    holder->m_cy = size->cy;
  }
  const int32_t id = doc->m_nextImageId++;
  m_images[id] = std::move(holder);
  return id;
}

int32_t CPWImageList::AddImageStream(CPenwickDoc* doc, std::istream& in) {
  if (!doc) return -1;
  for (const auto& [id, holder] : m_images)
    if (holder->IsSameStream(in)) return id;
  auto holder = std::make_unique<CPWImageHolder>();
  if (!holder->LoadFromStream(in)) return -1;
  const int32_t id = doc->m_nextImageId++;
  m_images[id] = std::move(holder);
  return id;
}

void CPWImageList::RemoveImage(int32_t id) { m_images.erase(id); }

void CPWImageList::GetImageIds(std::vector<int32_t>& ids) const {
  for (const auto& entry : m_images) ids.push_back(entry.first);
}

std::vector<int32_t> CPWImageList::GetImageIds() const {
  std::vector<int32_t> ids;
  GetImageIds(ids);
  return ids;
}

void CPWImageList::SetImageHolder(int32_t id, std::unique_ptr<CPWImageHolder> holder) {
  if (holder) m_images[id] = std::move(holder);
}
