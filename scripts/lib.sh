# Shared by the scripts (sourced, not run): one build and one test run, each
# with its whole output in a log and a short, steady account on the terminal.

# Lines no wider than the terminal; a log gets 80 columns.
tessaly_width() {
  local cols=80
  if [ -t 1 ]; then cols=$(tput cols 2>/dev/null || echo 80); fi
  echo "$cols"
}

# ccache shares objects between build trees and clones of this tree (paths
# relative to the tree's top) and between this machine and a Debian root made
# from the same packages (the compiler compared by content, not by its time).
tessaly_ccache_env() {
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1 CCACHE_COMPILERCHECK=content
}

# tessaly_progress LOG WORD: reads ninja's or ctest's output, all of it into LOG; shows "WORD n of
# m: what" from their "[n/m] what" or "n/m Test #k: what" lines: on a terminal one line redrawn,
# in a log a line at each tenth of the way and whenever 30 s passed without one.
tessaly_progress() {
  local log=$1 word=$2 line done=0 total=0 last=$SECONDS last_step=-1 step text tty=0 width current=""
  width=$(tessaly_width)
  [ -t 1 ] && tty=1
  while :; do
    if IFS= read -r -t 5 line; then
      printf '%s\n' "$line" >>"$log"
      if [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\ (.*)$ ]] ||
         [[ $line =~ ^\ *([0-9]+)/([0-9]+)\ Test\ +\#[0-9]+:\ ([^ ]*) ]]; then
        done=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]} current=${BASH_REMATCH[3]}
      else
        continue
      fi
    else
      (($? > 128)) || break   # end of input; a time-out only gives the clock a chance
    fi
    ((total)) || continue
    text="  $word $done of $total: $current"
    text=${text:0:$((width - 1))}
    if ((tty)); then printf '\r\033[K%s' "$text"; continue; fi
    step=$((done * 10 / total))
    if ((step != last_step || SECONDS - last >= 30)); then
      echo "$text"
      last=$SECONDS last_step=$step
    fi
  done
  ((tty)) && printf '\r\033[K'
  return 0
}

# tessaly_build DIR TARGETS [CMAKE ARGS...]: configures DIR when it is new and builds TARGETS
# ("all", or names separated by spaces). Output in DIR/build.log; on failure its errors.
tessaly_build() {
  local dir=$1 targets=$2 launcher=()
  shift 2
  tessaly_ccache_env
  mkdir -p "$dir"
  : >"$dir/build.log"
  if [ ! -f "$dir/build.ninja" ]; then
    if command -v ccache >/dev/null; then
      launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    if ! cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_WERROR=ON \
         "${launcher[@]}" "$@" >>"$dir/build.log" 2>&1; then
      cat "$dir/build.log" >&2
      echo "configuring $dir failed (output above)" >&2
      return 1
    fi
  fi
  local target_args=()
  # shellcheck disable=SC2086 # target names are split on purpose
  [ "$targets" = all ] || target_args=(--target $targets)
  local status=0
  cmake --build "$dir" -j"$(nproc)" "${target_args[@]}" 2>&1 | tessaly_progress "$dir/build.log" step ||
    status=$?
  if ((status)) || grep -q '^ninja: build stopped' "$dir/build.log"; then
    sed -n '/^FAILED: /,/^ninja: build stopped/p' "$dir/build.log" | head -n 80 >&2
    echo "building $dir failed; the whole output is in $dir/build.log" >&2
    return 1
  fi
}

# tessaly_ctest NAME DIR [CTEST ARGS...]: runs DIR's tests with their output in DIR/test.log and
# prints one summary line, "NAME: passed/total", plus the names and output of any that failed.
# Sets TESSALY_SUMMARY to that line. The tests get a private XDG_RUNTIME_DIR, as a session has.
tessaly_ctest() {
  local name=$1 dir=$2 status=0 runtime total failed passed width
  shift 2
  width=$(tessaly_width)
  runtime=$(mktemp -d)
  chmod 700 "$runtime"
  : >"$dir/test.log"
  (cd "$dir" && XDG_RUNTIME_DIR=$runtime ctest --output-on-failure -j"$(nproc)" "$@" 2>&1) |
    tessaly_progress "$dir/test.log" test || status=$?
  rm -rf "$runtime"
  total=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\)$/\2/p' "$dir/test.log" | tail -n 1)
  failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\)$/\1/p' "$dir/test.log" | tail -n 1)
  if [ -z "$total" ]; then
    tail -n 40 "$dir/test.log" >&2
    TESSALY_SUMMARY="$name: no test ran (exit $status); see $dir/test.log"
    echo "$TESSALY_SUMMARY"
    return 1
  fi
  passed=$((total - failed))
  TESSALY_SUMMARY="$name: $passed/$total passed"
  if ((failed)) || ((status)); then
    # ctest's list of the failed tests, each cut to the terminal, then their output in the log.
    sed -n '/tests failed out of/,$p' "$dir/test.log" | grep -E '^[[:space:]]+[0-9]+ - ' |
      cut -c1-"$width" >&2 || true
    echo "$name: the output of each failed test is in $dir/test.log" >&2
    TESSALY_SUMMARY="$name: $passed/$total passed, $failed FAILED"
    echo "$TESSALY_SUMMARY"
    return 1
  fi
  echo "$TESSALY_SUMMARY"
}

# tessaly_windows_setup DIR: the CMake arguments of a Windows cross build in DIR, in the array
# TESSALY_WIN_ARGS: with the window when Qt for Windows is in its cache (scripts/qt-windows
# builds it, about half an hour); without it otherwise, said on the terminal.
# TESSALY_QT_WINDOWS=build builds a missing Qt here instead. DIR, configured before with another
# toolchain, is configured anew. Sets TESSALY_WIN_QT to the Qt folder or empty; returns 1 when Qt
# was to be built and could not be.
tessaly_windows_setup() {
  local dir=$1 toolchain=$PWD/cmake/mingw-w64.cmake qt="" status=0
  if qt=$(scripts/qt-windows --where); then
    :
  elif [ "${TESSALY_QT_WINDOWS:-cached}" != build ]; then
    echo "Qt for Windows is not built: the window is left out of $dir (scripts/qt-windows builds it, once)"
    qt=""
  else
    echo "Building Qt for Windows from Debian's source, once (about half an hour on 2 cores; then cached)..."
    qt=$(scripts/qt-windows) || { qt=""; status=1; }
  fi
  TESSALY_WIN_QT=$qt
  TESSALY_WIN_ARGS=(-DTESSALY_BUILD_BENCH=OFF)
  if [ -n "$qt" ]; then
    TESSALY_WIN_ARGS+=(-DTESSALY_BUILD_WINDOW=ON -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain")
    toolchain=$qt/lib/cmake/Qt6/qt.toolchain.cmake
  fi
  TESSALY_WIN_ARGS+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
  if [ -f "$dir/CMakeCache.txt" ] &&
     ! grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$toolchain" "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles" "$dir/build.ninja"
  fi
  return "$status"
}
