# Prints "JIS SJIS" for every JIS X 0208 code that Python's iso2022_jp codec decodes,
# with the Shift_JIS code its shift_jis codec gives for the character.
for row in range(0x21, 0x7F):
    for cell in range(0x21, 0x7F):
        try:
            ch = (b"\x1b$B" + bytes([row, cell]) + b"\x1b(B").decode("iso2022_jp")
        except UnicodeDecodeError:
            continue
        print("%04X %04X" % (row << 8 | cell, int.from_bytes(ch.encode("shift_jis"), "big")))
