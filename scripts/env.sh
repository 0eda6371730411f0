# Sourced by the scripts: shared build settings.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
jobs=$(nproc 2>/dev/null || echo 2)
