#!/usr/bin/env python3
"""Reference bytes for the data-server client tests, made with Python's own
struct, zlib, datetime and uuid (independent of the C++ encoders):
    python3 make_fixtures.py   (then real48.pas, see there)"""
import datetime, math, struct, uuid, zlib

LOGIN_KEY = 0x6B

def real48(v):
    if v == 0:
        return bytes(6)
    m, e = math.frexp(abs(v))
    f = round((2 * m - 1) * 2 ** 39)
    if f >> 39:
        f, e = 0, e + 1
    b = bytearray([e + 128]) + bytearray(f.to_bytes(5, 'little'))
    if v < 0:
        b[5] |= 0x80
    return bytes(b)

def chunked(s):
    out = b''
    while True:
        part, s = s[:255], s[255:]
        out += bytes([len(part)]) + part
        if len(part) < 255:
            return out

def tdatetime(dt):
    delta = dt - datetime.datetime(1899, 12, 30)
    return delta.days + delta.seconds / 86400 + delta.microseconds / 86400e6

def write(name, data):
    with open(name, 'wb') as f:
        f.write(data)

REAL48_VALUES = [0, 1, -1, 0.29, 12.3456789, 123456.789, 0.00001, -25000000000.5]
write('real48.bin', b''.join(real48(v) for v in REAL48_VALUES))

# Login block of the login "ab" with empty password and description.
block = bytes([2]) + b'ab' + bytes([0, 0, 9]) + b'$01000300'
write('login_ab.bin', bytes(b ^ LOGIN_KEY for b in block))

# Address replies.
write('address_move.bin', zlib.compress(b'\x01' + chunked(b'node3.example')))
write('address_long_host.bin', zlib.compress(b'\x00' + chunked(b'h' * 300)))

# A plain tick: date-time 2026-12-14 13:45:30.250 UTC, Last 101.25, Bid 0
# (absent), Ask 101.5, TotalVolume 12345.
dt = tdatetime(datetime.datetime(2026, 12, 14, 13, 45, 30, 250000))
mask = (1 << 0) | (1 << 1) | (1 << 3) | (1 << 4) | (1 << 5)
write('tick_plain.bin', struct.pack('<BHddddd', 0, mask, dt, 101.25, 12345.0, 0.0, 101.5))
write('tick_plain_datetime.bin', struct.pack('<d', dt))

# A compact tick: time of day 13:45:30.250, Last 12.3456789 as a single,
# TradeVolume 5 (one word), TotalVolume 2^32 (two words).
ms = ((13 * 60 + 45) * 60 + 30) * 1000 + 250
write('tick_compact.bin', struct.pack('<BHIfIII', 0x10, 0x000F, ms, 12.3456789, 0x80000005, 1, 0))

# The same tick with 6-byte prices and a full date-time.
write('tick_compact_real48.bin', struct.pack('<BHd', 0x10 | 0x08 | 0x40, 0x0003, dt) + real48(0.29))

# A compact bid level 5 with a one-byte count, volume 1500, price 0.29.
write('book_compact.bin', struct.pack('<BBBIf', 0x11, 0x85, 7, 0x80000000 | 1500, 0.29))

# A full book whose bid level 3 is empty and ask level 3 is filled.
levels = []
for side in (0, 1):
    for i in range(10):
        if side == 0 and i == 3:
            levels.append((0.0, 0.0, 0.0))
        else:
            levels.append((float(i + 1), 100.0 * (i + 1), 50.0 + (i if side else -i) / 100))
write('book_full.bin', bytes([2]) + b''.join(struct.pack('<ddd', *l) for l in levels))

# A GUID in the Windows memory layout.
write('guid.bin', uuid.UUID('2EBF903A-5D00-4BF2-BAAF-20EE82C6925A').bytes_le)
