#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test:
#   build/        the pro edition, with the benchmarks built (not run)
#   build-party/  the party edition, its application tests
#   build-asan/   AddressSanitizer + UndefinedBehaviorSanitizer, the core's tests
#   build-tsan/   ThreadSanitizer, the threaded tests (labels matching "hilos")
#   build-fuzz/   clang with libFuzzer, ASan and UBSan: each reader fuzzed
#                 for FUZZ_SEGUNDOS (30) seconds; one failure per finding
# and then checks that the trees made byte-identical test fixtures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/instalar.sh

J=$(nproc)
aprobadas=0
fallidas=0

# Formatting is part of the test: one failure when any file differs.
if bash scripts/formato.sh; then
  aprobadas=$((aprobadas + 1))
else
  fallidas=$((fallidas + 1))
fi

# ccache, where a developer has it, keeps rebuilds of several trees short.
lanzador=()
if command -v ccache >/dev/null 2>&1; then
  lanzador=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

construir() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "${lanzador[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$J"
}

# Runs ctest in a build folder and adds its counts to the totals.
probar() {
  local dir=$1; shift
  local registro
  registro=$(mktemp)
  local rc=0
  ${PREFIJO:-} ctest --test-dir "$dir" -j "$J" --output-on-failure "$@" | tee "$registro" || rc=$?
  local linea
  linea=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$registro" | tail -n 1 || true)
  if [[ -n "$linea" ]]; then
    local f t
    f=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$linea")
    t=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$linea")
    aprobadas=$((aprobadas + t - f))
    fallidas=$((fallidas + f))
  elif ((rc != 0)); then
    fallidas=$((fallidas + 1))
  fi
  rm -f "$registro"
  return 0
}

construir build -DVELISTO_EDICION=pro -DVELISTO_BANCOS=ON
probar build -LE sonido_real

# The real sound path: the sound server's own device, and PortAudio through
# ALSA's pulse plugin, on a sound server of our own whose null sink's monitor
# is the microphone. The server is kept apart from any other on the machine:
# its socket, cookie and state lie in a folder of this run and every client
# is pointed at that socket by name (PULSE_SERVER), so it neither reaches
# nor is reached by another; it loads no module but its two, none after
# start-up, and no client starts a server of its own (autospawn off, for
# libpulse and ALSA's plugin alike). It runs in real time where the system
# grants it, and is stopped by its own process id at the end.
sonido=$(mktemp -d)
printf 'autospawn = no\n' >"$sonido/cliente.conf"
export PULSE_RUNTIME_PATH=$sonido PULSE_STATE_PATH=$sonido/estado \
  PULSE_SERVER=unix:$sonido/native PULSE_COOKIE=$sonido/cookie \
  PULSE_CLIENTCONFIG=$sonido/cliente.conf
if pulseaudio --daemonize=yes --exit-idle-time=-1 -n --use-pid-file=yes \
  --disallow-module-loading=yes --realtime=yes --high-priority=yes \
  --log-target=file:"$sonido/registro" \
  --load="module-null-sink sink_name=velisto_prueba rate=48000 format=float32le" \
  --load="module-native-protocol-unix socket=$sonido/native auth-cookie=$sonido/cookie" \
  2>/dev/null; then
  # One engine at a time: the monitor hears every stream on the sink.
  VELISTO_SONIDO_REAL=1 J=1 probar build -L sonido_real
  grep -h 'latencia calibrada\|ida y vuelta' build/Testing/Temporary/LastTest.log || true
  kill "$(cat "$sonido/pid")" 2>/dev/null || true
else
  echo "the sound server did not start" >&2
  fallidas=$((fallidas + 1))
fi
unset PULSE_RUNTIME_PATH PULSE_STATE_PATH PULSE_SERVER PULSE_COOKIE PULSE_CLIENTCONFIG
rm -rf "$sonido"

# The same device on PipeWire's pulse server, where PipeWire is installed,
# at the 1024-frame quantum PipeWire settles on in virtual machines (a
# server that drops captured samples in its own way and fills playback to
# whole quanta). A PipeWire of our own, kept apart like the server above:
# its runtime, configuration and state folders lie in a folder of this run
# (so neither it nor its session manager reads or reaches another's), no
# D-Bus, no device monitors, a null sink as its only device (its monitor the
# default source), every client pointed at its pulse socket by name; its
# three processes are stopped by their ids.
if command -v pipewire >/dev/null && command -v pipewire-pulse >/dev/null &&
  command -v wireplumber >/dev/null; then
  pw=$(mktemp -d)
  mkdir -p "$pw/run" "$pw/estado" "$pw/config/pipewire/pipewire.conf.d" \
    "$pw/config/wireplumber/main.lua.d"
  chmod 700 "$pw/run"
  cat >"$pw/config/pipewire/pipewire.conf.d/velisto.conf" <<'FIN'
