#!/bin/sh
# check_includes.sh on a small made-up tree: it must name exactly the
# includes that reach up or sideways, and pass the tree once they are gone.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

put() {  # put FILE INCLUDE...: a source file with one include per line
  file=$tree/$1
  shift
  mkdir -p "$(dirname "$file")"
  : > "$file"
  for include in "$@"; do
    case $include in
      *include*) echo "$include" >> "$file" ;;  # a directive spelt out in full
      *) echo "#include $include" >> "$file" ;;
    esac
  done
}

put oslayer/win32/window.cpp '"oslayer/win32/types.h"' '<vector>' '"engine/platform/str.h"'
put engine/platform/settings.cpp '"engine/platform/str.h"' '"engine/graphics/display.h"'
put engine/platform/folders.cpp '"engine/platform/shell/enginemain.h"'
put engine/script/vm/lvm.cpp '"engine/platform/log.h"' '"engine/script/script.h"'
put engine/graphics/display.cpp '"engine/platform/str.h"' '"oslayer/directx/d3d.h"' '"engine/sound/sound.h"'
put engine/graphics/frames.cpp '  #  include "../ui/windowmanager.h"' '"./display.h"'
put engine/graphics/display_test.cpp '"tests/harness/scenario.h"' '<gtest/gtest.h>'
put engine/graphics/display_testutil.h '"tests/harness/scenario.h"'
put engine/graphics/texture.cpp '"tests/harness/scenario.h"'
put engine/sound/sound.cpp '"engine/script/vm/lua.h"' '"engine/graphics/display.h"'
put engine/ui/window.cpp '"../graphics/display.h"' '"engine/sound/sound.h"' '"engine/platform/shell/enginemain.h"'
put engine/platform/shell/enginemain.cpp '"engine/ui/window.h"' '"Framework/src/game.h"'
put Framework/src/game.cpp '"engine/ui/window.h"' '"game/shell/menu.h"'
put game/shell/menu.cpp '"Framework/src/game.h"' '"tools/mkfont/font.h"'
put tools/mkfont/mkfont.cpp '"game/shell/menu.h"'
# The order inside oslayer/.
put oslayer/backend/backend.cpp '"oslayer/backend/backend.h"' '"oslayer/win32/window.h"'
put oslayer/backend/pngwriter.cpp '"oslayer/backend/pngwriter.h"' '<png.h>'
put oslayer/win32/input.cpp '"oslayer/backend/backend.h"' '"oslayer/directx/raster/raster.h"'
put oslayer/directx/surface.cpp '"oslayer/win32/window.h"' '"oslayer/dsound/dsound.h"'
put oslayer/backend/inputscript.cpp '"oslayer/win32/input.h"' '"oslayer/backend/backend.h"'
put oslayer/backend/sdl/sdlbackend.cpp '"oslayer/backend/inputscript.h"' '"oslayer/dsound/dsound.h"' \
  '"oslayer/backend/headless/headlessbackend.h"'
put oslayer/backend/sdl/sdlbackend_test.cpp '"oslayer/backend/headless/headlessbackend.h"' \
  '"oslayer/win32/tempfolder_testutil.h"'
put oslayer/backend/default/defaultbackend.cpp '"oslayer/backend/sdl/sdlbackend.h"' \
  '"oslayer/backend/headless/headlessbackend.h"'
put oslayer/dsound/mixer.cpp '"oslayer/backend/default/defaultbackend.h"'
put oslayer/backend/pngwriter_test.cpp '"oslayer/win32/tempfolder_testutil.h"'
put oslayer/backend/stray.cpp '"oslayer/backend/backend.h"'

expected="engine/graphics/display.cpp:3
engine/graphics/frames.cpp:1
engine/graphics/texture.cpp:1
engine/platform/folders.cpp:1
engine/platform/settings.cpp:2
engine/script/vm/lvm.cpp:2
engine/sound/sound.cpp:2
engine/ui/window.cpp:3
engine/platform/shell/enginemain.cpp:2
Framework/src/game.cpp:2
game/shell/menu.cpp:2
oslayer/win32/window.cpp:3
oslayer/backend/backend.cpp:2
oslayer/directx/surface.cpp:2
oslayer/backend/sdl/sdlbackend.cpp:3
oslayer/dsound/mixer.cpp:1
oslayer/backend/stray.cpp:1"

if out=$("$here/check_includes.sh" "$tree" 2>/dev/null); then
  echo "check_includes passed a tree with bad includes" >&2
  exit 1
fi
found=$(echo "$out" | cut -d: -f1,2 | sort)
want=$(echo "$expected" | sort)
if [ "$found" != "$want" ]; then
  echo "check_includes named:" >&2
  echo "$out" >&2
  echo "expected the lines:" >&2
  echo "$want" >&2
  exit 1
fi

# Without the bad lines the same tree passes.
echo "$expected" | while IFS=: read -r file line; do
  sed -i "${line}d" "$tree/$file"
done
if ! "$here/check_includes.sh" "$tree"; then
  echo "check_includes failed a clean tree" >&2
  exit 1
fi
