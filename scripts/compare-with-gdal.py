#!/usr/bin/env python3
"""Loads shapefile sets with `varlofeed --modern` into a MariaDB server and
compares every geometry (the server's 2-D WKB) and every attribute with
GDAL's reading of the same files, feature by feature.

Usage (Debian's python3, which has python3-gdal):
    /usr/bin/python3 scripts/compare-with-gdal.py VARLOFEED CLIENT_CNF SET.shp...

CLIENT_CNF is a mariadb client option file for a server where this may
create and drop databases named cmp0, cmp1, ... (scripts/mariadb-harness.sh
start DIR writes one as DIR/client.cnf). Prints one line per set and the
count of features read back equal to GDAL's reading."""
import subprocess, sys, os, struct, math
from osgeo import ogr, gdal
gdal.UseExceptions()

binary, cnf = sys.argv[1], sys.argv[2]
sets = sys.argv[3:]
client = ["mariadb", f"--defaults-file={cnf}", "--default-character-set=utf8mb4", "-N", "-B", "--raw"]

def sql(db, text, inp=None):
    r = subprocess.run(client + [f"--database={db}"] + (["-e", text] if text else []),
                       input=inp, capture_output=True)
    return r

def polygons(g, out):
    if ogr.GT_Flatten(g.GetGeometryType()) in (ogr.wkbPolygon, ogr.wkbTriangle):
        out.AddGeometry(ogr.ForceToPolygon(g.Clone()))
    else:
        for i in range(g.GetGeometryCount()):
            polygons(g.GetGeometryRef(i), out)

# A multipatch's triangles (TINs) and polygons, as GDAL gives them, are one
# MULTIPOLYGON in the server, in GDAL's order.
def norm_wkb(g):
    g = g.Clone()
    if ogr.GT_Flatten(g.GetGeometryType()) in (ogr.wkbTIN, ogr.wkbPolyhedralSurface, ogr.wkbGeometryCollection):
        multi = ogr.Geometry(ogr.wkbMultiPolygon)
        polygons(g, multi)
        g = multi if multi.GetGeometryCount() else g
    g.FlattenTo2D()
    return g.ExportToIsoWkb(ogr.wkbNDR).hex().upper()

total = feats_ok = feats = 0
summary = []
for n, shp in enumerate(sets):
    base = shp[:-4]
    db = f"cmp{n}"
    sql("mysql", f"DROP DATABASE IF EXISTS {db}; CREATE DATABASE {db}")
    conv = subprocess.run([binary, "--modern", "--no-progress", "-t", "t", base], capture_output=True)
    load = sql(db, None, conv.stdout)
    errs = conv.stderr.decode("utf-8", "replace").strip().splitlines()
    if conv.returncode != 0 or load.returncode != 0:
        summary.append(f"FAIL {shp}: convert {conv.returncode} load {load.returncode}: {load.stderr.decode()[:300]} {errs[:3]}")
        continue
    ds = ogr.Open(shp)
    layer = ds.GetLayer(0)
    defn = layer.GetLayerDefn()
    names = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
    cols = sql(db, "SELECT column_name FROM information_schema.columns WHERE table_schema=DATABASE() AND table_name='t' ORDER BY ordinal_position").stdout.decode().split("\n")[:-1]
    attr_cols = [c for c in cols[1:] if c != "geo"]
    r = sql(db, f"SELECT HEX(ST_AsWKB(geo)) FROM t ORDER BY `{cols[0]}`")
    rows = r.stdout.decode().split("\n")[:-1] if r.stdout else []
    sel = ", ".join(f"IF(`{c}` IS NULL, 'NULL', HEX(CONCAT(`{c}`)))" for c in attr_cols) or "1"
    vals = sql(db, f"SELECT {sel} FROM t ORDER BY `{cols[0]}`").stdout.decode().split("\n")[:-1]
    bad = []
    i = 0
    for f in layer:
        g = f.GetGeometryRef()
        exp = norm_wkb(g) if g is not None else None
        got = rows[i] if i < len(rows) else "<missing>"
        ok = True
        if exp is None:
            ok = got == "010700000000000000"
        elif exp != got:
            ok = False
        if not ok and len(bad) < 3: bad.append(f"feature {i} geometry: gdal {exp[:80] if exp else None} db {got[:80]}")
        dv = vals[i].split("\t") if i < len(vals) else []
        for j, name in enumerate(names):
            want = f.GetField(j) if f.IsFieldSetAndNotNull(j) else None
            have = dv[j] if j < len(dv) else "<missing>"
            if have == "NULL": hv = None
            else:
                try: hv = bytes.fromhex(have).decode("utf-8")
                except Exception: hv = "<bad>" + have
            t = defn.GetFieldDefn(j).GetType()
            same = False
            if want is None or hv is None: same = (want is None and hv is None) or (t == ogr.OFTString and want in (None, "") and hv in (None, ""))
            elif t in (ogr.OFTReal,): same = float(hv) == float(want)
            elif t in (ogr.OFTInteger, ogr.OFTInteger64): same = int(float(hv)) == int(want)
            elif t == ogr.OFTDate: same = hv == want.replace("/", "-")
            else: same = hv == str(want)
            if not same:
                ok = False
                if len(bad) < 6: bad.append(f"feature {i} field {name}: gdal {want!r} db {hv!r}")
        feats += 1; feats_ok += ok; i += 1
    if len(rows) != i: bad.append(f"row count: gdal {i} db {len(rows)}")
    summary.append(("ok  " if not bad else "DIFF") + f" {shp} {i} features" + ("" if not bad else "\n    " + "\n    ".join(bad)) + ("\n    stderr: " + " | ".join(errs[:4]) if errs else ""))
print("\n".join(summary))
print(f"features right: {feats_ok}/{feats}")
