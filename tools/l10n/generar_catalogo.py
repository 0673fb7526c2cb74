#!/usr/bin/env python3
"""Generates the C++ text catalogue from app/l10n/textos.jsonl.

Usage: generar_catalogo.py TEXTOS.jsonl OUTPUT_DIR

The data file holds one JSON object per line:
  {"clave": "borrar", "parametros": ["texto"], "es": "...", "en": "...", "de": ..., ...}
"parametros" lists the kinds of the positional parameters ("texto", "entero",
"valor"), or is ["plural"] for a key that takes one integer count and whose
texts are objects of forms ("zero" optional, "one", "other").

The data is checked before anything is written, so a malformed row fails the
build instead of producing a catalogue that answers a wrong text:
  - keys are unique C++ identifiers;
  - every language has every key (no language falls back to another);
  - every placeholder {n} of a key occurs exactly once per text, in the order
    1, 2, ... n, and no other brace appears (the filler would copy it literally);
  - plural forms: "one" spells the count without a placeholder, "other" has {1}.

Outputs (all in OUTPUT_DIR): app_localizations.h/.cpp (the abstract catalogue
with one typed accessor per key), app_localizations_<lang>.h/.cpp (one
implementation per language: its table of templates) and indice_claves.cpp (the
list of every key for tests and the review tool).
"""

import json
import keyword
import re
import sys
from pathlib import Path

IDIOMAS = ["es", "en", "de", "fr", "it", "pt"]
NOMBRES_IDIOMA = {"es": "Spanish", "en": "English", "de": "German", "fr": "French",
                  "it": "Italian", "pt": "Portuguese"}
TIPOS = {"texto": "const QString&", "entero": "Entero", "valor": "const Valor&"}
CPP_RESERVADAS = {
    "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char",
    "class", "const", "constexpr", "continue", "default", "delete", "do", "double", "else",
    "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if",
    "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "nullptr",
    "operator", "or", "private", "protected", "public", "register", "return", "short",
    "signed", "sizeof", "static", "struct", "switch", "template", "this", "throw", "true",
    "try", "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void",
    "volatile", "while", "xor", "localeCanonico", "plantilla", "texto",
}
# Sentinel integers the index passes to integer parameters so that the review
# tool and the tests can show the template; no text contains these digits.
CENTINELA = 9000000000


class ErrorDatos(Exception):
    pass


def placeholders(texto):
    """Answers the list of placeholder numbers in order, rejecting stray braces."""
    numeros = []
    for m in re.finditer(r"\{(\d+)\}|[{}]", texto):
        if m.group(1) is None:
            raise ErrorDatos(f"stray brace in {texto!r}")
        numeros.append(int(m.group(1)))
    return numeros


def leer(ruta):
    filas = []
    vistas = set()
    for n, linea in enumerate(Path(ruta).read_text(encoding="utf-8").splitlines(), 1):
        if not linea.strip():
            continue
        try:
            fila = json.loads(linea)
        except json.JSONDecodeError as e:
            raise ErrorDatos(f"line {n}: {e}")
        clave = fila.get("clave")
        donde = f"line {n} ({clave})"
        if not isinstance(clave, str) or not re.fullmatch(r"[a-z][A-Za-z0-9_]*", clave):
            raise ErrorDatos(f"{donde}: key must be a lower camel case identifier")
        if clave in vistas or clave in CPP_RESERVADAS or keyword.iskeyword(clave):
            raise ErrorDatos(f"{donde}: duplicate or reserved key")
        vistas.add(clave)
        params = fila.get("parametros")
        if params == ["plural"]:
            plural = True
            num = 1
        elif isinstance(params, list) and all(p in TIPOS for p in params):
            plural = False
            num = len(params)
        else:
            raise ErrorDatos(f"{donde}: bad parameters {params!r}")
        for idioma in IDIOMAS:
            if idioma not in fila:
                raise ErrorDatos(f"{donde}: missing language {idioma}")
            valor = fila[idioma]
            if plural:
                formas = fila["es"].keys()
                if not isinstance(valor, dict) or set(valor) != set(formas) or \
                        not {"one", "other"} <= set(formas) or \
                        not set(formas) <= {"zero", "one", "other"}:
                    raise ErrorDatos(f"{donde}: plural forms of {idioma} must match Spanish")
                for forma, texto in valor.items():
                    esperado = [1] if forma == "other" else []
                    if not isinstance(texto, str) or not texto or \
                            placeholders(texto) != esperado:
                        raise ErrorDatos(f"{donde}: bad {forma} form in {idioma}")
            else:
                if not isinstance(valor, str) or not valor:
                    raise ErrorDatos(f"{donde}: empty text in {idioma}")
                if placeholders(valor) != list(range(1, num + 1)):
                    raise ErrorDatos(f"{donde}: placeholders of {idioma} must be "
                                     f"{{1}}..{{{num}}}, each once, in order")
        filas.append({"clave": clave, "params": params, "plural": plural, "textos": fila})
    return filas


