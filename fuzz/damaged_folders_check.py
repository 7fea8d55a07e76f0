#!/usr/bin/python3
# The independent reader of the damaged-folder runs: every table of a working
# folder read through python3-dbfread, every value of every live row parsed
# as its field's type. Prints "REJECTED TABLE reason" for each table it
# cannot read whole; exit status 0 whatever it finds (2 when dbfread is
# missing).
import os
import sys

try:
    from dbfread import DBF
except ImportError:
    print("python3-dbfread is not installed", file=sys.stderr)
    sys.exit(2)

TABLES = ["DETTAGLI", "BUDGET", "PIANO", "RECOVER",
          "TAB_GRUP", "TAB_CENC", "TAB_COMM", "TAB_SERV", "TAB_GEN"]


def main(folder):
    for table in TABLES:
        path = os.path.join(folder, table + ".DBF")
        if not os.path.exists(path):
            continue
        try:
            size = os.path.getsize(path)
            dbf = DBF(path, encoding="cp850", char_decode_errors="strict")
            need = dbf.header.headerlen + dbf.header.numrecords * dbf.header.recordlen
            if size < need:
                raise ValueError("file shorter (%d) than its header says (%d)" % (size, need))
            for _ in dbf:
                pass
        except Exception as e:  # any failure to read counts as a rejection
            print("REJECTED %s %s: %s" % (table, type(e).__name__, e))


if __name__ == "__main__":
    main(sys.argv[1])
