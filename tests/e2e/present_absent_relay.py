#!/usr/bin/env python3
"""An X connection relay that says the server has no Present extension.

Debian's Xvfb cannot be started without Present, so the window's fallback
is tested through this relay: it listens on 127.0.0.1, port 6000 + N for
the first free display number N from 50, passes every connection on to the
X server's own socket, and answers a QueryExtension for "Present" as absent
(the reply's `present` byte and opcodes cleared). Everything else passes as
it is. It writes the display's TCP name, 127.0.0.1:N, to READY_FILE once it
listens, and ends by itself after SECONDS.

  present_absent_relay.py SERVER_DISPLAY READY_FILE SECONDS
"""

import socket
import struct
import sys
import threading
import time

QUERY_EXTENSION = 98
REPLY = 1
GENERIC_EVENT = 35


def read_exactly(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def padded(length):
    return (length + 3) & ~3


class Connection:
    """One client: its requests counted, the replies to its queries for
    Present rewritten."""

    def __init__(self, client, server):
        self.client = client
        self.server = server
        self.order = "<"
        self.hidden = set()  # sequence numbers (16 bits) of the queries for Present
        self.lock = threading.Lock()
        self.setup_read = threading.Event()

    def requests(self):
        head = read_exactly(self.client, 12)
        self.order = "<" if head[0:1] == b"l" else ">"
        self.setup_read.set()
        name_length, data_length = struct.unpack(self.order + "HH", head[6:10])
        rest = read_exactly(self.client, padded(name_length) + padded(data_length))
        self.server.sendall(head + rest)
        sequence = 0
        while True:
            header = read_exactly(self.client, 4)
            (length,) = struct.unpack(self.order + "H", header[2:4])
            extra = b""
            if length == 0:  # BIG-REQUESTS: a 32-bit length follows
                extra = read_exactly(self.client, 4)
                (length,) = struct.unpack(self.order + "I", extra)
            body = read_exactly(self.client, length * 4 - 4 - len(extra))
            sequence = (sequence + 1) & 0xFFFF
            if header[0] == QUERY_EXTENSION:
                (name_length,) = struct.unpack(self.order + "H", body[0:2])
                if body[4:4 + name_length] == b"Present":
                    with self.lock:
                        self.hidden.add(sequence)
            self.server.sendall(header + extra + body)

    def replies(self):
        self.setup_read.wait()
        head = read_exactly(self.server, 8)
        (length,) = struct.unpack(self.order + "H", head[6:8])
        self.client.sendall(head + read_exactly(self.server, length * 4))
        while True:
            message = bytearray(read_exactly(self.server, 32))
            kind = message[0] & 0x7F
            if kind in (REPLY, GENERIC_EVENT):
                (length,) = struct.unpack(self.order + "I", message[4:8])
                message += read_exactly(self.server, length * 4)
            if kind == REPLY:
                (sequence,) = struct.unpack(self.order + "H", message[2:4])
                with self.lock:
                    hidden = sequence in self.hidden
                    self.hidden.discard(sequence)
                if hidden:
                    message[8:12] = b"\0\0\0\0"  # not present, no opcode, event or error
            self.client.sendall(bytes(message))

    def run(self):
        def pump(direction):
            try:
                direction()
            except (EOFError, OSError):
                pass
            self.setup_read.set()
            for sock in (self.client, self.server):
                try:
                    sock.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

        for direction in (self.requests, self.replies):
            threading.Thread(target=pump, args=(direction,), daemon=True).start()


def server_address(display):
    """The local socket the X server of `display` (":N") listens on, as the
    system lists it: a path in the X socket folder, else the abstract one."""
    name = "/.X11-unix/X" + display.lstrip(":").split(".")[0]
    with open("/proc/net/unix", encoding="utf-8") as sockets:
        paths = [fields[-1] for fields in (line.split() for line in sockets)
                 if len(fields) == 8 and fields[-1].endswith(name)]
    for path in paths:
        if not path.startswith("@"):
            return path
    if paths:
        return "\0" + paths[0][1:]
    raise SystemExit(f"no X server listens for {display}")


def main():
    server_display, ready_file, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    server_path = server_address(server_display)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    for number in range(50, 200):
        try:
            listener.bind(("127.0.0.1", 6000 + number))
            break
        except OSError:
            continue
    else:
        print("no free display number", file=sys.stderr)
        return 1
    listener.listen(16)
    listener.settimeout(0.5)
    with open(ready_file, "w", encoding="ascii") as ready:
        ready.write(f"127.0.0.1:{number}\n")
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            client, _ = listener.accept()
        except socket.timeout:
            continue
        client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.connect(server_path)
        Connection(client, server).run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
