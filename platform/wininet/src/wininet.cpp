/*
 * Runs each GET on its own pair of libcurl handles and turns libcurl's callbacks into blocking
 * reads on the caller's thread. A session supplies the agent and connect timeout when a request is
 * opened; the request keeps no link to it afterwards. drive() pumps the transfer, onBody() gathers
 * the bytes in the request's buffer, and InternetReadFile takes them out. Handles are plain
 * pointers told apart by a tag, and failures leave their reason in SetLastError. Nothing locks a
 * request, so two threads must not use one at the same time.
 */
#include "wininet/wininet.h"

#include <curl/curl.h>

#include <algorithm>
#include <strings.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSessionTag = 0x53455353;  // a handle's kind, checked on every call
constexpr uint32_t kRequestTag = 0x52455155;

// The tag must stay the first member here and in Request: sessionOf and requestOf read it through
// a cast before they know which kind the handle points to.
struct Session {
  uint32_t tag = kSessionTag;
  std::string agent;
  DWORD connectTimeoutMs = 60000;
};

// Owns both curl handles and the header list until InternetCloseHandle. The result field means
// something only once done is true.
struct Request {
  uint32_t tag = kRequestTag;
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* headers = nullptr;
  std::string pending;  // body bytes received and not read yet
  bool done = false;
  CURLcode result = CURLE_OK;
  // Set by onBody when the buffer is full, cleared by drive before it resumes the transfer.
  bool paused = false;
};

