#!/bin/sh
# Installs, builds, puts a demonstration Daten.mdb beside the program if there
# is none, and starts Ravelon.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if ! ls build/bin | grep -qi '^daten\.mdb$'; then
  build/bin/ravelon-db demo build/bin/Daten.mdb
fi
exec build/bin/ravelon
