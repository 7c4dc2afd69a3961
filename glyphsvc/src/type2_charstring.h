// Flattens a Type 2 charstring into a token list: subroutine calls are replaced
// by the called tokens, arithmetic is evaluated, the mask bytes of hintmask and
// cntrmask become integer tokens.
#pragma once
#include <string>
#include <vector>

#include "t1_keywords.h"

namespace QXFontService_NS {

// Bounds on a malformed or hostile charstring. A glyph that passes one is not
// flattened: the call answers false.
constexpr int kType2MaxSubrDepth = 10;       // nesting of callsubr / callgsubr
constexpr int kType2MaxOperands = 48;        // the Type 2 argument stack
constexpr int kType2MaxStems = 96;           // stem hints of one glyph
constexpr size_t kType2MaxTokens = 1 << 18;  // tokens of one flattened glyph
constexpr size_t kType2MaxWork = 1 << 21;    // charstring bytes read, subroutines included

// Appends the glyph's tokens. False when the charstring is cut short (inside a
// number, an escape or mask bytes), pops from an empty stack, or passes a bound.
bool flattenType2Glyph(const std::string& charstring, const std::vector<std::string>& globalSubrs,
                       const std::vector<std::string>& localSubrs, FS_TokenList& tokens);

// The same for one charstring with the counters of the glyph being flattened.
bool flattenType2Charstring(const std::string& charstring, const std::vector<std::string>& globalSubrs,
                            const std::vector<std::string>& localSubrs, FS_TokenList& tokens,
                            int& hstemCount, int& vstemCount, int& operandCount);

// The bias of a subroutine list of the given size.
int type2SubrBias(size_t count);

}  // namespace QXFontService_NS
