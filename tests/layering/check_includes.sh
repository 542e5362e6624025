#!/bin/sh
# Fails on any include of a higher layer. The layers, lowest first:
#   oslayer <- engine/platform <- engine/script/vm <- engine/script
#   <- engine/graphics, engine/sound <- engine/ui <- engine/platform/shell
#   <- Framework <- game
# A file may include its own layer and the layers below it; graphics and
# sound are siblings and include neither each other. tools/, bench/ and
# tests/ stand aside: nothing is checked in them, and only test files
# (*_test.cpp, *_testutil.h) may include from them.
#
# Inside oslayer/ the same rule holds for its parts, lowest first:
#   backend/ interface (backend.*, pngwriter.*), directx/raster
#   <- win32 <- directx, dsound, backend/ input-script player (inputscript.*)
#   <- backend/headless, backend/sdl <- backend/default
# The windowing layer calls out through the backend interface, and the
# rasterizer draws into plain memory, so both stand below win32. DirectDraw,
# DirectSound and the input-script player are built on win32 and are
# siblings. The drivers use all of them and never name each other; default/
# is the one place that knows every driver, to pick one at start-up. Test
# files there may also include the headless driver (their machine) and any
# test helper (*_testutil.h) of oslayer/.
# Usage: check_includes.sh SOURCE_ROOT
set -eu
root=${1:?usage: check_includes.sh SOURCE_ROOT}
cd "$root"

folders=
for f in oslayer engine Framework game; do
  [ -d "$f" ] && folders="$folders $f"
done
[ -n "$folders" ] || { echo "check_includes: no source folders under $root" >&2; exit 2; }

# grep prints FILE:LINE:TEXT for every include line of our sources.
# shellcheck disable=SC2086
grep -rnE --include='*.h' --include='*.hpp' --include='*.c' --include='*.cpp' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' $folders |
awk '
# The layer of a path: its rank and its name ("aside" for tools, benchmarks
# and tests, "" for paths that are not ours, such as library headers).
function layer(path) {
  if (path ~ /^oslayer\//) return oslayerPart(path)
  if (path ~ /^engine\/platform\/shell\//) { rank = 6; return "engine/platform/shell" }
  if (path ~ /^engine\/platform\//) { rank = 1; return "engine/platform" }
  if (path ~ /^engine\/script\/vm\//) { rank = 2; return "engine/script/vm" }
  if (path ~ /^engine\/script\//) { rank = 3; return "engine/script" }
  if (path ~ /^engine\/graphics\//) { rank = 4; return "engine/graphics" }
  if (path ~ /^engine\/sound\//) { rank = 4; return "engine/sound" }
  if (path ~ /^engine\/ui\//) { rank = 5; return "engine/ui" }
  if (path ~ /^Framework\//) { rank = 7; return "Framework" }
  if (path ~ /^game\//) { rank = 8; return "game" }
  if (path ~ /^(tools|bench|tests)\//) { rank = -1; return "aside" }
  rank = -1
  return ""
}
# The parts of oslayer/, ranked below engine/platform (rank 1) in the order
# written at the top.
function oslayerPart(path) {
  if (path ~ /^oslayer\/backend\/(backend|pngwriter)(_test)?\.[a-z]+$/) { rank = 0; return "oslayer/backend" }
  if (path ~ /^oslayer\/directx\/raster\//) { rank = 0; return "oslayer/directx/raster" }
  if (path ~ /^oslayer\/win32\//) { rank = 0.2; return "oslayer/win32" }
  if (path ~ /^oslayer\/directx\//) { rank = 0.4; return "oslayer/directx" }
  if (path ~ /^oslayer\/dsound\//) { rank = 0.4; return "oslayer/dsound" }
  if (path ~ /^oslayer\/backend\/inputscript(_test)?\.[a-z]+$/) { rank = 0.4; return "oslayer/backend/inputscript" }
  if (path ~ /^oslayer\/backend\/headless\//) { rank = 0.6; return "oslayer/backend/headless" }
  if (path ~ /^oslayer\/backend\/sdl\//) { rank = 0.6; return "oslayer/backend/sdl" }
  if (path ~ /^oslayer\/backend\/default\//) { rank = 0.8; return "oslayer/backend/default" }
  # A file of oslayer/ that the order above does not place yet: it must be
  # given a place before anything may include it or it may include anything.
  rank = 0.9
  return "oslayer (unplaced)"
}
# "dir/../x.h" and "./x.h" made plain, so that a relative include is judged
# by where it lands.
function normalize(path,   n, parts, out, i, m) {
  n = split(path, parts, "/")
  m = 0
  for (i = 1; i <= n; i++) {
    if (parts[i] == "" || parts[i] == ".") continue
    if (parts[i] == ".." && m > 0 && out[m] != "..") { m--; continue }
    out[++m] = parts[i]
  }
  path = ""
  for (i = 1; i <= m; i++) path = path (i > 1 ? "/" : "") out[i]
  return path
}
{
  file = $0; sub(/:.*/, "", file)
  rest = substr($0, length(file) + 2)
  line = rest; sub(/:.*/, "", line)
  text = substr(rest, length(line) + 2)
  target = text
  sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]/, "", target)
  sub(/[">].*/, "", target)

  if (text ~ /include[[:space:]]*"/ && layer(target) == "") {
    dir = file; sub(/[^\/]*$/, "", dir)
    target = normalize(dir target)
  }
  from = layer(file); fromRank = rank
  to = layer(target); toRank = rank
  if (to == "" || from == "") next
  testFile = file ~ /(_test\.cpp|_testutil\.h)$/
  if (to == "aside") {
    if (!testFile) {
      printf "%s:%s: %s includes \"%s\" from %s, which only tests may use\n", file, line, from, target, substr(target, 1, index(target, "/") - 1)
      bad = 1
    }
    next
  }
  # Inside oslayer/, a test may use the headless driver and the test helpers.
  if (testFile && from ~ /^oslayer/ && (to == "oslayer/backend/headless" || target ~ /_testutil\.h$/)) next
  if (from == "oslayer (unplaced)" || to == "oslayer (unplaced)") {
    printf "%s:%s: %s has no place in the order of oslayer/ (see check_includes.sh)\n", file, line, (from == "oslayer (unplaced)" ? file : target)
    bad = 1
    next
  }
  if (toRank > fromRank || (toRank == fromRank && to != from)) {
    printf "%s:%s: %s includes \"%s\" of %s, a layer it may not reach\n", file, line, from, target, to
    bad = 1
  }
}
END { exit bad }
' || { echo "check_includes: includes of a higher layer found (see above)" >&2; exit 1; }
