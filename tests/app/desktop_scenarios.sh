#!/usr/bin/env bash
# The desktop program against the local backend (scripts/backend start): a new guest and a
# returning player reach the lobby; with the backend and with the static host out of reach the
# network dialog appears once and its button ends the game cleanly; a kill after a local credit
# keeps the credit and the cloud row catches up.
set -uo pipefail
mzo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# A loopback port nothing listens on.
dead=http://127.0.0.1:9

# run HOME [options…] < commands: the answers on standard output, the status in $status.
run() {
  local home=$1; shift
  MZO_HOME=$work/$home "$mzo" --headless --script - "$@" 2>>"$work/$home.log"
}
setting() {  # HOME KEY → value
  echo '{"cmd":"settings"}' | MZO_HOME=$work/$1 "$mzo" --headless --scene demo --script - 2>/dev/null |
    tr '}' '\n' | grep "\"key\":\"$2\"" | sed 's/.*"value":"\([^"]*\)".*/\1/'
}
# Taps the network dialog's OK button once the dialog has settled; the game ends inside the tap.
dialog_quit='{"cmd":"wait","visible":"network_dialog","seconds":20}
{"cmd":"advance","seconds":1}
{"cmd":"wait","visible":"btn_ok.png","seconds":5}'
tap_at() {  # the "at" of the last answer → a tap command
  local at; at=$(tail -1 <<<"$1" | sed -n 's/.*"at":\[\([-0-9.e+]*\),\([-0-9.e+]*\)\].*/\1 \2/p')
  [ -n "$at" ] || return 1
  set -- $at
  printf '{"cmd":"tap","x":%s,"y":%s}\n{"cmd":"advance","seconds":1}\n' "$1" "$2"
}
# run_dialog HOME [options…]: reaches the dialog, taps its button; answers in $out, status in $status.
run_dialog() {
  local home=$1; shift
  coproc DLG { MZO_HOME=$work/$home "$mzo" --headless --script - "$@" 2>>"$work/$home.log"; }
  local line taps
  out=
  while IFS= read -r line; do
    printf '%s\n' "$line" >&"${DLG[1]}"
    IFS= read -r -t 30 answer <&"${DLG[0]}" || break
    out+="$answer"$'\n'
  done <<<"$dialog_quit"
  if taps=$(tap_at "$out"); then
    while IFS= read -r line; do
      printf '%s\n' "$line" >&"${DLG[1]}" 2>/dev/null || break
      IFS= read -r -t 30 answer <&"${DLG[0]}" && out+="$answer"$'\n'
    done <<<"$taps"
  fi
  exec {DLG[1]}>&-
  wait "$DLG_PID"; status=$?
}
expect_ok() {  # NAME ANSWERS: every answer ok
  if grep -q '"ok":false' <<<"$2"; then fail "$1: $(grep '"ok":false' <<<"$2" | head -1)"; fi
}

tapguest='{"cmd":"wait","visible":"btn_loginguest","seconds":20}
{"cmd":"tap","x":520,"y":146}'
guest="$tapguest"$'\n{"cmd":"wait","scene":"lobby","seconds":20}'

# 1. A new guest reaches the lobby; 2. the same device again, without a choice.
out=$(run a <<<"$guest"); expect_ok "new guest" "$out"
[ -n "$(setting a userid)" ] || fail "new guest: no userid stored"
out=$(run a <<<'{"cmd":"wait","scene":"lobby","seconds":20}'); expect_ok "returning player" "$out"

# 3. Backend out of reach: a returning player gets the network dialog once; its button exits 0.
chips_before=$(setting a chips)
userid_before=$(setting a userid)
run_dialog a --backend "$dead/parse"
[ "$status" -eq 0 ] || fail "backend stopped: exit status $status ($out)"
grep -q '"ok":true,"running":"loading-cfg"' <<<"$out" || fail "backend stopped: no network dialog ($out)"
# The game ends inside the tap: neither it nor the next command answers.
[ "$(grep -c '"ok"' <<<"$out")" -eq 3 ] || fail "backend stopped: the dialog's button did not end the game ($out)"
[ "$(setting a userid)" = "$userid_before" ] || fail "backend stopped: userid lost"
[ "$(setting a chips)" = "$chips_before" ] || fail "backend stopped: chips changed"

# 4. A new device with the backend out of reach: the guest login fails into the dialog.
out=$(run b --backend "$dead/parse" <<<"$tapguest"$'\n{"cmd":"wait","visible":"network_dialog","seconds":20}')
expect_ok "new device, backend stopped" "$out"

# 5. Static host out of reach: the asset update fails into the dialog.
run_dialog a --static "$dead/"
[ "$status" -eq 0 ] || fail "static host stopped: exit status $status"
grep -q '"ok":true,"running":"loading-cfg"' <<<"$out" || fail "static host stopped: no dialog ($out)"
[ "$(grep -c '"ok"' <<<"$out")" -eq 3 ] || fail "static host stopped: the dialog's button did not end the game ($out)"
[ "$(setting a userid)" = "$userid_before" ] || fail "static host stopped: userid lost"

# 6. A kill right after a local credit: the next launch keeps it, and the cloud row catches up.
out=$(run c <<<"$guest"); expect_ok "kill: first launch" "$out"
uuid=$(setting c uuid)
coproc GAME { MZO_HOME=$work/c "$mzo" --headless --script - 2>>"$work/c.log"; }
echo '{"cmd":"wait","scene":"lobby","seconds":20}' >&"${GAME[1]}"; read -r line <&"${GAME[0]}"
echo '{"cmd":"credit","chips":500}' >&"${GAME[1]}"; read -r line <&"${GAME[0]}"
kill -9 "$GAME_PID"; wait "$GAME_PID" 2>/dev/null
grep -q '"chips":20500' <<<"$line" || fail "kill: credit not made ($line)"
[ "$(setting c chips)" = 20500 ] || fail "kill: the credit did not survive ($(setting c chips))"
out=$(run c <<<'{"cmd":"wait","scene":"lobby","seconds":20}'); expect_ok "kill: next launch" "$out"
[ "$(setting c chips)" = 20500 ] || fail "kill: next launch lost the credit"
# Another device with the same identifier signs in to the same account and reads the cloud row.
out=$(run d <<<"{\"cmd\":\"set\",\"key\":\"uuid\",\"type\":\"string\",\"value\":\"$uuid\"}"$'\n'"$guest"$'\n{"cmd":"credit","chips":0}')
expect_ok "kill: cloud" "$out"
grep -q '"chips":20500' <<<"$(tail -1 <<<"$out")" || fail "kill: the cloud row did not catch up ($(tail -1 <<<"$out"))"

if [ "$failures" -gt 0 ]; then
  echo "desktop scenarios: $failures failed (logs in $work kept)" >&2
  trap - EXIT
  exit 1
fi
echo "desktop scenarios: all passed"
