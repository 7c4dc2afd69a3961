// File-type detection through the outside detector module, the detection table that
// turns its verdict into a file ID, and the registry table of engine codes.
#pragma once
#include <cstdint>

extern "C" {

// The 264-byte detection record: bytes 0-7 the path (framework, only during the call),
// 12 format code, 48 and 52 sub-codes, 64 MacBinary flag, 84 refusal flag (detector),
// 252 set to 3 before the detector runs.
enum { LW_AUTODET_RECORD_SIZE = 264 };

// 1 when the detector module (beside this library) and the table "DBDSTBL.INF" are
// loaded; 0 otherwise (everything released).
int32_t LwInitAutoDet(void);
void LwEndAutoDet(void);
// 0 recognised, 1 no detector, 2 no memory, 11 not recognised, 12 device name or no medium.
int32_t LwFileAutoDet(const char* path, uint8_t* record);
// fileId: 10 bytes (kind code 0-4, sub code 5-9); kindName: 257 bytes or null.
// 1 found, 0x8002 no table or no match, 0x0202 recognised but refused.
uint16_t LwAdDOCtoFileID(const uint8_t* record, char* fileId, char* kindName);
// The engine code of a file ID from the local section "DBSECTION\DBWPTBL"; empty when
// none. One buffer, overwritten by the next call.
const char* LwFileIDtoEngineCode(const char* fileId);
// The first listed engine whose code equals this one exactly and whose capability flags
// share a bit with each mask; -1 for none, an empty code or no engine table.
int32_t LwEngineCodetoEngineNo(const char* code, uint32_t mask1, uint32_t mask2);
int32_t LwFileIDtoEngineNo(const char* fileId, uint32_t mask1, uint32_t mask2);

}  // extern "C"
