#!/usr/bin/env bash
# A first load of a database in fresh processes, as a user's start does, against reading the same
# file into a vector of lines with getline: RUNS of each, interleaved (load, getline, load, ...) in
# one sitting, at one core and at four, each process timing itself (`bench_load --child`).
#
#   bench/load_fresh.sh [FILE]        default: bench/data/lore-1000000-objects.txt (compare.sh makes it)
#
# Settings (environment):
#   RUNS    fresh processes of each kind at each core count (9)
#   ONE     the core for the one-core runs (5)
#   FOUR    the cores for the four-core runs (4-7)
#   BUILD   build folder with bench_load (build/bench; built if missing)
#   BEFORE  another build's bench_load, whose load is run as a third kind ("before"), for a change's
#           figures before and after in one sitting
#   AS_WRITTEN  1: read the file as it lies in the page cache, not a copy read back from disk (0)
#
# Both kinds read a copy of the file as read back from disk (bench/read_back.sh), which is how a
# user's file lies in memory when it is opened; the generators' small writes leave it in pieces
# that are slower to copy out. On a file system in memory the file is read as it is, with a warning.
#
# Prints, for each core count, the median and range of each kind, the load's peak memory against
# the file's size, and the load's median and slowest against getline's; the load average at the
# start and at the end.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
file=${1:-$root/bench/data/lore-1000000-objects.txt}
RUNS=${RUNS:-9}
ONE=${ONE:-5}
FOUR=${FOUR:-4-7}
BUILD=${BUILD:-$root/build/bench}
AS_WRITTEN=${AS_WRITTEN:-0}
[[ -f $file ]] || { echo "load_fresh.sh: no file $file (bench/compare.sh writes it)" >&2; exit 1; }
# shellcheck source=bench/read_back.sh
source "$root/bench/read_back.sh"
if in_memory_fs "$(dirname "$file")"; then
    echo "load_fresh.sh: WARNING: $file is on $(stat -f -c %T "$(dirname "$file")"): it cannot be read back from disk" >&2
elif ((!AS_WRITTEN)); then
    file=$(read_back "$file")
fi
if [[ ! -f $BUILD/build.ninja && ! -f $BUILD/Makefile ]]; then
    (cd "$root" && cmake --preset bench >/dev/null)
fi
cmake --build "$BUILD" --target bench_load >/dev/null
exe=$BUILD/bench/bench_load
out=$(mktemp)
trap 'rm -f "$out"' EXIT

echo "file: $file, $(stat -c %s "$file") bytes, in the page cache $(cached_share "$file"); $RUNS fresh processes of each kind, interleaved"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg); this machine has $(nproc) cores"
for cores in "$ONE" "$FOUR"; do
    for ((i = 0; i < RUNS; i++)); do
        for kind in load getline ${BEFORE:+before}; do
            # The child prints its peak KiB, its resident KiB and its milliseconds.
            if [[ $kind == before ]]; then
                echo "$cores before $(taskset -c "$cores" "$BEFORE" --child load "$file")" >>"$out"
            else
                echo "$cores $kind $(taskset -c "$cores" "$exe" --child "$kind" "$file")" >>"$out"
            fi
        done
    done
done
awk -v size="$(stat -c %s "$file")" -v one="$ONE" -v four="$FOUR" '
function median(list, n,   sorted, i, j, t) {
    for (i = 1; i <= n; i++) sorted[i] = list[i]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && sorted[j - 1] > sorted[j]; j--) { t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t }
    return n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
}
{ key = $1 " " $2; n[key]++; ms[key, n[key]] = $5; if ($3 > peak[key]) peak[key] = $3
  if (!(key in lo) || $5 < lo[key]) lo[key] = $5; if ($5 > hi[key]) hi[key] = $5 }
END {
    split(one " " four, sets, " ")
    for (s = 1; s <= 2; s++) {
        c = sets[s]
        for (k = 1; k <= 3; k++) {
            kind = k == 1 ? "load" : k == 2 ? "getline" : "before"; key = c " " kind
            if (!n[key]) continue
            for (i = 1; i <= n[key]; i++) list[i] = ms[key, i]
            med[kind] = median(list, n[key])
            printf "  cores %-5s %-8s median %6.0f ms [%.0f-%.0f], peak %.0f MiB (%.2fx the file)\n", c, kind, med[kind], lo[key], hi[key], peak[key] / 1024, peak[key] * 1024 / size
        }
        printf "  cores %-5s load / getline: median %.2fx, slowest %.2fx\n", c, med["load"] / med["getline"], hi[c " load"] / hi[c " getline"]
        if (n[c " before"]) printf "  cores %-5s load / before: median %.2fx\n", c, med["load"] / med["before"]
    }
}' "$out"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
