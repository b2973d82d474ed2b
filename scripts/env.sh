# Sourced by the scripts: the environment the build and the tests expect.
: "${JAVA_HOME:=/usr/lib/jvm/java-17-openjdk-amd64}"
export JAVA_HOME
njobs() { local n; n=$(nproc 2>/dev/null || echo 2); echo "$n"; }
