// The merge field box: a text box filled from the current merge record, in
// merge order by its sequence number, that can show the image a value names
// instead of the text.
#pragma once
#include <string>

#include "pageobjects/merge_field.h"
#include "pageobjects/pw_text_object.h"

// Whether the user lets a merge value read an image file outside the data
// file's and the project's folders. Batch and headless runs never ask.
class CPWImageFileConsent {
public:
  virtual ~CPWImageFileConsent() = default;
  virtual bool AllowImageFile(const icu::UnicodeString& path) = 0;
};
// Not owned; none (the default) refuses every such file.
void SetImageFileConsent(CPWImageFileConsent* consent);
CPWImageFileConsent* GetImageFileConsent();

class CPWFieldBoxObject : public CPWTextObject, public CPWMergeField {
public:
  CPWFieldBoxObject(int32_t id, const RECT& rect, bool select, int32_t sequenceNumber);
  static CPWObject* CreateObject();
  static void RegisterClass();
  const char* GetRuntimeClassName() const override { return "CPWFieldBoxObject"; }

  CPWObject& Copy(const CPWObject& other) override;
  void Serialize(CUXArchive& ar) override;
  icu::UnicodeString GetNamePrefix() const override { return icu::UnicodeString(u"C"); }
  void CopyStyle(const CPWObject& other) override;
  void Draw(CPWCanvas& canvas) override;
  void DrawTracker(HDC dc) override;
  bool GetTrackerKey(TrackerKey& key) const override;
  int HitTest(POINT devicePoint) override;
  void Invalidate() override;
  void SetSelect(bool select, bool repaint) override;
  bool IsRepeatData() const override { return m_repeatData; }
  void SetRepeatData(bool b) override { m_repeatData = b; }
  int32_t GetSequenceNumber() const override { return m_sequenceNumber; }
  void SetSequenceNumber(int32_t number, bool redraw) override;
  bool SaveToXml(QXCommonNS::QXXmlSerializer* serializer) override;
  bool LoadFromXml(int32_t version, QXCommonNS::QXElement* element, CPWObjectDocument* doc) override;
  bool IsTextObject() const override { return true; }
  bool IsFieldObject() const override { return true; }
  bool HasImage() const override { return true; }
  bool IsConnectable() const override { return true; }
  int32_t GetImageId() const override { return m_imageId; }
  void SetImageId(int32_t id) override { m_imageId = id; }
  bool IsPropertySupported(int id, bool toolMode) const override;
  virtual bool IsImageForm() const { return m_imageForm; }
  virtual void SetImageForm(bool b) { m_imageForm = b; }

  // A value naming an image file: registered in the document's image list
  // while the box holds none.
  void AddImage(const icu::UnicodeString& path) override;
  // Drops the held image unless the new value names a file of the same bytes;
  // returns the image id that remains (-1 without an active document).
  int32_t ClearImage(const icu::UnicodeString& newValue);
  // A relative path is taken in the folder of the document's file; true when
  // it names an existing file.
  static bool ResolveImageFilePath(icu::UnicodeString& path);
  // An image of w x h in the frame, by the alignments.
  RECT CalcImageRect(int32_t w, int32_t h) const;
  // Merge values may read image files only inside the data file's or the
  // project's folder, or where the user allows it (asked only with ask).
  static bool IsImageFileAllowed(const icu::UnicodeString& resolvedPath, bool ask = true);

  // The merge walk's side.
  bool IsFieldTable() const override { return false; }
  void SetEditText(const icu::UnicodeString& text) override { SetText(text, false); }
  void ClearImage() override { ClearImage(m_formatter.getText()); }
  bool IsImageFileDisplay() const override { return m_imageForm; }
  void SetDataCell(int32_t sheet, int32_t row, int32_t cell) override {
    m_mergeSheet = sheet, m_mergeRecord = row, m_mergeField = cell;
  }
  int32_t GetMergeSheet() const { return m_mergeSheet; }
  int32_t GetMergeRecord() const { return m_mergeRecord; }
  int32_t GetMergeField() const { return m_mergeField; }

protected:
  // The table cell's box: type 12, sequence number 0.
  explicit CPWFieldBoxObject(int32_t id, const RECT& rect = RECT{0, 0, 0, 0});

  int32_t m_sequenceNumber;
  bool m_repeatData = true;
  int32_t m_imageId = 0;
  bool m_imageForm = false;
  int32_t m_mergeSheet = 0;
  int32_t m_mergeRecord = 0;
  int32_t m_mergeField = 0;
};
