#!/usr/bin/env bash
# The desktop program against the local backend (scripts/backend start): a purchase through the
# store and the sandbox store, then SIGKILL right after the credit. The next launch reads the
# cloud row and keeps the credit once; another device on the same account sees the cloud catch up.
set -uo pipefail
mzo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
run() {
  local home=$1; shift
  MZO_HOME=$work/$home "$mzo" --headless --script - "$@" 2>>"$work/$home.log"
}
setting() {  # HOME KEY → value
  echo '{"cmd":"settings"}' | MZO_HOME=$work/$1 "$mzo" --headless --scene demo --script - 2>/dev/null |
    tr '}' '\n' | grep "\"key\":\"$2\"" | sed 's/.*"value":"\([^"]*\)".*/\1/'
}
guest='{"cmd":"wait","visible":"btn_loginguest","seconds":20}
{"cmd":"tap","x":520,"y":146}
{"cmd":"wait","scene":"lobby","seconds":20}'

out=$(run p <<<"$guest"$'\n{"cmd":"ledger"}')
grep -q '"ok":false' <<<"$out" && fail "first launch: $(grep '"ok":false' <<<"$out" | head -1)"
uuid=$(setting p uuid)
before=$(tail -1 <<<"$out" | sed -n 's/.*"chips":\([0-9]*\).*/\1/p')
[ -n "$before" ] || fail "first launch: no balance ($out)"

# The store's largest coin pack (row 5, preselected), bought and credited, then the kill.
coproc GAME { MZO_HOME=$work/p "$mzo" --headless --script - 2>>"$work/p.log"; }
for cmd in '{"cmd":"wait","scene":"lobby","seconds":20}' \
           '{"cmd":"set","key":"storevideo","type":"int","value":0}' \
           '{"cmd":"dialog","name":"store","page":1}' '{"cmd":"advance","seconds":1}' \
           '{"cmd":"tap","x":960,"y":205}' '{"cmd":"sandbox"}' \
           "{\"cmd\":\"repeat\",\"run\":[{\"cmd\":\"wait\",\"visible\":\"no_such_node\",\"seconds\":0.05,\"may_fail\":true}],\"until\":{\"run\":{\"cmd\":\"ledger\"},\"that\":{\"chips\":$((before + 4000000))}},\"at_most\":200}" \
           '{"cmd":"ledger"}'; do
  echo "$cmd" >&"${GAME[1]}"; read -r line <&"${GAME[0]}"
done
kill -9 "$GAME_PID"; wait "$GAME_PID" 2>/dev/null
expected=$((before + 4000000))
grep -q "\"chips\":$expected" <<<"$line" || fail "purchase: not credited ($line)"
[ "$(setting p chips)" = "$expected" ] || fail "purchase: the credit did not survive the kill ($(setting p chips))"
grep -q '"orderId"' "$work/p/sandbox_store.jsonl" || fail "purchase: no order in the journal"

# Relaunch: loading reads the cloud row and keeps the credit, once; redelivery pays nothing.
out=$(run p <<'CMDS'
{"cmd":"wait","scene":"lobby","seconds":20}
{"cmd":"sandbox","buy":"redeliver"}
{"cmd":"ledger"}
CMDS
)
grep -q '"ok":false' <<<"$out" && fail "relaunch: $(grep '"ok":false' <<<"$out" | head -1)"
grep -q "\"chips\":$expected" <<<"$(tail -1 <<<"$out")" || fail "relaunch: balance $(tail -1 <<<"$out"), expected $expected"

# Another device with the same identifier reads the cloud row.
out=$(run q <<<"{\"cmd\":\"set\",\"key\":\"uuid\",\"type\":\"string\",\"value\":\"$uuid\"}"$'\n'"$guest"$'\n{"cmd":"ledger"}')
grep -q "\"chips\":$expected" <<<"$(tail -1 <<<"$out")" || fail "cloud: did not catch up ($(tail -1 <<<"$out"))"

if [ "$failures" -gt 0 ]; then
  echo "purchase scenarios: $failures failed (logs in $work kept)" >&2
  trap - EXIT
  exit 1
fi
echo "purchase scenarios: all passed"
