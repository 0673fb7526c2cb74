#!/usr/bin/python3
"""Drives the guest page in Debian's headless Chromium for the party tests.

    pagina_invitado.py ESCENA URL CARPETA [--lang L]
    pagina_invitado.py red SERVIR_FIESTA DATOS CARPETA

The test that starts it runs the party server in its own event loop while
this script runs. Lines printed on standard output are requests to that test
("PARAR": stop the server now), answered on standard input ("LISTO").
A failed check ends the script with status 1 and the reason on stderr.
Screenshots (PNG, phone-sized) go to CARPETA.
"""
import json
import os
import re
import signal
import socket
import subprocess
import sys

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

ESPERA = 15


def navegador(lang=None, excluir=None):
    # It must never try any address but loopback (and, in the test's own
    # network namespace, the address made there: the rules map IP literals
    # too).
    reglas = "MAP * ~NOTFOUND , EXCLUDE 127.0.0.1"
    if excluir:
        reglas += " , EXCLUDE " + excluir
    o = webdriver.ChromeOptions()
    o.binary_location = "/usr/bin/chromium"
    for a in ("--headless=new", "--no-sandbox", "--disable-background-networking",
              "--host-resolver-rules=" + reglas,
              "--disable-gpu", "--disable-dev-shm-usage", "--window-size=390,844",
              "--no-first-run", "--disable-extensions"):
        o.add_argument(a)
    if lang:
        o.add_argument("--lang=" + lang)
        o.add_experimental_option("prefs", {"intl.accept_languages": lang})
    d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=o)
    # A phone's viewport (headless windows are at least 500 pixels wide).
    d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                      {"width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": True})
    return d


def fallo(texto):
    sys.stderr.write("FALLO: " + texto + "\n")
    sys.exit(1)


def comprobar(condicion, texto):
    if not condicion:
        fallo(texto)


def esperar(d, cond, texto):
    try:
        return WebDriverWait(d, ESPERA, poll_frequency=0.05,
                             ignored_exceptions=[StaleElementReferenceException,
                                                 IndexError]).until(lambda d: cond(d))
    except Exception:
        fallo("timed out: " + texto)


def pedir(linea):
    print(linea, flush=True)
    if sys.stdin.readline().strip() != "LISTO":
        fallo("the test did not answer " + linea)


def textos(d):
    return d.execute_script("return T;")


def rellenar(t, a, b=""):
    return t.replace("\u0001", str(a), 1).replace("\u0002", str(b), 1)


def aviso(d):
    return d.execute_script("var a=document.getElementById('aviso');"
                            "return a.classList.contains('visible') ? a.textContent : '';")


def filas(d, id_):
    return d.find_elements(By.CSS_SELECTOR, "#" + id_ + " .fila")


def pulsar(d, css):
    """Clicks in one script: polling may redraw between a lookup and a click."""
    d.execute_script("document.querySelector(arguments[0]).click();", css)


def foto(d, carpeta, nombre):
    d.save_screenshot(os.path.join(carpeta, nombre + ".png"))


def dibujado(d):
    return esperar(d, lambda d: d.execute_script("return estado !== null;"), "first state drawn")


