# Sourced by ./run and ./test: `answer_help SCRIPT ARG` prints the comment at the
# top of SCRIPT (its usage) and exits when ARG is -h or --help.
answer_help() {
  case "${2:-}" in
    -h | --help)
      sed -n '2,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$1"
      exit 0 ;;
  esac
}
