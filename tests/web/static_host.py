"""A folder served on 127.0.0.1 as the static hosts that serve such sites do:
text (HTML, CSS, JavaScript, JSON, SVG, WebAssembly) gzipped for a browser
that accepts it, fonts and pictures as they are; an ETag on every file, which
a revalidation answers with 304; and a short Cache-Control lifetime. It
counts what it sends, so that a visit's bytes are those that crossed the
network, the service worker's own fetches included.

    with StaticHost(folder) as host: ... host.origin, host.sent, host.stop()

host.hold(path) keeps every request for that path waiting until the event it
returns is set, so that a test can act while the browser waits for a file.
"""

import gzip
import hashlib
import http.server
import mimetypes
import os
import socket
import threading
import urllib.parse

# What the usual hosts compress: text, and WebAssembly; fonts in WOFF2 and
# PNG pictures are compressed already.
COMPRESSED = ("text/", "application/javascript", "application/json", "application/manifest+json",
              "image/svg+xml", "application/wasm")
TYPES = {".html": "text/html; charset=utf-8", ".css": "text/css; charset=utf-8", ".txt": "text/plain; charset=utf-8",
         ".js": "text/javascript; charset=utf-8", ".mjs": "text/javascript; charset=utf-8",
         ".webmanifest": "application/manifest+json", ".wasm": "application/wasm", ".woff2": "font/woff2"}
LIFETIME = "max-age=600"


class StaticHost:
    def __init__(self, root):
        self.root = root
        self.sent = []  # (path, status, bytes on the wire, headers included)
        self.lock = threading.Lock()
        self.connections = set()  # open ones, which a stop closes too
        self.held = {}  # path: the event that its requests wait for
        host = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def setup(self):
                super().setup()
                with host.lock:
                    host.connections.add(self.connection)

            def finish(self):
                with host.lock:
                    host.connections.discard(self.connection)
                super().finish()

            def do_HEAD(self):
                self.answer(with_body=False)

            def do_GET(self):
                self.answer(with_body=True)

            def answer(self, with_body):
                path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
                with host.lock:
                    gate = host.held.get(path)
                if gate:
                    gate.wait()
                file = os.path.normpath(os.path.join(host.root, path.lstrip("/")))
                if os.path.isdir(file):
                    file = os.path.join(file, "index.html")
                if not file.startswith(os.path.abspath(host.root)) or not os.path.isfile(file):
                    return self.send(path, 404, {"Content-Type": "text/plain"}, b"not here\n", with_body)
                with open(file, "rb") as opened:
                    body = opened.read()
                kind = TYPES.get(os.path.splitext(file)[1]) or mimetypes.guess_type(file)[0] or "application/octet-stream"
                headers = {"Content-Type": kind, "Cache-Control": LIFETIME}
                encoding = "gzip" if kind.startswith(COMPRESSED) else None
                if encoding:
                    headers["Vary"] = "Accept-Encoding"
                    if "gzip" not in self.headers.get("Accept-Encoding", ""):
                        encoding = None
                etag = '"' + hashlib.sha256(body).hexdigest()[:16] + (f"-{encoding}" if encoding else "") + '"'
                headers["ETag"] = etag
                if etag in [tag.strip() for tag in self.headers.get("If-None-Match", "").split(",")]:
                    return self.send(path, 304, headers, b"", with_body)
                if encoding:
                    body = gzip.compress(body, compresslevel=9, mtime=0)
                    headers["Content-Encoding"] = encoding
                return self.send(path, 200, headers, body, with_body)

            def send(self, path, status, headers, body, with_body):
                self.send_response(status)
                for name, value in headers.items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                if with_body and status != 304:
                    self.wfile.write(body)
                    self.head_size += len(body)
                with host.lock:
                    host.sent.append((path, status, self.head_size))

            def flush_headers(self):
                # The status line and the headers, as they go out.
                self.head_size = sum(len(line) for line in getattr(self, "_headers_buffer", []))
                super().flush_headers()

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.stopped = False

    def bytes_sent(self):
        with self.lock:
            return sum(size for _, _, size in self.sent)

    def hold(self, path):
        gate = threading.Event()
        with self.lock:
            self.held[path] = gate
        return gate

    def stop(self):
        """Stops serving: every later request finds nothing listening."""
        if not self.stopped:
            self.stopped = True
            with self.lock:
                for gate in self.held.values():
                    gate.set()
            self.server.shutdown()
            self.server.server_close()
            self.thread.join()
            # A browser keeps its connections open for more requests: they
            # are cut as well, or they would still be answered.
            with self.lock:
                for connection in self.connections:
                    try:
                        connection.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.stop()
