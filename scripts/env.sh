# Sourced by the scripts: shared build settings.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
# Depend mode: the compiler itself sees -ffile-prefix-map (the preprocessor
# mode of ccache loses it, and assertion texts would carry build paths).
export CCACHE_DEPEND=1
# The test files' precompiled header (cmake/zv.cmake): ccache cannot see the
# macros and time stamps a precompiled header carries, and caches a file that
# uses one only when told so. The header is rebuilt just before the files that
# use it, so its time stamps must not keep them out of the cache either.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# ZV_JOBS caps the parallel jobs when several builds share one machine.
jobs=${ZV_JOBS:-$(nproc 2>/dev/null || echo 2)}

# zv_phase <name> <command...> runs the command; with ZV_PHASE_LOG set (.ci/run
# sets it) it appends the phase's name and wall seconds to that file, whether
# the command passed or not, so that a CI log shows where its time went.
zv_phase() {
  local name=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  if [[ -n ${ZV_PHASE_LOG:-} ]]; then
    printf '%s\t%d\n' "$name" $((SECONDS - start)) >>"$ZV_PHASE_LOG"
  fi
  return $status
}
