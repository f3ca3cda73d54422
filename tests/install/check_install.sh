#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a desktop finds there: the
# programs, the icons, the desktop entry, the AppStream metainfo and the manual pages; and
# the form of the Flatpak manifest, which cannot be built here.
#   check_install.sh BUILD_DIR
set -euo pipefail
build=$1
source=$(cd "$(dirname "$0")/../.." && pwd)

for tool in desktop-file-validate appstreamcli man groff python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share
failed=0
fail() { echo "FAIL: $*"; failed=1; }

for program in vellinor vellinor-cli vellinor-watch vellinor-zone; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing"
  # The shell completions, where each shell looks.
  [ -s "$share/bash-completion/completions/$program" ] || fail "no bash completion of $program"
  [ -s "$share/fish/vendor_completions.d/$program.fish" ] || fail "no fish completion of $program"
  ls "$share"/zsh/*/"_$program" >/dev/null 2>&1 || fail "no zsh completion of $program"
done

# PNG width and height are the big-endian words at bytes 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }
for size in 16 24 32 48 64 128 256; do
  icon=$share/icons/hicolor/${size}x${size}/apps/vellinor.png
  if [ ! -f "$icon" ]; then
    fail "no $size px icon"
  elif [ "$(png_size "$icon")" != "${size}x${size}" ]; then
    fail "the $size px icon is $(png_size "$icon")"
  fi
done
svg=$share/icons/hicolor/scalable/apps/vellinor.svg
[ -f "$svg" ] && grep -q '<svg ' "$svg" || fail "no scalable icon"

desktop=$share/applications/vellinor.desktop
if [ -f "$desktop" ]; then
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
  # Network and Utility are both main categories, by choice: the program belongs in both
  # menus. That hint alone is allowed.
  out=$(grep -v 'contains more than one main category' <<<"$out" || true)
  [ -z "$out" ] || fail "desktop-file-validate: $out"
  grep -qx 'Icon=vellinor' "$desktop" || fail "the desktop entry names another icon"
  grep -qx 'Categories=Network;Utility;' "$desktop" || fail "the desktop entry's categories"
  grep -q '^Keywords=.' "$desktop" || fail "the desktop entry has no keywords"
else
  fail "no desktop entry"
fi

app_id=$(sed -n 's/^VELLINOR_APP_ID:STRING=//p' "$build/CMakeCache.txt")
metainfo=$share/metainfo/$app_id.metainfo.xml
if [ -n "$app_id" ] && [ -f "$metainfo" ]; then
  appstreamcli validate --strict --no-net --no-color "$metainfo" || fail "appstreamcli validate --strict"
  launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
  [ -f "$share/applications/$launchable" ] || fail "the metainfo launches $launchable, not installed"
  grep -q "<id>$app_id</id>" "$metainfo" || fail "the metainfo's id is not $app_id"
  for program in vellinor vellinor-cli vellinor-watch; do
    grep -q "<binary>$program</binary>" "$metainfo" || fail "the metainfo does not provide $program"
  done
  # Each release of NEWS, with its notes.
  for version in $(sed -n 's/^Vellinor \([^ ]*\) (.*)$/\1/p' "$source/NEWS"); do
    sed -n "/<release version=\"$version\"/,/<\/release>/p" "$metainfo" | grep -q '<li>' ||
      fail "the metainfo has no notes of release $version"
  done
  # The screenshots are the pictures of docs/.
  for image in $(sed -n 's:.*<image[^>]*>\(.*\)</image>.*:\1:p' "$metainfo"); do
    [ -f "$source/docs/${image##*/}" ] || fail "the screenshot $image is not in docs/"
  done
else
  fail "no metainfo $app_id.metainfo.xml"
fi

python3 "$source/tests/install/check_flatpak_manifest.py" \
  "$source/packaging/flatpak/$app_id.yml" "$source" "$app_id" || failed=1

# The watchlist's user service runs the program installed beside it; its page reads cleanly.
service=$share/systemd/user/vellinor-watch.service
grep -qx "ExecStart=$prefix/bin/vellinor-watch run" "$service" 2>/dev/null ||
  fail "the user service does not run $prefix/bin/vellinor-watch"
watch_page=$share/man/man1/vellinor-watch.1
warnings=$(groff -man -ww -z "$watch_page" 2>&1) || fail "no manual page vellinor-watch(1)"
[ -z "$warnings" ] || fail "groff on vellinor-watch.1: $warnings"
zone_page=$share/man/man1/vellinor-zone.1
warnings=$(groff -man -ww -z "$zone_page" 2>&1) || fail "no manual page vellinor-zone(1)"
[ -z "$warnings" ] || fail "groff on vellinor-zone.1: $warnings"

for page in vellinor vellinor-cli; do
  file=$share/man/man1/$page.1
  if [ ! -f "$file" ]; then
    fail "no manual page $page(1)"
    continue
  fi
  warnings=$(groff -man -ww -z "$file" 2>&1)
  [ -z "$warnings" ] || fail "groff on $page.1: $warnings"
  text=$(MANWIDTH=80 man -l "$file" 2>/dev/null) || fail "man -l $page.1"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES ENVIRONMENT "EXIT STATUS" EXAMPLES; do
    grep -q "^$section" <<<"$text" || fail "$page(1) has no $section section"
  done
  for word in Vellinor.conf VELLINOR_STOREFRONT VELLINOR_RESELLER_PROGRAM_ID; do
    grep -q "$word" <<<"$text" || fail "$page(1) does not mention $word"
  done
done

# Every option the programs know is in their page.
options_of() { grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u; }
check_options() {
  local page=$1; shift
  local text
  text=$(MANWIDTH=200 man -l "$share/man/man1/$page.1" 2>/dev/null | sed 's/‐/-/g')
  for option in $("$@" | options_of); do
    grep -qe "$option" <<<"$text" || fail "$page(1) does not list $option"
  done
}
check_options vellinor-cli "$prefix/bin/vellinor-cli" --help
check_options vellinor env QT_QPA_PLATFORM=minimal "$prefix/bin/vellinor" --help

[ "$failed" = 0 ] && echo "The installed copy is complete."
exit "$failed"
