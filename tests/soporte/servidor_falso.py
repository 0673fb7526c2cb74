#!/usr/bin/env python3
"""A scripted HTTP/1.1 server on 127.0.0.1 for the application's tests.

Usage: servidor_falso.py ESCENARIO.json REGISTRO.jsonl

It listens on 127.0.0.1 at a port chosen by the system, prints that port on
its own line on standard output, then serves until it is killed. Every
request is appended to REGISTRO as one JSON line before it is answered:
  {"n": 1, "metodo": "GET", "ruta": "/a.bin", "consulta": "",
   "cabeceras": {"range": "bytes=10-", ...},   (names in lower case)
   "bytes": 0, "sha256": "...", "md5": "...",   (of the request body)
   "cuerpo": "..."}                             (the body as text, when it is
                                                  UTF-8 and under 64 KiB)
Request bodies are read whole (Content-Length) and may be kept on disk:
"guardar" names a folder where each body is written as <n>.bin.

The scenario is a JSON object:
  {"rutas": {"/ruta": RESPUESTA or [RESPUESTA, ...]}, "guardar": "/folder"}
A list answers its entries in turn, the last one for every later request.
Unknown paths answer 404. A RESPUESTA is an object; every key is optional:
  "estado":        status (default 200; 206 for an honoured range)
  "cabeceras":     extra headers {"Name": "value"}
  "archivo":       path of a file whose content is the body
  "cuerpo":        the body as text; "json": the body as JSON, where the
                   text "{puerto}" is replaced by the server's port
  "rango":         honour "Range: bytes=N-" with 206 (default true with
                   "archivo"); false answers 200 with the whole body
  "inicio_rango":  the start written in Content-Range (a wrong one)
  "retraso":       seconds to wait before the status line
  "cortar_tras":   close the connection after this many body bytes
  "parar_tras":    stop sending after this many body bytes and hold the
                   connection open until the client goes
  "extra":         this many bytes appended beyond the body (counted in
                   Content-Length)
  "sin_largo":     no Content-Length: the body ends when the server closes
                   the connection (with "extra", a body without end)
  "sin_respuesta": accept the request and never answer
  "sin_leer":      log the request without reading its body, then hold the
                   connection without reading or answering (a stalled upload)
  "trozo":         bytes per write (default 1 MiB)
"""

import hashlib
import base64
import json
import os
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ESCENARIO = {}
REGISTRO = None
CERROJO = threading.Lock()
CONTADOR = {"n": 0}
TURNOS = {}


def siguiente(ruta):
    rutas = ESCENARIO.get("rutas", {})
    if ruta not in rutas:
        return None
    r = rutas[ruta]
    if isinstance(r, list):
        with CERROJO:
            i = TURNOS.get(ruta, 0)
            TURNOS[ruta] = i + 1
        return r[min(i, len(r) - 1)]
    return r


def mirar(ruta):
    # The answer the next request to `ruta` would get, without taking it.
    r = ESCENARIO.get("rutas", {}).get(ruta)
    if isinstance(r, list):
        with CERROJO:
            i = TURNOS.get(ruta, 0)
        r = r[min(i, len(r) - 1)]
    return r or {}


