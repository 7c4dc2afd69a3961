// The HTTP client functions against a local Python server.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>

#include <string>

#include "local_http_server.h"
#include "wininet/wininet.h"

namespace wininet_test {

const std::string kServer = std::string(FORMPEN_SOURCE_DIR) + "/platform/wininet/tests/http_server.py";

// Returns the header's text or "error N", so a failed query shows its code in the comparison.
std::string query(HINTERNET request, DWORD level) {
  char text[256];
  DWORD length = sizeof text;
  if (!HttpQueryInfoA(request, level, text, &length, nullptr)) return "error " + std::to_string(GetLastError());
  // Built from the returned length, which leaves out the terminator.
  return std::string(text, length);
}

std::string body(HINTERNET request) {
  std::string out;
  // Far smaller than the /big body, which therefore takes at least 350 reads.
  char block[3000];
  DWORD got = 0;
  while (InternetReadFile(request, block, sizeof block, &got) && got > 0) out.append(block, got);
  return out;
}

// A port nothing listens on: bound and closed again.
int closedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 here, so the system picks a free one, and getsockname reads it back.
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

TEST(WinINet, GetRequests) {
  fptest_http::LocalHttpServer server(kServer);
  // Stops here if the server did not start, as its URLs would lead nowhere.
  ASSERT_GT(server.port(), 0);
  HINTERNET internet = InternetOpenA("Typeloom 1.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  ASSERT_NE(internet, nullptr);
  DWORD timeout = 0, size = sizeof timeout;
  ASSERT_TRUE(InternetQueryOptionA(internet, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, &size));
  // The default has to be above the 5000 ms set next, or the cap would change nothing.
  EXPECT_GT(timeout, 5000u);
  DWORD capped = 5000;
  EXPECT_TRUE(InternetSetOptionA(internet, INTERNET_OPTION_CONNECT_TIMEOUT, &capped, sizeof capped));

  const char* accept = "Accept:*/*\r\n\r\n";
  // /redirect expects the status of the page it leads to, since redirects are followed. /empty has
  // no body bytes, so opening it returns through the end of the transfer. /missing shows that a
  // 404 still gives a handle with headers to query.
  struct Case {
    const char* path;
    const char* status;
    const char* type;
  } cases[] = {{"/html", "200", "text/html; charset=UTF-8"}, {"/redirect", "200", "text/html; charset=UTF-8"},
               {"/empty", "200", "text/plain"}, {"/missing", "404", "text/plain"}};
  for (const Case& c : cases) {
    HINTERNET request = InternetOpenUrlA(internet, server.url(c.path).c_str(), accept, 14, INTERNET_FLAG_RELOAD, 0);
    ASSERT_NE(request, nullptr) << c.path;
    EXPECT_EQ(query(request, HTTP_QUERY_STATUS_CODE), c.status) << c.path;
    EXPECT_EQ(query(request, HTTP_QUERY_CONTENT_TYPE), c.type) << c.path;
    EXPECT_TRUE(InternetCloseHandle(request));
  }
  HINTERNET headers = InternetOpenUrlA(internet, server.url("/headers").c_str(), accept, 14, INTERNET_FLAG_RELOAD, 0);
  // The server echoes the two headers it received: the Accept line from the header block and the
  // agent given to InternetOpenA.
  EXPECT_EQ(body(headers), "*/*\nTypeloom 1.0\n");
  InternetCloseHandle(headers);

  HINTERNET big = InternetOpenUrlA(internet, server.url("/big").c_str(), accept, 14, INTERNET_FLAG_RELOAD, 0);
  DWORD available = 0;
  // Asking for the available count takes nothing away, so the body read afterwards must still have
  // its full size.
  EXPECT_TRUE(InternetQueryDataAvailable(big, &available, 0, 0));
  EXPECT_GT(available, 0u);
  const std::string bytes = body(big);
  ASSERT_EQ(bytes.size(), 1u << 20);
  // Checks every 4099th byte by its position, so lost, repeated or reordered blocks show up. At i
  // = 4099 the value is (28693 + 16) % 256 = 37. The cast matters because bytes above 127 may be
  // negative as char.
  for (size_t i = 0; i < bytes.size(); i += 4099) ASSERT_EQ(static_cast<unsigned char>(bytes[i]), (i * 7 + i / 251) % 256);
  InternetCloseHandle(big);

  const std::string closed = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
  EXPECT_EQ(InternetOpenUrlA(internet, closed.c_str(), accept, 14, INTERNET_FLAG_RELOAD, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_CANNOT_CONNECT);
  // These two schemes are refused before any transfer starts, so neither needs the server.
  EXPECT_EQ(InternetOpenUrlA(internet, "data:text/plain,abc", accept, 14, INTERNET_FLAG_RELOAD, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_UNRECOGNIZED_SCHEME);
  EXPECT_EQ(InternetOpenUrlA(internet, "file:///etc/passwd", accept, 14, INTERNET_FLAG_RELOAD, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_UNRECOGNIZED_SCHEME);
  INTERNET_PROXY_INFO proxy{};
  DWORD proxySize = sizeof proxy;
  // The proxy settings belong to no session, hence the null handle.
  EXPECT_TRUE(InternetQueryOptionA(nullptr, INTERNET_OPTION_PROXY, &proxy, &proxySize));
  EXPECT_TRUE(InternetCloseHandle(internet));
  EXPECT_FALSE(InternetCloseHandle(nullptr));
}

}  // namespace wininet_test
