#!/usr/bin/env python3
"""Makes the seed corpora of the fuzz targets from the test fixtures.

    semillas.py CARPETA

One folder per target below CARPETA: WAV files of every accepted kind made
with sox (-R: repeatable), the demo song package of scripts/hacer_paquete.py
cut down to its JSON files and one small stem (stored and deflated), its
lyrics and melody, and settings and history files as the tests write them.
"""

import hashlib
import io
import json
import os
import subprocess
import sys
import tempfile
import zipfile

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def escribir(carpeta, nombre, datos):
    os.makedirs(carpeta, exist_ok=True)
    with open(os.path.join(carpeta, nombre), "wb") as f:
        f.write(datos if isinstance(datos, bytes) else datos.encode())


def wavs(carpeta):
    os.makedirs(carpeta, exist_ok=True)
    formas = {
        "pcm16_mono": "-b 16 -c 1",
        "pcm24_estereo": "-b 24 -c 2",
        "pcm32": "-b 32 -c 1 -e signed-integer",
        "flotante": "-b 32 -c 2 -e floating-point",
        "tres_canales": "-b 16 -c 3",  # written as WAVE_FORMAT_EXTENSIBLE
    }
    for nombre, forma in formas.items():
        ruta = os.path.join(carpeta, nombre + ".wav")
        subprocess.run(
            f"sox -R -n -r 8000 {forma} '{ruta}' synth 0.01 sine 440",
            shell=True, check=True)
    # A take cut short before its header was finished: data size 0.
    with open(os.path.join(carpeta, "pcm16_mono.wav"), "rb") as f:
        b = bytearray(f.read())
    b[4:8] = (36).to_bytes(4, "little")
    b[40:44] = (0).to_bytes(4, "little")
    escribir(carpeta, "cortada.wav", bytes(b))


def paquete(semillas):
    with tempfile.TemporaryDirectory() as tmp:
        demo = os.path.join(tmp, "demo.velisto")
        subprocess.run([sys.executable, os.path.join(RAIZ, "scripts", "hacer_paquete.py"), demo],
                       check=True, stdout=subprocess.DEVNULL)
        with zipfile.ZipFile(demo) as z:
            archivos = {n: z.read(n) for n in z.namelist()}
    manifest = json.loads(archivos["manifest.json"])
    letra, melodia = archivos["letra.json"], archivos["melodia.json"]
    escribir(os.path.join(semillas, "letra"), "demo.json", letra)
    escribir(os.path.join(semillas, "melodia"), "demo.json", melodia)

    # The stems are replaced by a few bytes: the fuzzer then spends its time
    # on the archive and the manifest, not on audio it never decodes.
    pequenos = {"letra.json": letra, "melodia.json": melodia, "voz.opus": b"OggS voz"}
    manifest["sha256"] = {n: hashlib.sha256(d).hexdigest() for n, d in pequenos.items()}
    m = json.dumps(manifest, ensure_ascii=False, indent=2).encode()
    for nombre, metodo in (("guardado", zipfile.ZIP_STORED), ("comprimido", zipfile.ZIP_DEFLATED)):
        b = io.BytesIO()
        with zipfile.ZipFile(b, "w", metodo) as z:
            z.writestr("manifest.json", m)
            for n, d in pequenos.items():
                z.writestr(n, d)
            z.writestr("tomas/", b"")
        escribir(os.path.join(semillas, "paquete"), nombre + ".velisto", b.getvalue())


def ajustes(carpeta):
    escribir(carpeta, "completos.json", json.dumps({
        "latencia_s": 0.183, "latencia_red_s": None, "dificultad": 2, "retorno": 0.4,
        "voz_original": 0.0, "preparado": True, "omitida": "1.2.0",
        "perfil_voz": {"grave": 48.5, "agudo": 72.0, "fecha": "2026-12-17T10:00:00.000Z"},
        "salvavidas": False, "sin_cascos": True, "idioma": "es", "servir_tele": False,
        "subir_temas": True}, indent=2))
    escribir(carpeta, "pocos.json", '{"dificultad": 1, "idioma": null}')


def historial(carpeta):
    intento = {
        "cancion": "demo-velisto", "titulo": "primero", "fecha": "2026-12-17T00:43:17.123456Z",
        "total": 8123, "dificultad": 1, "afinacion": 0.8, "ritmo": 0.7, "notas_largas": 0.5,
        "tono": -2.0, "tempo": 0.9, "toma": "20261217_004317.wav", "modo": "duo",
        "estrellas": [5, 4, 3], "cantantes": {"Ana": 8123, "Luis": 7000}}
    otro = dict(intento, fecha="2026-12-18 10:00+02:00", modo="solo", toma=None, total=4000)
    escribir(carpeta, "historial.json", json.dumps({
        "intentos": [intento, otro], "pasadas_practica": 3,
        "logros": {"primera_cancion": "2026-12-17T00:43:17Z"}, "tonos": {"demo-velisto": -2}}))


def main():
    semillas = sys.argv[1]
    wavs(os.path.join(semillas, "wav"))
    paquete(semillas)
    ajustes(os.path.join(semillas, "ajustes"))
    historial(os.path.join(semillas, "historial"))


if __name__ == "__main__":
    main()
