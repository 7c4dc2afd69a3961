// The record of the running conversion: where the document comes from and goes, the
// buffers engines build names and lines in, and the state the dialogs set.
#pragma once
#include <cstdint>

extern "C" {

// A place in an engine's medium.
struct LwLocation {
  int32_t engine;
  char path[260];
  char fileId[10];
  char reserved[6];
  int32_t folderCount;  // entries of the last folder search (destination)
  void* folderList;     // the engine's folder list of that search, or null
  void* nameRecord;     // the engine's holder data for this place (its holder-data size)
};

enum { LW_STATE_GO = 0, LW_STATE_SKIP = 1, LW_STATE_ALL = 2, LW_STATE_OVERWRITE_ALL = 3, LW_STATE_ABORTED = 5,
       LW_STATE_QUIET = 6 };

struct LwConvInfo {
  int32_t state;
  int32_t reserved0;
  int32_t existResult;  // the last existing-file answer
  int32_t copyFlag;
  LwLocation source;       // nameRecord: the record's own copy
  LwLocation destination;  // likewise
  char* sourceFileName;    // sourceNameSize bytes
  char* sourceLine;        // sourceLineSize bytes
  char* destFileName;      // destNameSize bytes: the current destination file name
  char* destLine;          // destLineSize bytes: the destination name as shown
  char workName[260];
  char documentName[260];  // what destination names are made from
  uint16_t autoNumber;     // 1: destination names are numbered
  char numberBase[260];
  uint16_t number;
  uint16_t digits;  // 1-5; anything else counts as 3
  int32_t noReports;
  // Sizes fixed at creation: holder data and the two buffers of each side.
  int32_t sourceHolderSize, sourceNameSize, sourceLineSize;
  int32_t destHolderSize, destNameSize, destLineSize;
};

// A new record (any earlier one freed), or null without memory.
LwConvInfo* LwInitConvInfo(const LwLocation* source, const LwLocation* destination, int32_t copyFlag);
// Replaces the given sides; 1, or 0 (nothing changed) when a side names an engine whose
// holder data is larger than the record's buffer, or there is no record.
int32_t LwResetConvInfo(const LwLocation* source, const LwLocation* destination);
LwConvInfo* LwGetConvInfo(void);
void LwFreeConvInfo(void);

}  // extern "C"
