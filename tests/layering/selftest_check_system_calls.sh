#!/bin/sh
# check_system_calls.sh on a small made-up tree: every planted system call
# must be found, while prose, texts, member calls, our own qualified names
# and test files pass.
set -u
here=$(cd "$(dirname "$0")" && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/engine/platform" "$tree/game/shell"

cat > "$tree/engine/platform/clean.cpp" <<'CLEAN'
#include <cstdio>
// stat() named in a comment is no call.
const char* kText = "cannot read (\"%s\") or stat( it";
bool TFile::Open(const char* name) { return mFile.open(name) && mStream->close() == 0; }
int luaZ_read(int n) { return n; }
CLEAN
cat > "$tree/engine/platform/clean_test.cpp" <<'TEST'
#include <unistd.h>
int Probe() { return access("x", F_OK); }
TEST
if ! out=$("$here/check_system_calls.sh" "$tree"); then
  echo "check_system_calls refused a clean tree:" >&2
  echo "$out" >&2
  exit 1
fi

status=0
for planted in '#include <sys/stat.h>' '#include <unistd.h>' '  #  include <dlfcn.h>' \
               'bool Here() { return ::access("x", 0) == 0; }' 'char* Real(const char* p) { return realpath(p, 0); }' \
               'int Fd(FILE* f) { return fileno(f); }' 'struct stat st;' 'bool Dir(int m) { return S_ISDIR(m); }' \
               'int Flags() { return O_RDONLY; }' 'void Now(time_t t, tm* out) { localtime_r(&t, out); }'; do
  printf '%s\n' "$planted" > "$tree/game/shell/planted.cpp"
  if out=$("$here/check_system_calls.sh" "$tree"); then
    echo "check_system_calls missed: $planted" >&2
    status=1
  elif [ "$(echo "$out" | grep -c '^game/shell/planted.cpp:1:')" != 1 ]; then
    echo "check_system_calls named other lines for: $planted" >&2
    echo "$out" >&2
    status=1
  fi
done
exit $status
