#!/usr/bin/env bash
# scripts/run without a display, when the backend it needs cannot start: one line naming the
# backend's own reason, exit 1 at once, and no tour (which would fail stop by stop). The build,
# the set-up and the backend are stand-ins in a copy of the scripts.
set -uo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clone=$work/clone
mkdir -p "$clone/scripts" "$clone/build/bin" "$work/bin"
cp "$src/scripts/run" "$src/scripts/env.sh" "$clone/scripts/"
touch "$clone/build/CMakeCache.txt"
printf '#!/bin/sh\nexit 0\n' >"$clone/scripts/setup"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
cat >"$clone/scripts/backend" <<'EOS'
#!/bin/sh
case "$1" in
  status) exit 1 ;;
  start) echo "backend: creating the database cluster in /x/pg" >&2
         echo "backend: PostgreSQL did not start: FATAL: could not create any TCP/IP sockets (log: /x/logs/postgres.log)" >&2
         exit 1 ;;
  *) exit 0 ;;
esac
EOS
printf '#!/bin/sh\necho tour >>"%s/played"\nexit 1\n' "$work" >"$clone/scripts/tour"
printf '#!/bin/sh\necho game >>"%s/played"\nexit 0\n' "$work" >"$clone/build/bin/mzo"
chmod +x "$clone/scripts/"* "$work/bin/cmake" "$clone/build/bin/mzo"

status=0
env -u DISPLAY -u WAYLAND_DISPLAY PATH="$work/bin:$PATH" BUILD_DIR="$clone/build" \
  "$clone/scripts/run" >"$work/out" 2>"$work/err" </dev/null || status=$?
fail=0
[ "$status" -eq 1 ] || { echo "exit status $status, not 1"; fail=1; }
[ ! -e "$work/played" ] || { echo "it played on: $(tr '\n' ' ' <"$work/played")"; fail=1; }
lines=$(grep -c . "$work/err")
[ "$lines" -eq 1 ] || { echo "standard error holds $lines lines, not one:"; cat "$work/err"; fail=1; }
grep -q 'could not create any TCP/IP sockets' "$work/err" || { echo "the backend's reason is not named:"; cat "$work/err"; fail=1; }
exit "$fail"
