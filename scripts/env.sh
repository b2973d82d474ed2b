# Sourced by the scripts: the environment the build and the tests expect.
: "${JAVA_HOME:=/usr/lib/jvm/java-17-openjdk-amd64}"
export JAVA_HOME
njobs() { local n; n=$(nproc 2>/dev/null || echo 2); echo "$n"; }
# The compiler cache (CMake's MZO_CCACHE) keys on paths relative to the clone, so another clone
# on the same machine, or the sanitizer builds' Debug objects, hit what an earlier build left.
if [ -n "${root:-}" ]; then export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"; fi
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-12G}"
