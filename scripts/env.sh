# Sourced by the scripts: shared build settings.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
# Depend mode: the compiler itself sees -ffile-prefix-map (the preprocessor
# mode of ccache loses it, and assertion texts would carry build paths).
export CCACHE_DEPEND=1
# ZV_JOBS caps the parallel jobs when several builds share one machine.
jobs=${ZV_JOBS:-$(nproc 2>/dev/null || echo 2)}
