// Identity keys of image sources and the document's image table (images by number).
#include "corelib/qxcrypto.h"
#include "image_state.h"

using namespace QXGraphicService_NS;

// Fills the key from the stream and the caller's values. key.key must already hold the name and
// frame that prepareImageFrame put there: a digest replaces them, while without a digest the table
// handle is appended. The read position is put back at the end, so the stream can go on being used
// by its graphic.
int32_t C_Pdf::buildImageKey(ImageIdentityKey& key, std::istream& in, uint32_t frame,
                             int32_t format, int32_t width, int32_t height, uint32_t tableHandle,
                             uint64_t serial) {
  key.format = format;
  key.width = width;
  key.height = height;
  key.frame = frame;
  // Tested before clear(), which would wipe the bad state. A leftover end-of-file flag is no error
  // here, but it would make tellg fail.
  if (in.bad()) return fail(kErrStreamRead, 12, 1);
  in.clear();
  const std::streampos saved = in.tellg();
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  if (!in || end < 0) {
    in.clear();
    return fail(kErrStreamRead, 12, 1);
  }
  key.size = static_cast<int64_t>(end);
  int32_t result = 0;
  if (imageOpts.compareMode == 1 || imageOpts.compareMode == 2) {
    // The whole source: two images that differ anywhere are two images.
    QXCommonNS::SHA256_CTX digest;
    in.seekg(0, std::ios::beg);
    char buf[65536];
    int64_t left = key.size;
    while (left > 0 && in) {
      const std::streamsize want = static_cast<std::streamsize>(std::min<int64_t>(left, sizeof buf));
      in.read(buf, want);
      const std::streamsize got = in.gcount();
      if (got <= 0) break;
      digest.Update(buf, static_cast<size_t>(got));
      left -= got;
    }
    if (left != 0) result = fail(kErrStreamRead, 12, 6);
    unsigned char out[QXCommonNS::SHA256_CTX::DIGEST_LENGTH];
    digest.Final(out);
    key.key.assign(reinterpret_cast<const char*>(out), sizeof out);
  } else {
    // Name "a.png", frame 0 and table handle 3 give "a.png03"; outside the table, with serial 5,
    // the key becomes "a.png00#5".
    key.key += std::to_string(tableHandle);
    // Handles outside the table are told apart by the handle itself.
    if (tableHandle == 0) key.key += "#" + std::to_string(serial);
  }
  // A read that ran into the end leaves flags that would make seekg do nothing.
  in.clear();
  in.seekg(saved);
  return result;
}

int32_t C_Pdf::loadImageToTable(std::istream& in, std::istream* mask, const std::string& name,
                                const std::string& maskName, int32_t kind, uint32_t* number) {
  ImageState& st = images();
  auto h = std::make_unique<C_Image>();
  h->serial = ++st.lastSerial;
  h->sourceName = name;
  h->maskSourceName = maskName;
  const bool compare = imageOpts.compareMode != 0;
  // Without comparison every load is an image of its own, keyed by its number.
  h->tableHandle = compare ? 0 : st.lastHandle + 1;
  int32_t e;
  if (kind == kMaskHandle) {
    h->kind = kMaskHandle;
    h->maskHandle = true;
    e = openImageSource(*h, in, true);
  } else if (kind == kMaskImage) {
    h->kind = kMaskImage;
    // The mask goes first: both calls set format and sourceCompression, and the image's values
    // have to be the ones that stay.
    e = openImageSource(*h, *mask, true);
    if (!e) e = openImageSource(*h, in, false);
  } else {
    e = openImageSource(*h, in, false);
  }
  if (!e) e = prepareImageFrame(*h, 0, 0);
  if (e) return e;
  ImageTableKey k;
  k.kind = h->kind;
  k.key = h->kind == kMaskHandle ? h->maskKey : h->imageKey;
  if (h->kind == kMaskImage) k.maskKey = h->maskKey;
  k.colorize = h->colorize;
  k.width = h->columns;
  k.handle = h->tableHandle;
  if (compare) {
    // A duplicate gets the number of the first load; the new handle is dropped, and its stream is
    // not kept.
    auto found = st.byKey.find(k);
    if (found != st.byKey.end()) {
      *number = found->second;
      return 0;
    }
  }
  const uint32_t n = ++st.lastHandle;
  h->tableHandle = n;
  st.byKey[k] = n;
  st.table[n] = std::move(h);
  *number = n;
  return 0;
}

int32_t C_Pdf::findTableImage(uint32_t number, int detail, C_Image** out) {
  *out = nullptr;
  // Looks at the pointer instead of calling images(), so that a lookup does not create the state.
  if (imageState) {
    auto it = imageState->table.find(number);
    if (it != imageState->table.end()) {
      *out = it->second.get();
      return 0;
    }
  }
  return fail(kErrImageHandle, 60, detail);
}

int32_t C_Pdf::removeImageFromTable(uint32_t number) {
  C_Image* h = nullptr;
  if (int32_t e = findTableImage(number, 4, &h)) return e;
  ImageState& st = images();
  for (auto it = st.byKey.begin(); it != st.byKey.end();)
    it = it->second == number ? st.byKey.erase(it) : std::next(it);
  // The set holds bare pointers, so this comes before the table destroys the handle.
  st.owing.erase(h);
  st.table.erase(number);
  return 0;
}

int32_t C_Pdf::putImageByHandle(uint32_t number, const float m[6]) {
  C_Image* entry = nullptr;
  if (int32_t e = findTableImage(number, 3, &entry)) return e;
  C_Image t;
  // The placing works on a copy with a graphic of its own and leaves the table's handle unchanged.
  t.copyFrom(*entry);
  std::istream* in = entry->kind == kMaskHandle ? entry->maskStream : entry->stream;
  if (!in) return fail(kErrImageLoading, 58, 2);
  t.graphic = std::make_unique<GS_Graphic>(*in, 72.0f);
  GS_RasterImage* r = t.raster();
  const uint32_t frame = entry->kind == kMaskHandle ? entry->maskFrame : entry->imageFrame;
  const std::string& name = entry->kind == kMaskHandle ? entry->maskSourceName : entry->sourceName;
  if (!t.graphic->Loaded() || !r) return fail(kErrImageLoading, 58, 2, 10, UnicodeString::fromUTF8(name));
  r->setNoPassThroughOpt(imageOpts.noPassBits & 0x3F);
  // The new graphic knows nothing of the frame chosen when the entry was prepared.
  pdfw_selectFrame(r, frame);
  if (!t.prepared)
    if (int32_t e = prepareImageFrame(t, 0, 0)) return e;
  int32_t e = t.maskHandle ? putImageMask(t, m) : putImage(t, m);
  if (!e) e = writeDeferredMask(t);
  if (!e) e = writeDeferredMaskImage(t);
  // What the copy still owes is owed no longer by anyone who could write it.
  if (images().owing.count(&t)) {
    // t is local, so its pointer must be out of owing before the return. The first error is the
    // one returned.
    const int32_t e2 = writeOwedImageMasks(t);
    if (!e) e = e2;
  }
  return e;
}

// written and lastHandle stay: images already in the document can still be matched, and no number
// is given out twice.
void C_Pdf::freeImageTable() {
  if (!imageState) return;
  imageState->byKey.clear();
  for (auto& [n, h] : imageState->table) imageState->owing.erase(h.get());
  imageState->table.clear();
}
