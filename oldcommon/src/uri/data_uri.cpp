#include "oldcommon/qldatauri.h"

#include "oldcommon/qltokenizer.h"

namespace QelCommon {

namespace {

// The index of the first ";" or "," at or after from; -1 at the end.
int32_t nextSeparator(const UnicodeString& text, int32_t from) {
  for (int32_t i = from; i < text.length(); ++i) {
    if (text[i] == u';' || text[i] == u',') return i;
  }
  return -1;
}

int32_t pageOf(const UnicodeString& parameter) {
  QLTokenizer tokens(parameter);
  const QLName key(tokens.nextTokenValue());
  if (tokens.nextToken() != u'=' || key.toString() != u"page") return 0;
  QLValue v = tokens.nextTokenValue();
  // A character ("-" of a negative number) is no number: it reads again as text, giving 0.
  if (!v.isNumericalValue()) v = QLValue::parse(v.toString());
  const int32_t page = v.getIntegerValue();
  return page > 0 ? page : 0;
}

}  // namespace

void QLDataUri::init() {
  m_dataPos = -1;
  m_pageNumber = 0;
  const UnicodeString& text = toString();
  if (getScheme() != u"data") return;
  const int32_t colon = text.indexOf(u':');
  int32_t sep = nextSeparator(text, colon + 1);
  if (sep < 0) return;
  if (text[sep] == u',') {
    m_dataPos = sep + 1;
    return;
  }
  m_mediaType = UnicodeString(text, colon + 1, sep - colon - 1);
  m_mediaType.trim();
  for (;;) {
    const int32_t next = nextSeparator(text, sep + 1);
    if (next < 0) return;
    if (text[next] == u',') {
      m_dataPos = next + 1;
      return;
    }
    const int32_t page = pageOf(UnicodeString(text, sep + 1, next - sep - 1));
    if (page > 0) m_pageNumber = page;
    sep = next;
  }
}

}  // namespace QelCommon
