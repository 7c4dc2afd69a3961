# Prints the expected Shift_JIS -> UCS and UCS -> Shift_JIS arrays of the four table
# types ("S type sjis ucs" and "U type ucs sjis", non-zero entries only), built from
# Python's cp932 codec and the differences each type lists.
import sys

def cp932(code):
    b = bytes([code >> 8, code & 0xFF]) if code > 0xFF else bytes([code])
    try:
        s = b.decode("cp932")
    except UnicodeDecodeError:
        return None
    return ord(s) if len(s) == 1 else None

def jis0208_codes(extra_leads=()):
    codes = list(range(0x20, 0x7F)) + list(range(0xA1, 0xE0))
    leads = list(range(0x81, 0x85)) + list(range(0x88, 0xA0)) + list(range(0xE0, 0xEB)) + list(extra_leads)
    for lead in sorted(leads):
        for trail in range(0x40, 0xFD):
            codes.append(lead << 8 | trail)
    return codes

VENDOR = [tuple(int(x, 16) for x in line.split()) for line in open(sys.argv[1])]
CHANGED3 = {0x8150: 0x203E, 0x815C: 0x2014, 0x8160: 0x301C, 0x8161: 0x2016, 0x8163: 0x22EF,
            0x817C: 0x2212, 0x8191: 0x00A2, 0x8192: 0x00A3, 0x81CA: 0x00AC}

def dup(c):
    return (0x8790 <= c <= 0x8792 or 0x8795 <= c <= 0x8797 or 0x879A <= c <= 0x879C
            or 0xFA4A <= c <= 0xFA54 or 0xFA58 <= c <= 0xFA5B)

def pairs(t):
    if t == 2:
        return []
    out = []
    leads = (0x87, 0xFA, 0xFB, 0xFC) if t == 4 else ()
    for c in jis0208_codes(leads):
        if t == 3 and c == 0x889F:
            out.append((0x879D, 0x63A7))
        u = cp932(c)
        if u is None or (t == 4 and dup(c)):
            continue
        if t == 3:
            u = CHANGED3.get(c, u)
        if t == 4 and c == 0x8780:
            u = 0x301E
        rev = {0x2D: 0x00AD, 0x8145: 0x00B7}
        if t != 3:
            rev[0x8150] = 0x203E
        if c in rev:
            out.append((c, rev[c]))
        out.append((c, u))
    if t == 3:
        for first, last, u in VENDOR:
            for c in range(first, last + 1):
                if c & 0xFF == 0x7F or c == 0x879D:
                    continue
                out.append((c, u))
                u += 1
    return out

for t in (1, 2, 3, 4):
    s2u, u2s = {}, {}
    for s, u in pairs(t):
        s2u[s] = u
        u2s[u] = s
    for s in sorted(s2u):
        print("S %d %04X %04X" % (t, s, s2u[s]))
    for u in sorted(u2s):
        print("U %d %04X %04X" % (t, u, u2s[u]))
