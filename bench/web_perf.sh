#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The web page's measurements (bench/web_perf.js) on the site in DIST (default dist/web, made by
# `make web`), with the puppeteer-core that `make web-test` installed into WEB_BUILD/web-test-node.
# Usage: bench/web_perf.sh [DIST] [WEB_BUILD]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dist=${1:-$root/dist/web}
node_modules=${2:-$root/build-web}/web-test-node/node_modules
[ -f "$dist/index.html" ] || { echo "web_perf: no page in $dist (make web)"; exit 1; }
[ -d "$node_modules/puppeteer-core" ] || { echo "web_perf: no puppeteer-core in $node_modules (make web-test)"; exit 1; }
NODE_PATH=$node_modules exec node "$root/bench/web_perf.js" "$dist"
