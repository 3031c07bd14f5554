#!/usr/bin/env bash
# Side by side: the whole-road reader benchmark and the library's memory benchmark of BASE against the work
# tree, so that a change to the reader, the start or the library cannot lose speed or memory unseen.
# BASE (a commit; default the last landed main: origin/main, else main) is built in Release in a worktree of
# its own (.bench-ab/base, ccache shared), the work tree in Release in build-bench/. Then the two benchmarks run
# alternately on the same two cores (CORES, default 0,1), RUNS times each (default 4), BASE first in the odd runs
# and the work tree first in the even ones (the side in second place came out slower, whichever build it was: the
# close by about 20 %), and the medians are printed side by side with their ratio. A figure is flagged, and makes
# the script end with status 1, when it is worse by more than 10 % (and by 5 ms or 5 MB at least: below that the
# figures are timer ticks) and the work tree's runs are worse than BASE's beyond chance: an exact one-sided
# Mann-Whitney test over the runs, p at most 0.05. Single openings vary by a fifth from run to run on this kind of
# machine, so a median of a few runs moves by 10 % between two builds of the same code; the test tells such a
# swing from a loss that every run shows. It needs three runs a side at least (with four, a loss is flagged when
# the work tree's runs are all, or all but one pair, worse).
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
if ! [ "$RUNS" -ge 3 ] 2>/dev/null; then
  echo "RUNS=$RUNS: with fewer than three runs a side no loss can be told from noise" >&2
  exit 2
fi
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
import itertools, json, math, random, statistics, sys, pathlib
out, runs, base = pathlib.Path(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
NOISE_FLOOR = 5.0
SIGNIFICANCE = 0.05


def pairs_worse(base, work, higher_is_better):
    """Mann-Whitney's U: the pairs of runs (one a side) in which the work tree's is the worse, a tie counting half."""
    u = 0.0
    for x in base:
        for y in work:
            if x == y:
                u += 0.5
            elif (y < x) == higher_is_better:
                u += 1.0
    return u


def p_worse(b, w, higher_is_better):
    """The chance that the runs, shared out between the two sides at random, put the work tree this far behind:
    exact over every share-out while there are few, else over 20,000 drawn at random (seeded: the same figures
    give the same answer)."""
    observed = pairs_worse(b, w, higher_is_better)
    pooled = b + w
    n = len(w)
    if math.comb(len(pooled), n) <= 20000:
        shares = itertools.combinations(range(len(pooled)), n)
    else:
        draw = random.Random(1)
        shares = (draw.sample(range(len(pooled)), n) for _ in range(20000))
    count = total = 0
    for share in shares:
        chosen = set(share)
        ws = [pooled[i] for i in chosen]
        bs = [pooled[i] for i in range(len(pooled)) if i not in chosen]
        total += 1
        count += pairs_worse(bs, ws, higher_is_better) >= observed - 1e-9
    return count / total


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
print(f"{'benchmark':<28} {'figure':<40} {'BASE':>10} {'work':>10} {'ratio':>7} {'p':>6}")
for name, key in rows:
    b, w = figures["base"].get((name, key)), figures["work"].get((name, key))
    bm = statistics.median(b) if b else None
    wm = statistics.median(w) if w else None
    ratio = (wm / bm) if (bm and wm is not None) else None
    flag = ""
    p = None
    if ratio is not None:
        higher_is_better = key in HIGHER_IS_BETTER
        bad = ratio < 1 / 1.10 if higher_is_better else ratio > 1.10
        # Below the noise floor: a few milliseconds (the stall watch's timer ticks every 5 ms) or megabytes.
        if bad and abs(wm - bm) >= NOISE_FLOOR:
            p = p_worse(b, w, higher_is_better)
            if p <= SIGNIFICANCE:
                flag = "  WORSE"
                worse += 1
    fmt = lambda v: "-" if v is None else f"{v:.1f}"
    print(f"{name:<28} {key:<40} {fmt(bm):>10} {fmt(wm):>10} {('-' if ratio is None else f'{ratio:.2f}'):>7}"
          f" {('-' if p is None else f'{p:.2f}'):>6}{flag}")
for error in errors:
    print("error:", error)
print("p: for a figure worse by more than 10 %, how likely runs shared out at random put the work tree this far behind")
if worse:
    print(f"{worse} figure(s) worse by more than 10 % beyond chance (p at most {SIGNIFICANCE})")
sys.exit(1 if worse or errors else 0)
EOF
