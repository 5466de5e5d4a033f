#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the board's default PID 1, the armhf build of board/init
# (board/armhf.sh), and prints its path. The build is a no-op when nothing
# changed; runs started together build it once.
#
#   board/runner/init.sh
set -euo pipefail

repo_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
init=$repo_dir/build/armhf/board/init/qkboard-init
log=$(mktemp -t qkboard-init-build.XXXXXX)
trap 'rm -f "$log"' EXIT

"$repo_dir/board/armhf.sh" qkboard-init >"$log" 2>&1 || {
	cat "$log" >&2
	echo "qkboard: cannot build $init" >&2
	exit 2
}
echo "$init"
