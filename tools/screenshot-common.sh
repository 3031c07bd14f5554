# Sourced by the screenshot scripts, after they have set $root.

# build_for_screenshots BUILD TARGET...: configures BUILD (Debug, no
# benchmarks) when it has no build files yet, then builds the targets.
build_for_screenshots() {
  build_dir=$1
  shift
  if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -G Ninja -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug -DDODIZI_BUILD_BENCH=OFF
  fi
  ninja -C "$build_dir" "$@"
}

# on_virtual_screen COMMAND...: runs the command on a virtual X screen of 1280 × 800.
on_virtual_screen() {
  xvfb-run -a -s "-screen 0 1280x800x24" "$@"
}

# unlock_screenshot_keyring: a keyring of the run's own, unlocked, as the tests
# use, removed when the script ends. A sign-in keeps its token there; without
# it the desktop's keyring prompt would cover the pictures.
unlock_screenshot_keyring() {
  keyring=$(mktemp -d)
  trap 'rm -rf "$keyring"' EXIT
  . "$root/scripts/test-keyring.sh"
  unlock_test_keyring "$keyring" "dodizi-shot" || echo "warning: the keyring did not come up" >&2
}

# make_scratch: a scratch folder ($work), removed when the script ends
# together with the demo server ($server) and the application ($app) that the
# script starts and records there.
make_scratch() {
  work=$(mktemp -d)
  server=""
  app=""
  trap end_scratch EXIT
}
end_scratch() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
