# Prints every element of a compound file as python3-olefile sees it: the path
# (names joined by "/", UTF-8, escaped), "D" for a storage or "S", the size, and
# the stream's bytes in hex.
import sys
import olefile

ole = olefile.OleFileIO(sys.argv[1])
for entry in ole.listdir(streams=True, storages=True):
    path = "/".join(entry)
    name = path.encode("unicode_escape").decode("ascii")
    if ole.get_type(path) == olefile.STGTY_STORAGE:
        print("%s D 0 -" % name)
    else:
        data = ole.openstream(path).read()
        print("%s S %d %s" % (name, len(data), data.hex() or "-"))
