#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it. A new,
# empty library first gets a demo song made from synthetic audio.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/instalar.sh
cmake -S . -B build -G Ninja -DVELISTO_EDICION="${VELISTO_EDICION:-pro}" >/dev/null
# Only what running needs: the application, the core it loads and the
# importer of the demo song. The test command builds the tests, benchmarks,
# fuzz targets and the other tools.
cmake --build build -j "$(nproc)" --target velisto velisto_nucleo importar_paquete

demo=build/demo/demo.velisto
if [[ ! -f "$demo" ]]; then
  mkdir -p build/demo
  python3 scripts/hacer_paquete.py --titulo "Canción de prueba" --artista "Velisto" "$demo" >/dev/null
fi
build/bin/importar_paquete --si-vacia "$demo" >/dev/null

exec build/bin/velisto "$@"
