#!/usr/bin/env bash
# Installs every Debian package Velisto needs to build, test and run.
# As root it calls apt-get; otherwise it prints the exact command to run.
set -euo pipefail

paquetes=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-format
  # tests and benchmarks; clang with its runtimes for the fuzz targets
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # native core; a desktop sound server spoken to directly (libpulse), and
  # real-time scheduling asked of RealtimeKit on the system bus (libdbus)
  portaudio19-dev libasound2-dev libjack-jackd2-dev libpulse-dev libdbus-1-dev
  libsndfile1-dev libopusfile-dev libopus-dev libogg-dev libsoxr-dev librubberband-dev
  # application
  qt6-base-dev qt6-websockets-dev qt6-translations-l10n libgl-dev nlohmann-json3-dev libzip-dev
  # digests (libcrypto) and the processing program's unpacking (bsdtar)
  libssl-dev libarchive-tools
  fonts-dejavu-core fonts-roboto-unhinted
  # the party ranking's medal marks
  fonts-noto-color-emoji
  # HTTP server layer (party page, TV library, phone microphone)
  libhttp-parser-dev
  # audio fixtures and reference tools used by the tests
  sox libsox-fmt-all lame espeak-ng opus-tools aubio-tools python3 zbar-tools
  # a sound server without hardware for the real sound path's tests, and
  # ALSA's way to it (PortAudio's); its clients (paplay, pactl) for singing
  # into its sink by hand; a loaded machine on demand for the sound-server
  # benchmark
  pulseaudio pulseaudio-utils libasound2-plugins stress-ng
  # reference QR encoder for the QR tests (tests only)
  libqrcodegen-dev
  # the guest page in a headless browser; network namespaces for the LAN run
  chromium chromium-driver python3-selenium iproute2 util-linux
  # a phone microphone for trying the receiver by hand
  python3-websockets
  # locale sources, so a test can build a comma-decimal locale with localedef
  locales
  # running the application without a display
  xvfb xauth
)

faltan=()
for p in "${paquetes[@]}"; do
  estado=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$estado" == "install ok installed" ]] || faltan+=("$p")
done

if ((${#faltan[@]} == 0)); then
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages. Run as root:" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends ${faltan[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${faltan[@]}" >/dev/null
