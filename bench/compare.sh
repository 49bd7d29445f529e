#!/usr/bin/env bash
# Compares Hoardex's search with grep and ripgrep on one generated lore file, in one run.
#
#   bench/compare.sh                 the full run: 1,000,000 lines, 5 runs of each
#   LINES=100000 bench/compare.sh    a quick run on a smaller file
#
# Settings (environment):
#   LINES       lines of the compared file (1000000)
#   REPEAT      runs of each command; the median is shown (5)
#   PEAK_SIZES  sizes whose peak memory is measured, each in a process of its own ("10000 100000 LINES")
#   FULL_LINES  lines of the file for the search with all its hits formatted (100000)
#   BUILD       build folder with generate_lore and hoardex_search_cli (build/bench; built if missing)
#   DATA        folder for the generated files (bench/data, ignored by git); files are reused
#
# The file holds object lines only, each with a distinct name (the generator's --no-noise), so
# the lines grep and ripgrep count are the objects the search finds: the three counts must agree.
# The peers read the file each run; Hoardex loads it once, and its search is timed in memory,
# since that is what a user waits for; the load is shown beside it.
# Exit status: 0, or 1 when the hit counts disagree or a command fails.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
LINES=${LINES:-1000000}
REPEAT=${REPEAT:-5}
PEAK_SIZES=${PEAK_SIZES:-"10000 100000 $LINES"}
FULL_LINES=${FULL_LINES:-100000}
BUILD=${BUILD:-$root/build/bench}
DATA=${DATA:-$root/bench/data}

for tool in grep rg iconv perl awk; do
    command -v "$tool" >/dev/null || { echo "compare.sh: $tool is not installed" >&2; exit 1; }
done

if [[ ! -f $BUILD/build.ninja && ! -f $BUILD/Makefile ]]; then
    (cd "$root" && cmake --preset bench >/dev/null)
fi
cmake --build "$BUILD" --target generate_lore hoardex_search_cli >/dev/null
gen=$BUILD/bench/generate_lore
cli=$BUILD/bench/hoardex_search_cli

mkdir -p "$DATA"
lore_file() { # lines -> path of a generated file of object lines only
    local f=$DATA/lore-$1-objects.txt
    if [[ ! -s $f ]]; then
        "$gen" "$1" 1 "$f.tmp" --no-noise 2>/dev/null
        mv "$f.tmp" "$f"
    fi
    echo "$f"
}

median() { sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
now() { echo "$EPOCHREALTIME"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.6f", b - a}'; }

# The search texts as a user types them; none holds a character the search escapes, so each is
# also the pattern, given to every tool as code page 1251 bytes.
texts=('нерушимо' 'МИФРИЛ' 'Сила|Класс' '\d к силе' 'меч[\s\S]*к силе' 'Флаги[\s\S]*МИФРИЛ')
patterns=()
rg_patterns=()
for t in "${texts[@]}"; do
    p=$(printf '%s' "$t" | iconv -f UTF-8 -t CP1251)
    patterns+=("$p")
    # ripgrep takes a pattern in UTF-8 only: the same bytes as escapes, matched as bytes.
    rg_patterns+=("(?-u)$(printf '%s' "$p" | perl -pe 's/([\x80-\xff])/sprintf("\\x%02X", ord $1)/ge')")
done

file=$(lore_file "$LINES")
bytes=$(stat -c %s "$file")
cat "$file" >/dev/null # into the page cache for every tool alike

echo "Hoardex against grep and ripgrep: $LINES object lines, $(awk -v b="$bytes" 'BEGIN {printf "%.1f MB, %.0f bytes a line", b / 1e6, b / '"$LINES"'}'), median of $REPEAT runs"
echo "$(grep --version | head -1); $(rg --version | head -1); $(nproc) CPUs"
echo

status=0
time_peer() { # name pattern -> "median count"
    local name=$1 pattern=$2 times=() count="" t0 t1 out
    for ((r = 0; r < REPEAT; r++)); do
        t0=$(now)
        if [[ $name == grep ]]; then
            out=$(grep -P -c -- "$pattern" "$file") || [[ $? == 1 ]]
        else
            out=$(rg -c --no-unicode -- "$pattern" "$file") || [[ $? == 1 ]]
        fi
        t1=$(now)
        times+=("$(elapsed "$t0" "$t1")")
        count=${out:-0}
    done
    echo "$(printf '%s\n' "${times[@]}" | median) $count"
}

# Hoardex: one process per run for the load; the searches run REPEAT times in the first one.
ours=$("$cli" --repeat "$REPEAT" "$file" "${patterns[@]}")
loads=("$(awk '$1 == "load" {print $2}' <<<"$ours")")
for ((r = 1; r < REPEAT; r++)); do
    loads+=("$("$cli" "$file" | awk '$1 == "load" {print $2}')")
done
load_median=$(printf '%s\n' "${loads[@]}" | median)

printf '%-22s %8s  %9s %9s %9s  %9s %9s\n' "search text" hits "grep -P" "rg" "Hoardex" "/grep" "/rg"
rows=""
for i in "${!texts[@]}"; do
    read -r g_time g_count < <(time_peer grep "${patterns[$i]}")
    read -r r_time r_count < <(time_peer rg "${rg_patterns[$i]}")
    read -r o_time o_count < <(awk -v i="$i" '$1 == "search" && $2 == i {print $3, $5}' <<<"$ours")
    flag=""
    if [[ $g_count != "$o_count" || $r_count != "$o_count" ]]; then
        flag="  HIT COUNTS DIFFER: grep $g_count, rg $r_count, Hoardex $o_count"
        status=1
    fi
    label=${texts[$i]}
    # Pad by characters, not bytes: the texts are UTF-8.
    pad=$((22 - $(printf '%s' "$label" | iconv -f UTF-8 -t UTF-32LE | wc -c) / 4))
    printf '%s%*s %8s  %8.3fs %8.3fs %8.3fs  %9.3f %9.3f%s\n' "$label" "$pad" "" "$o_count" "$g_time" "$r_time" \
        "$o_time" "$(awk -v a="$o_time" -v b="$g_time" 'BEGIN {print a / b}')" \
        "$(awk -v a="$o_time" -v b="$r_time" 'BEGIN {print a / b}')" "$flag"
    rows+="$g_time $r_time $o_time"$'\n'
done
awk 'NF == 3 {g += log($1); r += log($2); o += log($3); n++}
     END {printf "%-22s %8s  %8.3fs %8.3fs %8.3fs  %9.3f %9.3f\n", "geometric mean", "",
                 exp(g / n), exp(r / n), exp(o / n), exp((o - g) / n), exp((o - r) / n)}' <<<"$rows"
printf 'Hoardex load of the same file beside it: %.3fs (median of %d processes)\n' "$load_median" "$REPEAT"
echo

# The load against reading the file into a vector of lines, in this run.
echo "Load against a vector of lines ($LINES lines)"
# Each read in a fresh process, as each load is: a process that reads again reuses warm memory.
read_lines=$(for ((i = 0; i < REPEAT; i++)); do "$cli" --read-lines --repeat 1 "$file"; done)
for kind in getline blocks; do
    t=$(awk -v k="$kind" '$1 == "lines" && $5 == k {print $2}' <<<"$read_lines" | sort -n |
        awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
    printf '  %-46s %8.3fs   load / this %6.2f\n' "vector of lines ($kind)" "$t" \
        "$(awk -v a="$load_median" -v b="$t" 'BEGIN {print a / b}')"
done
printf '  %-46s %8.3fs\n' "Hoardex load (compile, read, store, key order)" "$load_median"
echo

# Peak memory: one process per size, since a process's peak only grows.
echo "Peak resident memory, each in a process of its own"
printf '  %10s %10s %12s %10s %14s %10s\n' lines "file MB" "load MB" "/file" "vector MB" "/file"
for n in $PEAK_SIZES; do
    f=$(lore_file "$n")
    fb=$(stat -c %s "$f")
    load_kib=$("$cli" --peak load "$f" | awk '{print $2}')
    vec_kib=$("$cli" --peak getline "$f" | awk '{print $2}')
    awk -v n="$n" -v fb="$fb" -v l="$load_kib" -v v="$vec_kib" \
        'BEGIN {printf "  %10d %10.1f %12.1f %10.2f %14.1f %10.2f\n", n, fb / 1e6, l * 1024 / 1e6, l * 1024 / fb,
                v * 1024 / 1e6, v * 1024 / fb}'
done
echo

# The search with all its hits formatted, as the pane would show them.
full_file=$(lore_file "$FULL_LINES")
full=$("$cli" --repeat "$REPEAT" --full "$full_file" "${patterns[2]}" | awk '$1 == "full" {print $3, $5, $6}')
read -r f_time f_hits f_bytes <<<"$full"
printf 'Search with its hits formatted, «%s» over %d lines: %d hits, %.1f MB of text, %.1f ms\n' \
    "${texts[2]}" "$FULL_LINES" "$f_hits" "$(awk -v b="$f_bytes" 'BEGIN {print b / 1e6}')" \
    "$(awk -v t="$f_time" 'BEGIN {print t * 1000}')"

exit "$status"
