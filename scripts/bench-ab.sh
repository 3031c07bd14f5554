#!/usr/bin/env bash
# Side by side: the whole-road reader benchmark and the library's memory benchmark of BASE against the work
# tree, so that a change to the reader, the start or the library cannot lose speed or memory unseen.
# BASE (a commit; default the last landed main: origin/main, else main) is built in Release in a worktree of
# its own (.bench-ab/base, ccache shared), the work tree in Release in build-bench/. Then the two benchmarks run
# alternately on the same two cores (CORES, default 0,1), RUNS times each (default 4), BASE first in the odd runs
# and the work tree first in the even ones (the side in second place came out slower, whichever build it was: the
# close by about 20 %), and the medians are printed side by side with their ratio; a figure worse by more than
# 10 % (and by 5 ms or 5 MB at least: below that the figures are timer ticks) is flagged and makes the script end
# with status 1.
# Usage: scripts/bench-ab.sh [BASE] [road benchmark filter, default BM_ReaderRoad]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
if [ "$#" -ge 1 ]; then
  BASE_REF="$1"
elif git rev-parse -q --verify origin/main >/dev/null; then
  BASE_REF=origin/main
else
  BASE_REF=main
fi
FILTER="${2:-BM_ReaderRoad}"
RUNS="${RUNS:-4}"
CORES="${CORES:-0,1}"
BASE="$(git rev-parse --verify "$BASE_REF^{commit}")"
command -v python3 >/dev/null || { echo "bench-ab.sh needs python3 to read the figures" >&2; exit 2; }

BASE_TREE="$ROOT/.bench-ab/base"
if [ -e "$BASE_TREE/.git" ]; then
  git -C "$BASE_TREE" checkout -q --detach "$BASE"
else
  mkdir -p "$ROOT/.bench-ab"
  git worktree prune
  git worktree add -q --detach "$BASE_TREE" "$BASE"
fi

OUT="$(mktemp -d "${TMPDIR:-/tmp}/bench-ab-XXXXXX")"
echo "figures and build logs in $OUT" >&2

# Release, only what the two benchmarks need; each tree relative to its own root, so that ccache serves both.
# The builds' output goes to a log of its own: what the script prints is the table and its flags.
build() {
  local tree="$1" out="$2" log="$3"
  if ! { CCACHE_BASEDIR="$tree" CCACHE_NOHASHDIR=1 cmake -G Ninja -S "$tree" -B "$out" \
      -DCMAKE_BUILD_TYPE=Release -DDODIZI_BUILD_UI=ON -DDODIZI_BUILD_BENCH=ON -DDODIZI_BUILD_TESTS=ON \
      -DDODIZI_WERROR=OFF &&
    CCACHE_BASEDIR="$tree" CCACHE_NOHASHDIR=1 cmake --build "$out" --parallel "$(nproc)" \
      --target bench_reader_road bench_library demo-server; } >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "the build failed: $log" >&2
    exit 2
  fi
}
echo "building BASE $(git log -1 --format='%h %s' "$BASE" | cut -c1-80)" >&2
build "$BASE_TREE" "$BASE_TREE/build-bench" "$OUT/build-base.log"
echo "building the work tree ($(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo ', with changes'))" >&2
build "$ROOT" "$ROOT/build-bench" "$OUT/build-work.log"

for run in $(seq 1 "$RUNS"); do
  order="base work"
  [ $((run % 2)) -eq 0 ] && order="work base"
  for side in $order; do
    if [ "$side" = base ]; then dir="$BASE_TREE/build-bench"; else dir="$ROOT/build-bench"; fi
    echo "run $run of $RUNS: $side" >&2
    CORES="$CORES" "$ROOT/scripts/bench-reader-road.sh" "$dir" --benchmark_filter="$FILTER" \
      --benchmark_out="$OUT/road-$side-$run.json" --benchmark_out_format=json >"$OUT/road-$side-$run.log" 2>&1 ||
      echo "  the road benchmark failed: $OUT/road-$side-$run.log" >&2
    CORES="$CORES" "$ROOT/scripts/bench-library-memory.sh" "$dir" \
      --benchmark_out="$OUT/memory-$side-$run.json" --benchmark_out_format=json >"$OUT/memory-$side-$run.log" 2>&1 ||
      echo "  the memory benchmark failed: $OUT/memory-$side-$run.log" >&2
  done
done

python3 - "$OUT" "$RUNS" "$(git rev-parse --short "$BASE")" <<'EOF'
import json, statistics, sys, pathlib
out, runs, base = pathlib.Path(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
NOISE_FLOOR = 5.0
# Figures where more is better; every other figure (times, memory) is worse when larger.
HIGHER_IS_BETTER = set()
NOT_COMPARED = {"iterations", "repetitions", "repetition_index", "threads", "family_index",
                "per_family_instance_index", "records_share_pct"}
figures = {"base": {}, "work": {}}
errors = []
for side in figures:
    for kind in ("road", "memory"):
        for run in range(1, runs + 1):
            path = out / f"{kind}-{side}-{run}.json"
            try:
                data = json.loads(path.read_text())
            except (OSError, ValueError):
                errors.append(f"{side} run {run}: no {kind} figures ({path.with_suffix('.log')})")
                continue
            for bench in data.get("benchmarks", []):
                if bench.get("run_type") == "aggregate":
                    continue
                name = bench["run_name"].split("/")[0]
                if bench.get("error_occurred"):
                    errors.append(f"{side} run {run}: {name}: {bench.get('error_message')}")
                    continue
                for key, value in bench.items():
                    if key in NOT_COMPARED or not isinstance(value, (int, float)) or isinstance(value, bool):
                        continue
                    if key in ("cpu_time",):
                        continue
                    figures[side].setdefault((name, key), []).append(float(value))
worse = 0
rows = sorted(set(figures["base"]) | set(figures["work"]))
print(f"medians of {runs} alternating runs each: BASE {base} against the work tree")
print(f"{'benchmark':<28} {'figure':<40} {'BASE':>10} {'work':>10} {'ratio':>7}")
for name, key in rows:
    b, w = figures["base"].get((name, key)), figures["work"].get((name, key))
    bm = statistics.median(b) if b else None
    wm = statistics.median(w) if w else None
    ratio = (wm / bm) if (bm and wm is not None) else None
    flag = ""
    if ratio is not None:
        bad = ratio < 1 / 1.10 if key in HIGHER_IS_BETTER else ratio > 1.10
        # Below the noise floor: a few milliseconds (the stall watch's timer ticks every 5 ms) or megabytes.
        if bad and abs(wm - bm) >= NOISE_FLOOR:
            flag = "  WORSE"
            worse += 1
    fmt = lambda v: "-" if v is None else f"{v:.1f}"
    print(f"{name:<28} {key:<40} {fmt(bm):>10} {fmt(wm):>10} {('-' if ratio is None else f'{ratio:.2f}'):>7}{flag}")
for error in errors:
    print("error:", error)
if worse:
    print(f"{worse} figure(s) worse by more than 10 %")
sys.exit(1 if worse or errors else 0)
EOF
