#!/usr/bin/env bash
# The manual page and the completion script against the built tool: the page
# renders without a warning, and both know every command and every option
# that the tool's own help lists. Skipped (77) where groff is missing.
set -euo pipefail
kvthumb=$1 source=$2
page=$source/docs/kvthumb.1 completion=$source/packaging/kvthumb.bash-completion
command -v groff >/dev/null || { echo "no groff"; exit 77; }
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
[ -z "$warnings" ] || { echo "FAIL: groff warns: $warnings" >&2; exit 1; }
text=$(groff -man -Tutf8 "$page" 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g; s/.\x08//g')
help=$("$kvthumb" --help)
status=0
for command in $(printf '%s\n' "$help" | sed -n 's/^  kvthumb \([a-z]*\).*/\1/p' | sort -u); do
  grep -q "^       $command\b\|^       $command " <<<"$text" || { echo "FAIL: the page lacks the command $command" >&2; status=1; }
  grep -qw "$command" "$completion" || { echo "FAIL: the completion lacks the command $command" >&2; status=1; }
  for option in $("$kvthumb" help "$command" | head -1 | grep -o -- '-[-a-z]*[a-z]' | sort -u); do
    grep -q -- "$option" <<<"$text" || { echo "FAIL: the page lacks $command $option" >&2; status=1; }
    grep -q -- "$option" "$completion" || { echo "FAIL: the completion lacks $command $option" >&2; status=1; }
  done
done
exit $status
