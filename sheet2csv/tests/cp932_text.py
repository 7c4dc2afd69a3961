"""Text as the converter delivers it in code page 932: each character the code page
has is kept, look-alikes stand in for the characters the converter maps by fallback
or by Windows' best-fit table (the Latin-1 signs and letters), and any other becomes
GETA MARK."""

# ICU's fallbacks, as the converter's table takes them.
_FALLBACK = {'\u301c': '\uff5e', '\u2212': '\uff0d', '\u2014': '\u2015', '\u2016': '\u2225',
             '\u203e': '~', '\u00a6': '\uffe4'}

# Windows' best fit for code page 932 over U+00A0-U+00FF, the yen sign onto the
# full-width yen and the no-break space onto a space.
_LATIN1 = dict(zip(
    [chr(c) for c in range(0xA0, 0x100)],
    ' !\uffe0\uffe1\0\uffe5|\u00a7\u00a8ca\u226a\uffe2-R\uffe3'
    '\u00b0\u00b123\u00b4\u03bc\u00b6\u30fb\uff0c1o\u226b\0\0\0?'
    'AAAAAAACEEEEIIIIDNOOOOO\u00d7OUUUUYTs'
    'aaaaaaaceeeeiiiidnooooo\u00f7ouuuuyty'))


def cp932(s):
    out = []
    for ch in s:
        if ch in _FALLBACK:
            out.append(_FALLBACK[ch])
            continue
        try:
            if ch == '\0':
                raise UnicodeEncodeError('cp932', ch, 0, 1, 'nul')
            out.append(ch.encode('cp932').decode('cp932'))
        except UnicodeEncodeError:
            fit = _LATIN1.get(ch, '\0')
            out.append(fit if fit != '\0' else '〓')
    return ''.join(out)
