// What the merge walk asks of the field objects.
#pragma once
#include <cstdint>
#include <vector>

#include <unicode/unistr.h>

#include "mergedata/pw_data_source.h"

// What the merge walk needs of a field box or field table besides the
// object's merge order (GetSequenceNumber) and repeat flag (IsRepeatData).
class CPWMergeField {
public:
  virtual ~CPWMergeField() = default;
  virtual bool IsFieldTable() const = 0;
  // Field boxes: the value as edit text, the image, the data cell.
  virtual void SetEditText(const icu::UnicodeString&) {}
  virtual void ClearImage() {}
  virtual bool IsImageFileDisplay() const { return false; }
  virtual void AddImage(const icu::UnicodeString& /*path*/) {}
  virtual void SetDataCell(int32_t /*sheet*/, int32_t /*row*/, int32_t /*cell*/) {}
  // Field tables: their row count, and the rows of one record (apply off:
  // only where they lie).
  virtual int32_t GetTableRowCount() const { return 0; }
  virtual void SetTableRows(int32_t /*sheet*/, int32_t /*row*/, const std::vector<CPWDsRow*>& /*rows*/,
                            bool /*apply*/) {}
};
