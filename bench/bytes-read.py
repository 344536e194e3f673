#!/usr/bin/env python3
"""How often a run reads each member of its sets: runs a command under strace
and prints, for every .shp, .shx, .dbf, .prj and .cpg it opened, how many
times it opened it and the bytes it read from it divided by its size.

    bench/bytes-read.py build/release/varlofeed bench/data/scale-0.1/polygons
    bench/bytes-read.py build/release/varlofeed --modern --to-srid=3857 SET

The command's standard output is thrown away; its standard error passes
through. Needs strace (Debian package strace). Only the Python standard
library is used.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

MEMBER = re.compile(r"\.(shp|shx|dbf|prj|cpg)$", re.IGNORECASE)
OPENED = re.compile(r'^\d+\s+open(?:at)?\(.*?"((?:[^"\\]|\\.)*)".*\)\s*=\s*(\d+)')
READ = re.compile(r"^\d+\s+(?:read|pread64)\((\d+),.*\)\s*=\s*(\d+)")
CLOSED = re.compile(r"^\d+\s+close\((\d+)\)")


def main(argv):
    if len(argv) < 2 or argv[1] in ("-h", "--help"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    if shutil.which("strace") is None:
        print("bytes-read.py: strace is not installed (Debian package strace)", file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory() as work:
        trace = os.path.join(work, "trace")
        with open(os.devnull, "wb") as null:
            status = subprocess.call(["strace", "-f", "-qq", "-o", trace,
                                      "-e", "trace=open,openat,read,pread64,close"] + argv[1:], stdout=null)
        members = {}  # path -> [opens, bytes read]
        open_fds = {}  # descriptor -> path, while open
        with open(trace, errors="replace") as lines:
            for line in lines:
                opened = OPENED.match(line)
                if opened:
                    path, fd = opened.group(1), int(opened.group(2))
                    open_fds.pop(fd, None)
                    if MEMBER.search(path):
                        open_fds[fd] = path
                        members.setdefault(path, [0, 0])[0] += 1
                    continue
                read = READ.match(line)
                if read and int(read.group(1)) in open_fds:
                    members[open_fds[int(read.group(1))]][1] += int(read.group(2))
                    continue
                closed = CLOSED.match(line)
                if closed:
                    open_fds.pop(int(closed.group(1)), None)
    print("| member | opened | bytes read | size | read / size |")
    print("|---|---:|---:|---:|---:|")
    for path in sorted(members):
        opens, read = members[path]
        size = os.path.getsize(path)
        ratio = f"{read / size:.3f}" if size else "-"
        print(f"| {os.path.basename(path)} | {opens} | {read:,} | {size:,} | {ratio} |")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
