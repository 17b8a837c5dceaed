#!/usr/bin/env python3
"""random_edits.py LENGTH COUNT EDITS [LENGTH_OUT]: writes COUNT random
edits for ostrel-bench apply over a document of LENGTH bytes, half
insertions ("i OFFSET HEX") and half deletions ("d OFFSET COUNT"), each at
an offset of the document as the edits before it left it. The text is
ASCII only, so every offset is a character start. The seed is fixed: the
same arguments give the same edits. LENGTH_OUT receives the final length."""
import random
import sys

length, count = int(sys.argv[1]), int(sys.argv[2])
rnd = random.Random(20240501)
with open(sys.argv[3], 'w') as out:
    for _ in range(count):
        if length == 0 or rnd.random() < 0.5:
            data = bytes(rnd.choice(b"abcdefXYZ \n") for _ in range(rnd.randint(1, 16)))
            out.write("i %d %s\n" % (rnd.randint(0, length), data.hex()))
            length += len(data)
        else:
            at = rnd.randrange(length)
            n = rnd.randint(1, min(64, length - at))
            out.write("d %d %d\n" % (at, n))
            length -= n
if len(sys.argv) > 4:
    open(sys.argv[4], 'w').write(str(length))