class Manejador(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def anotar(self, cuerpo):
        with CERROJO:
            CONTADOR["n"] += 1
            n = CONTADOR["n"]
        linea = {
            "n": n,
            "metodo": self.command,
            "ruta": self.path.split("?", 1)[0],
            "consulta": self.path.split("?", 1)[1] if "?" in self.path else "",
            "cabeceras": {k.lower(): v for k, v in self.headers.items()},
            "bytes": len(cuerpo),
            "sha256": hashlib.sha256(cuerpo).hexdigest(),
            "md5": base64.b64encode(hashlib.md5(cuerpo).digest()).decode(),
        }
        if len(cuerpo) < 65536:
            try:
                linea["cuerpo"] = cuerpo.decode("utf-8")
            except UnicodeDecodeError:
                pass
        guardar = ESCENARIO.get("guardar")
        if guardar:
            with open(os.path.join(guardar, "%d.bin" % n), "wb") as f:
                f.write(cuerpo)
        with CERROJO:
            with open(REGISTRO, "a", encoding="utf-8") as f:
                f.write(json.dumps(linea) + "\n")

    def leer_cuerpo(self):
        largo = int(self.headers.get("Content-Length") or 0)
        partes = []
        while largo > 0:
            trozo = self.rfile.read(min(largo, 1 << 20))
            if not trozo:
                break
            partes.append(trozo)
            largo -= len(trozo)
        return b"".join(partes)

    def atender(self):
        if mirar(self.path.split("?", 1)[0]).get("sin_leer"):
            self.anotar(b"")
            self.close_connection = True
            time.sleep(3600)
            return
        cuerpo_peticion = self.leer_cuerpo()
        self.anotar(cuerpo_peticion)
        r = siguiente(self.path.split("?", 1)[0])
        if r is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if r.get("sin_respuesta"):
            self.esperar_cierre()
            return
        if r.get("retraso"):
            time.sleep(float(r["retraso"]))

        # The body: bytes in memory, or a slice of a file streamed from disk.
        archivo = r.get("archivo")
        if archivo:
            total = os.path.getsize(archivo)
            cuerpo = None
        else:
            if "json" in r:
                # "{puerto}" in a JSON answer becomes this server's port, so
                # that an answer can name addresses on the server itself.
                texto = json.dumps(r["json"]).replace("{puerto}", str(self.server.server_address[1]))
                cuerpo = texto.encode("utf-8")
            else:
                cuerpo = r.get("cuerpo", "").encode("utf-8")
            total = len(cuerpo)
        inicio = 0
        estado = r.get("estado", 200)
        cabeceras = {}
        rango = self.headers.get("Range")
        if rango and r.get("rango", archivo is not None) and "estado" not in r:
            inicio = min(total, int(rango.split("=", 1)[1].split("-", 1)[0]))
            estado = 206
        largo = total - inicio
        if estado == 206 or "inicio_rango" in r:
            escrito = r.get("inicio_rango", inicio)
            cabeceras["Content-Range"] = "bytes %d-%d/%d" % (escrito, escrito + largo - 1, total)
        extra = int(r.get("extra", 0))
        if "json" in r:
            cabeceras["Content-Type"] = "application/json"
        cabeceras.update(r.get("cabeceras", {}))
        self.send_response(estado)
        for k, v in cabeceras.items():
            self.send_header(k, v)
        if r.get("sin_largo"):
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(largo + extra))
        self.end_headers()
        if self.command == "HEAD":
            return

        corte = r.get("cortar_tras")
        parada = r.get("parar_tras")
        limite = largo + extra
        if corte is not None:
            limite = min(limite, int(corte))
        if parada is not None:
            limite = min(limite, int(parada))
        paso = int(r.get("trozo", 1 << 20))
        fuente = open(archivo, "rb") if archivo else None
        try:
            if fuente:
                fuente.seek(inicio)
            enviados = 0
            while enviados < limite:
                n = min(paso, limite - enviados)
                if enviados >= largo:
                    trozo = b"x" * n
                elif fuente:
                    trozo = fuente.read(min(n, largo - enviados))
                else:
                    trozo = cuerpo[enviados:enviados + min(n, largo - enviados)]
                if not trozo:
                    break
                try:
                    self.wfile.write(trozo)
                except OSError:
                    # The client went (it may stop a body it refuses).
                    self.close_connection = True
                    return
                enviados += len(trozo)
            self.wfile.flush()
        finally:
            if fuente:
                fuente.close()
        if corte is not None and int(corte) < largo + extra:
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if parada is not None and int(parada) < largo + extra:
            self.esperar_cierre()

    def esperar_cierre(self):
        # Holds the connection until the client closes it.
        self.close_connection = True
        try:
            while self.connection.recv(65536):
                pass
        except OSError:
            pass

    do_GET = atender
    do_POST = atender
    do_PUT = atender
    do_HEAD = atender
    do_DELETE = atender


class Servidor(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def vigilar_padre():
    # A test killed by its time limit runs no destructor: go with it, so that
    # no orphan holds the test's output pipe open.
    padre = os.getppid()
    while True:
        time.sleep(0.5)
        if os.getppid() != padre:
            os._exit(0)


def main():
    global ESCENARIO, REGISTRO
    with open(sys.argv[1], encoding="utf-8") as f:
        ESCENARIO = json.load(f)
    REGISTRO = sys.argv[2]
    open(REGISTRO, "w").close()
    servidor = Servidor(("127.0.0.1", 0), Manejador)
    threading.Thread(target=vigilar_padre, daemon=True).start()
    print(servidor.server_address[1], flush=True)
    servidor.serve_forever()


if __name__ == "__main__":
    main()
