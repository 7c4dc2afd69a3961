// A URI that reads the header of a data URI: media type, where the data begins, and a page.
#pragma once

#include <cstdint>

#include "oldcommon/qluri.h"

namespace QelCommon {

class QLDataUri : public QLUri {
 public:
  QLDataUri(const UnicodeString& text, URISTRTYPE type) : QLUri(text, type) { init(); }
  QLDataUri(const QLUri& base, const UnicodeString& text, URISTRTYPE type) : QLUri(base, text, type) { init(); }
  QLDataUri(const QLDataUri&) = default;
  QLDataUri& operator=(const QLDataUri&) = default;

  const UnicodeString& getMediaType() const { return m_mediaType; }
  // The index of the first data character; -1 when there is none.
  int32_t getDataPos() const { return m_dataPos; }
  int32_t getPageNumber() const { return m_pageNumber; }

 private:
  void init();

  int32_t m_dataPos = -1;
  UnicodeString m_mediaType;
  int32_t m_pageNumber = 0;
};

}  // namespace QelCommon
