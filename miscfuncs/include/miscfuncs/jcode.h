// Character codes: JIS X 0208, Shift_JIS (code page 932) and UCS-2.
// A code is a 16-bit value in a 32-bit argument (lead byte high); 0 means "no such code".
#pragma once
#include <cstdint>

extern "C" {

// Single codes (no locale, no tables).
uint16_t jistosjis(uint32_t code);
uint16_t sjistojis(uint32_t code);
uint16_t sjisztoh(uint32_t code);
uint16_t sjishtoz(uint32_t code);
uint16_t isjis(uint32_t code);
uint16_t isank(uint32_t code);
uint16_t iszenhira(uint32_t code);
uint16_t iszenkata(uint32_t code);
uint16_t xchgwc(uint32_t code);

// Code page 932 conversions. They never depend on the process locale: setjp only
// reports the name of the code page these functions follow.
const char* setjp(void);
uint16_t sjistounicode(uint32_t code);
uint16_t sjistoucs(uint32_t code);
uint16_t unicodetosjis(uint32_t code);
uint16_t ucstosjis(uint32_t code);
uint16_t ucshtoz(uint32_t pair);
uint32_t ucsztoh(uint32_t code);
uint16_t istjis(uint32_t code);
uint16_t istank(uint32_t code);
uint16_t istzenhira(uint32_t code);
uint16_t istzenkata(uint32_t code);
uint16_t istextsjis(uint32_t code);
uint16_t is98onlycode(uint32_t code);
const char* TextCodeConv(uint32_t code);

// Strings. The out buffers are the callers'; the capacities count characters (UCS-2)
// or bytes (Shift_JIS), terminator included.
uint16_t* strsjistojis(uint16_t* out, const char* sjis, int n);
char* strjistosjis(char* out, const uint16_t* jis, int count);
char* strsjishtoz(char* out, const char* sjis);
char* strsjisztoh(char* out, const char* sjis);
uint16_t* strsjistoucs(uint16_t* out, const char* sjis, int capacity);
char* strucstosjis(char* out, const uint16_t* ucs, int capacity);
uint16_t* strucshtoz(uint16_t* out, const uint16_t* ucs);
uint16_t* strucsztoh(uint16_t* out, const uint16_t* ucs);

// Table conversions: four built-in lists in nine slots.
int initucstable2(int type);
void termucstable2(int handle);
uint16_t sjistounicode2(int handle, uint32_t code);
uint16_t sjistoucs2(int handle, uint32_t code);
uint16_t unicodetosjis2(int handle, uint32_t code);
uint16_t ucstosjis2(int handle, uint32_t code);

}  // extern "C"
