#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks what a desktop and a package see: exactly
# the expected files, a valid menu entry and metainfo, a manual page that renders without
# warnings, icons of the size their folder names. Exits 77 (skipped) when a tool is missing.
# usage: check_install.sh <build dir> <expected-files.txt>
set -euo pipefail
build=$1
expected=$2

for tool in desktop-file-validate appstreamcli man file; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null

fail=0
actual=$(cd "$dest" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
if ! diff -u <(LC_ALL=C sort "$expected") <(echo "$actual"); then
  echo "FAIL: the installed files differ from $expected (- expected, + installed)"
  fail=1
fi

desktop=$dest/usr/share/applications/com.vorlix.Sertavo.desktop
out=$(desktop-file-validate "$desktop" 2>&1) || true
if [[ -n "$out" ]]; then
  echo "FAIL: desktop-file-validate: $out"
  fail=1
fi
for key in 'Categories=Development;Electronics;' 'Name=' 'Name\[de\]=' 'Comment=' 'Comment\[de\]=' \
           'Icon=com.vorlix.Sertavo' 'Exec=sertavo'; do
  grep -q "^$key" "$desktop" || { echo "FAIL: the desktop entry has no $key"; fail=1; }
done

if ! out=$(appstreamcli validate --no-net "$dest/usr/share/metainfo/com.vorlix.Sertavo.metainfo.xml" 2>&1); then
  echo "FAIL: appstreamcli validate: $out"
  fail=1
fi

# The page must render, and groff must have nothing to complain about.
page=$dest/usr/share/man/man1/sertavo.1.gz
rendered=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$dest/man.err") || true
if [[ -s "$dest/man.err" ]] || ! grep -q 'sertavo - test serial ports' <<<"$rendered" ||
   ! grep -q -- '--tcp host:port' <<<"$rendered"; then
  echo "FAIL: man -l: $(cat "$dest/man.err")"
  fail=1
fi

for png in "$dest"/usr/share/icons/hicolor/*x*/apps/*.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  info=$(file -b "$png")
  [[ "$info" == "PNG image data, ${size/x/ x }"* ]] || { echo "FAIL: $png is $info"; fail=1; }
done

exit $fail
