/*
 * Wraps the Commconv functions in an older record-based interface that tracks positions in the
 * caller's source and destination buffers. Open sets the target and must come before SetSource,
 * which fails without the setup that Open creates; Close releases that setup. Convert can then be
 * called repeatedly, carrying byte order and shift state between chunks in the embedded record.
 * Detection stands apart and shares no state with the conversions.
 */
#include "charconv/oldcharconv.h"
#include "charset_detection.h"
#include "code_set_alias.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace charconv {

namespace {

// The older library's names for the code sets Commconv knows by others.
const char* commconvName(const char* name) {
  // Exact, case-sensitive matches only; any other name passes through unchanged, and a null one is
  // refused later with 2.
  static const struct {
    const char* older;
    const char* commconv;
  } kNames[] = {{"ChineseBIG5", "Big5"}, {"ChineseGBK", "GBK"}, {"KoreanKSC", "KS_C_5601-1987"},
                {"ISO-8859-1", "ISO_8859-1"}, {"UTF-16LE", "UTF-16"}};
  if (!name) return nullptr;
  for (const auto& n : kNames)
    if (std::strcmp(name, n.older) == 0) return n.commconv;
  return name;
}

}  // namespace

int32_t Oldcharconv_SetTablePath(const char*) { return 0; }

int32_t Oldcharconv_Open(OldcharconvRecord* record, const int32_t* targetOptions, const char* target) {
  if (!record) return 1;
  record->conversion = CommconvRecord{};
  record->conversion.target.startFlag = targetOptions ? targetOptions[0] : 0;
  record->first = true;
  record->status = 0;
  return Commconv_SetTarget(&record->conversion, &record->conversion.target, commconvName(target));
}

int32_t Oldcharconv_SetSource(OldcharconvRecord* record, const int32_t*, const char* source) {
  if (!record) return 1;
  // A byte-order mark at the start of Unicode input decides its byte order.
  record->conversion.source.startFlag = 1;
  // Sources may use any alias ICU knows, whereas Open takes just the table's exact spellings for a
  // target.
  return SetSourceByAnyName(&record->conversion, &record->conversion.source, commconvName(source));
}

int32_t Oldcharconv_Convert(OldcharconvRecord* r) {
  if (!r || r->sourcePosition > r->sourceLength) {
    if (r) r->status = 1;
    return 1;
  }
  CommconvRecord& c = r->conversion;
  const uint32_t available = r->sourceLength - r->sourcePosition;
  const uint32_t state = c.state;
  // Converts the first n source bytes; 5 when their output would not fit (nothing changes).
  auto attempt = [&](uint32_t n) {
    // A successful try advances the state, so every try restarts from the value saved on entry.
    c.state = state;
    c.input = r->source + r->sourcePosition;
    c.inputCount = n;
    c.output = r->destination + r->destinationLength;
    c.outputCapacity = r->destinationCapacity;
    // The start flags stay up until one call succeeds, so a failed first call can still write or
    // look for the byte-order mark.
    if (!r->first) {
      c.target.startFlag = 0;
      c.source.startFlag = 0;
    }
    return Commconv_Convert(&c);
  };
  int32_t rc = attempt(available);
  if (rc == 5) {
    // The longest start of the source whose output fits the capacity.
    uint32_t fits = 0, tooLong = available;
    // All the available bytes are already known not to fit, hence the minus one. With 1000 bytes
    // and capacity 100 the first guess is 50; if that fits, the next is 50 + 950 / 2 = 525.
    uint32_t guess = std::min<uint32_t>(available - 1, r->destinationCapacity / 2);
    while (tooLong - fits > 1) {
      rc = attempt(guess);
      if (rc == 5) tooLong = guess;
      else if (rc == 0 || rc == 12) fits = guess;
      else break;
      guess = fits + (tooLong - fits) / 2;
    }
    if (rc != 0 && rc != 12 && rc != 5) {
      r->status = 1;
      return rc;
    }
    // The last guess may have been too long, or shorter than the best, so the winning length is
    // converted again to set output, counts and state.
    rc = attempt(fits);
  }
  if (rc != 0 && rc != 12) {
    r->status = 1;
    return rc;
  }
  r->first = false;
  // On 12 the unfinished trailing bytes are not consumed: the call still returns 0, and the next
  // one starts with them.
  r->sourcePosition += c.consumed;
  r->destinationLength += c.produced;
  r->status = 0;
  return 0;
}

int32_t Oldcharconv_Close(OldcharconvRecord* record) {
  if (!record) return 1;
  return Commconv_Release(&record->conversion);
}

int32_t Oldcharconv_Detect(OldcharconvDetection* d) {
  if (!d || !d->sample || d->count == 0) return 0;
  UErrorCode e = U_ZERO_ERROR;
  // A detector of its own needs no Commconv_Start or lock, and is closed on every return.
  std::unique_ptr<UCharsetDetector, void (*)(UCharsetDetector*)> det(CHARCONV_UCSDET(ucsdet_open)(&e),
                                                                     CHARCONV_UCSDET(ucsdet_close));
  if (U_FAILURE(e)) return 0;
  CHARCONV_UCSDET(ucsdet_setText)
  (det.get(), reinterpret_cast<const char*>(d->sample), static_cast<int32_t>(d->count), &e);
  const UCharsetMatch* match = CHARCONV_UCSDET(ucsdet_detect)(det.get(), &e);
  // ICU calls do nothing once the error code holds a failure, so this check covers ucsdet_setText
  // too.
  if (U_FAILURE(e) || !match) return 0;
  const char* found = CHARCONV_UCSDET(ucsdet_getName)(match, &e);
  if (U_FAILURE(e) || !found) return 0;
  static const struct {
    const char* icu;
    const char* older;
  } kNames[] = {{"Shift_JIS", "WINDOWS31J"}, {"EUC-JP", "EUC-JP"},     {"ISO-2022-JP", "ISO-2022-JP"},
                {"UTF-8", "UTF-8"},          {"UTF-16LE", "UTF-16"},    {"UTF-16BE", "UTF-16"},
                {"GB18030", "ChineseGBK"},   {"Big5", "ChineseBIG5"},   {"EUC-KR", "KoreanKSC"},
                {"ISO-8859-1", "ISO_8859-1"}, {"windows-1252", "ISO_8859-1"}};
  // Both UTF-16 orders report one name, so the byte order is lost here. An unlisted guess returns
  // 0 and leaves name and flag untouched.
  for (const auto& n : kNames)
    if (std::strcmp(found, n.icu) == 0) {
      std::strncpy(d->name, n.older, sizeof d->name - 1);
      d->flag = 1;
      return 1;
    }
  return 0;
}

}  // namespace charconv
