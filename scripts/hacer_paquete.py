#!/usr/bin/env python3
"""Makes a complete song package (.velisto) from synthetic audio.

The lead voice sings a short two-line melody: each word is a tone at its
note's pitch with the word spoken by espeak-ng underneath, so that a pitch
tracker follows the reference melody. The accompaniment is a soft chord pad
with a click on every beat; the optional backing vocals hum a third below the
melody. Stems are encoded as Ogg Opus with opusenc; the word-timed lyrics, the
reference melody and the manifest (with the SHA-256 of every file) match the
audio exactly.

    hacer_paquete.py SALIDA.velisto [--id ID] [--titulo T] [--artista A]
                     [--idioma es] [--coros] [--carpeta DIR]
                     [--lineas N] [--duracion SEGUNDOS]

--lineas sings N lines, going round the language's lines in order (each has
four words); --duracion lengthens the silence after the last line so that the
song lasts that many seconds (never shorter than the sung part).

Needs sox, espeak-ng and opusenc (Debian: sox, espeak-ng, opus-tools).
"""

import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

TASA = 48000

# (text, words with their MIDI notes); every word lasts DURACION_PALABRA.
LINEAS = {
    "es": [
        ("la luna canta sola", [("la", 60), ("luna", 62), ("canta", 64), ("sola", 65)]),
        ("el mar responde ya", [("el", 67), ("mar", 65), ("responde", 64), ("ya", 62)]),
    ],
    "en": [
        ("the moon is singing", [("the", 60), ("moon", 62), ("is", 64), ("singing", 65)]),
        ("the sea replies now", [("the", 67), ("sea", 65), ("replies", 64), ("now", 62)]),
    ],
}
INICIO = 1.0  # seconds of silence before the first line
DURACION_PALABRA = 0.6
HUECO = 0.1  # between words
PAUSA_LINEA = 1.0  # between lines
FINAL = 1.5  # after the last line


def hz(midi):
    return 440.0 * 2 ** ((midi - 69) / 12)


def ejecutar(*args):
    # sox dithers and seeds its noise afresh on every run unless given -R, and
    # opusenc picks a random stream serial: both are pinned, so that a package
    # made twice is the same bytes.
    if args[0] == "sox":
        args = ("sox", "-R") + args[1:]
    elif args[0] == "opusenc":
        args = ("opusenc", "--serial", "1") + args[1:]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def silencio(ruta, segundos):
    ejecutar("sox", "-n", "-r", str(TASA), "-c", "1", "-b", "16", ruta, "trim", "0", f"{segundos:.3f}")


def calendario(idioma, cuantas=None, duracion_total=None):
    """Lines with start and end times and their words with notes, in seconds."""
    t = INICIO
    lineas = []
    propias = LINEAS[idioma]
    if cuantas is None:
        cuantas = len(propias)
    for n in range(cuantas):
        texto, palabras = propias[n % len(propias)]
        inicio = t
        ps = []
        for palabra, midi in palabras:
            ps.append({"inicio": round(t, 3), "fin": round(t + DURACION_PALABRA, 3),
                       "palabra": palabra, "midi": midi})
            t += DURACION_PALABRA + HUECO
        fin = ps[-1]["fin"]
        lineas.append({"inicio": round(inicio, 3), "fin": fin, "texto": texto, "palabras": ps})
        t = fin + PAUSA_LINEA
    duracion = round(lineas[-1]["fin"] + FINAL, 3)
    if duracion_total is not None:
        duracion = max(duracion, round(duracion_total, 3))
    return lineas, duracion


