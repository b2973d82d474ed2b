#!/usr/bin/env bash
# scripts/backend on a folder of another user says which folder, whose it is, and the setting
# that chooses another (run as root, as CI does: the other user is "nobody"); and its default
# folder is the user's own.
set -uo pipefail
src=$1
[ "$(id -u)" -eq 0 ] || { echo "needs root (to act as another user)"; [ "${CI:-}" = true ] && exit 1; exit 0; }
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/theirs/logs" "$work/clone"
# A copy the other user can read (a clone under /root is closed to it).
cp -r "$src/scripts" "$work/clone/scripts"
chmod -R a+rX "$work/clone"
fail=0
as_nobody() { runuser -u nobody -- env -i PATH=/usr/bin:/bin HOME="$work/home" "$@"; }

out=$(as_nobody env MZO_BACKEND_DIR="$work/theirs" MZO_PG_PORT=1 MZO_PARSE_PORT=1 MZO_STATIC_PORT=1 \
  bash "$work/clone/scripts/backend" start 2>&1) && { echo "start on root's folder succeeded"; fail=1; }
for want in "$work/theirs" "owned by root" MZO_BACKEND_DIR; do
  [[ "$out" == *"$want"* ]] || { echo "start on another's folder does not say \"$want\": $out"; fail=1; }
done
[ "$(printf '%s\n' "$out" | grep -c .)" -eq 1 ] || { echo "more than one line: $out"; fail=1; }

mkdir -p "$work/home"; chown nobody "$work/home"
env=$(as_nobody bash "$work/clone/scripts/backend" env)
[[ "$env" == *"MZO_BACKEND_DIR=$work/home/.local/state/mzo/backend"* ]] || { echo "default folder is not the user's: $env"; fail=1; }
exit "$fail"
