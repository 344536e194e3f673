#!/usr/bin/env python3
"""Write the benchmark's synthetic shapefile sets.

Three sets, each as NAME.shp, NAME.shx and NAME.dbf in the output directory:

  points     1,000,000 POINT records, 8 attribute fields (C, N, N with
             decimals, F, D, L)
  polygons     200,000 POLYGON records of about 50 vertices; some have a
             hole, some have two outer rings
  polylines    300,000 POLYLINE records of 2 parts, about 20 vertices in all

The counts are multiplied by --scale (or set one by one). The random stream
is seeded, so the same arguments always give the same bytes. A MANIFEST file
is written last; it records the record counts and a fingerprint of the
arguments and of this script, so that --if-stale can skip the work when the
sets on disk are already the ones asked for.

Only the Python standard library is used.
"""

import argparse
import hashlib
import math
import os
import random
import struct
import sys

SHP_POINT = 1
SHP_POLYLINE = 3
SHP_POLYGON = 5

BASE_COUNTS = {"points": 1_000_000, "polygons": 200_000, "polylines": 300_000}
SHAPE_TYPES = {"points": SHP_POINT, "polygons": SHP_POLYGON, "polylines": SHP_POLYLINE}
TYPE_NAMES = {SHP_POINT: "POINT", SHP_POLYLINE: "POLYLINE", SHP_POLYGON: "POLYGON"}
DEFAULT_SEED = 20240607

FLUSH_BYTES = 8 << 20
WRITE_BUFFER = 1 << 20

# The main header's last-update date in the DBF: fixed, so that output bytes
# do not depend on the day the sets were made.
DBF_DATE = (2024 - 1900, 6, 7)


# --- text for the attribute tables -------------------------------------------

SYLLABLES = (
    "ka", "lo", "mi", "ren", "sa", "tor", "vel", "an", "bri", "cor", "dun",
    "el", "fen", "gar", "hol", "is", "jor", "ket", "lun", "mor", "nor", "ost",
    "pel", "quin", "ros", "sted", "tam", "ul", "vik", "wes", "yar", "zel",
)
SUFFIXES = (
    "", "", "", " Creek", " Hill", " Park", " Station", " Mill", " Bay",
    " Junction", " Crossing", " Heights", " Lake", " North", " South",
)
CATEGORIES = (
    "town", "village", "hamlet", "farm", "well", "peak", "bridge", "school",
    "church", "spring", "mine", "ruin",
)
LANDUSE = ("forest", "meadow", "water", "residential", "industrial", "farmland",
           "wetland", "orchard")


def make_names(rng, count, width):
    """A pool of place names from 2 to `width` characters; a few carry an
    apostrophe, which SQL writers have to escape."""
    names = []
    for _ in range(count):
        words = []
        for _ in range(rng.choice((1, 1, 1, 2, 2, 3))):
            word = "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 4)))
            words.append(word.capitalize())
        name = " ".join(words) + rng.choice(SUFFIXES)
        if rng.random() < 0.03:
            name = "O'" + name
        names.append(name[:width])
    return names


# --- file writers ------------------------------------------------------------

class BufferedFile:
    """Collects bytes in a bytearray and writes them out in large chunks."""

    def __init__(self, path):
        self.file = open(path, "wb", buffering=WRITE_BUFFER)
        self.buf = bytearray()
        self.size = 0

    def write(self, data):
        self.buf += data
        self.size += len(data)
        if len(self.buf) >= FLUSH_BYTES:
            self.file.write(self.buf)
            self.buf = bytearray()

    def close(self, header=None):
        """Flush, then overwrite the first bytes with `header` if given."""
        self.file.write(self.buf)
        self.buf = bytearray()
        if header is not None:
            self.file.seek(0)
            self.file.write(header)
        self.file.close()


