#!/usr/bin/env bash
# Checks the bash completion by calling it as bash would, with the words split
# the way bash splits them, in a folder of known files.
#   completion/completion_test.sh [path/to/Tanglethorne]
# With the program given, also checks that every option in its --help is
# completed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=
if [[ $# -ge 1 ]]; then program=$(realpath "$1") || exit 1; fi
# shellcheck source=Tanglethorne.bash
. "$here/Tanglethorne.bash"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/mods" "$work/more"
touch "$work/mods.txt" "$work/notes"
cd "$work"

passed=0 failed=0

# expect "<words...>" "<expected replies, sorted, one blank between>"
# The last word is the one being completed ('' for a new, empty word).
expect() {
  local line=$1 want=$2 got
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _Tanglethorne
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ')
  got=${got% }
  if [[ $got == "$want" ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: '$line'"
    echo "  want: $want"
    echo "  got:  $got"
  fi
}

expect "Tanglethorne --b" "--backup --backup-path"
expect "Tanglethorne -" "$(printf '%s\n' --add --backup --backup-path --check --doctor --dry-run --export --force --game-version --help \
  --history --hold --ignore --import --json --list --mod-path --no-confirm --no-deps --pre-release --rollback --self --settings \
  --simple --unhold --version \
  -b -e -h -i -l -m -p -s -v -x -y | sort | tr '\n' ' ' | sed 's/ $//')"
expect "Tanglethorne -b --dr" "--dry-run"
expect "Tanglethorne --d" "--doctor --dry-run"
# Folders only after the path options.
expect "Tanglethorne -m " "mods more"
expect "Tanglethorne --mod-path mo" "mods more"
expect "Tanglethorne -y --backup-path mods" "mods"
# Any file after the list options.
expect "Tanglethorne -e mo" "mods mods.txt more"
expect "Tanglethorne --import n" "notes"
expect "Tanglethorne -i " "mods mods.txt more notes"
expect "Tanglethorne --settings n" "notes"
# A flag's value after "=", as bash splits it by default...
expect "Tanglethorne --backup =" "false true"
expect "Tanglethorne --backup = f" "false"
expect "Tanglethorne --dry-run = t" "true"
expect "Tanglethorne --mod-path = mo" "mods more"
# ...and with "=" taken out of COMP_WORDBREAKS, one word.
expect "Tanglethorne --backup=" "--backup=false --backup=true"
expect "Tanglethorne --export=mods." "--export=mods.txt"
# A flag takes no separate value, and mod ids are not guessed.
expect "Tanglethorne --backup " ""
expect "Tanglethorne -x " ""
expect "Tanglethorne --game-version " ""
expect "Tanglethorne --add " ""
expect "Tanglethorne --hold " ""
expect "Tanglethorne --unhold=" ""
expect "Tanglethorne --doctor=" "--doctor=false --doctor=true"
expect "Tanglethorne --json=" "--json=false --json=true"
# After "--" only files.
expect "Tanglethorne -- -" ""
expect "Tanglethorne -- n" "notes"

if [[ -n $program ]]; then
  # Every option the program knows must be completed.
  COMP_WORDS=(Tanglethorne -) COMP_CWORD=1
  _Tanglethorne
  offered=" ${COMPREPLY[*]} "
  known=$("$program" --help 2>&1 >/dev/null | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,')
  if [[ -z $known ]]; then
    failed=$((failed + 1))
    echo "FAIL: no options found in the output of $program --help"
  fi
  for opt in $known; do
    if [[ $offered == *" $opt "* ]]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      echo "FAIL: $opt from --help is not completed"
    fi
  done
fi

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
