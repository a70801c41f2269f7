# Bash completion for kthsmooth, rootsum and powereq: their options, the
# values of --threads (0, meaning all CPUs, and 1 to the CPUs there are),
# and file names for rootsum's FILE. It needs nothing but bash itself (none
# of bash-completion's helper functions), so it works sourced on its own;
# installed, it is one file under each program's name, which bash-completion
# loads when that program is first completed.

# The words completing the current word of COMP_WORDS; $1 is the program.
_numtools_complete() {
  local program=${1##*/} cur=${COMP_WORDS[COMP_CWORD]} prev="" before=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  ((COMP_CWORD > 1)) && before=${COMP_WORDS[COMP_CWORD - 2]}
  COMPREPLY=()
  local options
  case $program in
    kthsmooth) options='--count --rank --list --batch --threads= --progress --help --version' ;;
    rootsum) options='--threads= --no-count --quiet --progress --help --version' ;;
    powereq) options='--batch --progress --help --version' ;;
    *) return 0 ;;
  esac

  # The option whose argument is being completed, if any. '=' is one of
  # COMP_WORDBREAKS by default, so --threads=4 comes as "--threads" "=" "4";
  # without it, as one word.
  local option="" value=$cur lead=""
  if [[ $cur == = ]]; then
    option=$prev value=""
  elif [[ $prev == = ]]; then
    option=$before
  elif [[ $cur == --*=* ]]; then
    option=${cur%%=*} value=${cur#*=} lead=${option}=
  elif [[ $prev == -j || $prev == --threads ]]; then
    option=--threads
  elif [[ $cur == -j* && $program != powereq ]]; then  # -j4
    option=-j value=${cur#-j} lead=-j
  fi
  if [[ $option == -j || $option == --threads ]] && [[ $program != powereq ]]; then
    local cpus words="0" i
    cpus=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1)
    for ((i = 1; i <= cpus && i <= 1024; ++i)); do words+=" $i"; done
    local w
    for w in $(compgen -W "$words" -- "$value"); do COMPREPLY+=("$lead$w"); done
    return 0
  fi
  [[ -n $option ]] && return 0  # --count=N and the like take numbers

  # After "--" every word is an operand.
  local i
  for ((i = 1; i < COMP_CWORD; ++i)); do
    [[ ${COMP_WORDS[i]} == -- ]] && { _numtools_operand "$program" "$cur"; return 0; }
  done
  if [[ $cur == -* && $cur != -[0-9.]* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    # An option that takes its argument after '=' gets no space after it.
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null || :
    return 0
  fi
  _numtools_operand "$program" "$cur"
}

# Operands: rootsum's FILE is a file name; the others' are numbers.
_numtools_operand() {
  [[ $1 == rootsum ]] || return 0
  compopt -o filenames 2>/dev/null || :
  mapfile -t COMPREPLY < <(compgen -f -- "$2")
}

complete -F _numtools_complete kthsmooth rootsum powereq