def main_header(shape_type, file_bytes, box):
    """The 100-byte header shared by .shp and .shx: the file code and length
    (in 16-bit words) are big-endian, the rest little-endian."""
    return (struct.pack(">7i", 9994, 0, 0, 0, 0, 0, file_bytes // 2)
            + struct.pack("<2i", 1000, shape_type)
            + struct.pack("<8d", box[0], box[1], box[2], box[3], 0.0, 0.0, 0.0, 0.0))


class ShapeWriter:
    """Streams records into NAME.shp and NAME.shx and fixes up both headers
    (file length, bounding box) when closed."""

    def __init__(self, base, shape_type):
        self.shape_type = shape_type
        self.shp = BufferedFile(base + ".shp")
        self.shx = BufferedFile(base + ".shx")
        self.shp.write(bytes(100))
        self.shx.write(bytes(100))
        self.count = 0
        self.box = [math.inf, math.inf, -math.inf, -math.inf]

    def add(self, content, xmin, ymin, xmax, ymax):
        """Append one record; `content` is the little-endian record body."""
        self.count += 1
        words = len(content) // 2
        self.shx.write(struct.pack(">2i", self.shp.size // 2, words))
        self.shp.write(struct.pack(">2i", self.count, words))
        self.shp.write(content)
        box = self.box
        if xmin < box[0]:
            box[0] = xmin
        if ymin < box[1]:
            box[1] = ymin
        if xmax > box[2]:
            box[2] = xmax
        if ymax > box[3]:
            box[3] = ymax

    def close(self):
        box = self.box if self.count else [0.0, 0.0, 0.0, 0.0]
        self.shp.close(main_header(self.shape_type, self.shp.size, box))
        self.shx.close(main_header(self.shape_type, self.shx.size, box))


class DbfWriter:
    """Writes a dBase III table. `fields` holds (name, type, width, decimals);
    each row is given already formatted as a str of the record's width less
    the deletion flag."""

    def __init__(self, path, fields, count):
        self.fields = fields
        self.record_length = 1 + sum(f[2] for f in fields)
        self.count = count
        self.written = 0
        self.out = BufferedFile(path)
        header_length = 32 + 32 * len(fields) + 1
        head = bytearray(struct.pack("<B3BIHH20x", 0x03, *DBF_DATE, count,
                                     header_length, self.record_length))
        for name, ftype, width, decimals in fields:
            head += struct.pack("<11sc4xBB14x", name.encode("ascii"),
                                ftype.encode("ascii"), width, decimals)
        head.append(0x0D)
        self.out.write(head)

    def add(self, row):
        data = (" " + row).encode("latin-1")
        if len(data) != self.record_length:
            raise ValueError("row of %d bytes in a table of %d-byte records: %r"
                             % (len(data), self.record_length, row))
        self.written += 1
        self.out.write(data)

    def close(self):
        if self.written != self.count:
            raise ValueError("wrote %d rows, header says %d" % (self.written, self.count))
        self.out.write(b"\x1a")
        self.out.close()


def random_date(rng):
    return "%04d%02d%02d" % (rng.randint(1850, 2023), rng.randint(1, 12), rng.randint(1, 28))


# --- the three sets ----------------------------------------------------------
#
# No field is called ID or GEO: varlofeed's default key and geometry columns
# are `id` and `geo`, and it refuses a DBF field whose name clashes with them.

POINT_FIELDS = (
    ("NAME", "C", 40, 0),
    ("CATEGORY", "C", 12, 0),
    ("FEAT_ID", "N", 10, 0),
    ("POP", "N", 9, 0),
    ("ELEV", "N", 10, 2),
    ("SCORE", "F", 13, 6),
    ("FOUNDED", "D", 8, 0),
    ("ACTIVE", "L", 1, 0),
)


def write_points(base, count, rng):
    names = make_names(rng, 20_000, 40)
    shp = ShapeWriter(base, SHP_POINT)
    dbf = DbfWriter(base + ".dbf", POINT_FIELDS, count)
    body = struct.Struct("<i2d")
    uniform, choice, randint, rand = rng.uniform, rng.choice, rng.randint, rng.random
    for i in range(1, count + 1):
        x = uniform(-180.0, 180.0)
        y = uniform(-90.0, 90.0)
        shp.add(body.pack(SHP_POINT, x, y), x, y, x, y)
        dbf.add("%-40s%-12s%10d%9d%10.2f%13.6f%s%s" % (
            choice(names), choice(CATEGORIES), i, randint(0, 99_999_999),
            uniform(-400.0, 8800.0), uniform(-1000.0, 1000.0), random_date(rng),
            "T" if rand() < 0.5 else "F"))
    shp.close()
    dbf.close()


POLYGON_FIELDS = (
    ("FEAT_ID", "N", 10, 0),
    ("NAME", "C", 32, 0),
    ("LANDUSE", "C", 12, 0),
    ("AREA", "N", 16, 4),
    ("SURVEYED", "D", 8, 0),
)

_circle_cache = {}


def unit_circle(n, clockwise):
    """cos and sin of n angles once round the circle, starting at angle 0."""
    key = (n, clockwise)
    if key not in _circle_cache:
        step = (-2.0 if clockwise else 2.0) * math.pi / n
        _circle_cache[key] = ([math.cos(k * step) for k in range(n)],
                              [math.sin(k * step) for k in range(n)])
    return _circle_cache[key]


def ring(rng, cx, cy, rmin, rmax, n, clockwise, xy):
    """Append a closed star-shaped ring of n distinct vertices (n + 1 points)
    around (cx, cy) to the flat coordinate list `xy`."""
    cos, sin = unit_circle(n, clockwise)
    rand = rng.random
    span = rmax - rmin
    start = len(xy)
    for k in range(n):
        r = rmin + span * rand()
        xy.append(cx + r * cos[k])
        xy.append(cy + r * sin[k])
    xy.append(xy[start])
    xy.append(xy[start + 1])


def multipart_body(shape_type, parts, xy):
    """The record body of a POLYLINE or POLYGON: type, box, part and point
    counts, part starts, then the points."""
    xs = xy[0::2]
    ys = xy[1::2]
    box = (min(xs), min(ys), max(xs), max(ys))
    npoints = len(xs)
    fmt = "<i4d2i%di%dd" % (len(parts), 2 * npoints)
    content = struct.pack(fmt, shape_type, *box, len(parts), npoints, *parts, *xy)
    return content, box


def write_polygons(base, count, rng):
    names = make_names(rng, 5_000, 32)
    shp = ShapeWriter(base, SHP_POLYGON)
    dbf = DbfWriter(base + ".dbf", POLYGON_FIELDS, count)
    uniform, choice, randint, rand = rng.uniform, rng.choice, rng.randint, rng.random
    for i in range(1, count + 1):
        cx = uniform(-170.0, 170.0)
        cy = uniform(-80.0, 80.0)
        r = uniform(0.001, 0.02)
        xy = []
        kind = rand()
        if kind < 0.70:
            # One outer ring, clockwise.
            ring(rng, cx, cy, 0.7 * r, r, randint(45, 53), True, xy)
            parts = (0,)
        elif kind < 0.85:
            # An outer ring (clockwise) with a hole (counter-clockwise). The
            # outer ring never comes closer to the centre than 0.69 r, the
            # hole never goes past 0.4 r.
            ring(rng, cx, cy, 0.7 * r, r, randint(30, 36), True, xy)
            hole = len(xy) // 2
            ring(rng, cx, cy, 0.2 * r, 0.4 * r, randint(12, 16), False, xy)
            parts = (0, hole)
        else:
            # Two separate outer rings, both clockwise.
            ring(rng, cx - 1.5 * r, cy, 0.7 * r, r, randint(22, 26), True, xy)
            second = len(xy) // 2
            ring(rng, cx + 1.5 * r, cy, 0.7 * r, r, randint(22, 26), True, xy)
            parts = (0, second)
        content, box = multipart_body(SHP_POLYGON, parts, xy)
        shp.add(content, *box)
        dbf.add("%10d%-32s%-12s%16.4f%s" % (
            i, choice(names), choice(LANDUSE), uniform(0.0, 5_000_000.0),
            random_date(rng)))
    shp.close()
    dbf.close()


POLYLINE_FIELDS = (
    ("FEAT_ID", "N", 10, 0),
    ("NAME", "C", 32, 0),
    ("CLASS", "N", 2, 0),
    ("LENGTH", "N", 12, 3),
    ("ONEWAY", "L", 1, 0),
)


def walk(rng, x, y, heading, n, xy):
    """Append n points of a wandering line starting at (x, y)."""
    rand, gauss = rng.random, rng.gauss
    for _ in range(n):
        xy.append(x)
        xy.append(y)
        heading += gauss(0.0, 0.4)
        step = 0.0005 + 0.002 * rand()
        x += step * math.cos(heading)
        y += step * math.sin(heading)
    return x, y, heading


def write_polylines(base, count, rng):
    names = make_names(rng, 5_000, 32)
    shp = ShapeWriter(base, SHP_POLYLINE)
    dbf = DbfWriter(base + ".dbf", POLYLINE_FIELDS, count)
    uniform, choice, randint, rand = rng.uniform, rng.choice, rng.randint, rng.random
    for i in range(1, count + 1):
        total = randint(18, 22)
        first = randint(8, 12)
        xy = []
        x, y, heading = walk(rng, uniform(-170.0, 170.0), uniform(-80.0, 80.0),
                             uniform(0.0, 2.0 * math.pi), first, xy)
        # The second part starts a little way off the end of the first.
        walk(rng, x + 0.001, y - 0.001, heading, total - first, xy)
        content, box = multipart_body(SHP_POLYLINE, (0, first), xy)
        shp.add(content, *box)
        dbf.add("%10d%-32s%2d%12.3f%s" % (
            i, choice(names), randint(1, 9), uniform(0.0, 50_000.0),
            "T" if rand() < 0.3 else "F"))
    shp.close()
    dbf.close()


WRITERS = {"points": write_points, "polygons": write_polygons, "polylines": write_polylines}


# --- command line ------------------------------------------------------------

def script_digest():
    with open(os.path.abspath(__file__), "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()[:16]


def manifest_text(seed, counts):
    lines = ["# written by bench/generate.py; the sets are remade when this differs",
             "generator %s" % script_digest(), "seed %d" % seed]
    for name, count in counts.items():
        lines.append("set %s %d %s" % (name, count, TYPE_NAMES[SHAPE_TYPES[name]]))
    return "\n".join(lines) + "\n"


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--out", required=True, help="output directory (created if missing)")
    p.add_argument("--scale", type=float, default=1.0,
                   help="multiply the record counts (default 1: 1M / 200k / 300k)")
    p.add_argument("--seed", type=int, default=DEFAULT_SEED)
    for name in BASE_COUNTS:
        p.add_argument("--" + name, type=int, metavar="N",
                       help="record count of the %s set (overrides --scale)" % name)
    p.add_argument("--if-stale", action="store_true",
                   help="do nothing when the directory's MANIFEST already matches")
    return p.parse_args(argv)


def main(argv):
    args = parse_args(argv)
    if args.scale <= 0:
        sys.exit("generate.py: --scale must be positive")
    counts = {}
    for name, base in BASE_COUNTS.items():
        given = getattr(args, name)
        counts[name] = given if given is not None else max(1, round(base * args.scale))
        if counts[name] < 0:
            sys.exit("generate.py: --%s must not be negative" % name)

    os.makedirs(args.out, exist_ok=True)
    manifest_path = os.path.join(args.out, "MANIFEST")
    wanted = manifest_text(args.seed, counts)
    if args.if_stale and os.path.exists(manifest_path):
        with open(manifest_path) as f:
            if f.read() == wanted:
                print("generate.py: sets in %s are up to date" % args.out)
                return
    # A set is only trusted with its manifest; drop it first so that an
    # interrupted run is never taken for a finished one.
    if os.path.exists(manifest_path):
        os.remove(manifest_path)

    for index, (name, count) in enumerate(counts.items()):
        # Each set has its own stream, so one set's bytes do not depend on
        # the size of the others.
        rng = random.Random(args.seed * 10 + index)
        print("generate.py: %s: %d records" % (name, count), flush=True)
        WRITERS[name](os.path.join(args.out, name), count, rng)

    with open(manifest_path, "w") as f:
        f.write(wanted)


if __name__ == "__main__":
    main(sys.argv[1:])
