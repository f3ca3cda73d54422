#!/usr/bin/env bash
# Installs the package on a clean Debian 12 root made by mmdebstrap from Debian's own
# packages (apt, the essential set and man-db; no compiler, no build tools) and checks what a
# person gets: the programs start, the registry check works against the local registry run
# from the build tree on loopback outside the root, the window's help comes up on the
# offscreen platform, the manual page reads, the user service is there; then removes the
# package and finds nothing of it left. A runtime dependency missing from debian/control
# fails it, since nothing else brings the library in.
#   check_package.sh DEB BUILD_DIR
# The root's sources are Debian's of this machine (VELLINOR_DEBIAN_SOURCES: another
# sources file). Needs root, or user namespaces for mmdebstrap's unshare mode.
set -euo pipefail
deb=$(realpath "$1")
build=$(realpath "$2")
registry_program=$build/tools/registry/vellinor-registry

for tool in mmdebstrap; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/package installs it)"; exit 77; }
done
[ -f "$deb" ] || { echo "FAIL: no package $deb (scripts/package makes it)"; exit 1; }
[ -x "$registry_program" ] || { echo "FAIL: no $registry_program (build the tree first)"; exit 1; }

# Debian's sources as apt here has them; other vendors' are not the clean system.
sources=${VELLINOR_DEBIAN_SOURCES:-}
if [ -z "$sources" ]; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sources=/etc/apt/sources.list.d/debian.sources
  else
    sources=$(mktemp)
    grep -hE '^deb .*(deb|security)\.debian\.org' /etc/apt/sources.list >"$sources" || true
    [ -s "$sources" ] || { echo "FAIL: no Debian source in /etc/apt/sources.list"; exit 1; }
  fi
fi

work=$(mktemp -d)
registry_pid=
cleanup() {
  [ -n "$registry_pid" ] && kill "$registry_pid" 2>/dev/null && wait "$registry_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The local registry: .com names are registered, the others free; its authority, bootstrap
# and WHOIS files are copied into the root.
mkdir -p "$work/registry"
"$registry_program" --ca-file "$work/registry/ca.pem" \
  --bootstrap-file "$work/registry/bootstrap.json" \
  --whois-file "$work/registry/whois.json" --ready-file "$work/registry/ready" \
  --registered-extensions com >"$work/registry.log" 2>&1 &
registry_pid=$!
for _ in $(seq 1 300); do
  [ -s "$work/registry/ready" ] && break
  kill -0 "$registry_pid" 2>/dev/null || { cat "$work/registry.log"; echo "FAIL: the local registry did not start"; exit 1; }
  sleep 0.1
done
[ -s "$work/registry/ready" ] || { echo "FAIL: the local registry is not ready"; exit 1; }

cat >"$work/inside.sh" <<'INSIDE'
#!/bin/sh
# Runs in the root, as root, with the package and the registry's files in /tmp/vellinor-check.
set -eu
here=/tmp/vellinor-check
failed=0
fail() { echo "FAIL: $*"; failed=1; }
export HOME=$here/home LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive
mkdir -p "$HOME"

for tool in cc gcc g++ c++ cmake make dpkg-buildpackage; do
  command -v "$tool" >/dev/null && fail "the root is not clean: it has $tool"
done

# What the root holds beside the package, to find anything of it left after its removal.
snapshot() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /run \
    -o -path /var/cache -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/log \) -prune \
    -o -print | sort
}
snapshot >"$here/before"

cd "$here"
apt-get install -y -q --no-install-recommends ./vellinor_*.deb >"$here/apt.log" 2>&1 ||
  { cat "$here/apt.log"; echo "FAIL: apt-get install"; exit 1; }

version=$(vellinor-cli --version) || fail "vellinor-cli --version"
case "$version" in "vellinor-cli "[0-9]*) ;; *) fail "vellinor-cli --version said: $version" ;; esac

