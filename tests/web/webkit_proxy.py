"""The network as webkit_player.py's browser sees it: an HTTP proxy on
127.0.0.1 that every request of the browser goes through (MiniBrowser's
--proxy, which WebKitGTK heeds for 127.0.0.1 too), since WebKit's driver has
no way to take the network away nor to list what the browser asked for.

It passes each request on to its host, on this machine only, and the answer
back as it came, byte for byte; it notes every URL asked for; and while the
network is gone it cuts every connection and answers none, as a browser with
no network finds nothing there (a failed fetch, not an error page).

    proxy = Proxy(); ... proxy.address, proxy.gone = True, proxy.requested(), proxy.close()
"""

import socket
import threading
import urllib.parse

# Hosts that are this machine: nothing else is ever reached.
HERE = {"127.0.0.1", "localhost", "::1"}


class Proxy:
    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.address = "http://127.0.0.1:%d" % self.listener.getsockname()[1]
        self.lock = threading.Lock()
        self.asked = []
        self.sockets = set()
        self._gone = False
        self.closed = False
        self.thread = threading.Thread(target=self.accept, daemon=True)
        self.thread.start()

    @property
    def gone(self):
        return self._gone

    @gone.setter
    def gone(self, gone):
        with self.lock:
            self._gone = gone
            sockets = list(self.sockets) if gone else []
        # The connections the browser keeps open are cut too, or they would
        # still be answered.
        for connection in sockets:
            cut(connection)

    def requested(self):
        """Every URL asked for since the last call."""
        with self.lock:
            asked, self.asked = self.asked, []
        return asked

    def close(self):
        self.closed = True
        self.gone = True
        cut(self.listener)
        self.listener.close()
        self.thread.join()

    def accept(self):
        while not self.closed:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(client,), daemon=True).start()

    def keep(self, connection):
        with self.lock:
            if self._gone:
                return False
            self.sockets.add(connection)
            return True

    def serve(self, client):
        upstream = None
        try:
            if not self.keep(client):
                return
            reader = client.makefile("rb")
            upstream, upstream_reader, target = None, None, None
            while True:
                head = read_head(reader)
                if not head:
                    return
                method, url, version = head[0].decode("latin-1").split(" ", 2)
                with self.lock:
                    self.asked.append(url if method != "CONNECT" else "https://" + url)
                parts = urllib.parse.urlsplit(url)
                if method == "CONNECT" or parts.scheme != "http" or parts.hostname not in HERE:
                    return
                headers = [line for line in head[1:] if not line.lower().startswith((b"proxy-connection:",
                                                                                      b"proxy-authorization:"))]
                length = content_length(headers)
                body = reader.read(length) if length else b""
                port = parts.port or 80
                if target != (parts.hostname, port):
                    if upstream:
                        upstream.close()
                    upstream = socket.create_connection((parts.hostname, port))
                    if not self.keep(upstream):
                        return
                    upstream_reader, target = upstream.makefile("rb"), (parts.hostname, port)
                path = urllib.parse.urlunsplit(("", "", parts.path or "/", parts.query, ""))
                upstream.sendall(f"{method} {path} {version}".encode("latin-1") + b"\r\n"
                                 + b"".join(line + b"\r\n" for line in headers) + b"\r\n" + body)
                answer = read_head(upstream_reader)
                if not answer:
                    return
                client.sendall(b"".join(line + b"\r\n" for line in answer) + b"\r\n")
                status = int(answer[0].split(b" ", 2)[1])
                if method == "HEAD" or status in (204, 304) or 100 <= status < 200:
                    pass
                elif field(answer[1:], b"transfer-encoding").lower() == b"chunked":
                    relay_chunks(upstream_reader, client)
                elif content_length(answer[1:]) is not None:
                    relay(upstream_reader, client, content_length(answer[1:]))
                else:
                    relay(upstream_reader, client, None)
                    return
                if b"close" in (field(answer[1:], b"connection").lower(), field(headers, b"connection").lower()):
                    return
        except OSError:
            return
        finally:
            for connection in (client, upstream):
                if connection:
                    with self.lock:
                        self.sockets.discard(connection)
                    connection.close()


def cut(connection):
    try:
        connection.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass


def read_head(reader):
    """A request's or an answer's first line and headers, without their line
    ends; nothing at the connection's end."""
    lines = []
    while True:
        line = reader.readline(65537)
        if not line:
            return None
        line = line.rstrip(b"\r\n")
        if not line:
            if lines:
                return lines
            continue
        lines.append(line)


def field(lines, name):
    """A header's value among `lines` (a head's lines but its first)."""
    for line in lines:
        key, _, value = line.partition(b":")
        if key.strip().lower() == name:
            return value.strip()
    return b""


def content_length(lines):
    value = field(lines, b"content-length")
    return int(value) if value else None


def relay(reader, client, length):
    """`length` bytes, or all until the end when None."""
    while length is None or length > 0:
        data = reader.read1(65536 if length is None else min(length, 65536))
        if not data:
            if length:
                raise OSError("the answer ended early")
            return
        client.sendall(data)
        if length is not None:
            length -= len(data)


def relay_chunks(reader, client):
    while True:
        size_line = reader.readline(65537)
        client.sendall(size_line)
        size = int(size_line.split(b";")[0].strip() or b"0", 16)
        if size == 0:
            while True:
                trailer = reader.readline(65537)
                client.sendall(trailer)
                if trailer in (b"\r\n", b"\n", b""):
                    return
        relay(reader, client, size + 2)
