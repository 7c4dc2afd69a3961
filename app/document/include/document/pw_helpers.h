// Number, text, file and dialog helpers shared by the page view, the dialogs
// and the settings; the geometry and page-view coordinates with them
// (pageobjects/pw_geometry.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "gdi/gdi_types.h"
#include "pageobjects/pw_geometry.h"

class CPenwickDoc;
class CPWObject;

// Whether a path lies in the run's own folder of temporary files (the
// program's working copies, gone when the run ends); false without one.
bool PWIsInTempFolder(const icu::UnicodeString& path);
// Where a file dialog for the document starts: the document's own folder,
// else the folder last chosen in such a dialog, never the temporary folder;
// empty when there is neither.
icu::UnicodeString PWDialogFolder(const CPenwickDoc& doc);
// The folder of a file chosen in such a dialog, for the next one.
void PWRememberDialogFolder(const icu::UnicodeString& chosen);
// That folder alone, while it is one and not the temporary folder; else empty.
icu::UnicodeString PWLastDialogFolder();

// Numbers and text.
float GetRoundedValue(int digits, float value);
double ConvertLengthUnit(int unit, double twips);
bool IsUnitMillimetre();
icu::UnicodeString FormatDateTimeText(int64_t time);
// The document's path name (or its source path when it has none or is
// untitled) with the extension replaced; any length.
icu::UnicodeString GetDefaultFileName(const icu::UnicodeString& extension, CPenwickDoc* doc = nullptr);
icu::UnicodeString GetDefaultIniFileName();
// Copies the bytes of the regular file source to target (through
// fpbase::AtomicFile). The source is read under the rule of the writes: not
// through another user's link in a folder others may write (refusedLink, when
// given, then names that link). With keepMode the copy gets the source's
// permissions (its access-control list where it has one; without set-id bits;
// only mode bits, narrowed as a new file's there, when the source is not the user's) in
// place of the usual ones.
bool CopyFileContents(const icu::UnicodeString& source, const icu::UnicodeString& target, bool keepMode = false,
                      std::string* refusedLink = nullptr);

class CPWCommon {
public:
  // The bitmap to a BMP file at the path, or with bPDF to a one-page PDF of
  // the bitmap's size. False when the wait dialog's event is missing or
  // signalled, the block is no bitmap, or the file cannot be written.
  static bool ConverDibToFile(bool bPDF, const void* dib, size_t size, const icu::UnicodeString& path);
};

// Records that the page view fills while objects are moved or created.
struct CPWDragObjectFrame {
  explicit CPWDragObjectFrame(CPWObject* object) : m_pObject(object) {}
  ~CPWDragObjectFrame();
  CPWDragObjectFrame(const CPWDragObjectFrame&) = delete;
  CPWDragObjectFrame& operator=(const CPWDragObjectFrame&) = delete;
  CPWObject* m_pObject;
  int m_state = 0;
  std::vector<POINT> m_points;
  int m_value1 = 0;
  int m_value2 = 0;
  std::vector<RECT*> m_rects;
};

struct CPWDragRectFrame {
  CPWDragRectFrame(int value, const RECT& rect) : m_value(value), m_rect(rect) {}
  ~CPWDragRectFrame();
  CPWDragRectFrame(const CPWDragRectFrame&) = delete;
  CPWDragRectFrame& operator=(const CPWDragRectFrame&) = delete;
  int m_state = 0;
  int m_value;
  RECT m_rect;
  std::vector<POINT> m_points;
  std::vector<RECT*> m_rects;
};
