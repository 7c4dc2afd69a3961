#include "charconv/charconv.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <cstring>
#include <vector>

namespace charconv {

struct Converter {
  UConverter* target = nullptr;
  UConverter* source = nullptr;
};

namespace {

// ICU's names for the code sets. Windows-31J and Shift_JIS name one table here, as on
// the platform these names came from, so that bytes made by one convert back with
// the other (ICU itself aliases Shift_JIS to the same table).
const char* icuName(const char* name) {
  if (!name) return nullptr;
  if (std::strcmp(name, "UTF-16") == 0) return "UTF-16LE";
  if (std::strcmp(name, "WINDOWS31J") == 0 || std::strcmp(name, "Shift_JIS") == 0)
    return "windows-31j";
  return nullptr;
}

UConverter* openStrict(const char* name) {
  const char* icu = icuName(name);
  if (!icu) return nullptr;
  UErrorCode e = U_ZERO_ERROR;
  UConverter* c = ucnv_open(icu, &e);
  if (U_FAILURE(e)) return nullptr;
  ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
  ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
  if (U_FAILURE(e)) {
    ucnv_close(c);
    return nullptr;
  }
  return c;
}

}  // namespace

Converter* Charconv_Open(const char* targetCodeSet) {
  UConverter* t = openStrict(targetCodeSet);
  if (!t) return nullptr;
  auto* c = new Converter;
  c->target = t;
  return c;
}

bool Charconv_Prepare(Converter* c, const char* sourceCodeSet) {
  if (!c) return false;
  UConverter* s = openStrict(sourceCodeSet);
  if (!s) return false;
  if (c->source) ucnv_close(c->source);
  c->source = s;
  return true;
}

bool Charconv_Convert(Converter* c, std::string_view source, std::string& out) {
  out.clear();
  if (!c || !c->source || !c->target) return false;
  if (source.empty()) return true;
  ucnv_reset(c->source);
  ucnv_reset(c->target);
  // Through UTF-16 units: at most one unit per source byte.
  std::vector<UChar> units(source.size() + 1);
  UErrorCode e = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(c->source, units.data(), static_cast<int32_t>(units.size()),
                            source.data(), static_cast<int32_t>(source.size()), &e);
  if (U_FAILURE(e)) return false;
  if (n == 0) return true;
  e = U_ZERO_ERROR;
  int32_t need = ucnv_fromUChars(c->target, nullptr, 0, units.data(), n, &e);
  if (e != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(e)) return false;
  out.resize(static_cast<size_t>(need) + 2);
  e = U_ZERO_ERROR;
  ucnv_reset(c->target);
  int32_t got = ucnv_fromUChars(c->target, out.data(), static_cast<int32_t>(out.size()),
                                units.data(), n, &e);
  if (U_FAILURE(e)) return false;
  out.resize(static_cast<size_t>(got));
  return true;
}

void Charconv_Close(Converter* c) {
  if (!c) return;
  if (c->source) ucnv_close(c->source);
  if (c->target) ucnv_close(c->target);
  delete c;
}

}  // namespace charconv
