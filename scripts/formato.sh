#!/usr/bin/env bash
# Checks that every tracked C and C++ file follows the project's .clang-format.
# With --arreglar it rewrites the files that differ instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mal=0
while IFS= read -r -d '' f; do
  if [[ "${1:-}" == "--arreglar" ]]; then
    clang-format -i "$f"
  elif ! clang-format "$f" | cmp -s - "$f"; then
    echo "formato: $f differs from .clang-format (bash scripts/formato.sh --arreglar)" >&2
    mal=1
  fi
done < <(git ls-files -z '*.cpp' '*.h' '*.c' '*.cc')
exit $mal
