#!/bin/sh
# Installs, builds, makes a demonstration Daten.mdb in the data folder when
# Ravelon finds none where it looks (beside the program, then the data
# folder), and starts Ravelon.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
data="${XDG_DATA_HOME:-$HOME/.local/share}/Ravelon"
found=no
for folder in build/bin "$data"; do
  if [ -d "$folder" ] && ls "$folder" | grep -qi '^daten\.mdb$'; then
    found=yes
  fi
done
if [ "$found" = no ]; then
  build/bin/ravelon-db demo
fi
exec build/bin/ravelon