def invitado(url, carpeta):
    d = navegador()
    try:
        d.get(url)
        dibujado(d)
        t = textos(d)
        cliente = d.execute_script("return localStorage.getItem('velisto_cliente');")
        comprobar(re.fullmatch(r"[0-9a-f]{24}", cliente or ""), "client id " + repr(cliente))
        d.refresh()
        dibujado(d)
        comprobar(d.execute_script("return localStorage.getItem('velisto_cliente');") == cliente,
                  "client id kept on reload")

        # Votes as the party holds them: one turn with 1 vote, one with 3.
        # (Read in one script: polling redraws the queue every 2 seconds.)
        lineas = d.execute_script("return Array.from(document.querySelectorAll('#cola .l2'))"
                                  ".map(function (e) { return e.textContent; });")
        comprobar(any(l.endswith(" · " + t["unVoto"]) for l in lineas), "unVoto in " + repr(lineas))
        comprobar(any(l.endswith(" · " + rellenar(t["votos"], 3)) for l in lineas), "votos in " + repr(lineas))
        # Markup in names and titles is shown as it stands and runs nothing.
        todo = d.execute_script("return document.getElementById('cola').textContent;")
        comprobar("<svg onload=__x=1>" in todo, "name shown literally")
        comprobar("<img src=x onerror=window.__x=1>" in todo, "title shown literally")
        comprobar("</script><script>window.__y=1</script>" in todo, "title shown literally")
        comprobar(d.execute_script("return window.__x === undefined && window.__y === undefined;"),
                  "injected script ran")
        foto(d, carpeta, "fiesta_invitado_cola")

        # A vote from this guest.
        pulsar(d, "#cola .fila:nth-child(2) .votar")
        esperar(d, lambda d: d.execute_script("return estado.cola.some(function (t) { return t.votado; })"
                                              " && document.querySelectorAll('#cola .votar.marcado').length"
                                              " === 1;"), "vote marked")
        d.find_element(By.ID, "tab-pedir").click()
        esperar(d, lambda d: len(filas(d, "canciones")) == 3, "song list")
        d.find_element(By.ID, "buscar").send_keys("cantora")  # the artist of one song alone
        esperar(d, lambda d: len(filas(d, "canciones")) == 1, "search by artist")
        d.find_element(By.ID, "buscar").clear()
        d.execute_script("document.getElementById('buscar').dispatchEvent(new Event('input'));")
        esperar(d, lambda d: len(filas(d, "canciones")) == 3, "empty search lists all")
        d.find_element(By.ID, "buscar").send_keys("zzzz")
        esperar(d, lambda d: d.find_element(By.ID, "canciones-vacio").text == t["ningunaCoincide"], "no match")
        d.find_element(By.ID, "buscar").clear()
        d.execute_script("document.getElementById('buscar').dispatchEvent(new Event('input'));")

        # A sign-up without a name sends nothing.
        d.execute_script("window.__pedidas = 0; var f = window.fetch;"
                         "window.fetch = function(u, o) { if (String(u).indexOf('apuntar') === 0)"
                         " window.__pedidas++; return f(u, o); };")
        d.find_element(By.ID, "nombre").clear()
        filas(d, "canciones")[0].find_element(By.CLASS_NAME, "apuntarme").click()
        esperar(d, lambda d: aviso(d) == t["escribeNombre"], "escribeNombre shown")
        comprobar(d.execute_script("return window.__pedidas;") == 0, "a sign-up without a name was sent")
        comprobar(d.switch_to.active_element.get_attribute("id") == "nombre", "focus on the name")
        foto(d, carpeta, "fiesta_invitado_pedir")

        d.find_element(By.ID, "nombre").send_keys("Marta")
        d.find_element(By.CSS_SELECTOR, "#voces button[data-voz=aguda]").click()
        fila = [f for f in filas(d, "canciones") if f.get_attribute("data-cancion") == "c3"][0]
        titulo = fila.find_element(By.CLASS_NAME, "l1").text
        fila.find_element(By.CLASS_NAME, "apuntarme").click()
        esperar(d, lambda d: aviso(d) == rellenar(t["apuntado"], titulo), "apuntado shown")
        esperar(d, lambda d: d.find_element(By.ID, "vista-cola").is_displayed(), "back to the queue")
        comprobar(d.execute_script("return localStorage.getItem('velisto_nombre');") == "Marta", "name stored")
        comprobar(d.execute_script("return localStorage.getItem('velisto_voz');") == "aguda", "voice stored")
        mio = d.execute_script("""
            var f = Array.from(document.querySelectorAll('#cola .fila'))
                .filter(function (f) { return f.textContent.indexOf('Marta') >= 0; });
            return f.map(function (f) { return { texto: f.textContent,
                votar: f.querySelectorAll('.votar').length, tonos: f.querySelectorAll('.tonos').length }; });""")
        comprobar(len(mio) == 1, "own turn listed")
        comprobar(mio[0]["votar"] == 0, "no vote button on an own turn")
        comprobar(t["vozAguda"] in mio[0]["texto"], "voice shown on the own turn")
        comprobar(mio[0]["tonos"] == 1, "key row on an own turn")
        foto(d, carpeta, "fiesta_invitado_apuntado")

        # With "tono" false every voice and key control goes. Polling is kept
        # from drawing over it, even by a poll already on its way: one is
        # started just before and awaited after.
        d.execute_async_script("""
            var listo = arguments[arguments.length - 1];
            var original = llamar, enVuelo = null;
            llamar = function (a, c) { enVuelo = original(a, c); return enVuelo; };
            sondear();
            llamar = original;
            var e = JSON.parse(JSON.stringify(estado)); e.tono = false;
            var pintar = dibujar; dibujar = function () {}; pintar(e);
            enVuelo.then(function () { setTimeout(listo, 0); }, function () { setTimeout(listo, 0); });""")
        comprobar(not d.find_elements(By.CSS_SELECTOR, "#cola .tonos"), "key rows with tono false")
        comprobar(not d.find_element(By.ID, "seccion-voz").is_displayed(), "voice section with tono false")
        comprobar(t["vozAguda"] not in d.find_element(By.ID, "cola").text, "voice text with tono false")
        print(json.dumps({"cliente": cliente}), flush=True)
    finally:
        d.quit()


