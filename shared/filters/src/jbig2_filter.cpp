// JBIG2 decoding through the JBIG2 decoder's engine entry: the globals in front of the
// page's segments, one page bitmap out.
#include <cstdlib>
#include <vector>

#include "filter_internal.h"
#include "filters/filters.h"
#include "filters/memblock.h"

#ifdef FILTERS_WITH_JBIG2
#include "jbig2/jbig2.h"
#endif

namespace filters {

#ifdef FILTERS_WITH_JBIG2

int DecodeJbig2(const uint8_t* in, size_t n, const FilterParaTD& para, FtCMemBlockTD* out) {
  std::vector<uint8_t> joined;
  const uint8_t* data = in;
  size_t size = n;
  if (para.Jbig2Globals && para.Jbig2GlobalsLength > 0) {
    try {
      joined.reserve(static_cast<size_t>(para.Jbig2GlobalsLength) + n);
    } catch (...) {
      return FT_ERR_MEMORY;
    }
    joined.insert(joined.end(), para.Jbig2Globals, para.Jbig2Globals + para.Jbig2GlobalsLength);
    joined.insert(joined.end(), in, in + n);
    data = joined.data();
    size = joined.size();
  }
  if (size > static_cast<size_t>(INT32_MAX)) return FT_ERR_JBIG2;
  unsigned char* page = nullptr;
  int32_t length = 0;
  if (Jbig2DecodeData(data, static_cast<int32_t>(size), &page, &length) != 0) return FT_ERR_JBIG2;
  int rc = FT_OK;
  if (length > Ft_MaxDecodedLength()) rc = FT_ERR_MEMORY;
  else if (MemWriteData(out, page, length) != 0) rc = FT_ERR_MEMORY;
  std::free(page);
  return rc;
}

#else

int DecodeJbig2(const uint8_t*, size_t, const FilterParaTD&, FtCMemBlockTD*) { return FT_ERR_UNSUPPORTED; }

#endif

}  // namespace filters
