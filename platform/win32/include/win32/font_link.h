// The system's font linking: the installed font files that can show a character
// a face lacks, as fontconfig orders them for that face's family and style.
#pragma once
#include <string>
#include <vector>

namespace fpwin32 {

// One face of a font file.
struct LinkedFontFace {
  std::string path;
  int index = 0;
};

// The outline faces (no bitmap or colour-only faces) whose character set holds
// the character, best first for a face of the family, weight (100 ... 900) and
// slant; at most `most`. Empty when none has it or fontconfig cannot be loaded.
// The configuration and its fonts are loaded on the first call (FONTCONFIG_FILE
// points tests at another one) and kept for the process.
std::vector<LinkedFontFace> FindLinkedFaces(const std::u16string& family, int weight, bool italic, char32_t c,
                                            size_t most = 16);

}  // namespace fpwin32
