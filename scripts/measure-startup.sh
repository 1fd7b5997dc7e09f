#!/usr/bin/env bash
# Measures start-up to the first presented frame under a virtual X server (Xvfb), with the window
# surface as the game sets it up and, for comparison, with SDL's GL-backed window surface
# (SDL_FRAMEBUFFER_ACCELERATION=1). Prints the medians of several runs: time and peak resident size.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-7}"
bash scripts/setup.sh --run
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKO_BENCH=ON > /dev/null
cmake --build build-bench -j3 --target bench_startup > /dev/null
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -f "$displayfile"' EXIT
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
[ -s "$displayfile" ] || { echo "measure-startup: the virtual X server did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$displayfile")" SDL_VIDEODRIVER=x11
median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
measure() {
    local label="$1" out
    out=$(for _ in $(seq "$runs"); do "${@:2}" build-bench/bin/bench_startup; done)
    printf '%-34s first present %6s ms (since exec %6s ms)  peak RSS %6s MB\n' "$label" \
        "$(awk '{print $2}' <<<"$out" | median)" "$(awk '{print $4}' <<<"$out" | median)" \
        "$(awk '{print $6}' <<<"$out" | median)"
}
echo "medians of $runs runs each:"
measure "GL-backed surface (before)" env SDL_FRAMEBUFFER_ACCELERATION=1
measure "native surface (as the game runs)" env
