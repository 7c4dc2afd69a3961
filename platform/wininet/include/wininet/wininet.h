// The HTTP client functions of the platform's Internet layer that the older common library
// calls, over libcurl: one GET per request handle, HTTP and HTTPS only, certificates verified.
#pragma once

#include <cstdint>

#include "win32/last_error.h"
#include "win32/win32_types.h"

using HINTERNET = void*;
using DWORD_PTR = uintptr_t;

constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
// Milliseconds, as a DWORD; read and set on a session handle only.
constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
// Answered only for a null handle, and can be queried but not set.
constexpr DWORD INTERNET_OPTION_PROXY = 38;
constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000u;
constexpr DWORD HTTP_QUERY_CONTENT_TYPE = 1;
constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;

// Error codes (GetLastError) of the functions below.
constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
// Also covers a TLS handshake that failed for another reason than the certificate.
constexpr DWORD ERROR_INTERNET_SEC_CERT_ERRORS = 12055;
constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER_WININET = 122;

// InternetQueryOptionA fills this with both pointers null, so the caller has no strings to free.
struct INTERNET_PROXY_INFO {
  DWORD dwAccessType;
  const char* lpszProxy;
  const char* lpszProxyBypass;
};

extern "C" {
// The returned session must be given to InternetCloseHandle.
HINTERNET InternetOpenA(const char* agent, DWORD accessType, const char* proxy, const char* proxyBypass,
                        DWORD flags);
// Blocks until the first body bytes arrive or the transfer ends. An HTTP error status such as 404
// still yields a handle; null means that no usable response came. A headersLength of 0xFFFFFFFF
// means that headers ends at its terminator.
HINTERNET InternetOpenUrlA(HINTERNET internet, const char* url, const char* headers, DWORD headersLength,
                           DWORD flags, DWORD_PTR context);
// bufferLength is the capacity on entry and the text's length on success, without the terminator.
BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, void* buffer, DWORD* bufferLength, DWORD* index);
BOOL InternetQueryDataAvailable(HINTERNET request, DWORD* bytesAvailable, DWORD flags, DWORD_PTR context);
// Success with *bytesRead at 0, when bytes were asked for, marks the end of the body.
BOOL InternetReadFile(HINTERNET request, void* buffer, DWORD bytesToRead, DWORD* bytesRead);
BOOL InternetCloseHandle(HINTERNET handle);
BOOL InternetQueryOptionA(HINTERNET handle, DWORD option, void* buffer, DWORD* bufferLength);
BOOL InternetSetOptionA(HINTERNET handle, DWORD option, void* buffer, DWORD bufferLength);
}
