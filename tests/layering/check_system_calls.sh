#!/bin/sh
# Fails when code above the platform stand-in (engine/, Framework/, game/)
# calls the operating system itself: a POSIX or Linux header, or a POSIX
# function or type reached through a standard header. Tests and test helpers
# may (they build fixtures on disk); tools, benchmarks and tests/ are not
# looked at. The stand-in (oslayer/) is the one place that knows Linux.
# Usage: check_system_calls.sh SOURCE_ROOT
set -u

HEADERS='unistd|fcntl|dirent|dlfcn|pthread|spawn|poll|termios|pwd|grp|syslog|sched|semaphore|strings|libgen|glob|fnmatch|wordexp|(sys|linux|netinet|arpa|net)/[a-z0-9_/]+'
CALLS='realpath|fileno|fdopen|popen|pclose|setenv|unsetenv|putenv|mkstemp|mkostemp|mkdtemp|stat|lstat|fstat|access|mkdir|rmdir|unlink|link|symlink|readlink|chdir|getcwd|fsync|fdatasync|ftruncate|truncate|mmap|munmap|flock|lockf|pipe|dup|dup2|isatty|getuid|geteuid|getpid|fork|execv|execvp|execl|kill|sigaction|usleep|nanosleep|sleep|clock_gettime|gettimeofday|sysconf|opendir|readdir|closedir|nftw|dlopen|dlsym|dlclose|dlerror|localtime_r|gmtime_r|asctime_r|ctime_r|strtok_r|strerror_r|open|close|read|write|pthread_[a-z_]+'
TOKENS='struct stat\b|\bS_IS(DIR|REG|LNK|CHR|BLK|FIFO|SOCK)\b|\bS_I[RWX](USR|GRP|OTH)\b|\bO_(RDONLY|WRONLY|RDWR|CREAT|EXCL|TRUNC|APPEND|CLOEXEC|NOFOLLOW|PATH|DIRECTORY)\b|\b[RWXF]_OK\b'

# Prints every offending line of the sources below ROOT as file:line: text.
scan() {
  root=$1
  for top in engine Framework game; do
    [ -d "$root/$top" ] || continue
    find "$root/$top" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) \
      ! -name '*_test.cpp' ! -name '*_testutil.h' | LC_ALL=C sort
  done | while IFS= read -r file; do
    # Texts and comments go first, so prose may name a call; member calls
    # (x.read(, p->close() and qualified names of our own (TFile::Open) are
    # no calls of the system, while ::stat( is.
    sed -E -e 's#"([^"\\]|\\.)*"#""#g' -e 's#//.*##' "$file" | grep -nE \
      -e "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($HEADERS)\.h>" \
      -e "(^|[^A-Za-z0-9_.>:]|[^A-Za-z0-9_]::)($CALLS)[[:space:]]*\(" \
      -e "$TOKENS" | cut -d: -f1 | while IFS= read -r line; do
      printf '%s:%s: %s\n' "${file#"$root"/}" "$line" "$(sed -n "${line}p" "$file")"
    done
  done
}

check() {
  found=$(scan "$1")
  if [ -n "$found" ]; then
    echo "System calls above oslayer/ (give oslayer/win32 a call for them instead):"
    echo "$found"
    return 1
  fi
  echo "No system calls above oslayer/."
  return 0
}

root=${1:?usage: check_system_calls.sh SOURCE_ROOT}
check "$root"
