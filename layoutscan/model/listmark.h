// List marks of text lines: bullets and numbers, their style and value, and the
// analyser's list table; and the marks of sentence ends and trailing page numbers.
#pragma once
#include <cstdint>
#include <string>

namespace LAYOUTSCAN {

class CPDFLine;
class CPDFPage;
class CPDFText;

void detectLineEnd(CPDFLine& line, CPDFPage* page);
void detectListMark(CPDFLine& line, CPDFPage* page, const CPDFLine* previous, bool force);
void applyListMark(CPDFLine& line, CPDFPage* page, CPDFText* text, std::u16string& markText, int markLength);
bool isNumberingChar(CPDFLine& line, char16_t ch, int& charClass);
bool isSeparator(char16_t ch);
bool symbolBullet(CPDFLine& line, CPDFPage* page, CPDFText* text);
void compareWithPrevious(CPDFLine& line, CPDFPage* page, const CPDFLine* previous, CPDFText* text);

// The mark character class of a character (1 to 8; 0 separators), or -1.
int markClassOf(char16_t ch);
bool isBullet(char16_t ch);

}  // namespace LAYOUTSCAN
