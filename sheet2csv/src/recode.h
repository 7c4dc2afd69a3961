// The text path of convert2csv: any text file, in a character set found by
// looking at it, to the CSV file in Windows-31J.
#pragma once
#include <cstdint>
#include <string>

namespace sheet2csv {

// Paths as the file system spells them; work files go to workFolder (ending in
// a separator) and vanish when closed. 0 on success, else 1 (a character set
// that cannot be named, as of binary data; a read or write failure; a quoted
// field whose closing quote is followed by another character); the CSV file is
// then left to the caller to delete. substituted counts the characters written
// as the geta mark since Windows-31J has none of them.
int recode_text(const std::string& workFolder, const std::string& sourcePath, const std::string& csvPath,
                uint32_t* substituted);

}  // namespace sheet2csv