def anfitrion(url, carpeta):
    d = navegador()
    try:
        d.get(url)
        dibujado(d)
        t = textos(d)
        comprobar(d.find_element(By.ID, "mando").is_displayed(), "host section shown")
        f = d.execute_script("""return Array.from(document.querySelectorAll('#cola .fila')).map(
            function (f) { return { subir: f.querySelectorAll('.subir').length,
                                    quitar: f.querySelectorAll('.quitar').length }; });""")
        comprobar(f[0]["subir"] == 0, "no raise on the first turn")
        comprobar(all(x["subir"] == 1 for x in f[1:]), "raise on every other turn")
        comprobar(all(x["quitar"] == 1 for x in f), "remove on every turn")
        foto(d, carpeta, "fiesta_anfitrion")
        pulsar(d, "#orden-pausa")
        esperar(d, lambda d: d.execute_script("return estado.pausado;") and
                d.find_element(By.ID, "actual").text == rellenar(
                    t["enPausa"], *d.execute_script("return [estado.actual.nombre, estado.actual.titulo];")),
                "paused line")
        id_ = d.execute_script("var f = document.querySelectorAll('#cola .fila'); var u = f[f.length - 1];"
                               "u.querySelector('.subir').click(); return u.dataset.turno;")
        esperar(d, lambda d: d.execute_script("return String(estado.cola[0].id);") == id_, "raised turn first")
        pulsar(d, "#cola .fila:nth-child(2) .quitar")
        esperar(d, lambda d: d.execute_script("return estado.cola.length;") == len(f) - 1, "turn removed")
        d.execute_script("window.__ordenes = 0; var f = window.fetch; window.fetch = function (u, o) {"
                         " return f(u, o).then(function (r) { if (String(u).indexOf('orden') === 0)"
                         " window.__ordenes++; return r; }); };")
        pulsar(d, "#orden-saltar")
        esperar(d, lambda d: d.execute_script("return window.__ordenes;") == 1, "skip answered")
        print(json.dumps({"subido": int(id_)}), flush=True)
    finally:
        d.quit()


def idioma(url, carpeta, lang):
    d = navegador(lang)
    try:
        comprobar(d.execute_script("return navigator.language;").startswith(lang), "browser language")
        d.get(url)
        dibujado(d)
        print(json.dumps({"lang": d.execute_script("return document.documentElement.lang;"),
                          "cola": d.find_element(By.ID, "tab-cola").text,
                          "titulo": d.title}), flush=True)
    finally:
        d.quit()


def parada(url, carpeta):
    d = navegador()
    try:
        d.get(url)
        dibujado(d)
        antes = d.find_element(By.ID, "cola").text
        comprobar(antes, "queue drawn")
        d.execute_script("window.__fallos = 0; var f = window.fetch;"
                         "window.fetch = function(u, o) { return f(u, o).catch(function(e) {"
                         " window.__fallos++; throw e; }); };")
        pedir("PARAR")
        # It keeps asking every 2 seconds and keeps its last picture.
        WebDriverWait(d, 20, poll_frequency=0.1).until(lambda d: d.execute_script("return window.__fallos;") >= 2)
        comprobar(d.find_element(By.ID, "cola").text == antes, "last picture kept")
        foto(d, carpeta, "fiesta_parada")
    finally:
        d.quit()


def red(servir, datos, carpeta):
    # Inside a network namespace of its own: 8770 is taken, so the party
    # must skip it and 8771 and take 8772.
    ocupado = socket.socket()
    ocupado.bind(("0.0.0.0", 8770))
    ocupado.listen()
    p = subprocess.Popen([servir, datos], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        guest = p.stdout.readline().strip()
        host = p.stdout.readline().strip()
        comprobar(re.fullmatch(r"http://192\.168\.77\.1:8772/[a-z2-9]{6}/", guest), "guest address " + guest)
        comprobar(re.fullmatch(r"http://192\.168\.77\.1:8772/[a-z2-9]{12}/", host), "host address " + host)
        d = navegador(excluir="192.168.77.1")
        try:
            d.get(guest)
            dibujado(d)
            comprobar(d.execute_script("return window.isSecureContext;") is False, "no secure context")
            comprobar(d.execute_script("return typeof crypto.randomUUID;") == "undefined", "no randomUUID")
            cliente = d.execute_script("return localStorage.getItem('velisto_cliente');")
            comprobar(re.fullmatch(r"[0-9a-f]{24}", cliente or ""), "client id " + repr(cliente))
            d.find_element(By.ID, "tab-pedir").click()
            esperar(d, lambda d: len(filas(d, "canciones")) >= 1, "the library's song")
            foto(d, carpeta, "fiesta_red_propia")
        finally:
            d.quit()
        p.send_signal(signal.SIGTERM)
        comprobar(p.wait(timeout=10) == 0, "servir_fiesta stops cleanly: " + p.stderr.read())
    finally:
        if p.poll() is None:
            p.kill()


def main():
    a = sys.argv[1:]
    if a[0] == "red":
        red(a[1], a[2], a[3])
    elif a[0] == "invitado":
        invitado(a[1], a[2])
    elif a[0] == "anfitrion":
        anfitrion(a[1], a[2])
    elif a[0] == "idioma":
        idioma(a[1], a[2], a[4] if len(a) > 4 else "de")
    elif a[0] == "parada":
        parada(a[1], a[2])
    else:
        fallo("unknown scene " + a[0])


if __name__ == "__main__":
    main()
