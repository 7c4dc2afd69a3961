/*
 * Performs one HTTP GET through WinINet while the buffer object is being constructed, then feeds
 * the response body to stream readers block by block. The constructor opens a session and a
 * request, checks the status and reads the content type. It allocates m_buffer only for a 2xx
 * answer, so the buffer doubles as the sign of success. underflow pulls further bytes through the
 * same request, which is why both handles stay open until the destructor.
 */
#include "http_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "oldcommon/qlobject.h"
#include "wininet/wininet.h"

namespace QelCommon {

namespace {

const char* const kUserAgent = "Typeloom 6.0";

// Call this straight after the failed function, since another API call may replace the value of
// GetLastError. Error 12007 reads "Cannot open URL: 2EE7".
icu::UnicodeString errorText(const char* what) {
  char text[80];
  std::snprintf(text, sizeof text, "%s: %04X", what, static_cast<unsigned>(GetLastError()));
  return icu::UnicodeString(text, -1, US_INV);
}

}  // namespace

QLHttpStreamBuf::QLHttpStreamBuf(const icu::UnicodeString& uri) {
  INTERNET_PROXY_INFO proxy{};
  DWORD proxySize = sizeof proxy;
  const DWORD access = InternetQueryOptionA(nullptr, INTERNET_OPTION_PROXY, &proxy, &proxySize)
                           ? proxy.dwAccessType
                           : INTERNET_OPEN_TYPE_PRECONFIG;
  QLCStr agent(kUserAgent);
  m_internet = InternetOpenA(agent.narrow().c_str(), access, nullptr, nullptr, 0);
  if (!m_internet) {
    m_errorMessage = errorText("Cannot access the Internet");
    return;
  }
  DWORD timeout = 0, timeoutSize = sizeof timeout;
  // A connect timeout above 5000 ms is lowered for this request; timeout keeps the old value so
  // that it can be restored at the end.
  const bool capped =
      InternetQueryOptionA(m_internet, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, &timeoutSize) && timeout > 5000;
  if (capped) {
    DWORD limit = 5000;
    InternetSetOptionA(m_internet, INTERNET_OPTION_CONNECT_TIMEOUT, &limit, sizeof limit);
  }
  static const char kHeaders[] = "Accept:*/*\r\n\r\n";
  QLCStr url(uri);
  m_request = InternetOpenUrlA(m_internet, url.narrow().c_str(), kHeaders, static_cast<DWORD>(std::strlen(kHeaders)),
                               INTERNET_FLAG_RELOAD, 0);
  if (!m_request) {
    m_errorMessage = errorText("Cannot open URL");
  } else {
    char status[100];
    DWORD statusSize = sizeof status;
    if (!HttpQueryInfoA(m_request, HTTP_QUERY_STATUS_CODE, status, &statusSize, nullptr)) {
      m_errorMessage = errorText("Cannot get HTTP status");
    } else {
      // The status comes as text with its length in statusSize, and atoi turns "404" into 404.
      const std::string text(status, statusSize);
      const int code = std::atoi(text.c_str());
      if (code >= 200 && code <= 299) {
        // The bytes ready now set the size of each later read. With 0 the stream still counts as
        // open, but underflow reports the end at once.
        DWORD available = 0;
        if (!InternetQueryDataAvailable(m_request, &available, 0, 0)) available = 0;
        m_bufferSize = available;
        m_buffer.reset(new char[m_bufferSize + kPutBack]);
        char type[256];
        DWORD typeSize = sizeof type;
        if (HttpQueryInfoA(m_request, HTTP_QUERY_CONTENT_TYPE, type, &typeSize, nullptr)) {
          m_contentType = icu::UnicodeString::fromUTF8(std::string(type, typeSize));
          const int32_t semicolon = m_contentType.indexOf(u';');
          if (semicolon >= 0) {
            m_contentType.truncate(semicolon);
            m_contentType.trim();
          }
        }
        // An empty get area sends the first read to underflow.
        setg(m_buffer.get(), m_buffer.get(), m_buffer.get());
      } else {
        m_errorMessage = icu::UnicodeString(u"HTTP status is ") + icu::UnicodeString::fromUTF8(text);
      }
    }
  }
  if (capped) InternetSetOptionA(m_internet, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
}

QLHttpStreamBuf::~QLHttpStreamBuf() {
  if (m_request) InternetCloseHandle(m_request);
  if (m_internet) InternetCloseHandle(m_internet);
}

QLHttpStreamBuf::int_type QLHttpStreamBuf::underflow() {
  if (!m_buffer) return traits_type::eof();
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  // Up to 16 consumed bytes move to the front so that they can be put back. After a block of 100,
  // bytes 84 to 99 land at 0 to 15 and up to 100 new ones follow, within the 116 allocated.
  const std::ptrdiff_t keep = std::min<std::ptrdiff_t>(gptr() - eback(), kPutBack);
  std::memmove(m_buffer.get(), gptr() - keep, static_cast<size_t>(keep));
  DWORD got = 0;
  if (m_bufferSize == 0 || !InternetReadFile(m_request, m_buffer.get() + keep, m_bufferSize, &got) || got == 0)
    return traits_type::eof();
  setg(m_buffer.get(), m_buffer.get() + keep, m_buffer.get() + keep + got);
  return traits_type::to_int_type(*gptr());
}

}  // namespace QelCommon
