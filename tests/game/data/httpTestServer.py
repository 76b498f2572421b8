# The web server of the HTTP object's tests: files of the folder it starts
# in as python3 -m http.server serves them (404 for others), and
#   /echo...      the request line's target as the body, without a line end
#   /chunked      "ab\ncd\nlast" in chunks of 3, 4 and 4 bytes
#   POST anything "POST <target>" and the body, a line each
# It prints "PORT <n>" once it listens on 127.0.0.1.
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.startswith("/echo"):
            self.reply(self.path.encode("latin-1"))
        elif self.path == "/chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
            self.end_headers()
            for part in (b"ab\n", b"cd\n", b"last"):
                self.wfile.write(b"%x;ext=1\r\n%s\r\n" % (len(part), part))
            self.wfile.write(b"0\r\n\r\nafter the end\n")
            self.close_connection = True
        else:
            super().do_GET()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        self.reply(b"POST " + self.path.encode("latin-1") + b"\n" + body + b"\n")

    def reply(self, body):
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print("PORT %d" % server.server_address[1], flush=True)
sys.stdout.flush()
server.serve_forever()
