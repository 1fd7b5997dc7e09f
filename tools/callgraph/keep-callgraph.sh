#!/bin/sh
# A compile launcher in front of a compiler cache: "keep-callgraph.sh ccache g++ ... -o X.o". The cache
# restores the object but not GCC's call-graph file (X.ci), so that file is kept here, keyed by the
# object's bytes; when neither has it, the compiler runs again without the cache.
set -u
obj=""
prev=""
for arg in "$@"; do
    [ "$prev" = "-o" ] && obj="$arg"
    prev="$arg"
done
[ -n "$obj" ] || exec "$@"
ci="${obj%.o}.ci"
rm -f "$ci"
"$@" || exit $?
[ -f "$obj" ] || exit 0
store="${KO_CALLGRAPH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ko-callgraph}"
mkdir -p "$store" || exit 1
key="$store/$(sha256sum "$obj" | cut -c1-64).ci"
if [ -f "$ci" ]; then
    cp "$ci" "$key.$$" && mv "$key.$$" "$key"
    exit 0
fi
if [ -f "$key" ]; then
    cp "$key" "$ci"
    exit 0
fi
shift
"$@" || exit $?
[ -f "$ci" ] && cp "$ci" "$key.$$" && mv "$key.$$" "$key"
exit 0
