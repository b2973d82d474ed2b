#!/usr/bin/env bash
# The tour fails a launch whose program names caught errors as it ends (what the shell and the
# game-thread queue answered past), and shows the line. A stand-in program plays each launch.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/mzo" <<'PROGRAM'
#!/usr/bin/env bash
echo '{"ok":true}'
if [ -n "${STAND_IN_ERRORS:-}" ]; then
  echo "game thread: a posted task failed: boom" >&2
  echo "mzo: 1 caught errors in this run; the last: game thread: a posted task failed: boom" >&2
fi
PROGRAM
chmod +x "$work/mzo"
fail() { echo "caught_errors: $*" >&2; exit 1; }
export MZO_SCREENSHOTS=$work/shots
export TMPDIR=$work  # a failed tour keeps its player files: here, removed with the rest
quiet=$("$root/scripts/tour" --mzo "$work/mzo" 2>&1)
grep -q "10_first_launch held" <<<"$quiet" || fail "a launch without caught errors did not hold: $quiet"
loud=$(STAND_IN_ERRORS=1 "$root/scripts/tour" --mzo "$work/mzo" 2>&1) && fail "the tour passed with caught errors"
grep -q "10_first_launch FAILED" <<<"$loud" || fail "the launch with caught errors held: $loud"
grep -q "posted task failed: boom" <<<"$loud" || fail "the tour did not show the caught error: $loud"
echo "caught_errors: held" >&2
