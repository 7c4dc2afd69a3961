// The CFF font programs given out for embedding: the whole 'CFF ' table, or a
// CID-keyed subset that keeps the requested CIDs.
#pragma once
#include <cstdint>
#include <vector>

#include <corelib/qxmemstream.h>

#include "cff_table.h"

namespace QXFontService_NS {

// Copies the whole table into out; true when every byte was copied.
bool FS_CopyCFFTable(const FS_CFFTable& table, QXMemStream& out);

// Writes a bare CID-keyed CFF that keeps .notdef and the given CIDs (0 and
// 0xFFFF are skipped, duplicates kept once), renumbered in ascending CID order.
// out must be empty: the offsets written are positions in it. The Font DICTs'
// Private DICTs and their local subroutines are written after the FDArray with
// full-width offsets, wherever the source kept them. False on a damaged source;
// what was written then stays in out.
bool FS_WriteCFFSubset(const FS_CFFTable& table, const FS_CFFData& data, const std::vector<uint16_t>& cids,
                       QXMemStream& out);

}  // namespace QXFontService_NS
