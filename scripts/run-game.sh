#!/usr/bin/env bash
# Builds the game and starts it on the bundled demo data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j"$(nproc)" --target game
# Without a display (a server, a container) the game runs on a virtual X server of its own. The game
# stays a child of this script, which passes SIGTERM and SIGINT on to it and stops the server after it.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    displayfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" 2>/dev/null &
    xvfb=$!
    trap 'kill "$xvfb" 2>/dev/null; rm -f "$displayfile"' EXIT
    for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
    if [ ! -s "$displayfile" ]; then
        echo "run-game: the virtual X server did not start" >&2
        exit 1
    fi
    export DISPLAY=":$(head -n 1 "$displayfile")"
    echo "run-game: no display here, so the game runs on an invisible virtual screen ($DISPLAY); see it with" \
        "'DISPLAY=$DISPLAY import -window root shot.png' (imagemagick) or 'x11vnc -display $DISPLAY' and a VNC viewer"
    build/bin/game "$@" &
    game=$!
    trap 'kill -TERM "$game" 2>/dev/null' TERM INT
    while kill -0 "$game" 2>/dev/null; do wait "$game" 2>/dev/null || true; done
    status=0
    wait "$game" 2>/dev/null || status=$?
    exit "$status"
fi
exec build/bin/game "$@"
