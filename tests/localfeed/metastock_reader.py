#!/usr/bin/env python3
"""An independent reader of MetaStock folders, written from the format's
published field meanings with Python's struct module. It checks the index
bytes that other programs rely on and prints every entry and bar in one
canonical text form:

  E symbol|description|letter|interval|fields|first date|last date
  B symbol|letter|interval|date|time|open|high|low|close|volume|open interest

Dates are YYYYMMDD, times HHMMSS, prices with four decimals; a field the file
lacks is empty. A violated rule is printed as "ERROR ..." and the exit status
is 1. Every file of the folder must be an index file or the data file of an
entry.

usage: metastock_reader.py FOLDER
"""
import os
import struct
import sys

errors = []


def check(ok, text):
    if not ok:
        errors.append(text)


def mbf(b):
    """4-byte Microsoft Binary Format single: 23-bit fraction in bytes 0-2
    (sign in bit 7 of byte 2), exponent in byte 3 biased by 129."""
    if b[3] == 0:
        return 0.0
    frac = b[0] | (b[1] << 8) | ((b[2] & 0x7F) << 16)
    sign = -1.0 if b[2] & 0x80 else 1.0
    return sign * (1.0 + frac / 2.0 ** 23) * 2.0 ** (b[3] - 129)


def text(b):
    return b.split(b'\0', 1)[0].decode('cp1252').strip()


def find(folder, name):
    for n in os.listdir(folder):
        if n.lower() == name.lower():
            return os.path.join(folder, n)
    return None


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def short_date(v):
    """CYYMMDD (C = centuries after 1900) as YYYYMMDD."""
    return 19000000 + int(round(v)) if v else 0


# Field bits of EMASTER byte 7 and XMASTER byte 70, and the order of the
# fields in a data record.
FIELDS = [('date', 0x01), ('time', 0x80), ('open', 0x20), ('high', 0x02), ('low', 0x04), ('close', 0x08),
          ('volume', 0x10), ('oi', 0x40)]


