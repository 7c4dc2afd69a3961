// Shift_JIS strings that are walked character by character (a double-byte
// character is never split), UCS-2 strings, 16-bit unit arrays and scaling.
#pragma once
#include <cstdint>

extern "C" {

int fjstrlen(const char* s);
int fjstricmp(const char* a, const char* b);
char* fjstrncpy(char* out, const char* s, int n);
char* fjstrncpyj(char* out, const char* s, int n);
char* fjstrlwr(char* s);
char* fjstrupr(char* s);
char* strsjislwr(char* s);
char* strsjisupr(char* s);
char* fjstrchr(const char* s, int code);
char* fjstrrchr(const char* s, int code);
char* fjstrpbrk(const char* s, const char* set);
char* fjstrsub(char* s, int byte, int replacement);
uint16_t ffirstchar(const char* s);
uint16_t flastchar(const char* s);
char* fjstrforward(const char* p);
char* fjstrbackward(const char* start, const char* p);
char* jiscpy(char* out, const char* s);
char* jisncpy(char* out, const char* s, int n);
char* strmem(char* field, const char* s, int length);
char* memstr(char* out, const char* field, int length);
uint16_t xatoi(const char* s);
char* itoxa(uint32_t value, char* out, int n);

uint16_t* strucslwr(uint16_t* s);
uint16_t* strucsupr(uint16_t* s);
uint16_t* tstrmem(uint16_t* out, const uint16_t* s, int n);
uint16_t* tmemstr(uint16_t* out, const uint16_t* s, int n);
uint16_t txatoi(const uint16_t* s);
uint16_t* titoxa(uint32_t value, uint16_t* out, int radix);
int ucslen(const uint16_t* s);

uint16_t* memwchr(const uint16_t* a, uint32_t value, int count);
uint16_t* memwset(uint16_t* a, uint32_t value, int count);
uint16_t* memwcpy(uint16_t* out, const uint16_t* a, int count);
int memwcmp(const uint16_t* a, const uint16_t* b, int count);
char* memxchg(const char* source, char* out, int count);
uint16_t xchgw(uint32_t value);

int32_t fmuldiv(int32_t a, int32_t b, int32_t c);
int32_t fmuldiv_near(int32_t a, int32_t b, int32_t c);

}  // extern "C"
