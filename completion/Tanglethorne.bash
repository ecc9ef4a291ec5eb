# bash completion for Tanglethorne                         -*- shell-script -*-
# Installed as share/bash-completion/completions/Tanglethorne. Needs nothing
# from the bash-completion package, so it also works when sourced on its own.

# compopt fails outside a completion that bash itself started (a test calling
# the function directly); that must not matter.
_Tanglethorne_opt() { compopt "$@" 2>/dev/null || :; }

_Tanglethorne() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev= i
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  # After a lone "--" the program reads no more options.
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == -- ]]; then
      _Tanglethorne_opt -o filenames
      COMPREPLY=($(compgen -f -- "$cur"))
      return
    fi
  done

  # The value of an option given as the next word.
  case $prev in
    -m | --mod-path | --backup-path)
      _Tanglethorne_opt -o filenames
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
    -i | --import | -e | --export | --settings)
      _Tanglethorne_opt -o filenames
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    -x | --ignore | --game-version | --hold | --unhold | --add)
      return # mod ids, a version: nothing to offer
      ;;
  esac

  # The value of an option joined with "=". With "=" in COMP_WORDBREAKS (the
  # default) bash splits "--backup=fa" into "--backup", "=" and "fa"; without
  # it the word stays whole, and each reply must repeat the option.
  local opt= whole=
  if [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    opt=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == --*=* ]]; then
    opt=${cur%%=*} cur=${cur#*=} whole=1
  elif [[ $cur == = ]] && ((COMP_CWORD > 0)); then
    opt=$prev cur=
  fi
  if [[ -n $opt ]]; then
    case $opt in
      --mod-path | --backup-path) COMPREPLY=($(compgen -d -- "$cur")) ;;
      --import | --export | --settings) COMPREPLY=($(compgen -f -- "$cur")) ;;
      # A flag takes its value only after "=": "--backup false" would leave
      # "false" as an ignored word and switch the flag on.
      --backup | --dry-run | --pre-release | --no-confirm | --force | --self | \
        --version | --list | --simple | --doctor | --history | --rollback | --no-deps | --check | --json)
        COMPREPLY=($(compgen -W 'true false' -- "$cur"))
        ;;
    esac
    if [[ -n $whole ]]; then
      COMPREPLY=("${COMPREPLY[@]/#/$opt=}")
      _Tanglethorne_opt -o nospace
    elif [[ $opt == --mod-path || $opt == --backup-path || $opt == --import || $opt == --export ||
      $opt == --settings ]]; then
      _Tanglethorne_opt -o filenames
    fi
    return
  fi

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '--mod-path --backup --backup-path --dry-run
      --pre-release --no-confirm --force --ignore --self --version --list
      --simple --import --export --doctor --history --rollback --check --json --game-version
      --settings --hold --unhold --add --no-deps --help -m -b -p -y -x -v -l -s -i -e -h' -- "$cur"))
  fi
} &&
  complete -F _Tanglethorne Tanglethorne Tanglethorne.exe
