#!/bin/sh
# Round trip through qxpack: create, list, extract, zxml and back. What it
# refuses is in qxpack_test.cpp.
set -eu
qxpack="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p src/images src/sounds out
printf 'line\r\nnext' > src/images/Logo.png
printf 'ogg' > src/sounds/a.ogg
printf 'top' > src/readme.txt

"$qxpack" create game.qxp -C src images sounds readme.txt
"$qxpack" list game.qxp > listing.txt
grep -q ' images/Logo.png$' listing.txt
grep -q ' sounds/a.ogg$' listing.txt
test "$(wc -l < listing.txt)" -eq 4  # the header and three entries
"$qxpack" extract game.qxp -C out
diff -r src out

printf '<settings><a>1</a></settings>' > settings.xml
"$qxpack" zxml settings.xml packed.xml
test "$(head -c 4 packed.xml)" = ZXML
"$qxpack" unzxml packed.xml plain.xml
cmp settings.xml plain.xml

# A link back into the tree is skipped, not followed round and round.
mkdir -p looped/inner
printf 'x' > looped/inner/x.txt
ln -s .. looped/inner/up
"$qxpack" create looped.qxp -C looped inner 2>/dev/null
"$qxpack" list looped.qxp > looped.txt
test "$(wc -l < looped.txt)" -eq 2
grep -q ' inner/x.txt$' looped.txt

echo "qxpack round trip ok"
