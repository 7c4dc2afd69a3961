// Disk-image drives: a floppy image (a 512-byte header and the disk's sectors) bound
// to a drive letter, holding a FAT12 volume.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <cstdio>
#include <memory>
#include <vector>

#include "backend.h"
#include "cp932.h"
#include "fat12.h"
#include "miscfuncs/dos.h"

namespace miscfuncs {
namespace {

// Both kinds of image share these slots. kVolumes limits the mounted volumes among them and
// kSectorImages the images in sector mode, so ten slots have room for five of each.
constexpr size_t kImages = 10;
constexpr size_t kVolumes = 5;
constexpr int kHeaderSize = 512;

// The image file, reached through the dispatch (it may lie on another drive).
class ImageStore : public SectorStore {
public:
  // Takes over the handle, which the destructor closes, so the creator must not close it as well.
  // The renewed pointer leads into an Image slot, so that slot has to keep its address while the
  // store lives.
  ImageStore(int handle, uint64_t size, bool* renewed) : handle_(handle), size_(size), renewed_(renewed) {}
  ~ImageStore() override { dos_close(handle_); }

  bool read(uint64_t offset, void* out, size_t n) override {
    // A request that runs past the end fails whole instead of giving a short read: with a size of
    // 1000, 512 bytes at offset 512 would end at 1024 and are refused. dos_seek takes an int,
    // hence the upper limit on the offset.
    if (offset + n > size_ || offset > 0x7FFFFFFF) return false;
    // The seek must land exactly on the offset and the transfer must be complete; anything less
    // counts as failure.
    return dos_seek(handle_, static_cast<int>(offset), 0) == static_cast<int>(offset) &&
           dos_read(handle_, out, static_cast<int>(n)) == static_cast<int>(n);
  }
  bool write(uint64_t offset, const void* data, size_t n) override {
    // The image never grows.
    if (offset + n > size_ || offset > 0x7FFFFFFF) return false;
    return dos_seek(handle_, static_cast<int>(offset), 0) == static_cast<int>(offset) &&
           dos_write(handle_, data, static_cast<int>(n)) == static_cast<int>(n);
  }
  uint64_t size() const override { return size_; }
  // Raises the flag in the owning slot, which imageCheckRenew later reports.
  void written() override { *renewed_ = true; }

private:
  int handle_;
  uint64_t size_;
  bool* renewed_;
};

// An image bound in sector mode: reached only through the xd_ calls.
struct SectorImage {
  int handle = -1;
  uint32_t size = 0;
  uint8_t header[kHeaderSize] = {};
  // Because the handle starts at -1, an object dropped before its open succeeded closes nothing.
  // sectorStart leans on this for its early returns.
  ~SectorImage() {
    if (handle >= 0) dos_close(handle);
  }
};

// A bound slot holds either a volume or a sector image. File calls test the first and xd_ calls
// the second, so a request of the wrong kind fails. Assigning a fresh Image() releases whatever
// the slot owned.
struct Image {
  bool used = false;
  // Zero-based letter index: 0 is A, 2 is C, and -1 means unbound.
  int drive = -1;
  bool protectedFlag = false;
  bool renewed = false;
  std::unique_ptr<Fat12Volume> volume;
  std::unique_ptr<SectorImage> sectors;
};

constexpr size_t kSectorImages = 5;

std::array<Image, kImages> g_images;

// Callers rely on at most one used slot per letter, which imageStart ensures by refusing a letter
// that is already bound.
Image* imageOf(int drive) {
  for (Image& i : g_images)
    if (i.used && i.drive == drive) return &i;
  return nullptr;
}

// Also null for a drive in sector mode, which is how the file calls come to fail there.
Fat12Volume* volumeOf(const char* path) {
  Image* i = imageOf(driveIndex(path));
  return i && i->volume ? i->volume.get() : nullptr;
}

// An image in a folder that takes no new file, or one marked read-only, is bound
// protected. The probe file is made exclusively, so no file of the user's is touched.
bool isProtected(const char* path) {
  auto native = nativePath(path);
  // A path with no native form cannot be probed, so the image is treated as protected.
  if (!native) return true;
  // The folder keeps its trailing slash: "/data/a.img" gives the probe "/data/.imgXXXXXX", while a
  // bare file name is probed in "./". mkstemp rewrites the X characters in place, so it needs the
  // string's own buffer, and unlink then sees the real name.
  std::string folder = native->substr(0, native->find_last_of('/') == std::string::npos ? 0 : native->find_last_of('/') + 1);
  std::string probe = (folder.empty() ? std::string("./") : folder) + ".imgXXXXXX";
  int fd = mkstemp(probe.data());
  if (fd < 0) return true;
  close(fd);
  unlink(probe.c_str());
  // A failed attribute query counts as protected too. Bit 0x01 is the DOS read-only attribute.
  int attr = dos_getfattr(path);
  return attr < 0 || (attr & 0x01);
}

// Hands each file call to the Fat12Volume concerned, found by the letter in a path, by the owner
// of a handle, or by the drive kept in a find record. When there is no such volume the call
// returns its failure value.
class ImageBackend : public Backend {
public:
  // The volume is unmounted while it still exists; resetting the slot then destroys it. For a
  // sector image the reset alone closes the file, through its destructor.
  void end(int drive) override {
    Image* i = imageOf(drive);
    if (!i) return;
    if (i->volume) i->volume->unmount();
    *i = Image();
  }
  bool ownsHandle(int handle) override {
    for (Image& i : g_images)
      if (i.used && i.volume && i.volume->ownsHandle(handle)) return true;
    return false;
  }
  // Handles carry no drive, so the volumes are asked in turn which of them owns this one.
  Fat12Volume* byHandle(int handle) {
    for (Image& i : g_images)
      if (i.used && i.volume && i.volume->ownsHandle(handle)) return i.volume.get();
    return nullptr;
  }
  int open(const char* path, int mode) override {
    Fat12Volume* v = volumeOf(path);
    return v ? v->open(path, mode) : -1;
  }
  int create(const char* path, int attributes) override {
    Fat12Volume* v = volumeOf(path);
    return v ? v->create(path, attributes) : -1;
  }
  int close(int handle) override {
    Fat12Volume* v = byHandle(handle);
    return v ? v->close(handle) : -1;
  }
  // With no owning volume the result is 0, as for a transfer of no bytes, and not -1 as in open or
  // close.
  int read(int handle, void* buffer, int count) override {
    Fat12Volume* v = byHandle(handle);
    return v ? v->read(handle, buffer, count) : 0;
  }
  int write(int handle, const void* buffer, int count) override {
    Fat12Volume* v = byHandle(handle);
    return v ? v->write(handle, buffer, count) : 0;
  }
  int seek(int handle, int offset, int origin) override {
    Fat12Volume* v = byHandle(handle);
    return v ? v->seek(handle, offset, origin) : 0;
  }
  uint32_t getfdate(int handle) override {
    Fat12Volume* v = byHandle(handle);
    return v ? v->getfdate(handle) : 0;
  }
  int setfdate(int handle, uint32_t date) override {
    Fat12Volume* v = byHandle(handle);
    return v ? v->setfdate(handle, date) : -1;
  }
  int remove(const char* path) override {
    Fat12Volume* v = volumeOf(path);
    return v ? v->remove(path) : -1;
  }
  int mkdir(const char* path) override {
    Fat12Volume* v = volumeOf(path);
    return v ? v->mkdir(path) : -1;
  }
  // The old path alone picks the volume; the new path is passed on for the volume to judge.
  int rename(const char* from, const char* to) override {
    Fat12Volume* v = volumeOf(from);
    return v ? v->rename(from, to) : -1;
  }
  int setfattr(const char* path, int attributes) override {
    Fat12Volume* v = volumeOf(path);
    return v ? v->setfattr(path, attributes) : -1;
  }
  int findfirst(const char* pattern, int attributes, DOS_FIND* find) override {
    // Kept in the record because findnext gets no pattern: both routeFind and findnext below go
    // back to the drive through this field.
    find->drive = static_cast<uint8_t>(driveIndex(pattern));
    Fat12Volume* v = volumeOf(pattern);
    return v ? v->findfirst(pattern, attributes, find) : -1;
  }
  int findnext(DOS_FIND* find) override {
    Image* i = imageOf(find->drive);
    return i && i->volume ? i->volume->findnext(find) : -1;
  }
  int findclose(DOS_FIND*) override { return 0; }
  int getdfree(int drive, DOS_DFREE* record) override {
    // The drive number is one-based here, as dos_getdfree passes it: C arrives as 3 and is looked
    // up as 2.
    Image* i = imageOf(drive - 1);
    return i && i->volume ? i->volume->getdfree(record) : -1;
  }
};

ImageBackend g_imageBackend;

// Binds the image in sector mode and returns 0, or 1 when five are already bound, or 24 when the
// file cannot be opened or read. The slot is changed only after everything has succeeded, and on
// an early return the unique_ptr closes the file.
int sectorStart(Image& slot, int drive, const char* path, bool prot) {
  size_t used = 0;
  for (Image& i : g_images) used += i.used && i.sectors ? 1 : 0;
  if (used >= kSectorImages) return 1;
  auto s = std::make_unique<SectorImage>();
  // Mode 0 opens for reading and mode 2 for reading and writing, so a protected image is never
  // opened for writing.
  s->handle = dos_open(path, prot ? 0 : 2);
  if (s->handle < 0) return 24;
  int size = dos_seek(s->handle, 0, 2);
  // Measuring the size left the position at the end, so it goes back to 0 before the header is
  // read. A file shorter than the header is refused.
  if (size < kHeaderSize || dos_seek(s->handle, 0, 0) != 0 || dos_read(s->handle, s->header, kHeaderSize) != kHeaderSize)
    return 24;
  s->size = static_cast<uint32_t>(size);
  // The low four bits are cleared in the memory copy only, so 0x93 is held as 0x90 for the
  // comparison in imageXdInit.
  s->header[470] &= 0xF0;
  slot = Image();
  slot.used = true;
  slot.drive = drive;
  slot.protectedFlag = prot;
  slot.sectors = std::move(s);
  return 0;
}

// Byte position of a linear sector by the descriptor's geometry and the header's tracks.
bool sectorPosition(const Image& img, const XD_DISK& d, int sector, uint64_t& pos) {
  // Zero geometry values would divide by zero below.
  if (sector < 0 || d.sectorsPerTrack == 0 || d.heads == 0) return false;
  const uint8_t* h = img.sectors->header;
  // Three pairs of sector count and size code describe the first track, the second track and all
  // later ones. A code gives 128 shifted left by it: 0 is 128 bytes, 2 is 512, 3 is 1024.
  uint64_t count0 = h[472], size0 = 128u << (h[473] & 7);
  uint64_t count1 = h[478], size1 = 128u << (h[479] & 7);
  uint64_t count2 = h[484], size2 = 128u << (h[485] & 7);
  // With 8 sectors per track and 2 heads, sector 35 is track 4, hence cylinder 2, head 0, sector 3
  // counted from 0.
  uint64_t cyl = static_cast<uint64_t>(sector) / d.sectorsPerTrack / d.heads;
  uint64_t head = (static_cast<uint64_t>(sector) / d.sectorsPerTrack) % d.heads;
  uint64_t s = static_cast<uint64_t>(sector) % d.sectorsPerTrack;
  if (cyl == 0 && head == 0) {
    pos = kHeaderSize + size0 * s;
  } else if (cyl == 0 && head == 1) {
    pos = kHeaderSize + size0 * count0 + size1 * s;
  } else {
    // The bracket counts the full tracks after the first two. Sector 35 from above, with three
    // pairs of 8 sectors of 1024 bytes, gives 512 + 8192 + 8192 + 2 * 8192 + 3 * 1024 = 36352.
    pos = kHeaderSize + size0 * count0 + size1 * count1 + (head + 2 * cyl - 2) * size2 * count2 + size2 * s;
  }
  return true;
}

}  // namespace

int imageXdInit(int drive, XD_DISK* d) {
  Image* img = imageOf(drive);
  if (!img || !img->sectors) return 1;
  std::snprintf(d->drive, sizeof d->drive, "%c:", 'A' + drive);
  d->driveIndex = static_cast<uint16_t>(drive);
  uint8_t media = img->sectors->header[470];
  uint16_t code = d->mode;
  // The caller asks for a media code in mode. An exact match is accepted, and 0x70 or 0x90 also
  // accept any image whose code has the top bit clear or set respectively.
  if (code == media || (code == 0x70 && !(media & 0x80)) || (code == 0x90 && (media & 0x80))) return 0;
  // On a mismatch the descriptor is made unusable: no slot has drive 0xFFFF, so a later
  // imageXdRead or imageXdWrite with it returns 1.
  d->driveIndex = 0xFFFF;
  d->drive[0] = 0;
  return 1;
}

int imageXdRead(XD_DISK* d, int sector, void* buffer, int count) {
  Image* img = imageOf(d->driveIndex);
  if (!img || !img->sectors) return 1;
  uint64_t pos;
  // The whole range is checked before the seek, which also keeps the position within the int that
  // dos_seek takes.
  if (!sectorPosition(*img, *d, sector, pos) || count < 0 || pos + static_cast<uint64_t>(count) > img->sectors->size) return 24;
  int h = img->sectors->handle;
  if (dos_seek(h, static_cast<int>(pos), 0) != static_cast<int>(pos) || dos_read(h, buffer, count) != count) return 24;
  return 0;
}

// Returns 1 for a drive with no sector image and 23 for a protected image or a failed write.
int imageXdWrite(XD_DISK* d, int sector, const void* buffer, int count) {
  Image* img = imageOf(d->driveIndex);
  if (!img || !img->sectors) return 1;
  if (img->protectedFlag) return 23;
  uint64_t pos;
  // The image never grows.
  if (!sectorPosition(*img, *d, sector, pos) || count < 0 || pos + static_cast<uint64_t>(count) > img->sectors->size) return 23;
  int h = img->sectors->handle;
  int size = 128 << (d->sizeCode & 7);
  // Full sectors go straight from the buffer. With 1024-byte sectors and a count of 2500, whole is
  // 2048 and the other 452 bytes are merged into the third sector below.
  int whole = count / size * size;
  if (dos_seek(h, static_cast<int>(pos), 0) != static_cast<int>(pos)) return 23;
  if (whole && dos_write(h, buffer, whole) != whole) return 23;
  if (whole != count) {
    // The last, partial sector keeps the rest of its bytes.
    std::vector<uint8_t> last(static_cast<size_t>(size));
    int at = static_cast<int>(pos) + whole;
    // The last sector is written back in full, so all of it must lie inside the image, not just
    // the bytes supplied.
    if (static_cast<uint64_t>(at) + static_cast<uint64_t>(size) > img->sectors->size) return 23;
    if (dos_seek(h, at, 0) != at || dos_read(h, last.data(), size) != size) return 23;
    std::memcpy(last.data(), static_cast<const uint8_t*>(buffer) + whole, static_cast<size_t>(count - whole));
    // Reading moved the position on, so it is set back before the merged sector is written.
    if (dos_seek(h, at, 0) != at || dos_write(h, last.data(), size) != size) return 23;
  }
  img->renewed = true;
  return 0;
}

Backend& imageBackend() { return g_imageBackend; }

// Returns 0 when bound, 1 when the letter is taken or there is no room, 21 when the file does not
// open and 24 when it cannot be read; a result of fat12Mount is passed on as it is.
int imageStart(int drive, const char* path) {
  if (imageOf(drive)) return 1;
  Image* slot = nullptr;
  for (Image& i : g_images)
    if (!i.used) {
      slot = &i;
      break;
    }
  size_t volumes = 0;
  for (Image& i : g_images) volumes += i.used && i.volume ? 1 : 0;
  if (!slot || volumes >= kVolumes) return 1;
  int h = dos_open(path, 0);
  if (h < 0) return 21;
  uint8_t header[kHeaderSize];
  int got = dos_read(h, header, kHeaderSize);
  // This first open serves just to read the header. The file is opened again below, once the
  // protection is known and with it the mode.
  dos_close(h);
  if (got != kHeaderSize) return 24;
  bool prot = isProtected(path);
  // A little-endian word whose top bit selects the kind: bytes 00 80 make 0x8000 and mount a
  // volume, while a clear bit leads to sector mode.
  uint16_t kind = static_cast<uint16_t>(header[464] | header[465] << 8);
  if (!(kind & 0x8000)) return sectorStart(*slot, drive, path, prot);
  int formatNumber = header[466] | header[467] << 8;
  h = dos_open(path, prot ? 0 : 2);
  if (h < 0) return 24;
  int size = dos_seek(h, 0, 2);
  uint8_t media = 0;
  // Position of the second sector, where a FAT volume normally begins its table with the media
  // byte. A size code of 2 gives 512 + 512 = 1024.
  int sector1 = kHeaderSize + (128 << (header[473] & 7));
  // No store owns the handle yet, so it has to be closed by hand on failure.
  if (size < 0 || dos_seek(h, sector1, 0) != sector1 || dos_read(h, &media, 1) != 1) {
    dos_close(h);
    return 24;
  }
  Image img;
  img.used = true;
  img.drive = drive;
  img.protectedFlag = prot;
  *slot = std::move(img);
  // The slot is filled before this step because the store keeps the address of its renewed flag;
  // the address in the local img would not outlive this function. From here on the store closes
  // the handle.
  auto store = std::make_unique<ImageStore>(h, static_cast<uint64_t>(size), &slot->renewed);
  int rc = fat12Mount(std::move(store), kHeaderSize, media, formatNumber, prot, slot->volume);
  // A failed mount must free the slot again, or the letter would stay bound.
  if (rc != 0) *slot = Image();
  return rc;
}

// Protection can be switched on but not off. The flag stops imageXdWrite, while a volume has to be
// told separately.
int imageSetProtect(int drive) {
  Image* i = imageOf(drive);
  if (!i) return 1;
  i->protectedFlag = true;
  if (i->volume) i->volume->setProtected(true);
  return 0;
}

int imageCheckProtected(int drive) {
  Image* i = imageOf(drive);
  return i ? i->protectedFlag : 0;
}

int imageCheckRenew(int drive) {
  Image* i = imageOf(drive);
  return i ? i->renewed : 0;
}

}  // namespace miscfuncs
