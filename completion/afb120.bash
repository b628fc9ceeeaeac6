# SPDX-License-Identifier: MIT
# bash completion for afb120: its subcommands, their options, the values of
# camt053's --message-version and --country, csv's --separator, finsta's
# --charset, mt940's --account-id, ofx's --ofx-version, report's --locale,
# cfonb's --framing, --encoding, and file names for the rest.
# Installed as share/bash-completion/completions/afb120; it needs nothing of
# the bash-completion package.

_afb120() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  local subcommand="" i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      check | show | json | csv | finsta | camt053 | mt940 | ofx | report | cfonb)
        subcommand=${COMP_WORDS[i]}
        break
        ;;
    esac
  done

  COMPREPLY=()
  if [[ -z $subcommand ]]; then
    mapfile -t COMPREPLY < <(compgen -W \
      "check show json csv finsta camt053 mt940 ofx report cfonb -h --help --version" -- "$cur")
    return 0
  fi

  # Options of every subcommand, then each one's own.
  local options="-h --help --max-input-bytes --currency --decimals"
  case $subcommand in
    check) options+=" --strict" ;;
    show) options+=" -o --output --encoding" ;;
    json) options+=" -o --output --encoding --raw-fields" ;;
    csv) options+=" -o --output --separator --decimal-comma --excel --no-formula-guard --encoding" ;;
    finsta) options+=" -o --output --force --charset --detail" ;;
    camt053) options+=" -o --output --message-version --country --bic --force" ;;
    mt940)
      options+=" -o --output --blocks --bic --account-id --max-message-length"
      options+=" --country --encoding --force"
      ;;
    ofx) options+=" -o --output --ofx-version --encoding --force" ;;
    report)
      options+=" -o --output --locale --max-movements --encoding --country"
      ;;
    cfonb) options+=" -o --output --framing --force" ;;
  esac

  case $prev in
    --message-version)
      mapfile -t COMPREPLY < <(compgen -W "02 08" -- "$cur")
      return 0
      ;;
    --account-id)
      mapfile -t COMPREPLY < <(compgen -W "iban rib" -- "$cur")
      return 0
      ;;
    --ofx-version)
      mapfile -t COMPREPLY < <(compgen -W "1 2" -- "$cur")
      return 0
      ;;
    --framing)
      mapfile -t COMPREPLY < <(compgen -W "raw lf crlf" -- "$cur")
      return 0
      ;;
    --bic | --max-message-length)
      return 0  # a BIC, a number of characters: nothing to offer
      ;;
    --country)
      mapfile -t COMPREPLY < <(compgen -W "FR MC" -- "$cur")
      return 0
      ;;
    --separator)
      mapfile -t COMPREPLY < <(compgen -W "';' ," -- "$cur")
      return 0
      ;;
    --charset)
      mapfile -t COMPREPLY < <(compgen -W "auto UNOA UNOB UNOC" -- "$cur")
      return 0
      ;;
    --locale)
      mapfile -t COMPREPLY < <(compgen -W "en fr" -- "$cur")
      return 0
      ;;
    --max-movements)
      return 0  # a number of movements
      ;;
    --encoding)
      mapfile -t COMPREPLY < <(compgen -W "latin1 cp1252 utf8" -- "$cur")
      return 0
      ;;
    --max-input-bytes | --currency | --bic)
      return 0  # a number of bytes, a currency code, a BIC: nothing to offer
      ;;
    --decimals)
      mapfile -t COMPREPLY < <(compgen -W "0 1 2 3 4 5 6 7 8 9" -- "$cur")
      return 0
      ;;
  esac

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return 0
  fi
  # Statement files, or the output after -o: file names, with a slash after
  # directories through -o filenames.
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  return 0
}

complete -F _afb120 afb120