out=$(VELLINOR_DNS_SERVER=127.0.0.1 vellinor-cli --registry-only --quiet \
  --rdap-bootstrap "$here/registry/bootstrap.json" --whois-servers "$here/registry/whois.json" \
  --ca-file "$here/registry/ca.pem" --tlds com,net vellinorcheck 2>&1) ||
  fail "vellinor-cli --registry-only: $out"
echo "$out" | grep -q '^vellinorcheck\.com - registered' || fail "vellinorcheck.com not registered: $out"
echo "$out" | grep -q '^vellinorcheck\.net - not registered' || fail "vellinorcheck.net not free: $out"

# The watchlist's file is SQLite, through Qt's driver: a package of its own.
out=$(vellinor-watch add vellinorcheck.com 2>&1 && vellinor-watch list --format csv 2>&1) ||
  fail "vellinor-watch add and list: $out"
echo "$out" | grep -q '^vellinorcheck\.com,' || fail "vellinor-watch list said: $out"

help=$(QT_QPA_PLATFORM=offscreen vellinor --help 2>&1) || fail "vellinor --help: $help"
echo "$help" | grep -q 'Usage: vellinor' || fail "vellinor --help said: $help"

page=$(MANWIDTH=80 man vellinor 2>&1) || fail "man vellinor: $page"
echo "$page" | grep -q '^NAME' || fail "man vellinor shows no NAME section"
MANWIDTH=80 man vellinor-cli >/dev/null 2>&1 || fail "man vellinor-cli"
MANWIDTH=80 man vellinor-watch >/dev/null 2>&1 || fail "man vellinor-watch"
MANWIDTH=80 man vellinor-zone >/dev/null 2>&1 || fail "man vellinor-zone"
vellinor-zone list >/dev/null 2>&1 || fail "vellinor-zone list"

unit=/usr/share/systemd/user/vellinor-watch.service
grep -qx 'ExecStart=/usr/bin/vellinor-watch run' "$unit" || fail "no user unit $unit running /usr/bin/vellinor-watch"
[ -f /usr/share/applications/vellinor.desktop ] || fail "no desktop entry"
[ -f /usr/share/bash-completion/completions/vellinor-cli ] || fail "no bash completion"
ls /usr/share/metainfo/*.metainfo.xml >/dev/null 2>&1 || fail "no metainfo"

dpkg -L vellinor >"$here/files"
apt-get purge -y -q --autoremove vellinor >>"$here/apt.log" 2>&1 || fail "apt-get purge"
dpkg -s vellinor >/dev/null 2>&1 && fail "vellinor is still installed"
while read -r file; do
  [ -f "$file" ] && fail "left after removal: $file"
done <"$here/files"
# man-db's cache of the pages this check read is the check's own, not the package's.
left=$(find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /var/cache/man \) \
  -prune -o -iname '*vellinor*' -print)
[ -z "$left" ] || fail "left after removal: $left"
snapshot >"$here/after"
added=$(comm -13 "$here/before" "$here/after" | grep -v -e '^/etc/ld\.so\.cache$' -e '^/usr/share/mime' -e '^/usr/share/icons/hicolor/icon-theme\.cache$' || true)
[ -z "$added" ] || fail "the removal left these behind: $added"

[ "$failed" = 0 ] && echo "The package installs, runs and removes cleanly."
exit "$failed"
INSIDE

mkdir -p "$work/check"
cp "$deb" "$work/check/"
cp -r "$work/registry" "$work/check/registry"
cp "$work/inside.sh" "$work/check/inside.sh"

start=$(date +%s)
# The root is built, used and thrown away within mmdebstrap's hooks: nothing is kept.
mmdebstrap --variant=apt --include=man-db --quiet \
  --customize-hook='mkdir -p "$1/tmp/vellinor-check"' \
  --customize-hook="sync-in $work/check /tmp/vellinor-check" \
  --customize-hook='chroot "$1" sh /tmp/vellinor-check/inside.sh' \
  bookworm /dev/null "$sources"
echo "The package check took $(($(date +%s) - start)) s."