def pista_cantada(tmp, nombre, lineas, duracion, idioma, desplazamiento, con_voz):
    """A mono WAV of the melody (shifted by `desplazamiento` semitones): one
    tone per word, laid out by concatenating silences and words in order."""
    trozos = []
    t = 0.0
    for n, linea in enumerate(lineas):
        for m, p in enumerate(linea["palabras"]):
            if p["inicio"] > t:
                s = os.path.join(tmp, f"{nombre}_s{n}_{m}.wav")
                silencio(s, p["inicio"] - t)
                trozos.append(s)
            tono = os.path.join(tmp, f"{nombre}_t{n}_{m}.wav")
            f = hz(p["midi"] + desplazamiento)
            # A tone with two soft harmonics, like a sung vowel, with short
            # fades so that the words do not click.
            ejecutar("sox", "-n", "-r", str(TASA), "-c", "1", "-b", "16", tono, "synth",
                     f"{DURACION_PALABRA}", "sine", f"{f:.3f}", "sine", f"{2 * f:.3f}",
                     "sine", f"{3 * f:.3f}", "remix", "1v0.6,2v0.25,3v0.1", "fade", "0.02",
                     f"{DURACION_PALABRA}", "0.05")
            if con_voz:
                dicha = os.path.join(tmp, f"{nombre}_e{n}_{m}.wav")
                ajustada = os.path.join(tmp, f"{nombre}_a{n}_{m}.wav")
                mezcla = os.path.join(tmp, f"{nombre}_m{n}_{m}.wav")
                ejecutar("espeak-ng", "-v", idioma, "-s", "160", "-w", dicha, p["palabra"])
                # Fitted to the word's slot: cut or padded to its length.
                ejecutar("sox", dicha, "-r", str(TASA), "-c", "1", "-b", "16", ajustada,
                         "trim", "0", f"{DURACION_PALABRA}", "pad", "0", f"{DURACION_PALABRA}",
                         "trim", "0", f"{DURACION_PALABRA}")
                ejecutar("sox", "-m", "-v", "0.8", tono, "-v", "0.3", ajustada, mezcla)
                tono = mezcla
            trozos.append(tono)
            t = p["fin"]
    s = os.path.join(tmp, f"{nombre}_final.wav")
    silencio(s, duracion - t)
    trozos.append(s)
    salida = os.path.join(tmp, f"{nombre}.wav")
    ejecutar("sox", *trozos, salida)
    return salida


def pista_acompanamiento(tmp, duracion):
    pad = os.path.join(tmp, "pad.wav")
    ejecutar("sox", "-n", "-r", str(TASA), "-c", "1", "-b", "16", pad, "synth", f"{duracion}",
             "sine", f"{hz(48):.3f}", "sine", f"{hz(52):.3f}", "sine", f"{hz(55):.3f}",
             "remix", "-", "vol", "0.3", "fade", "0.5", f"{duracion}", "0.5")
    golpe = os.path.join(tmp, "golpe.wav")
    # A click every half second (120 beats per minute).
    ejecutar("sox", "-n", "-r", str(TASA), "-c", "1", "-b", "16", golpe, "synth", "0.03",
             "sine", "1500", "fade", "0", "0.03", "0.03", "pad", "0", "0.47", "vol", "0.3")
    golpes = os.path.join(tmp, "golpes.wav")
    ejecutar("sox", golpe, golpes, "repeat", str(int(duracion / 0.5)), "trim", "0", f"{duracion}")
    salida = os.path.join(tmp, "instrumental.wav")
    ejecutar("sox", "-m", "-v", "1", pad, "-v", "1", golpes, "-c", "2", salida)
    return salida


def codificar(wav, opus):
    ejecutar("opusenc", "--quiet", "--bitrate", "96", wav, opus)


