#!/bin/bash
# Runs one end-to-end scenario of the real client under X: client_test.sh <scenario> <run dir>
# <window_close> <config.ini>. A scenario is scenarios/<name>.sh; it judges by the client's log,
# its exit status, the files it writes and screenshots, and calls fail on the first fault.
set -u
scenario=$1 run_dir=$2 window_close=$3 config=$4
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
if [ ! -f "$here/scenarios/$scenario.sh" ]; then
  echo "FAIL: unknown scenario $scenario"
  exit 1
fi
# shellcheck source=lib.sh
. "$here/lib.sh"
# shellcheck disable=SC1090
. "$here/scenarios/$scenario.sh"
echo "PASS: $scenario"
