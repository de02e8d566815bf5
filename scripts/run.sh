#!/bin/sh
# Installs, builds the programs alone (no tests or benchmarks) in build-run/,
# makes a demonstration Daten.mdb in the data folder when Ravelon finds none
# where it looks (beside the program, then the data folder), and starts
# Ravelon. Without a display it says so before anything is built.
set -eu
cd "$(dirname "$0")/.."

# The same test and the same line as the program's own (src/app/commandline.cpp):
# a platform plug-in other than X's or Wayland's is trusted to need no display.
case "${QT_QPA_PLATFORM:-}" in
  '' | xcb* | wayland*) needs_display=yes ;;
  *) needs_display=no ;;
esac
if [ "$needs_display" = yes ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "ravelon: Ravelon braucht eine grafische Sitzung und findet keine (keine Anzeige in" \
    "DISPLAY oder WAYLAND_DISPLAY). Ohne sie arbeitet ravelon-db mit der Kundendatei" \
    "(siehe ravelon-db --help)." >&2
  exit 1
fi

scripts/install-deps.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
cmake --build build-run --parallel
data="${XDG_DATA_HOME:-$HOME/.local/share}/Ravelon"
found=no
for folder in build-run/bin "$data"; do
  if [ -d "$folder" ] && ls "$folder" | grep -qi '^daten\.mdb$'; then
    found=yes
  fi
done
if [ "$found" = no ]; then
  build-run/bin/ravelon-db demo
fi
exec build-run/bin/ravelon
