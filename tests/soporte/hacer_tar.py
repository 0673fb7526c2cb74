#!/usr/bin/env python3
"""Writes a tar archive for tests from a JSON list of entries.

Usage: hacer_tar.py ARCHIVO.tar ENTRADAS.json
Each entry: {"nombre": "python/bin/python3", "contenido": "text"} for a file,
{"nombre": "x", "enlace": "/elsewhere"} for a symbolic link, {"nombre": "d/",
"carpeta": true} for a folder. Names go in as given ("../x", "/abs" too), so
hostile archives can be made.
"""
import io
import json
import sys
import tarfile

with open(sys.argv[2], encoding="utf-8") as f:
    entradas = json.load(f)
with tarfile.open(sys.argv[1], "w", format=tarfile.GNU_FORMAT) as t:
    for e in entradas:
        info = tarfile.TarInfo(e["nombre"])
        info.mtime = 1700000000
        if "enlace" in e:
            info.type = tarfile.SYMTYPE
            info.linkname = e["enlace"]
            t.addfile(info)
        elif e.get("carpeta"):
            info.type = tarfile.DIRTYPE
            info.mode = 0o755
            t.addfile(info)
        else:
            datos = e.get("contenido", "").encode("utf-8")
            info.size = len(datos)
            info.mode = 0o755
            t.addfile(info, io.BytesIO(datos))
