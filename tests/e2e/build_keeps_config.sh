#!/bin/bash
# build_keeps_config.sh <source dir>: a fresh build writes the default config.ini into its run
# directory, and a later build leaves the player's edited file as it is, even when the default
# has changed since.
set -u
source_dir=$1
work=$(mktemp -d /tmp/corvane-build-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
cmake -S "$source_dir" -B "$work/build" -G Ninja -DCORVANE_BENCH=OFF >"$work/configure.log" 2>&1 ||
  fail "configuring failed: $(tail -20 "$work/configure.log")"
build() { cmake --build "$work/build" --target run_dir >"$work/build.log" 2>&1 || fail "the build failed: $(cat "$work/build.log")"; }
config=$work/build/run/config.ini
build
cmp -s "$config" "$source_dir/run/config.ini" || fail "the first build did not write the default config.ini"
sed -i 's/^name .*/name = Edited/' "$config"
echo "; the player's own line" >>"$config"
build
grep -q '^name = Edited$' "$config" || fail "a rebuild replaced the edited name"
grep -q "the player's own line" "$config" || fail "a rebuild replaced the edited file"
echo PASS