def literal(texto):
    """A char16_t literal: ASCII printable as is, everything else escaped."""
    partes = []
    for ch in texto:
        c = ord(ch)
        if ch == '"' or ch == "\\":
            partes.append("\\" + ch)
        elif 0x20 <= c < 0x7F:
            partes.append(ch)
        elif c > 0xFFFF:
            partes.append(f"\\U{c:08X}")
        else:
            partes.append(f"\\u{c:04X}")
    return 'u"' + "".join(partes) + '"'


def utf16_len(texto):
    return len(texto.encode("utf-16-le")) // 2


def comentario(texto):
    return texto.replace("\\", "\\\\").replace("\n", "\\n").replace("\u0001", "\\u0001") \
        .replace("\u0002", "\\u0002")


def plantillas(filas):
    """Expands the rows into template slots: (clave, forma) in table order."""
    ranuras = []
    for f in filas:
        if f["plural"]:
            for forma in ("zero", "one", "other"):
                if forma in f["textos"]["es"]:
                    ranuras.append((f, forma))
        else:
            ranuras.append((f, ""))
    return ranuras


def firma(f):
    if f["plural"]:
        return "Entero cuenta"
    return ", ".join(f"{TIPOS[k]} {k}{i}" for i, k in enumerate(f["params"], 1))


CABECERA = "// Generated by tools/l10n/generar_catalogo.py from app/l10n/textos.jsonl. Do not edit.\n"


def generar_base(filas, indices, num_ranuras):
    h = [CABECERA, "#pragma once\n",
         "#include <QString>\n#include <QStringView>\n\n#include <initializer_list>\n#include <utility>\n",
         '#include "l10n/parametros.h"\n',
         "namespace l10n {\n",
         "// The text catalogue: one accessor per key, answering the text in the language of",
         "// the implementation (AppLocalizationsEs, ...). Read the current one through",
         "// l10n::tr() (l10n/idioma.h), e.g. l10n::tr().borrar(titulo).",
         "// Objects are immutable and may be read from any thread.",
         "class AppLocalizations {",
         "public:",
         "    virtual ~AppLocalizations() = default;",
         "    AppLocalizations(const AppLocalizations&) = delete;",
         "    AppLocalizations& operator=(const AppLocalizations&) = delete;",
         "",
         "    // The bare language code: \"de\", \"en\", \"es\", \"fr\", \"it\" or \"pt\".",
         "    QString localeCanonico() const { return localeCanonico_; }",
         ""]
    for f in filas:
        es = f["textos"]["es"]
        if f["plural"]:
            desc = "; ".join(f"{k}: {comentario(v)}" for k, v in es.items())
        else:
            desc = comentario(es)
        h.append(f"    // {desc}")
        h.append(f"    QString {f['clave']}({firma(f)}) const;")
    h += ["",
          f"    // Number of template slots (keys, with one slot per plural form).",
          f"    static constexpr int kNumPlantillas = {num_ranuras};",
          "",
          "protected:",
          "    explicit AppLocalizations(QString localeCanonico)",
          "        : localeCanonico_(std::move(localeCanonico)) {}",
          "    // The raw template of a slot, with {n} placeholders; static data of the",
          "    // implementation, valid for the life of the program.",
          "    virtual QStringView plantilla(int indice) const = 0;",
          "",
          "private:",
          "    QString fija(int indice) const;",
          "    QString rellena(int indice, std::initializer_list<QStringView> valores) const;",
          "",
          "    const QString localeCanonico_;",
          "};",
          "",
          "}  // namespace l10n"]

    c = [CABECERA, '#include "l10n/app_localizations.h"\n',
         '#include "l10n/plantilla.h"\n',
         "namespace l10n {\n",
         "// Fixed texts point at the implementation's static data: no allocation.",
         "QString AppLocalizations::fija(int indice) const {",
         "    const QStringView v = plantilla(indice);",
         "    return QString::fromRawData(v.data(), v.size());",
         "}",
         "",
         "QString AppLocalizations::rellena(int indice,",
         "                                  std::initializer_list<QStringView> valores) const {",
         "    return rellenarPlantilla(plantilla(indice), valores);",
         "}",
         ""]
    for f in filas:
        clave = f["clave"]
        c.append(f"QString AppLocalizations::{clave}({firma(f)}) const {{")
        if f["plural"]:
            formas = f["textos"]["es"]
            if "zero" in formas:
                c.append(f"    if (cuenta.valor() == 0) return fija({indices[(clave, 'zero')]});")
            c.append(f"    if (cuenta.valor() == 1) return fija({indices[(clave, 'one')]});")
            c.append(f"    const QString n = QString::number(cuenta.valor());")
            c.append(f"    return rellena({indices[(clave, 'other')]}, {{n}});")
        elif not f["params"]:
            c.append(f"    return fija({indices[(clave, '')]});")
        else:
            args = []
            for i, k in enumerate(f["params"], 1):
                if k == "entero":
                    c.append(f"    const QString a{i} = QString::number(entero{i}.valor());")
                    args.append(f"a{i}")
                elif k == "valor":
                    args.append(f"valor{i}.texto()")
                else:
                    args.append(f"texto{i}")
            c.append(f"    return rellena({indices[(clave, '')]}, {{{', '.join(args)}}});")
        c.append("}\n")
    c.append("}  // namespace l10n")
    return "\n".join(h) + "\n", "\n".join(c) + "\n"