def bars(path, bits, nfields, symbol, letter, interval):
    data = read(path)
    size = 4 * nfields
    check(len(data) % size == 0, '%s: size %d is no multiple of %d' % (path, len(data), size))
    last = struct.unpack_from('<H', data, 2)[0]  # last record number, the header being record 1
    check(last == len(data) // size, '%s: header lists %d records, file holds %d' % (path, last, len(data) // size))
    present = [name for name, bit in FIELDS if bits & bit]
    check(len(present) == nfields, '%s: field bits 0x%02X do not give %d fields' % (path, bits, nfields))
    out = []
    for r in range(1, len(data) // size):
        rec = data[r * size:(r + 1) * size]
        values = {name: mbf(rec[4 * i:4 * i + 4]) for i, name in enumerate(present)}
        cells = [str(short_date(values['date'])),
                 '%06d' % int(round(values['time'])) if 'time' in values else '']
        for name in ('open', 'high', 'low', 'close'):
            cells.append('%.4f' % values[name] if name in values else '')
        for name in ('volume', 'oi'):
            cells.append('%d' % int(round(values[name])) if name in values else '')
        out.append('B %s|%s|%d|%s' % (symbol, letter, interval, '|'.join(cells)))
    first = out[0].split('|')[3] if out else '0'
    last_date = out[-1].split('|')[3] if out else '0'
    return out, int(first), int(last_date)


def main(folder):
    lines = []
    master = read(find(folder, 'MASTER'))
    emaster = read(find(folder, 'EMASTER'))
    count, last_file = struct.unpack_from('<HH', master, 0)
    check(len(master) == 53 * (count + 1), 'MASTER holds %d bytes for %d entries' % (len(master), count))
    check(emaster[0] == count, 'EMASTER counts %d entries, MASTER %d' % (emaster[0], count))
    check(len(emaster) == 192 * (count + 1), 'EMASTER holds %d bytes for %d entries' % (len(emaster), count))
    numbers = []
    for i in range(count):
        m = master[53 * (i + 1):53 * (i + 2)]
        e = emaster[192 * (i + 1):192 * (i + 2)]
        num, ftype, reclen, nfields = m[0], struct.unpack_from('<H', m, 1)[0], m[3], m[4]
        symbol, desc, letter, interval = text(m[36:50]), text(m[7:23]), chr(m[33]), m[34]
        numbers.append(num)
        where = 'MASTER entry %d (%s)' % (i + 1, symbol)
        check(ftype == 0x65, '%s: file type 0x%04X' % (where, ftype))
        check(reclen == 4 * nfields, '%s: record length %d for %d fields' % (where, reclen, nfields))
        check(e[2] == num, '%s: EMASTER file number %d' % (where, e[2]))
        check(e[6] == nfields, '%s: EMASTER fields %d' % (where, e[6]))
        check(text(e[11:32]) == symbol, '%s: EMASTER symbol %r' % (where, text(e[11:32])))
        check(chr(e[60]) == letter and e[62] == interval, '%s: EMASTER periodicity differs' % where)
        bits = e[7]
        check(bool(bits & 0x80) == (letter == 'I'), '%s: time bit of 0x%02X for periodicity %s' % (where, bits, letter))
        long_desc = text(e[139:192])
        if long_desc:
            desc = long_desc
        first, last = short_date(mbf(m[25:29])), short_date(mbf(m[29:33]))
        check(short_date(struct.unpack_from('<f', e, 64)[0]) == first, '%s: EMASTER first date' % where)
        check(short_date(struct.unpack_from('<f', e, 72)[0]) == last, '%s: EMASTER last date' % where)
        b, bfirst, blast = bars(os.path.join(folder, find(folder, 'F%d.DAT' % num)), bits, nfields, symbol, letter,
                                interval)
        check((first, last) == (bfirst, blast), '%s: index dates %d-%d, bars %d-%d' % (where, first, last, bfirst, blast))
        lines.append('E %s|%s|%s|%d|%d|%d|%d' % (symbol, desc, letter, interval, nfields, first, last))
        lines += b
    check(last_file == max(numbers, default=0), 'MASTER highest file number %d, entries use %d'
          % (last_file, max(numbers, default=0)))

    extended = []
    xpath = find(folder, 'XMASTER')
    if xpath:
        x = read(xpath)
        xcount = struct.unpack_from('<I', x, 10)[0]
        check(len(x) == 150 * (xcount + 1), 'XMASTER holds %d bytes for %d entries' % (len(x), xcount))
        for j in range(xcount):
            r = x[150 * (j + 1):150 * (j + 2)]
            symbol, desc, letter, interval = text(r[1:16]), text(r[16:61]), chr(r[62]), r[63]
            num, bits = struct.unpack_from('<H', r, 65)[0], r[70]
            extended.append('F%d.MWD' % num)
            nfields = bin(bits).count('1')
            where = 'XMASTER entry %d (%s)' % (j + 1, symbol)
            check(bool(bits & 0x80) == (letter == 'I'), '%s: time bit of 0x%02X for periodicity %s'
                  % (where, bits, letter))
            first, last = struct.unpack_from('<i', r, 108)[0], struct.unpack_from('<i', r, 116)[0]
            b, bfirst, blast = bars(find(folder, 'F%d.MWD' % num), bits, nfields, symbol, letter, interval)
            check((first, last) == (bfirst, blast), '%s: index dates %d-%d, bars %d-%d'
                  % (where, first, last, bfirst, blast))
            lines.append('E %s|%s|%s|%d|%d|%d|%d' % (symbol, desc, letter, interval, nfields, first, last))
            lines += b
    # Every file of the folder is an index file or the data file of an entry.
    known = {'MASTER', 'EMASTER', 'XMASTER'} | {'F%d.DAT' % n for n in numbers} | set(extended)
    for n in sorted(os.listdir(folder)):
        check(n.upper() in known, 'file %s belongs to no entry' % n)
    for line in lines:
        print(line)
    for e in errors:
        print('ERROR ' + e)
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
