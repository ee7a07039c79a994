#!/usr/bin/env bash
# Installs the build into a scratch prefix, builds a small program against the
# installed CMake package and, with pkg-config, against moldanix.pc, and
# checks that both print the tables the command line writes.
# check_install.sh SOURCE_DIR BUILD_DIR PROGRAM
set -euo pipefail
src=$1 build=$2 program=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
test -f "$tmp/prefix/include/moldanix/moldanix.h"
# Only the public header is installed.
test "$(find "$tmp/prefix/include" -type f | wc -l)" -eq 1

mkdir "$tmp/run"
cp "$src/examples/random_groups/example.ctl" "$src/examples/random_groups/example.dat" "$tmp/run/"
(cd "$tmp/run" && "$program" --csv --kernel gaussian --no-sas example.ctl >/dev/null)
cat "$tmp/run/example_conversions.csv" "$tmp/run/example_kernel.csv" >"$tmp/expected"

cmake -S "$src/tests/install/consumer" -B "$tmp/consumer" -DCMAKE_PREFIX_PATH="$tmp/prefix" >/dev/null
cmake --build "$tmp/consumer" >/dev/null
"$tmp/consumer/consumer" "$tmp/run/example.dat" >"$tmp/cmake-package"
cmp "$tmp/expected" "$tmp/cmake-package"
echo "find_package(moldanix): the consumer prints the command line's tables"

if command -v pkg-config >/dev/null; then
  export PKG_CONFIG_PATH="$tmp/prefix/lib/pkgconfig"
  # shellcheck disable=SC2046
  c++ -std=c++20 -o "$tmp/pc-consumer" "$src/tests/install/consumer/main.cpp" $(pkg-config --cflags --libs moldanix)
  "$tmp/pc-consumer" "$tmp/run/example.dat" >"$tmp/pkg-config"
  cmp "$tmp/expected" "$tmp/pkg-config"
  echo "pkg-config moldanix: the consumer prints the command line's tables"
else
  echo "pkg-config is not installed: the moldanix.pc consumer is not built (apt-get install pkg-config)"
fi
