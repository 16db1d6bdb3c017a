#!/usr/bin/env python3
"""A workspace-sharing store on loopback, for the tests of the sharing client.

Keeps named classes and their objects in memory and answers the store's
framed requests ([int32 id][int32 length][payload], little-endian). Listens
on 127.0.0.1 where the program looks for its sharing server: the port
HALVERN_SHARING_PORT names, else 11200; --port PORT moves it (0: any free
port). Prints its port on the first line of standard output and runs until
standard input closes.

  sharing_server.py [--port PORT] [--fail OP=STATUS ...] [--huge OP ...] [--cut OP ...]
                    [--silent OP ...] [--chatty] [--classes N] [--empty-classes N]
                    [--objects N] [--seed SPACE=NAME=FILE ...]

--fail answers every request of that operation with the status given,
--huge answers it with a frame that declares a length of about 2 GB (op 10,
the greeting, gets one too), --cut answers it with a reply shorter than its
status field, and --silent never answers it (0: nothing at all); --chatty
sends replies to requests nobody made, without end, as fast as the client
takes them; --classes N starts the store with N shared classes of one
workspace each, --empty-classes N with N shared classes that hold none
(listed before the others), --objects N with N workspaces in the common
space. They
stand in for a server that misbehaves. --seed stores the workspace NAME
whose envelope FILE holds in the space "common", or "private" (the private
space of whoever lists one first).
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


PREFIX = "com.mervan.halvern.workspace."
NAME_LENGTH = 92


class Store:
    def __init__(self, classes=0, objects=0, seeds=(), empty_classes=0):
        self.classes = {}  # name -> int
        self.objects = {}  # uuid -> [class, int, bytes]
        self.listed = {}   # class -> [uuid, ...] in the order they were made (some since deleted)
        for i in range(empty_classes):
            self.classes["%sshared.Empty%s" % (PREFIX, "".join(chr(ord("a") + int(d)) for d in str(i)))] = 1
        for i in range(classes):
            name = "%sshared.Nick%s" % (PREFIX, "".join(chr(ord("a") + int(d)) for d in str(i)))
            self.classes[name] = 1
            g = uuid.UUID(int=i + 1)
            self.objects[g] = [name, 1, ("Workspace %d" % i).ljust(NAME_LENGTH).encode("latin-1")]
            self.listed[name] = [g]
        if objects:
            name = PREFIX + "common"
            self.classes[name] = 1
            many = [uuid.UUID(int=(1 << 64) + i) for i in range(objects)]
            for i, g in enumerate(many):
                self.objects[g] = [name, 1, ("Common %d" % i).ljust(NAME_LENGTH).encode("latin-1")]
            self.listed[name] = many
        self.private_seeds = []
        for space, name, content in seeds:
            if space == "private":
                self.private_seeds.append((name, content))
            else:
                self.seed(PREFIX + space, name, content)

    def seed(self, cls, name, content):
        self.classes.setdefault(cls, 1)
        g = uuid.uuid4()
        self.objects[g] = [cls, 1, name.encode("latin-1")[:NAME_LENGTH].ljust(NAME_LENGTH) + content]
        self.listed.setdefault(cls, []).append(g)

    def objects_of(self, name):
        return [g for g in self.listed.get(name, []) if g in self.objects]

    def class_request(self, op, name, value, data):
        if op in (20, 21):
            if name in self.classes:
                return EXISTS, b""
            if op == 21:
                return NOT_FOUND, b""
            self.classes[name] = value
            return OK, b""
        if op == 35:
            if self.private_seeds and name.startswith(PREFIX + "private.") and name.endswith("/"):
                for seeded, content in self.private_seeds:
                    self.seed(name[:-1], seeded, content)
                self.private_seeds = []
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
            self.listed.pop(name, None)
            return OK, b""
        return NOT_FOUND, b""

    def object_request(self, op, name, value, guid, offset, count, data):
        if op == 65:
            if name not in self.classes:
                return NOT_FOUND, b""
            found = self.objects_of(name)
            out = [struct.pack("<i", len(found))]
            for g in found:
                text = ("{%s}" % str(g).upper()).encode("latin-1")
                record = bytes([len(text)]) + text
                record += b"\0" * (236 - len(record))
                record += struct.pack("<qq", len(self.objects[g][2]), 0) + b"\0" * 4
                out.append(record)
            return OK, b"".join(out)
        if op == 50:
            if name not in self.classes:
                return NOT_FOUND, b""
            g = uuid.uuid4()
            self.objects[g] = [name, value, data]
            self.listed.setdefault(name, []).append(g)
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


def answer(store, op, payload, fail, huge, cut, silent):
    """The reply frame for one request, or None for the greeting."""
    if op == 10 and op in huge:
        return struct.pack("<Ii", 0x7FFFFFF0, 0x7FFFFFF0) + b"\0" * 16
    if op not in CLASS_OPS and op not in OBJECT_OPS:
        return None
    if op in silent or 0 in silent:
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


def unsolicited(n):
    """Replies to requests nobody made: ids from the top of the range."""
    out = []
    for i in range(64):
        body = struct.pack("<i", 0) + b"x" * 1000
        out.append(struct.pack("<Ii", 0xFFFFFF00 - (n + i) % 4096, len(body)) + body)
    return b"".join(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=int(os.environ.get("HALVERN_SHARING_PORT") or DEFAULT_PORT))
    ap.add_argument("--fail", action="append", default=[])
    ap.add_argument("--huge", action="append", type=int, default=[])
    ap.add_argument("--cut", action="append", type=int, default=[])
    ap.add_argument("--silent", action="append", type=int, default=[])
    ap.add_argument("--chatty", action="store_true")
    ap.add_argument("--classes", type=int, default=0)
    ap.add_argument("--empty-classes", type=int, default=0)
    ap.add_argument("--objects", type=int, default=0)
    ap.add_argument("--seed", action="append", default=[])
    a = ap.parse_args()
    seeds = []
    for s in a.seed:
        space, name, path = s.split("=", 2)
        with open(path, "rb") as f:
            seeds.append((space, name, f.read()))
    fail = {int(k): int(v) for k, v in (f.split("=") for f in a.fail)}
    huge, cut, silent = set(a.huge), set(a.cut), set(a.silent)

    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", a.port))
    listener.listen(8)
    store = Store(a.classes, a.objects, seeds, a.empty_classes)
    print(listener.getsockname()[1], flush=True)

    inbound, outbound, sent = {}, {}, {}
    while True:
        writers = [s for s in inbound if outbound[s] or a.chatty]
        readable, writable, _ = select.select([listener, sys.stdin] + list(inbound), writers, [])
        if sys.stdin in readable and not sys.stdin.readline():
            break
        gone = set()
        for s in readable:
            if s is listener:
                conn, _ = listener.accept()
                conn.setblocking(False)
                inbound[conn], outbound[conn], sent[conn] = bytearray(), bytearray(), 0
            elif s is not sys.stdin:
                try:
                    data = s.recv(1 << 20)
                except (BlockingIOError, InterruptedError):
                    continue
                except OSError:
                    data = b""
                if not data:
                    gone.add(s)
                    continue
                buf = inbound[s]
                buf += data
                while len(buf) >= 8:
                    op, n = struct.unpack_from("<Ii", buf, 0)
                    if len(buf) < 8 + n:
                        break
                    payload = bytes(buf[8:8 + n])
                    del buf[:8 + n]
                    reply = answer(store, op, payload, fail, huge, cut, silent)
                    if reply:
                        outbound[s] += reply
        for s in writable:
            if s in gone:
                continue
            if a.chatty and len(outbound[s]) < (1 << 16):
                outbound[s] += unsolicited(sent[s])
                sent[s] += 64
            try:
                n = s.send(outbound[s])
                del outbound[s][:n]
            except (BlockingIOError, InterruptedError):
                pass
            except OSError:
                gone.add(s)
        for s in gone:
            inbound.pop(s, None)
            outbound.pop(s, None)
            sent.pop(s, None)
            s.close()
    for s in inbound:
        s.close()
    listener.close()


if __name__ == "__main__":
    main()
