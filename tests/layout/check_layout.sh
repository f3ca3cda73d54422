#!/usr/bin/env bash
# Fails when a source file of src/ includes a header of a folder its own folder may not
# include (HACKING.md names the rule), or when the Qt-free core includes Qt.
set -euo pipefail
src=${1:?usage: check_layout.sh SOURCE_DIR}/src

declare -A allowed=(
  [scrape]=""
  [settings]="scrape"
  [net]="settings"
  [fetch]="scrape net settings"
  [registry]="scrape net settings"
  [session]="scrape net fetch registry settings"
  [options]="scrape settings net fetch registry"
  [completions]="scrape settings net fetch registry options"
  [watch]="scrape settings net fetch registry session"
  [zone]="scrape settings registry"
  [names]="scrape settings registry"
  [output]="scrape settings net fetch registry session"
  [platform]=""
  [results]="scrape settings platform registry output"
  [app]="*"
  [cli]="scrape settings net fetch registry session options output watch zone names platform"
  [watchprog]="scrape settings net fetch registry session options output watch zone names platform"
  [zoneprog]="scrape settings net fetch registry session options output watch zone names platform"
)

failures=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  if [[ ! -v allowed[$folder] ]]; then
    echo "src/$folder is a folder the include rule does not name: add it to HACKING.md and here"
    failures=$((failures + 1))
    continue
  fi
  rule=${allowed[$folder]}
  [ "$rule" = "*" ] && continue
  while IFS=: read -r file included; do
    target=${included%%/*}
    [ "$target" = "$folder" ] && continue
    [ -d "$src/$target" ] || continue
    if [[ " $rule " != *" $target "* ]]; then
      echo "${file#"$src"/} includes $included: src/$folder may not include src/$target"
      failures=$((failures + 1))
    fi
  done < <(grep -rHoE '^#include "[a-z_]+/[^"]+' "$dir" | sed 's/#include "//')
done

if grep -rlE '^#include <Q' "$src/scrape" >/dev/null; then
  echo "src/scrape includes Qt: the page readers stay free of it"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || exit 1
echo "layout: every include within the rule"
