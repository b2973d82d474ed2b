#!/usr/bin/env bash
# scripts/setup run as a user who is not root, on a terminal (under script(1)) with standard input
# closed, against stand-ins for id, sudo, dpkg-query and apt-get: every package counts as
# missing, sudo resets the environment as the real one does, and apt-get reports whether dpkg
# could ask a question (no non-interactive front end, or no answer for a changed configuration
# file). The set-up must finish without one.
set -uo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fake=$work/bin
mkdir -p "$fake"
log=$work/apt.log
: >"$log"

cat >"$fake/id" <<'EOS'
#!/bin/sh
if [ "${1:-}" = -u ]; then echo 1000; else exec /usr/bin/id "$@"; fi
EOS
cat >"$fake/sudo" <<EOS
#!/bin/sh
# env_reset: nothing of the caller's environment but the search path.
exec env -i PATH="$fake:/usr/bin:/bin" HOME=/root "\$@"
EOS
cat >"$fake/dpkg-query" <<'EOS'
#!/bin/sh
exit 1
EOS
cat >"$fake/apt-get" <<EOS
#!/bin/bash
args="\$*"
if [ "\${DEBIAN_FRONTEND:-}" != noninteractive ]; then
  echo "would ask (DEBIAN_FRONTEND='\${DEBIAN_FRONTEND:-}'): \$args" >>"$log"
elif [[ "\$args" != *--force-confold* ]]; then
  echo "would ask about a changed configuration file: \$args" >>"$log"
else
  echo "quiet: \$args" >>"$log"
fi
exit 0
EOS
chmod +x "$fake"/*

# A copy of the scripts, so the real clone's build folder and server/ stay untouched.
mkdir -p "$work/clone"
cp -r "$src/scripts" "$work/clone/scripts"
status=0
PATH="$fake:$PATH" script -qec "bash $work/clone/scripts/setup test" "$work/typescript" </dev/null >/dev/null 2>&1 || status=$?
fail=0
if [ "$status" -ne 0 ]; then
  echo "scripts/setup exited $status:"; cat "$work/typescript"; fail=1
fi
if ! grep -q '^quiet: .*install' "$log"; then
  echo "apt-get install never ran without a question:"; cat "$log"; fail=1
fi
if grep -q '^would ask' "$log"; then
  echo "apt-get could have asked:"; grep '^would ask' "$log"; fail=1
fi
exit "$fail"
