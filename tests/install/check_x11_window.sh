#!/usr/bin/env bash
# Starts the program under Xvfb with a window manager, as on a desktop, and checks what the task
# bar and the window switcher read from its window: the icon (_NET_WM_ICON, several sizes) and the
# window class that the desktop entry's StartupWMClass names. Exits 77 (skipped) without the tools.
# usage: check_x11_window.sh <program> <desktop entry>
set -uo pipefail
program=$1
desktop=$2
for tool in xvfb-run openbox xprop xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export SERTAVO_CONFIG_DIR=$home/config XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data
unset QT_QPA_PLATFORM

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  program=$1; desktop=$2; out=$3
  openbox >/dev/null 2>&1 &
  sleep 1
  "$program" >"$out/program.log" 2>&1 &
  pid=$!
  wid=""
  for _ in $(seq 120); do
    wid=$(xdotool search --onlyvisible --name "^Vorlix Sertavo" 2>/dev/null | head -n1)
    [[ -n "$wid" ]] && break
    sleep 0.5
  done
  if [[ -z "$wid" ]]; then echo "FAIL: no window appeared"; cat "$out/program.log"; kill $pid; exit 1; fi
  fail=0
  icons=$(xprop -id "$wid" _NET_WM_ICON | grep -c "Icon (")
  if (( icons < 3 )); then echo "FAIL: the window offers $icons icon sizes"; fail=1; fi
  class=$(xprop -id "$wid" WM_CLASS)
  want=$(sed -n "s/^StartupWMClass=//p" "$desktop")
  if [[ "$class" != *"\"$want\""* ]]; then echo "FAIL: $class does not name $want"; fail=1; fi
  kill $pid; wait $pid 2>/dev/null
  exit $fail
' check "$program" "$desktop" "$home"
