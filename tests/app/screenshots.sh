#!/usr/bin/env bash
# Offscreen screenshots of the loading screens into build/screenshots/ (needs the local backend:
# scripts/backend start): the configuration screen starting, with the login buttons, reading,
# under the network dialog; the lobby- and machine-loading screens.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
mzo=${1:-$root/build/bin/mzo}
out=$root/build/screenshots
mkdir -p "$out"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export SDL_AUDIODRIVER=dummy MZO_HOME=$home
shot() { echo "{\"cmd\":\"screenshot\",\"path\":\"$out/$1.png\"}"; }
{
  echo '{"cmd":"advance","seconds":0.1}'; shot cfg_starting
  echo '{"cmd":"wait","visible":"btn_loginguest","seconds":10}'; echo '{"cmd":"advance","seconds":0.2}'; shot cfg_login_buttons
  echo '{"cmd":"tap","x":520,"y":146}'; echo '{"cmd":"wait","visible":"bar","seconds":10}'
  echo '{"cmd":"advance","seconds":0.3}'; shot cfg_reading
} | "$mzo" --headless --render --script - >/dev/null
{
  echo '{"cmd":"wait","visible":"network_dialog","seconds":10}'; echo '{"cmd":"advance","seconds":1}'; shot cfg_network_dialog
} | "$mzo" --headless --render --backend http://127.0.0.1:9/parse --script - >/dev/null
for scene in loading-lobby loading-game; do
  { echo '{"cmd":"advance","seconds":0.2}'; shot "$scene"; } | "$mzo" --headless --render --scene "$scene" --script - >/dev/null
done
echo "screenshots in $out"
