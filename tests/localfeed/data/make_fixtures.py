#!/usr/bin/env python3
"""Writes the hand-made fixture folders of the local feed tests with Python's
struct module, independently of the feed's own code. Run from this folder;
the output is committed and CI does not run this script."""
import math
import os
import struct


def mbf(v):
    if v == 0:
        return bytes(4)
    m, e = math.frexp(abs(v))
    frac = int((m * 2 - 1) * 2 ** 23)
    return bytes([frac & 255, (frac >> 8) & 255, ((frac >> 16) & 0x7F) | (0x80 if v < 0 else 0), e + 128])


def field(text, width):
    b = text.encode('cp1252')[:width]
    return b + bytes(width - len(b))


def put(buf, off, data):
    buf[off:off + len(data)] = data


def short_date(y, m, d):
    return (y - 1900) * 10000 + m * 100 + d


def write(path, data):
    with open(path, 'wb') as f:
        f.write(bytes(data))


# Field bits of EMASTER byte 7: date 0x01, high 0x02, low 0x04, close 0x08,
# volume 0x10, open 0x20, open interest 0x40, time 0x80.
FIELD_BITS = {(False, 5): 0x1F, (False, 6): 0x3F, (False, 7): 0x7F,
              (True, 4): 0x99, (True, 6): 0x9F, (True, 7): 0xBF, (True, 8): 0xFF}

# ---- MetaStock folder: MASTER, the EMASTER a rebuild must produce, data files
# (file number, symbol, description, letter, interval, fields, records)
entries = [
    (1, 'IVR', 'Kerlan Holdings', 'D', 0, 5,
     [(short_date(2004, 3, d), 90 + d, 80 + d, 85 + d + 0.25, 1000 * d) for d in (15, 16, 17)]),
    (2, 'IVR', 'IVR ticks', 'I', 0, 4,
     [(short_date(2004, 3, 15), 93015, 85.5, 100), (short_date(2004, 3, 15), 93045, 85.75, 200),
      (short_date(2004, 3, 15), 96000, 86.0, 300)]),
    (3, 'MRVT', 'Tovex Inc', 'D', 0, 7,
     [(short_date(2004, 3, 1 + i), 25 + i, 26 + i, 24 + i, 25.5 + i, 10000 + i, 500 + i) for i in range(10)]),
    (4, 'MRVT', 'Tovex Inc 5 min', 'I', 5, 8,
     [(short_date(2004, 3, 15), 93000 + 500 * i, 25 + i, 26 + i, 24 + i, 25.5 + i, 100 * i, 7) for i in range(6)]),
]

os.makedirs('metastock', exist_ok=True)
master = bytearray(53 * (len(entries) + 1))
emaster = bytearray(192 * (len(entries) + 1))
master[0] = len(entries)
emaster[0] = len(entries)
for i, (num, sym, desc, letter, interval, nfields, recs) in enumerate(entries):
    m = bytearray(53)
    m[0] = num
    m[4] = nfields
    put(m, 7, field(desc, 16))
    put(m, 25, mbf(recs[0][0]))
    put(m, 29, mbf(recs[-1][0]))
    m[33] = ord(letter)
    m[34] = interval
    put(m, 36, field(sym, 14))
    put(master, 53 * (i + 1), m)

    e = bytearray(192)
    e[2] = num
    e[6] = nfields
    e[7] = FIELD_BITS[(letter == 'I', nfields)]
    put(e, 11, field(sym, 14))
    put(e, 32, field(desc, 16))
    e[60] = ord(letter)
    e[62] = interval
    put(e, 64, struct.pack('<f', recs[0][0]))
    put(e, 72, struct.pack('<f', recs[-1][0]))
    put(emaster, 192 * (i + 1), e)

    size = 4 * nfields
    data = bytearray(size)
    put(data, 2, struct.pack('<i', len(recs) + 1))
    for r in recs:
        data += b''.join(mbf(v) for v in r)
    write('metastock/F%d.DAT' % num, data)  # upper case: names match in any case

write('metastock/Master', master)
write('metastock/EMASTER.expected', emaster)

# ---- CSI folder
def qentry(name, code1, code2, code3):
    e = bytearray(64)
    put(e, 4, field(name, 20))
    put(e, 25, code2.ljust(2).encode())
    put(e, 27, code3.ljust(2).encode())
    put(e, 45, code1.ljust(6).encode())
    return e


def csi_data(listed, recs):
    h = bytearray(32)
    put(h, 0, mbf(listed))
    if recs:
        put(h, 16, mbf(recs[0][0]))
        put(h, 20, mbf(recs[-1][0]))
    out = h
    for (date, o, hi, lo, c, vol, oi) in recs:
        r = bytearray(32)
        put(r, 0, mbf(date))
        for off, v in ((5, o), (7, hi), (9, lo), (11, c), (17, vol), (20, oi)):
            put(r, off, struct.pack('<H', v))
        out += r
    return out


os.makedirs('csi', exist_ok=True)
write('csi/QMASTER', qentry('HVI 500 Mar 05', 'SP', 'H', '05') + qentry('Orvala Industries', 'ORVA', '', '')
      + qentry('Empty Header', 'EMP', '', ''))
sp = [(short_date(2005, 1, 3 + i), 1200 + i, 1210 + i, 1190 + i, 1205 + i, 300 + i, 4000 + i) for i in range(4)]
bad = list(sp)
bad.insert(2, (short_date(2005, 2, 30), 1, 1, 1, 1, 1, 1))  # 30 February: skipped
write('csi/F001.DTA', csi_data(len(bad) + 1, bad))
write('csi/f002.dta', csi_data(3, [(short_date(1999, 12, 31), 4200, 4300, 4100, 4250, 65535, 0),
                                   (short_date(2000, 1, 3), 4250, 4400, 4200, 4390, 1000, 0)]))
write('csi/F003.DTA', csi_data(1, sp))  # header lists no record
