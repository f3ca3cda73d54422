#!/usr/bin/env bash
# The bash completions made at build time, run on partial words: each line of the table is
# the words typed (the last one partial) and what the candidates must hold or must lack.
# The zsh and fish scripts are checked for their syntax where those shells are installed.
#   check_completion.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
scripts=$build/src/completions
watch_program=$build/src/watchprog/vellinor-watch
[ -x "$watch_program" ] || { echo "FAIL: $watch_program is not built"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
"$watch_program" add vellinorcheck.com vellinorplan.net >/dev/null 2>&1 ||
  { echo "FAIL: vellinor-watch add"; exit 1; }

failed=0
# candidates SCRIPT WORD...: the candidates bash's completion offers for the last word.
# Words are given as bash splits them (an "=" is a word of its own).
candidates() {
  local script=$1
  shift
  bash -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    function=$(complete -p "$(basename "$1")" | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
    "$function"
    printf "%s\n" "${COMPREPLY[@]}"' completion "$scripts/bash/$script" "$@"
}

# program | typed words (the first replaced by the program's path for vellinor-watch) |
# a candidate that must be there (or "-") | a candidate that must not (or "-")
while IFS='|' read -r program words wanted unwanted; do
  [ -z "$program" ] && continue
  read -r -a typed <<<"$words"
  [ "${words: -1}" = " " ] && typed+=("")
  first=$program
  [ "$program" = vellinor-watch ] && first=$watch_program
  got=$(candidates "$program" "$first" "${typed[@]}")
  if [ "$wanted" != - ] && ! grep -qxF -- "$wanted" <<<"$got"; then
    echo "FAIL: $program $words: no $wanted among: $(tr '\n' ' ' <<<"$got")"
    failed=1
  fi
  if [ "$unwanted" != - ] && grep -qxF -- "$unwanted" <<<"$got"; then
    echo "FAIL: $program $words: $unwanted offered"
    failed=1
  fi
done <<'TABLE'
vellinor-cli|--cur|--currency|-
vellinor-cli|--currency e|EUR|USD
vellinor-cli|--currency = G|GBP|-
vellinor-cli|--format j|json|csv
vellinor-cli|--format |csv|-
vellinor-cli|--tlds co|com|net
vellinor-cli|--tlds com,ne|com,net|net
vellinor-cli|--tlds com,net,o|com,net,org|-
vellinor-cli|--no|-|--no-registry
vellinor-cli|--ca-file /etc/host|/etc/hosts|-
vellinor-cli|--mc|--mcp|-
vellinor|--no|--no-registry|-
vellinor|--cur|-|--currency
vellinor-watch| |history|-
vellinor-watch|rem|remove|run
vellinor-watch|remove vel|vellinorcheck.com|-
vellinor-watch|remove vellinorp|vellinorplan.net|vellinorcheck.com
vellinor-watch|--format csv history vel|vellinorcheck.com|-
vellinor-watch|add vel|-|vellinorcheck.com
vellinor-watch|run --on|--once|-
vellinor-watch|--cur|-|--currency
TABLE

# fish completes from its scripts the same way: typed line | a candidate that must be there.
if command -v fish >/dev/null; then
  while IFS='|' read -r line wanted; do
    program=${line%% *}
    got=$(PATH=$build/src/watchprog:$PATH fish -c 'source $argv[1]; complete -C $argv[2]' \
      "$scripts/fish/$program.fish" "$line" | cut -f1)
    grep -qxF -- "$wanted" <<<"$got" || { echo "FAIL: fish: $line: no $wanted"; failed=1; }
  done <<'TABLE'
vellinor-cli --currency |EUR
vellinor-cli --tlds com,ne|com,net
vellinor-cli --for|--format
vellinor-watch |remove
vellinor-watch remove vel|vellinorcheck.com
TABLE
fi

for program in vellinor vellinor-cli vellinor-watch; do
  [ -s "$scripts/zsh/_$program" ] || { echo "FAIL: no zsh completion of $program"; failed=1; }
  [ -s "$scripts/fish/$program.fish" ] || { echo "FAIL: no fish completion of $program"; failed=1; }
  if command -v zsh >/dev/null; then
    zsh -n "$scripts/zsh/_$program" || { echo "FAIL: zsh -n _$program"; failed=1; }
  fi
  if command -v fish >/dev/null; then
    fish --no-execute "$scripts/fish/$program.fish" || { echo "FAIL: fish --no-execute $program.fish"; failed=1; }
  fi
done

[ "$failed" = 0 ] && echo "The completions offer what was typed for."
exit "$failed"
