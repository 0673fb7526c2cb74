#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it. A new,
# empty library first gets a demo song made from synthetic audio.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/instalar.sh
cmake -S . -B build -G Ninja -DVELISTO_EDICION="${VELISTO_EDICION:-pro}" >/dev/null
cmake --build build -j "$(nproc)"

demo=build/demo/demo.velisto
if [[ ! -f "$demo" ]]; then
  mkdir -p build/demo
  python3 scripts/hacer_paquete.py --titulo "Canción de prueba" --artista "Velisto" "$demo" >/dev/null
fi
build/bin/importar_paquete --si-vacia "$demo" >/dev/null

exec build/bin/velisto "$@"
