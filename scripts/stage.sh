# SPDX-License-Identifier: MIT
# The build stages of make run and make test: one line each on the terminal,
# the command's whole output in a log. Sourced; the caller sets `log`.

# stage TEXT COMMAND...: prints TEXT, runs COMMAND with its output appended
# to $log, then "done (N s)"; on failure "FAILED", the end of the log, and a
# status of 1 for the caller to act on.
stage() {
  local text=$1 start=$SECONDS
  shift
  printf '%-58s' "$text"
  echo "### $text: $*" >>"$log"
  if "$@" >>"$log" 2>&1; then
    echo "done ($((SECONDS - start)) s)"
  else
    echo "FAILED"
    echo "--- the last lines of $log:"
    tail -n 25 "$log"
    return 1
  fi
}
