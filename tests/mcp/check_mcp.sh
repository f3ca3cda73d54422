#!/usr/bin/env bash
# vellinor-cli --mcp driven by the official MCP TypeScript SDK's client (pinned in
# package.json, installed by this script with npm into the build folder) over stdio, against
# the local storefront and registry on loopback. Everything it writes stays in a temporary
# folder.
#   check_mcp.sh --install BUILD_DIR   install the client from npm (once), then run
#   check_mcp.sh BUILD_DIR             run; skipped (77) when the client is not installed,
#                                      so that the test suite itself asks nothing of npm
set -euo pipefail
install=0
if [ "${1:-}" = --install ]; then
  install=1
  shift
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
cli=$build/src/cli/vellinor-cli
storefront=$build/tools/storefront/vellinor-storefront
registry=$build/tools/registry/vellinor-registry
zone=$build/src/zoneprog/vellinor-zone

for tool in node npm; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (Node 20)"; exit 77; }
done
for program in "$cli" "$storefront" "$registry" "$zone"; do
  [ -x "$program" ] || { echo "FAIL: $program is not built"; exit 1; }
done

# The client, installed once a version of package.json.
client=$build/mcp-client
if ! cmp -s "$here/package.json" "$client/package.json" || [ ! -d "$client/node_modules/@modelcontextprotocol/sdk" ]; then
  if [ "$install" = 0 ]; then
    echo "SKIP: the MCP client is not installed (tests/mcp/check_mcp.sh --install $1)"
    exit 77
  fi
  rm -rf "$client"
  mkdir -p "$client"
  cp "$here/package.json" "$client/"
  (cd "$client" && npm install --no-audit --no-fund --loglevel=error >/dev/null) ||
    { echo "FAIL: npm could not install the MCP SDK"; exit 1; }
fi
cp "$here/mcp_client.mjs" "$client/"

work=$(mktemp -d)
pids=()
# The client's verdict is the script's status: how the servers end, and a file a program
# was still writing as the folder went, are told but change nothing.
cleanup() {
  local status=$?
  set +e
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || continue
    wait "$pid" 2>/dev/null
    local ended=$?
    [ "$ended" = 0 ] || echo "note: a local server (process $pid) ended with status $ended" >&2
  done
  rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; }
  exit "$status"
}
trap cleanup EXIT

wait_ready() {
  for _ in $(seq 1 300); do
    [ -s "$1" ] && return 0
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
"$storefront" --ca-file "$work/storefront-ca.pem" --ready-file "$work/storefront" \
  >"$work/storefront.log" 2>&1 &
pids+=($!)
wait_ready "$work/storefront" "${pids[-1]}" || { cat "$work/storefront.log"; echo "FAIL: no local storefront"; exit 1; }
# A storefront that holds every answer far longer than the test runs: a call to it can
# only end by being cancelled.
"$storefront" --ca-file "$work/slow-ca.pem" --ready-file "$work/slow" --delay 600000 \
  >"$work/slow.log" 2>&1 &
pids+=($!)
wait_ready "$work/slow" "${pids[-1]}" || { cat "$work/slow.log"; echo "FAIL: no slow local storefront"; exit 1; }
"$registry" --ca-file "$work/registry-ca.pem" --bootstrap-file "$work/bootstrap.json" \
  --whois-file "$work/whois.json" --ready-file "$work/registry" --registered-extensions com \
  >"$work/registry.log" 2>&1 &
pids+=($!)
wait_ready "$work/registry" "${pids[-1]}" || { cat "$work/registry.log"; echo "FAIL: no local registry"; exit 1; }
cat "$work/storefront-ca.pem" "$work/registry-ca.pem" "$work/slow-ca.pem" >"$work/ca.pem"

# A home of the test's own: the settings, the watchlist and the bootstrap copy stay in it.
mkdir -p "$work/home"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data \
  XDG_CACHE_HOME=$work/home/cache VELLINOR_DNS_SERVER=127.0.0.1
export VELLINOR_CLI=$cli
# A zone held: generate_names' check takes the one name it lists as registered, unasked.
printf 'vgenzone.net.\t86400\tin\tns\tns1.vgenzone.net.\nvgenzone.net.\t86400\tin\tns\tns2.vgenzone.net.\n' \
  >"$work/net.zone"
"$zone" import --quiet --zone net --date 2026-12-19 "$work/net.zone" ||
  { echo "FAIL: the zone could not be imported"; exit 1; }
VELLINOR_MCP_ARGS=$(printf '["--zones","--storefront","%s","--ca-file","%s","--rdap-bootstrap","%s","--whois-servers","%s"]' \
  "$(cat "$work/storefront")" "$work/ca.pem" "$work/bootstrap.json" "$work/whois.json")
export VELLINOR_MCP_ARGS VELLINOR_SLOW_STOREFRONT=$(cat "$work/slow")
cd "$client" && node mcp_client.mjs
