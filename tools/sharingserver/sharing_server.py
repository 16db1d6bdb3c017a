#!/usr/bin/env python3
"""A workspace-sharing store on loopback, for the tests of the sharing client.

Keeps named classes and their objects in memory and answers the store's
framed requests ([int32 id][int32 length][payload], little-endian). Listens
on 127.0.0.1 where the program looks for its sharing server: the port
HALVERN_SHARING_PORT names, else 11200; --port PORT moves it (0: any free
port). Prints its port on the first line of standard output and runs until
standard input closes.

  sharing_server.py [--port PORT] [--fail OP=STATUS ...] [--huge OP ...] [--cut OP ...]

--fail answers every request of that operation with the status given,
--huge answers it with a frame that declares a length of about 2 GB and
--cut answers it with a reply shorter than its status field; they stand in
for a server that misbehaves.
"""
import argparse
import os
import select
import socket
import struct
import sys
import uuid

CLASS_OPS = {20, 21, 25, 27, 28, 35}
OBJECT_OPS = {50, 55, 57, 58, 65}
OK, NOT_FOUND, EXISTS = 0, 4, 21
RECORD = 256
DEFAULT_PORT = 11200


def read_chunked(buf, pos):
    out = b""
    while pos < len(buf):
        n = buf[pos]
        pos += 1
        out += buf[pos:pos + n]
        pos += n
        if n < 255:
            break
    return out.decode("latin-1"), pos


class Store:
    def __init__(self):
        self.classes = {}  # name -> int
        self.objects = {}  # uuid -> [class, int, bytes]

    def class_request(self, op, name, value, data):
        if op in (20, 21):
            if name in self.classes:
                return EXISTS, b""
            if op == 21:
                return NOT_FOUND, b""
            self.classes[name] = value
            return OK, b""
        if op == 35:
            if name.endswith("/"):
                names = [n for n in self.classes if n == name[:-1]]
            else:
                names = [n for n in self.classes if n.startswith(name)]
            text = "".join("CLASS/%s/%d\r\n" % (n, self.classes[n]) for n in sorted(names))
            return OK, text.encode("latin-1")
        if op == 27:
            if name not in self.classes:
                return NOT_FOUND, b""
            del self.classes[name]
            self.objects = {g: o for g, o in self.objects.items() if o[0] != name}
            return OK, b""
        return NOT_FOUND, b""

    def object_request(self, op, name, value, guid, offset, count, data):
        if op == 65:
            if name not in self.classes:
                return NOT_FOUND, b""
            found = [(g, o) for g, o in self.objects.items() if o[0] == name]
            out = struct.pack("<i", len(found))
            for g, o in found:
                text = ("{%s}" % str(g).upper()).encode("latin-1")
                record = bytes([len(text)]) + text
                record += b"\0" * (236 - len(record))
                record += struct.pack("<qq", len(o[2]), 0) + b"\0" * 4
                out += record
            return OK, out
        if op == 50:
            if name not in self.classes:
                return NOT_FOUND, b""
            self.objects[uuid.uuid4()] = [name, value, data]
            return OK, b""
        if guid not in self.objects:
            return NOT_FOUND, b""
        content = self.objects[guid][2]
        if op == 55:
            self.objects[guid][2] = content[:offset] + data
            return OK, b""
        if op == 57:
            del self.objects[guid]
            return OK, b""
        if op == 58:
            end = len(content) if count == 0 else offset + count
            return OK, content[offset:end]
        return NOT_FOUND, b""


def answer(store, op, payload, fail, huge, cut):
    """The reply frame for one request, or None for the greeting."""
    if op not in CLASS_OPS and op not in OBJECT_OPS:
        return None
    req_id = struct.unpack_from("<I", payload, 0)[0]
    if op in huge:
        return struct.pack("<Ii", req_id, 0x7FFFFFF0) + b"\0" * 16
    if op in cut:
        return struct.pack("<Ii", req_id, 2) + b"\0\0"
    name, pos = read_chunked(payload, 4)
    value = struct.unpack_from("<i", payload, pos)[0]
    pos += 4
    if op in CLASS_OPS:
        n = struct.unpack_from("<i", payload, pos)[0]
        status, body = store.class_request(op, name, value, payload[pos + 4:pos + 4 + n])
    else:
        guid = uuid.UUID(bytes_le=bytes(payload[pos:pos + 16]))
        offset, count = struct.unpack_from("<ii", payload, pos + 16)
        status, body = store.object_request(op, name, value, guid, offset, count, bytes(payload[pos + 24:]))
    if op in fail:
        status, body = fail[op], b""
    reply = struct.pack("<i", status) + body
    return struct.pack("<Ii", req_id, len(reply)) + reply


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=int(os.environ.get("HALVERN_SHARING_PORT") or DEFAULT_PORT))
    ap.add_argument("--fail", action="append", default=[])
    ap.add_argument("--huge", action="append", type=int, default=[])
    ap.add_argument("--cut", action="append", type=int, default=[])
    a = ap.parse_args()
    fail = {int(k): int(v) for k, v in (f.split("=") for f in a.fail)}

    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", a.port))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)

    store = Store()
    buffers = {}
    while True:
        readable, _, _ = select.select([listener, sys.stdin] + list(buffers), [], [])
        if sys.stdin in readable and not sys.stdin.readline():
            break
        for s in readable:
            if s is listener:
                conn, _ = listener.accept()
                buffers[conn] = bytearray()
            elif s is not sys.stdin:
                data = s.recv(1 << 20)
                if not data:
                    buffers.pop(s).clear()
                    s.close()
                    continue
                buf = buffers[s]
                buf += data
                while len(buf) >= 8:
                    op, n = struct.unpack_from("<Ii", buf, 0)
                    if len(buf) < 8 + n:
                        break
                    payload = bytes(buf[8:8 + n])
                    del buf[:8 + n]
                    reply = answer(store, op, payload, fail, set(a.huge), set(a.cut))
                    if reply:
                        s.sendall(reply)
    for s in buffers:
        s.close()
    listener.close()


if __name__ == "__main__":
    main()
