#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it. A new,
# empty library first gets a demo song made from synthetic audio.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/instalar.sh
cmake -S . -B build -G Ninja -DVELISTO_EDICION="${VELISTO_EDICION:-pro}" >/dev/null
cmake --build build -j "$(nproc)"

if [[ ! -x build/bin/velisto ]]; then
  echo "Built the native core; the desktop application is not part of this tree yet."
  exit 0
fi
if [[ -x scripts/demo.sh ]]; then
  bash scripts/demo.sh build
fi
exec build/bin/velisto "$@"
