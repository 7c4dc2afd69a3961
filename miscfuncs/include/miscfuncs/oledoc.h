// Document properties and storage services on compound files bound as storage drives
// ("X:" drive strings and paths on them). Property sets are read and written in this
// library's own code; there is no COM here, so class lookups by program identifier give
// their failure codes.
#pragma once
#include <cstdint>

extern "C" {

// 0 when the root of drive X holds a stream of exactly the name after "X:\"; -1 when
// not; -2 when the drive is not bound.
int32_t ChkStreamExist(const char* path);
// The class identifier of a compound file (its root storage's); -1 otherwise.
int32_t GetClassID(const char* path, uint8_t* clsid);
int32_t GetClassID2(const char* path, uint8_t* clsid);
int32_t Set_ClassStg(const char* path, const uint8_t* clsid);
int32_t Set_ClassStm(const char* path, const uint8_t* clsid);

// Summary information of the drive's root: without a buffer the value's size (0 when
// absent, -1 without the stream or on bad data); with one 0 and the value.
int32_t GetDocProperty(const char* drive, void* buffer, uint32_t id);
int32_t GetDocProperty2(const char* streamPath, void* buffer, uint32_t id);
// 0, or -1 (a refused identifier, bad data, a failed write).
int32_t SetDocProperty(const char* drive, const void* value, uint32_t id);
// Kind 1 the document summary section, any other the user-defined one.
int32_t GetDocSummaryInfo(const char* drive, void* buffer, uint32_t id, int32_t kind);
int32_t SetDocSummaryInfo(const char* drive, const void* value, int32_t length, uint32_t id, int32_t kind);

int32_t OleCopyTo(const char* source, const char* destination);
int32_t OleDeleteStream(const char* storagePath, const char* streamName, int32_t flag, const uint8_t* clsid);
// Embedded objects of an OLE 1 stream file, one storage "prefix#NNN" each.
int32_t OleConvert1to2(const char* ole1File, const char* compoundFile, const char* prefix, int32_t first);
int32_t OleConvert2to1(const char* compoundFile, const char* ole1File);
// No class registry here: -1.
int32_t GetProgIDFromCLSID(const uint8_t* clsid, char16_t* buffer);

}  // extern "C"
