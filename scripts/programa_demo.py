#!/usr/bin/env python3
"""Writes a stand-in processing program for trying song preparation by hand.

    programa_demo.py CARPETA

CARPETA receives python/bin/python3 (which runs the tests' fake processing
service, tests/soporte/servicio_falso.py), an ffmpeg folder and a scenario:
an added song goes through every step, one per second, asks to confirm its
detected lyrics language ("es", not sure), and ends as a generated song
package (scripts/hacer_paquete.py; needs sox, espeak-ng and opusenc). Then:

    VELISTO_PROCESADO=CARPETA scripts/ejecutar.sh

and add any audio file from the library. Every later song finishes at once.
"""

import json
import os
import stat
import subprocess
import sys

AQUI = os.path.dirname(os.path.abspath(__file__))
SOPORTE = os.path.join(os.path.dirname(AQUI), "tests", "soporte")


def estado(e, progreso, paso=None, paquete=None, id_="demo"):
    return {"json": {"id": id_, "estado": e, "progreso": progreso, "paso": paso,
                     "paquete": paquete}}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    carpeta = os.path.abspath(sys.argv[1])
    os.makedirs(os.path.join(carpeta, "python", "bin"), exist_ok=True)
    os.makedirs(os.path.join(carpeta, "ffmpeg"), exist_ok=True)
    paquete = os.path.join(carpeta, "demo.velisto")
    subprocess.run([sys.executable, os.path.join(AQUI, "hacer_paquete.py"), paquete,
                    "--id", "demo-procesado", "--titulo", "Luna de prueba", "--artista", "Velisto"],
                   check=True)
    pasos = ["subida", "separacion", "melodia", "letra", "analisis", "empaquetar"]
    estados = [estado("en_cola", 0)]
    estados += [estado("corriendo", (i + 0.5) / len(pasos), p) for i, p in enumerate(pasos)]
    estados.append(estado("listo", 1, "empaquetar", "demo-procesado"))
    escenario = {"rutas": {
        "/v1/estado": {"json": {"gpu": None}},
        "/v1/modelos": {"json": {"listo": True, "descargando": False, "bytes": 0, "total": 0}},
        "/v1/trabajos": estado("en_cola", 0),
        "/v1/trabajos/demo": estados,
        "/v1/paquetes": {"json": [{"id": "demo-procesado", "idioma": {"codigo": "es", "confirmado": False}}]},
        "/v1/paquetes/demo-procesado/letra": estado("en_cola", 0, id_="letra"),
        "/v1/trabajos/letra": [estado("corriendo", 0.5, "letra", id_="letra"),
                               estado("listo", 1, "letra", "demo-procesado", id_="letra")],
        "/v1/paquetes/demo-procesado.velisto": {"archivo": paquete},
        "/v1/paquetes/demo-procesado": {"cuerpo": ""},
    }}
    with open(os.path.join(carpeta, "escenario.json"), "w", encoding="utf-8") as f:
        json.dump(escenario, f, ensure_ascii=False, indent=1)
    lanzador = os.path.join(carpeta, "python", "bin", "python3")
    with open(lanzador, "w", encoding="utf-8") as f:
        f.write("#!%s\nimport sys\nsys.path.insert(0, %r)\nimport servicio_falso\n"
                "servicio_falso.main(%r, sys.argv[1:])\n" % (sys.executable, SOPORTE, carpeta))
    os.chmod(lanzador, os.stat(lanzador).st_mode | stat.S_IXUSR)
    print(carpeta)


if __name__ == "__main__":
    main()
