"""A fake local processing service for the application's tests.

It is started the way the application starts the real one: the test installs
a small executable as the fake program's "python/bin/python3" (or a fake
"docker" runs it for a container), which calls main(CARPETA, ARGUMENTOS) with
the command line the application gave (-m uvicorn paquete.servicio:app
--host H --port N).

CARPETA holds:
  escenario.json   what to do (below)
  arranques.jsonl  one line per start: {"argv", "cwd", "env" (the service's
                   variables), "pid", "pgid", "nieto" (a grandchild's pid)}
  registro.jsonl   one line per request, as servidor_falso.py writes them
  formularios.jsonl one line per multipart form: "ruta", "campos", "orden"
                   of the parts, "archivo" (disposition, type, length,
                   bytes, sha256); "grande" (bytes, sha256) for a body too
                   large to parse

The scenario is servidor_falso.py's ({"rutas": ...}, answered in turn) plus
  "arranque": {"salida": text printed on standard output before serving,
               "error": text printed on standard error,
               "salir": exit at once with this code after printing,
               "mudo": never listen (and never exit),
               "nieto": start a grandchild that sleeps, record its pid,
               "imprimir_mb": print this many MiB first}
Every request must carry the header X-Clave equal to CLAVE_SERVICIO; others
are logged and answered 401 {"detail": "clave"}.
"""

import hashlib
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import servidor_falso as sf  # noqa: E402

CLAVE = None
CARPETA = None
LIMITE_MEMORIA = 64 << 20


def partes(tipo, cuerpo):
    """The parts of a multipart body: ({header: value}, bytes), headers as UTF-8."""
    limite = tipo.split("boundary=", 1)[1].strip().strip('"').encode()
    for trozo in cuerpo.split(b"--" + limite)[1:]:
        if trozo.startswith(b"--"):
            break
        cabeza, _, datos = trozo[2:].partition(b"\r\n\r\n")
        cabeceras = {}
        for linea in cabeza.decode("utf-8").split("\r\n"):
            if ":" in linea:
                k, v = linea.split(":", 1)
                cabeceras[k.strip().lower()] = v.strip()
        yield cabeceras, datos[:-2] if datos.endswith(b"\r\n") else datos


class Servicio(sf.Manejador):
    def leer_cuerpo(self):
        largo = int(self.headers.get("Content-Length") or 0)
        self.grande = None
        if largo <= LIMITE_MEMORIA:
            return super().leer_cuerpo()
        # Large uploads are counted and hashed, never held.
        h = hashlib.sha256()
        n = 0
        while n < largo:
            trozo = self.rfile.read(min(1 << 20, largo - n))
            if not trozo:
                break
            h.update(trozo)
            n += len(trozo)
        self.grande = {"bytes": n, "sha256": h.hexdigest()}
        return b""

    def anotar(self, cuerpo):
        extra = {}
        tipo = self.headers.get("Content-Type", "")
        if tipo.startswith("multipart/form-data") and cuerpo:
            campos, archivo, orden = {}, None, []
            for cabeceras, datos in partes(tipo, cuerpo):
                disposicion = cabeceras.get("content-disposition", "")
                nombre = disposicion.split('name="', 1)[1].split('"', 1)[0]
                orden.append(nombre)
                if nombre == "archivo":
                    archivo = {
                        "disposicion": disposicion,
                        "tipo": cabeceras.get("content-type"),
                        "largo": cabeceras.get("content-length"),
                        "bytes": len(datos),
                        "sha256": hashlib.sha256(datos).hexdigest(),
                    }
                else:
                    campos[nombre] = datos.decode("utf-8")
            extra = {"campos": campos, "archivo": archivo, "orden": orden}
        if getattr(self, "grande", None):
            extra["grande"] = self.grande
        super().anotar(cuerpo)
        if extra:
            extra["ruta"] = self.path.split("?", 1)[0]
            with sf.CERROJO:
                with open(os.path.join(CARPETA, "formularios.jsonl"), "a", encoding="utf-8") as f:
                    f.write(json.dumps(extra) + "\n")

    def atender(self):
        if self.headers.get("X-Clave") != CLAVE:
            self.anotar(self.leer_cuerpo())
            cuerpo = json.dumps({"detail": "clave"}).encode()
            self.send_response(401)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(cuerpo)))
            self.end_headers()
            self.wfile.write(cuerpo)
            return
        super().atender()

    do_GET = atender
    do_POST = atender
    do_PUT = atender
    do_HEAD = atender
    do_DELETE = atender


def main(carpeta, argumentos):
    global CLAVE, CARPETA
    CARPETA = carpeta
    with open(os.path.join(carpeta, "escenario.json"), encoding="utf-8") as f:
        escenario = json.load(f)
    arranque = escenario.get("arranque", {})
    nieto = None
    if arranque.get("nieto"):
        nieto = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(600)"]).pid
    nombres = ["CLAVE_SERVICIO", "PADRE_PID", "DATOS", "TORCH_HOME", "PYTHONUNBUFFERED", "PATH"]
    with open(os.path.join(carpeta, "arranques.jsonl"), "a", encoding="utf-8") as f:
        f.write(json.dumps({
            "argv": argumentos,
            "cwd": os.getcwd(),
            "env": {n: os.environ.get(n) for n in nombres},
            "pid": os.getpid(),
            "pgid": os.getpgid(0),
            "nieto": nieto,
        }) + "\n")
    if arranque.get("imprimir_mb"):
        linea = ("ñ" * 63 + "\n").encode("utf-8")  # 128 bytes, two-byte characters
        for _ in range(int(arranque["imprimir_mb"]) * 8192):
            sys.stdout.buffer.write(linea)
        sys.stdout.flush()
    if "salida" in arranque:
        sys.stdout.write(arranque["salida"])
        sys.stdout.flush()
    if "error" in arranque:
        sys.stderr.write(arranque["error"])
        sys.stderr.flush()
    if "salir" in arranque:
        sys.exit(int(arranque["salir"]))
    if arranque.get("mudo"):
        while True:
            time.sleep(60)

    CLAVE = os.environ.get("CLAVE_SERVICIO")
    puerto = int(argumentos[argumentos.index("--port") + 1])
    sf.ESCENARIO = escenario
    sf.REGISTRO = os.path.join(carpeta, "registro.jsonl")
    open(sf.REGISTRO, "a").close()
    servidor = sf.Servidor(("127.0.0.1", puerto), Servicio)
    servidor.serve_forever()
