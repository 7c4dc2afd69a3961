#!/usr/bin/python3
"""A test server on 127.0.0.1 only: prints "PORT n" once listening, serves until killed.

/big       200, 1 MiB of bytes (i * 7 + i // 251) % 256, application/octet-stream
/html      200, "<p>hi</p>", text/html; charset=UTF-8
/plain     200, "plain", text/plain
/empty     200, no body
/missing   404
/redirect  302 to /html
/headers   200, the request's Accept header and its User-Agent, one a line
"""
import http.server
import sys

BIG = bytes((i * 7 + i // 251) % 256 for i in range(1 << 20))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body=b"", ctype=None, extra=()):
        self.send_response(status)
        if ctype:
            self.send_header("Content-Type", ctype)
        for k, v in extra:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        p = self.path
        if p == "/big":
            self.send(200, BIG, "application/octet-stream")
        elif p == "/html":
            self.send(200, b"<p>hi</p>", "text/html; charset=UTF-8")
        elif p == "/plain":
            self.send(200, b"plain", "text/plain")
        elif p == "/empty":
            self.send(200, b"", "text/plain")
        elif p == "/redirect":
            self.send(302, b"", None, [("Location", "/html")])
        elif p == "/headers":
            text = "%s\n%s\n" % (self.headers.get("Accept"), self.headers.get("User-Agent"))
            self.send(200, text.encode(), "text/plain")
        else:
            self.send(404, b"not here", "text/plain")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("PORT %d" % server.server_address[1], flush=True)
server.serve_forever()
