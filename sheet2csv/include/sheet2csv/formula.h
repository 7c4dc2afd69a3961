// Number format analysis and formula token conversion.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sheet2csv {

// Bit 0: a Japanese-only token; bit 1: a date or time token.
uint16_t analyse_format(const char* text, bool biff8);

// Whether a format shows a calendar date (years, months, days, eras, weekdays), not
// only a time of day or a duration ([h]:mm:ss, mm:ss).
bool format_shows_date(const char* text);

struct BookModel;

enum class FormulaMode { Cell, Name, ExternalName };

struct ConvertedFormula {
  std::vector<uint8_t> bytes;  // tokens, then the extra data
  uint16_t total = 0;
  uint16_t extra = 0;
  bool hasTable = false;  // a tTbl token: a data-table formula
  bool unknownToken = false;  // -10 came from a token this reader does not know
};

// Converts the tokens at data offset start of the current record (count bytes, the
// extra data right after them). 0, -10 (a token that cannot be converted, or one
// that runs past the record; unknownToken tells the first kind) or 2 (memory).
int convert_formula(BookModel* model, size_t start, size_t count, FormulaMode mode, uint16_t externalIndex,
                    ConvertedFormula& out);

}  // namespace sheet2csv