context.properties = {
    support.dbus              = false
    default.clock.quantum     = 1024
    default.clock.min-quantum = 1024
}
context.objects = [
    { factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = velisto_prueba
            media.class      = Audio/Sink
            object.linger    = true
            audio.position   = [ FL FR ]
            audio.rate       = 48000
        }
    }
]
FIN
  sed -e '/bluetooth.lua/d' /usr/share/wireplumber/wireplumber.conf \
    >"$pw/config/wireplumber/wireplumber.conf"
  cat >"$pw/config/wireplumber/main.lua.d/51-velisto.lua" <<'FIN'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
default_access.properties["enable-flatpak-portal"] = false
FIN
  printf 'autospawn = no\n' >"$pw/cliente.conf"
  (
    export XDG_RUNTIME_DIR=$pw/run PIPEWIRE_RUNTIME_DIR=$pw/run XDG_CONFIG_HOME=$pw/config \
      XDG_STATE_HOME=$pw/estado PULSE_RUNTIME_PATH=$pw/run/pulse
    unset DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS PULSE_SERVER
    pipewire >"$pw/pipewire.log" 2>&1 </dev/null &
    echo $! >"$pw/pipewire.pid"
    for _ in $(seq 100); do [[ -S $pw/run/pipewire-0 ]] && break; sleep 0.1; done
    wireplumber >"$pw/wireplumber.log" 2>&1 </dev/null &
    echo $! >"$pw/wireplumber.pid"
    pipewire-pulse >"$pw/pulse.log" 2>&1 </dev/null &
    echo $! >"$pw/pulse.pid"
  )
  export PULSE_RUNTIME_PATH=$pw/run/pulse PULSE_SERVER=unix:$pw/run/pulse/native \
    PULSE_COOKIE=$pw/cookie PULSE_CLIENTCONFIG=$pw/cliente.conf
  listo=0
  for _ in $(seq 100); do
    if pactl info 2>/dev/null | grep -q 'Default Source: velisto_prueba.monitor'; then
      listo=1
      break
    fi
    sleep 0.1
  done
  if ((listo)); then
    VELISTO_SONIDO_REAL=1 J=1 probar build -R SonidoRealPulse
    grep -h 'ida y vuelta' build/Testing/Temporary/LastTest.log || true
  else
    echo "PipeWire's pulse server did not start" >&2
    fallidas=$((fallidas + 1))
  fi
  for f in pulse wireplumber pipewire; do
    pid=$(cat "$pw/$f.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  unset PULSE_RUNTIME_PATH PULSE_SERVER PULSE_COOKIE PULSE_CLIENTCONFIG
  rm -rf "$pw"
fi

if [[ -f app/CMakeLists.txt ]]; then
  construir build-party -DVELISTO_EDICION=party
  probar build-party -L app
fi

construir build-asan -DVELISTO_APP=OFF -DVELISTO_SANITIZAR=address,undefined
# Leaks inside third-party modules (ALSA's plugins) are suppressed by name,
# which needs the full unwinder to reach past the plugins' own frames.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0 \
  LSAN_OPTIONS=suppressions=$PWD/tests/sanitizadores/lsan_terceros.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1 \
  probar build-asan -L nucleo

construir build-tsan -DVELISTO_APP=OFF -DVELISTO_SANITIZAR=thread
# Address-space randomisation wider than the TSan runtime expects makes it
# abort at start on some kernels: run the suite with randomisation off.
# Races inside third-party modules (PulseAudio's client library) are
# suppressed by name.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/sanitizadores/tsan_terceros.supp \
  PREFIJO="setarch $(uname -m) -R" \
  probar build-tsan -L hilos

# The readers of outside files under libFuzzer (clang only: the targets are
# built for the fuzz target group alone, not the whole application).
(
  export CC=clang CXX=clang++
  cmake -S . -B build-fuzz -G Ninja "${lanzador[@]}" -DVELISTO_FUZZ=ON -DVELISTO_PRUEBAS=OFF \
    -DVELISTO_SANITIZAR=address,undefined >/dev/null
)
cmake --build build-fuzz -j "$J" --target velisto_fuzz
registro_fuzz=$(mktemp)
bash scripts/fuzz.sh build-fuzz | tee "$registro_fuzz" || true
aprobadas=$((aprobadas + $(grep -c '^fuzz .*nothing found$' "$registro_fuzz" || true)))
fallidas=$((fallidas + $(grep '^fuzz ' "$registro_fuzz" | grep -vc 'nothing found$' || true)))
rm -f "$registro_fuzz"

# Fixtures are made afresh in each tree: a verdict that depends on their
# exact samples holds on every machine only if the trees made the same bytes.
if bash scripts/fixtures_iguales.sh build build-asan build-tsan build-party; then
  aprobadas=$((aprobadas + 1))
else
  fallidas=$((fallidas + 1))
fi

echo
echo "velisto: $aprobadas passed, $fallidas failed"
((fallidas == 0))
