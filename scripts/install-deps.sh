#!/bin/sh
# Installs every Debian package Ravelon needs to build, run and test, and
# to check and build its Debian package (cpack -G DEB, lintian).
# Safe to run again; uses sudo when not run as root.
set -eu

PACKAGES="
  g++ cmake ninja-build pkg-config
  qt6-base-dev libqt6sql6-sqlite libsqlite3-dev qt6-translations-l10n libgl-dev
  fonts-dejavu-core fonts-liberation
  poppler-utils libxml2-utils
  mdbtools-dev
  libpq-dev postgresql
  desktop-file-utils appstream man-db
  dpkg-dev file lintian
"

if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
else
  SUDO="sudo"
fi

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  # shellcheck disable=SC2086
  $SUDO apt-get install -y --no-install-recommends $missing
fi