def generar_idioma(idioma, ranuras):
    clase = "AppLocalizations" + idioma.capitalize()
    h = [CABECERA, "#pragma once\n", '#include "l10n/app_localizations.h"\n',
         "namespace l10n {\n",
         f"// The {NOMBRES_IDIOMA[idioma]} catalogue.",
         f"class {clase} final : public AppLocalizations {{",
         "public:",
         f"    {clase}() : AppLocalizations(QStringLiteral(\"{idioma}\")) {{}}",
         "",
         "protected:",
         "    QStringView plantilla(int indice) const override;",
         "};",
         "",
         "}  // namespace l10n"]
    c = [CABECERA, f'#include "l10n/app_localizations_{idioma}.h"\n',
         "#include <iterator>\n",
         "namespace l10n {\n",
         "namespace {",
         "",
         "constexpr QStringView kPlantillas[] = {"]
    for f, forma in ranuras:
        t = f["textos"][idioma]
        if forma:
            t = t[forma]
        etiqueta = f["clave"] + (f"[{forma}]" if forma else "")
        c.append(f"    QStringView({literal(t)}, {utf16_len(t)}),  // {etiqueta}")
    c += ["};",
          "static_assert(std::size(kPlantillas) == AppLocalizations::kNumPlantillas);",
          "",
          "}  // namespace",
          "",
          f"QStringView {clase}::plantilla(int indice) const {{",
          "    return kPlantillas[indice];",
          "}",
          "",
          "}  // namespace l10n"]
    return "\n".join(h) + "\n", "\n".join(c) + "\n"


def generar_indice(filas):
    c = [CABECERA, '#include "l10n/indice_claves.h"\n',
         "#include <iterator>\n",
         "namespace l10n {\n",
         "namespace {",
         "",
         "// Integer arguments are sentinels that muestra() turns back into {n}.",
         "QString marcas(QString s) {",
         "    for (int n = 1; n <= 4; ++n)",
         f"        s.replace(QString::number({CENTINELA}LL + n), QStringLiteral(\"{{%1}}\").arg(n));",
         "    return s;",
         "}",
         "",
         "const EntradaIndice kIndice[] = {"]
    for f in filas:
        clave = f["clave"]
        if f["plural"]:
            for forma, n in (("zero", 0), ("one", 1), ("other", CENTINELA + 1)):
                if forma in f["textos"]["es"]:
                    c.append(f'    {{"{clave}", "{forma}", "entero", '
                             f"[](const AppLocalizations& c) {{ return marcas(c.{clave}({n}LL)); }}}},")
            continue
        args = []
        for i, k in enumerate(f["params"], 1):
            if k == "entero":
                args.append(f"{CENTINELA + i}LL")
            else:
                args.append(f'QStringLiteral("{{{i}}}")')
        kinds = ",".join(f["params"])
        c.append(f'    {{"{clave}", "", "{kinds}", '
                 f"[](const AppLocalizations& c) {{ return marcas(c.{clave}({', '.join(args)})); }}}},")
    c += ["};",
          "",
          "}  // namespace",
          "",
          "std::span<const EntradaIndice> indiceClaves() {",
          "    return {kIndice, std::size(kIndice)};",
          "}",
          "",
          "}  // namespace l10n"]
    return "\n".join(c) + "\n"


def escribir(ruta, texto):
    # Rewrite only on change, so a data edit recompiles only what changed.
    if not ruta.exists() or ruta.read_text(encoding="utf-8") != texto:
        ruta.write_text(texto, encoding="utf-8")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    try:
        filas = leer(sys.argv[1])
    except ErrorDatos as e:
        sys.exit(f"{sys.argv[1]}: {e}")
    ranuras = plantillas(filas)
    indices = {(f["clave"], forma): i for i, (f, forma) in enumerate(ranuras)}
    salida = Path(sys.argv[2])
    salida.mkdir(parents=True, exist_ok=True)
    h, c = generar_base(filas, indices, len(ranuras))
    escribir(salida / "app_localizations.h", h)
    escribir(salida / "app_localizations.cpp", c)
    for idioma in IDIOMAS:
        h, c = generar_idioma(idioma, ranuras)
        escribir(salida / f"app_localizations_{idioma}.h", h)
        escribir(salida / f"app_localizations_{idioma}.cpp", c)
    escribir(salida / "indice_claves.cpp", generar_indice(filas))


if __name__ == "__main__":
    main()
