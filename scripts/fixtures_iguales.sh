#!/usr/bin/env bash
# Checks that build trees made byte-identical test fixtures: every fixture
# present in the first tree and in another one must have the same digest.
# Fixtures are cached as "<16 hex digits of the command's key>/<name>"; other
# files in the folder (test scratch space) are not fixtures.
#   scripts/fixtures_iguales.sh build build-asan [build-tsan ...]
set -euo pipefail
cd "$(dirname "$0")/.."

((${#} >= 2)) || { echo "usage: $0 TREE TREE [TREE...]" >&2; exit 2; }

digestos() {
  local carpeta=$1/fixtures
  [[ -d "$carpeta" ]] || return 0
  (cd "$carpeta" && find . -type f -regextype posix-extended \
    -regex '\./[0-9a-f]{16}/.*' -print0 | sort -z | xargs -0r sha256sum)
}

base=$1; shift
declare -A referencia
while read -r d f; do referencia[$f]=$d; done < <(digestos "$base")

comparadas=0
distintas=0
for otro in "$@"; do
  while read -r d f; do
    [[ -n "${referencia[$f]:-}" ]] || continue
    comparadas=$((comparadas + 1))
    if [[ "${referencia[$f]}" != "$d" ]]; then
      distintas=$((distintas + 1))
      echo "fixture differs between $base and $otro: ${f#./}" >&2
    fi
  done < <(digestos "$otro")
done

echo "fixtures: $comparadas compared across ${#referencia[@]} in $base, $distintas differ"
((comparadas > 0 && distintas == 0))
