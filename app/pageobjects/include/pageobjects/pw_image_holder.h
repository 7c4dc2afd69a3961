// The document's store of pictures: each entry a private temporary file,
// found by an integer id that page objects keep. Pictures are shared: a file
// with the same bytes as a held one gets that one's id.
#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxstring.h"
#include "corelib/qxtempfile.h"
#include "gdi/gdi_types.h"
#include "viewkit/image_document.h"

class CPWObjectDocument;
class CUXArchive;
struct CPWPackedEntry;

// One picture: its bytes as they came, in a temporary file, and the picture
// opened from it.
class CPWImageHolder {
public:
  CPWImageHolder();
  CPWImageHolder(const CPWImageHolder&) = delete;
  CPWImageHolder& operator=(const CPWImageHolder&) = delete;
  virtual ~CPWImageHolder();

  // 1 when the bytes were copied into a new temporary file and open as a
  // picture, else 0 (the file is then gone again).
  int LoadFromFile(const icu::UnicodeString& path);
  int LoadFromStream(std::istream& in);
  // The picture's file; a picture still only in the package it was read from is written out
  // first (an empty name when that fails).
  QXCommonNS::QXCStr GetFileName() const;
  // (m_cx, m_cy) when both are set, else the picture's own size. Sizes are
  // twips at the picture's resolution (96 dots per inch when the file names
  // none), as the image document measures a picture and the seal preview and
  // the PDF output take it: so a ratio of 100 % places the picture at its
  // size on paper, and trimming rectangles are in the same units.
  SIZE GetImageSize() const;
  // 1 when the file or stream holds exactly the holder's bytes; a file that
  // does not open is different.
  int IsSameFile(const icu::UnicodeString& path) const;
  int IsSameStream(std::istream& in) const;

  // For the package and archive readers: a new empty temporary file (".img")
  // to fill, then the picture opened from it (false when it does not open;
  // the holder keeps the file either way). NewFile throws QXError 4110 when
  // no file can be made.
  const QXCommonNS::QXCStr& NewFile();
  bool OpenImage();
  // The same, deferred until the picture is first asked for: opening a
  // project then reads no pixels that only go to be saved again.
  void OpenImageLater();

  // For the project package: the deflated bytes the picture came as while it is still
  // those bytes (null: it came from no package, or changed since), and those of an entry
  // read, kept in place of a file until the picture is asked for.
  const CPWPackedEntry* CurrentPacked() const { return PackedIsCurrent() ? m_packed.get() : nullptr; }
  void KeepPacked(std::unique_ptr<CPWPackedEntry> packed);

  // The legacy archive form: the picture file as one embedded file. Loading
  // takes a new file and opens it; a picture that does not open stays.
  void Serialize(CUXArchive& ar);

  Viewkit::ImageDocumentExt& GetImage() {
    OpenPending();
    return m_image;
  }
  const Viewkit::ImageDocumentExt& GetImage() const {
    OpenPending();
    return m_image;
  }

  // Whether the picture opens: false for damaged bytes or a picture larger
  // than the image service decodes. The answer is kept until the file
  // changes; a picture opened only to ask is closed again, so the PDF output
  // keeps no pixels it does not draw.
  bool IsReadable() const;
  // The text every output shows for a picture that does not open: message
  // 22008 and the image document's reason.
  icu::UnicodeString GetRefusalText() const;
  // True the first time only: the window says a refusal once per picture.
  bool TakeRefusalReport() const;
  // A print job says it again, once, however often the screen said it.
  void ClearRefusalReport() const;

  // Explicit size in the units of GetImageSize (0: not set).
  int32_t m_cx = 0;
  int32_t m_cy = 0;

private:
  void OpenPending() const;
  // Opens the file and keeps the verdict; the caller holds m_openLock.
  bool OpenNow() const;
  void ForgetVerdict();
  void DropPacked();
  // Whether the picture's bytes are still those the packed entry inflates to: never
  // written out, or a file that holds them.
  bool PackedIsCurrent() const;
  // Inflates the packed entry into a new file; the caller holds m_fileLock.
  void WritePackedFile() const;

  // Made when the picture is first asked for where it came from a package.
  mutable QXCommonNS::QXTempFile m_file;
  // The picture's deflated bytes as the package it came from held them.
  std::unique_ptr<CPWPackedEntry> m_packed;
  mutable std::mutex m_fileLock;
  mutable Viewkit::ImageDocumentExt m_image;
  mutable std::mutex m_openLock;  // callers on several threads may ask at once
  mutable bool m_openPending = false;
  // -1 not known yet, else whether the picture opens, and the reason when not.
  mutable int m_readable = -1;
  mutable icu::UnicodeString m_refusal;
  mutable bool m_refusalReported = false;
};

// The pictures of a document by image id; owns its holders.
class CPWImageList {
public:
  CPWImageList() = default;
  CPWImageList(const CPWImageList&) = delete;
  CPWImageList& operator=(const CPWImageList&) = delete;
  virtual ~CPWImageList() { RemoveAll(); }

  CPWImageHolder* GetImageHolder(int32_t id) const;
  // The id of a held picture with the file's bytes (the size then ignored),
  // or a new entry under the document's next image id; -1 when the file is
  // not a picture (nothing is added) or there is no document.
  int32_t AddImage(CPWObjectDocument* doc, const icu::UnicodeString& path, const SIZE* size = nullptr);
  // The same for picture bytes in memory (a pasted bitmap written as a file).
  int32_t AddImageStream(CPWObjectDocument* doc, std::istream& in);
  // A picture of the clipboard: format 8 a packed device-independent bitmap
  // (kept as a BMP file), 14 an enhanced metafile's bytes; shared like files.
  // -1 for any other format or a block the image document does not open.
  int32_t AddClipboardImage(CPWObjectDocument* doc, int format, const void* data, size_t size);
  void RemoveImage(int32_t id);
  void RemoveAll() { m_images.clear(); }
  // Appends every id held, in the list's order.
  void GetImageIds(std::vector<int32_t>& ids) const;
  std::vector<int32_t> GetImageIds() const;
  size_t GetCount() const { return m_images.size(); }
  // Stores a holder under an id (readers); a held id is replaced.
  void SetImageHolder(int32_t id, std::unique_ptr<CPWImageHolder> holder);
  // The legacy archive form: the pictures whose ids are in used (all when
  // used is null), each after its id.
  void Serialize(CUXArchive& ar, const std::map<int32_t, int32_t>* used = nullptr);
  const std::map<int32_t, std::unique_ptr<CPWImageHolder>>& GetHolders() const { return m_images; }

private:
  std::map<int32_t, std::unique_ptr<CPWImageHolder>> m_images;
};

// A packed device-independent bitmap (its information header of any size, colour masks,
// colour table and bits) written as a BMP file; false, with nothing written, when the block
// does not hold what its header says.
bool WritePackedDibAsBmp(const void* dib, size_t size, std::ostream& out);