def sha256(ruta):
    h = hashlib.sha256()
    with open(ruta, "rb") as f:
        for bloque in iter(lambda: f.read(1 << 16), b""):
            h.update(bloque)
    return h.hexdigest()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("salida", help="the package file to write (.velisto)")
    ap.add_argument("--id", default="demo-velisto")
    ap.add_argument("--titulo", default="Canción de prueba")
    ap.add_argument("--artista", default="Velisto")
    ap.add_argument("--idioma", default="es", choices=sorted(LINEAS))
    ap.add_argument("--coros", action="store_true", help="add a backing-vocals stem")
    ap.add_argument("--carpeta", help="also keep the song folder here")
    ap.add_argument("--lineas", type=int, help="number of lyrics lines (default: the language's)")
    ap.add_argument("--duracion", type=float, help="length of the song in seconds")
    a = ap.parse_args()
    if a.lineas is not None and a.lineas < 1:
        ap.error("--lineas must be at least 1")
    if a.duracion is not None and not (0 < a.duracion < 3600):
        ap.error("--duracion must lie between 0 and 3600 seconds")

    for herramienta in ("sox", "espeak-ng", "opusenc"):
        if shutil.which(herramienta) is None:
            sys.exit(f"hacer_paquete: {herramienta} is missing (bash scripts/instalar.sh)")

    lineas, duracion = calendario(a.idioma, a.lineas, a.duracion)
    with tempfile.TemporaryDirectory(prefix="hacer_paquete-") as tmp:
        carpeta = os.path.join(tmp, "cancion")
        os.mkdir(carpeta)
        codificar(pista_acompanamiento(tmp, duracion), os.path.join(carpeta, "instrumental.opus"))
        codificar(pista_cantada(tmp, "voz", lineas, duracion, a.idioma, 0, True),
                  os.path.join(carpeta, "voz.opus"))
        if a.coros:
            codificar(pista_cantada(tmp, "coros", lineas, duracion, a.idioma, -4, False),
                      os.path.join(carpeta, "coros.opus"))

        # Word-timed lyrics: each word refers to its note by index.
        notas, indice = [], 0
        letra_lineas = []
        for linea in lineas:
            palabras = []
            for p in linea["palabras"]:
                palabras.append({"inicio": p["inicio"], "fin": p["fin"], "palabra": p["palabra"],
                                 "notas": [indice]})
                notas.append({"inicio": p["inicio"], "fin": p["fin"], "midi": float(p["midi"]),
                              "dorada": p is linea["palabras"][-1], "confianza": 0.95})
                indice += 1
            letra_lineas.append({"inicio": linea["inicio"], "fin": linea["fin"],
                                 "texto": linea["texto"], "editada": False, "palabras": palabras})
        letra = {"idioma": a.idioma, "modelo": "sintetico", "editado": False,
                 "lineas": letra_lineas}
        with open(os.path.join(carpeta, "letra.json"), "w", encoding="utf-8") as f:
            f.write(json.dumps(letra, ensure_ascii=False, separators=(",", ":")))

        # The pitch curve in cents every 10 ms; 0 where nothing is sung.
        paso = 0.01
        cents = []
        for k in range(int(round(duracion / paso))):
            t = k * paso
            sonando = [n for n in notas if n["inicio"] <= t < n["fin"]]
            cents.append(int(round(sonando[0]["midi"] * 100)) if sonando else 0)
        melodia = {
            "curva": {"inicio": 0.0, "paso": paso, "cents": cents},
            "afinacion_cents": 0.0,
            "notas": notas,
            "frases": [{"inicio": l["inicio"], "fin": l["fin"], "linea": i}
                       for i, l in enumerate(lineas)],
        }
        with open(os.path.join(carpeta, "melodia.json"), "w", encoding="utf-8") as f:
            f.write(json.dumps(melodia, ensure_ascii=False, separators=(",", ":")))

        archivos = ["instrumental.opus", "voz.opus"] + (["coros.opus"] if a.coros else []) + \
            ["letra.json", "melodia.json"]
        pistas = {"instrumental": "instrumental.opus", "voz": "voz.opus"}
        if a.coros:
            pistas["coros"] = "coros.opus"
        manifest = {"formato": "velisto-paquete", "version_formato": 1, "id": a.id,
                    "titulo": a.titulo}
        if a.artista:
            manifest["artista"] = a.artista
        manifest.update({
            "duracion_s": duracion,
            "pistas": pistas,
            "sha256": {n: sha256(os.path.join(carpeta, n)) for n in archivos},
            "idioma": {"codigo": a.idioma, "confirmado": True},
        })
        with open(os.path.join(carpeta, "manifest.json"), "w", encoding="utf-8") as f:
            f.write(json.dumps(manifest, ensure_ascii=False, indent=2))

        # Entries at the archive's root; the Opus stems are stored as they
        # are (already compressed), the JSON files deflated. Every entry has
        # one fixed date and mode, so a package made twice is the same bytes.
        temporal = a.salida + ".tmp"
        with zipfile.ZipFile(temporal, "w") as z:
            for n in ["manifest.json"] + archivos:
                metodo = zipfile.ZIP_STORED if n.endswith(".opus") else zipfile.ZIP_DEFLATED
                entrada = zipfile.ZipInfo(n, date_time=(1980, 1, 1, 0, 0, 0))
                entrada.compress_type = metodo
                entrada.external_attr = 0o644 << 16
                with open(os.path.join(carpeta, n), "rb") as f:
                    z.writestr(entrada, f.read())
        os.replace(temporal, a.salida)
        if a.carpeta:
            if os.path.exists(a.carpeta):
                shutil.rmtree(a.carpeta)
            shutil.copytree(carpeta, a.carpeta)


if __name__ == "__main__":
    main()