// One table from the transfer library's failures to the platform's error numbers.
DWORD errorOf(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE: return ERROR_INTERNET_SEC_CERT_ERRORS;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_PARTIAL_FILE: return ERROR_INTERNET_CONNECTION_ABORTED;
    // Everything else lands here, for example a chain of more than ten redirects.
    default: return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

constexpr size_t kMaxPending = 1 << 20;  // the transfer pauses beyond this until the caller reads

// Called by libcurl from inside drive. Returning a count other than the one offered would abort
// the transfer, while the pause code makes libcurl keep this chunk and deliver it again later, so
// nothing is lost. The limit is tested before appending, so the buffer can pass it by one chunk:
// at 1048575 bytes a chunk of 16384 is still taken.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Request*>(user);
  if (r->pending.size() >= kMaxPending) {
    r->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  r->pending.append(data, size * count);
  return size * count;
}

// Moves the transfer on until body bytes are waiting or it has ended.
void drive(Request* r) {
  // The flag is cleared first because curl_easy_pause may call onBody at once, and that call may
  // set it again.
  if (r->paused && r->pending.size() < kMaxPending) {
    r->paused = false;
    curl_easy_pause(r->easy, CURLPAUSE_CONT);
  }
  // Bytes already waiting skip the loop, so a caller that has not emptied the buffer causes no
  // network work here.
  while (!r->done && r->pending.empty()) {
    int running = 0;
    curl_multi_perform(r->multi, &running);
    int left = 0;
    // The end of a transfer, good or bad, is reported only through this message queue, which is
    // read until empty.
    while (CURLMsg* m = curl_multi_info_read(r->multi, &left))
      if (m->msg == CURLMSG_DONE) {
        r->done = true;
        r->result = m->data.result;
      }
    if (r->done || !r->pending.empty()) break;
    if (r->paused) break;
    // Sleeps until a socket is ready or 200 ms have passed, instead of spinning.
    curl_multi_poll(r->multi, nullptr, 0, 200, nullptr);
  }
}

Session* sessionOf(HINTERNET h) {
  auto* s = static_cast<Session*>(h);
  return s && s->tag == kSessionTag ? s : nullptr;
}

Request* requestOf(HINTERNET h) {
  auto* r = static_cast<Request*>(h);
  return r && r->tag == kRequestTag ? r : nullptr;
}

// Returns 0 so that BOOL functions can write "return fail(...)"; the functions that return handles
// call it and then return null.
BOOL fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// libcurl's global setup must run once before other use, and call_once keeps that true when
// several threads open sessions together.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

extern "C" {

HINTERNET InternetOpenA(const char* agent, DWORD, const char*, const char*, DWORD) {
  globalInit();
  auto* s = new Session;
  if (agent) s->agent = agent;
  return s;
}

HINTERNET InternetOpenUrlA(HINTERNET internet, const char* url, const char* headers, DWORD headersLength,
                           DWORD, DWORD_PTR) {
  Session* s = sessionOf(internet);
  if (!s || !url) {
    fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  // Only HTTP and HTTPS are fetched; other schemes are refused by name.
  const char* colon = std::strchr(url, ':');
  // For "data:text/plain,abc" this is "data", which is refused as a scheme; a text without any
  // colon is reported as an invalid URL instead.
  const std::string scheme = colon ? std::string(url, colon) : std::string();
  if (strcasecmp(scheme.c_str(), "http") != 0 && strcasecmp(scheme.c_str(), "https") != 0) {
    fail(colon ? ERROR_INTERNET_UNRECOGNIZED_SCHEME : ERROR_INTERNET_INVALID_URL);
    return nullptr;
  }
  auto* r = new Request;
  r->easy = curl_easy_init();
  r->multi = curl_multi_init();
  if (headers) {
    // The block need not be terminated when a length is given, so it is copied by that length
    // first.
    const std::string text(headers, headersLength == 0xFFFFFFFFu ? std::strlen(headers) : headersLength);
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      if (end > start) r->headers = curl_slist_append(r->headers, text.substr(start, end - start).c_str());
      start = end + 2;
    }
  }
  curl_easy_setopt(r->easy, CURLOPT_URL, url);
  curl_easy_setopt(r->easy, CURLOPT_USERAGENT, s->agent.c_str());
  // libcurl copies the URL and agent strings but not this list, which therefore has to live as
  // long as the transfer.
  curl_easy_setopt(r->easy, CURLOPT_HTTPHEADER, r->headers);
  curl_easy_setopt(r->easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are held to the same two schemes, since the check above saw only the first URL.
  curl_easy_setopt(r->easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(r->easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(r->easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(r->easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s->connectTimeoutMs));
  curl_easy_setopt(r->easy, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(r->easy, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(r->easy, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to name the host that was asked for.
  curl_easy_setopt(r->easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(r->easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(r->easy, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(r->easy, CURLOPT_WRITEDATA, r);
  curl_multi_add_handle(r->multi, r->easy);
  // Running up to the first body bytes means the final status and content type are known when the
  // handle is returned.
  drive(r);
  if (r->done && r->result != CURLE_OK) {
    // Taken before the close, which frees r.
    const DWORD error = errorOf(r->result);
    InternetCloseHandle(r);
    fail(error);
    return nullptr;
  }
  return r;
}

BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, void* buffer, DWORD* bufferLength, DWORD*) {
  Request* r = requestOf(request);
  if (!r || !bufferLength) return fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  std::string value;
  // The level is compared whole, so one combined with modifier flags ends in the header-not-found
  // error.
  if (infoLevel == HTTP_QUERY_STATUS_CODE) {
    long code = 0;
    curl_easy_getinfo(r->easy, CURLINFO_RESPONSE_CODE, &code);
    if (code == 0) return fail(ERROR_HTTP_HEADER_NOT_FOUND);
    value = std::to_string(code);
  } else if (infoLevel == HTTP_QUERY_CONTENT_TYPE) {
    const char* type = nullptr;
    curl_easy_getinfo(r->easy, CURLINFO_CONTENT_TYPE, &type);
    if (!type) return fail(ERROR_HTTP_HEADER_NOT_FOUND);
    value = type;
  } else {
    return fail(ERROR_HTTP_HEADER_NOT_FOUND);
  }
  // The size reported on failure counts the terminator and the one on success does not: "200"
  // needs 4 bytes and then reports 3.
  if (!buffer || *bufferLength < value.size() + 1) {
    *bufferLength = static_cast<DWORD>(value.size() + 1);
    return fail(ERROR_INSUFFICIENT_BUFFER_WININET);
  }
  std::memcpy(buffer, value.c_str(), value.size() + 1);
  *bufferLength = static_cast<DWORD>(value.size());
  return 1;
}

BOOL InternetQueryDataAvailable(HINTERNET request, DWORD* bytesAvailable, DWORD, DWORD_PTR) {
  Request* r = requestOf(request);
  if (!r || !bytesAvailable) return fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  drive(r);
  // Bytes received before a failure are handed out first; the error shows only when the buffer is
  // empty.
  if (r->pending.empty() && r->done && r->result != CURLE_OK) return fail(errorOf(r->result));
  *bytesAvailable = static_cast<DWORD>(r->pending.size());
  return 1;
}

BOOL InternetReadFile(HINTERNET request, void* buffer, DWORD bytesToRead, DWORD* bytesRead) {
  Request* r = requestOf(request);
  if (!r || !bytesRead || (!buffer && bytesToRead)) return fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  *bytesRead = 0;
  drive(r);
  if (r->pending.empty() && r->done && r->result != CURLE_OK) return fail(errorOf(r->result));
  // Gives what is waiting rather than filling the buffer, so callers loop until they read 0.
  const size_t n = std::min<size_t>(bytesToRead, r->pending.size());
  std::memcpy(buffer, r->pending.data(), n);
  r->pending.erase(0, n);
  *bytesRead = static_cast<DWORD>(n);
  return 1;
}

BOOL InternetCloseHandle(HINTERNET handle) {
  if (Request* r = requestOf(handle)) {
    r->tag = 0;
    // The order matters: the easy handle leaves the multi handle before either is destroyed, and
    // the header list goes after the transfer that points to it.
    curl_multi_remove_handle(r->multi, r->easy);
    curl_easy_cleanup(r->easy);
    curl_multi_cleanup(r->multi);
    curl_slist_free_all(r->headers);
    delete r;
    return 1;
  }
  if (Session* s = sessionOf(handle)) {
    s->tag = 0;
    delete s;
    return 1;
  }
  return fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
}

BOOL InternetQueryOptionA(HINTERNET handle, DWORD option, void* buffer, DWORD* bufferLength) {
  if (!bufferLength || !buffer) return fail(ERROR_INSUFFICIENT_BUFFER_WININET);
  if (option == INTERNET_OPTION_PROXY && !handle) {
    if (*bufferLength < sizeof(INTERNET_PROXY_INFO)) return fail(ERROR_INSUFFICIENT_BUFFER_WININET);
    // The system's settings (the environment's proxy variables) apply.
    *static_cast<INTERNET_PROXY_INFO*>(buffer) = INTERNET_PROXY_INFO{INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr};
    *bufferLength = sizeof(INTERNET_PROXY_INFO);
    return 1;
  }
  if (option == INTERNET_OPTION_CONNECT_TIMEOUT) {
    Session* s = sessionOf(handle);
    if (!s) return fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    if (*bufferLength < sizeof(DWORD)) return fail(ERROR_INSUFFICIENT_BUFFER_WININET);
    *static_cast<DWORD*>(buffer) = s->connectTimeoutMs;
    *bufferLength = sizeof(DWORD);
    return 1;
  }
  return fail(ERROR_INTERNET_INVALID_OPTION);
}

BOOL InternetSetOptionA(HINTERNET handle, DWORD option, void* buffer, DWORD bufferLength) {
  if (option != INTERNET_OPTION_CONNECT_TIMEOUT) return fail(ERROR_INTERNET_INVALID_OPTION);
  Session* s = sessionOf(handle);
  if (!s) return fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  if (!buffer || bufferLength < sizeof(DWORD)) return fail(ERROR_INSUFFICIENT_BUFFER_WININET);
  // Affects requests opened from now on; those already open keep the timeout they were given.
  s->connectTimeoutMs = *static_cast<const DWORD*>(buffer);
  return 1;
}

}  // extern "C"
