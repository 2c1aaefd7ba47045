#!/bin/sh
# Runs a command in a tmux pane of 80 columns by 25 rows, on a tmux server of
# its own, for tests that need a console; prints what the command wrote to
# its standard output and error and ends with its status.
#   tests/in_terminal.sh COMMAND [ARGUMENT...]   (no argument holds a ')
set -eu
dir=$(mktemp -d /tmp/loridex-pane-XXXXXX)
trap 'tmux -S "$dir/socket" kill-server 2>/dev/null || true; rm -rf "$dir"' EXIT
command=
for argument in "$@"; do command="$command '$argument'"; done
tmux -S "$dir/socket" -f /dev/null new-session -d -x 80 -y 25 \
  "$command > '$dir/output' 2>&1; echo \$? > '$dir/status.new'; mv '$dir/status.new' '$dir/status'; exec sleep 600"
tries=0
while [ ! -f "$dir/status" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 1200 ]; then
    echo "still running after 120 seconds" >&2
    cat "$dir/output"
    exit 1
  fi
  sleep 0.1
done
cat "$dir/output"
exit "$(cat "$dir/status")"
