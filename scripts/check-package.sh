#!/bin/sh
# Builds the Debian package as the README says and checks it: two packages of
# the same commit (the second after relinking the programs and compressing
# the manual pages and the changelog anew) are the same bytes, and lintian,
# pedantic and with its informational tags, says nothing but that the first
# upload closes no bug.
#   scripts/check-package.sh [BUILD_FOLDER]    (build-deb when none is given)
set -eu
cd "$(dirname "$0")/.."
dir="${1:-build-deb}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir" --parallel

package() {
    rm -f "$dir"/ravelon_*.deb
    (cd "$dir" && cpack -G DEB >/dev/null)
    ls "$dir"/ravelon_*.deb
}

first="$(package)"
cp "$first" "$dir/first.deb"
rm -f "$dir"/bin/ravelon "$dir"/bin/ravelon-db "$dir"/bin/ravelon-jetread "$dir"/packaging/*.gz
cmake --build "$dir" --parallel >/dev/null
second="$(package)"
if ! cmp "$dir/first.deb" "$second"; then
    echo "check-package: two packages of one commit differ" >&2
    exit 1
fi
rm -f "$dir/first.deb"

verdict="$(lintian --display-info --display-experimental --pedantic "$second" 2>&1 |
    grep -v '^running with root privileges' || true)"
unexpected="$(printf '%s\n' "$verdict" | grep -v '^W: ravelon: initial-upload-closes-no-bugs ' |
    grep -v '^$' || true)"
if [ -n "$unexpected" ]; then
    printf 'check-package: lintian says\n%s\n' "$verdict" >&2
    exit 1
fi
echo "check-package: $second builds the same twice; lintian: $verdict"
