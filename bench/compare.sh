#!/usr/bin/env bash
# Compares Hoardex's search with ripgrep (and grep) on two generated lore files, at 1, 2 and 4
# cores of this machine, in one run.
#
#   bench/compare.sh                          the full run: 1,000,000 + 500,000 lines, 5 runs of each
#   LINES=100000 MARKET_LINES=50000 bench/compare.sh   a quick run on smaller files
#   CORES=1 CHECK=1 bench/compare.sh          also exits 2 when a figure misses its target (below)
#   bench/compare.sh --busy 8                 the same with 8 spinning processes on cores outside the
#                                             measured ones (they share the caches and memory, not the core)
#
# Settings (environment):
#   LINES         lines of the file from the project's generator (1000000, about 560 bytes a line)
#   MARKET_LINES  lines of the file from the second generator (500000, 100 to 2,000 bytes a line)
#   SECOND_LINES  lines of a base of the second game shape («Предмет "NAME", тип : TYPE ...»), read by the
#                 search in that shape (0: none); LINES, MARKET_LINES or FULL_LINES at 0 leave their file out
#   REPEAT        runs of each command; the median is shown (5)
#   CORES         the core counts to run at, each with `taskset -c 0-(N-1)` ("1 2 4")
#   GREP          1: also time `grep -P -c` at one core (0)
#   LOAD          1: also the load against a vector of lines, and peak memory (1)
#   FULL_LINES    lines of the file for the search with all its hits formatted (1000000)
#   BUILD         build folder with generate_lore and hoardex_search_cli (build/bench; built if missing)
#   DATA          folder for the generated files (bench/data, ignored by git); files are reused
#   CHECK         1: hold the figures to the targets: at one core every text at or below ripgrep's time
#                 and a geometric mean at most 0.4x ripgrep's; at four cores a mean at most 0.15x and
#                 no text slower than at one core (0)
#   BUSY          spinning processes while measuring, as --busy N sets it (0)
#   SMALL         1: also time ripgrep at the first core count over the file as the generator wrote
#                 it, in small writes, written afresh each run (1)
#
# Every tool reads the files as read back from disk (bench/read_back.sh): the generators write a
# few kilobytes at a time, and over the pages of a file so written ripgrep is two to four times
# slower than over the same bytes read from disk, which is how a user's file lies once read. On a
# file system in memory nothing can be read back: the run warns, and with CHECK=1 refuses. Beside
# the first core count, ripgrep's time over the file as the generator wrote it is shown too.
#
# Both files hold object lines only, each with a distinct name, so the lines that ripgrep counts
# are the objects that the search finds: the counts must agree. Every tool gets the pattern that
# the search really runs, its escapes put in (hoardex_search_cli --pattern). The peers read the
# file each run; Hoardex loads it once and its search is timed in memory, since that is what a
# user waits for.
# Exit status: 0; 1 when the hit counts disagree or a command fails; 2 when CHECK=1 and a target
# is missed.
set -euo pipefail
export LC_ALL=C

BUSY=${BUSY:-0}
while (($#)); do
    case $1 in
    --busy)
        BUSY=${2:?--busy needs a number}
        shift 2
        ;;
    *)
        echo "compare.sh: unknown argument $1" >&2
        exit 1
        ;;
    esac
done

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
LINES=${LINES:-1000000}
MARKET_LINES=${MARKET_LINES:-500000}
REPEAT=${REPEAT:-5}
CORES=${CORES:-"1 2 4"}
GREP=${GREP:-0}
CHECK=${CHECK:-0}
LOAD=${LOAD:-1}
FULL_LINES=${FULL_LINES:-1000000}
SECOND_LINES=${SECOND_LINES:-0}
BUILD=${BUILD:-$root/build/bench}
DATA=${DATA:-$root/bench/data}
SMALL=${SMALL:-1}
# shellcheck source=bench/read_back.sh
source "$root/bench/read_back.sh"

for tool in rg iconv perl awk taskset; do
    command -v "$tool" >/dev/null || { echo "compare.sh: $tool is not installed" >&2; exit 1; }
done
if ((GREP)); then command -v grep >/dev/null || { echo "compare.sh: grep is not installed" >&2; exit 1; }; fi
have=$(nproc)
for n in $CORES; do
    if ((n > have)); then echo "compare.sh: $n cores asked, this process may use $have" >&2; exit 1; fi
done

if [[ ! -f $BUILD/build.ninja && ! -f $BUILD/Makefile ]]; then
    (cd "$root" && cmake --preset bench >/dev/null)
fi
cmake --build "$BUILD" --target generate_lore hoardex_search_cli >/dev/null
gen=$BUILD/bench/generate_lore
cli=$BUILD/bench/hoardex_search_cli

# The search texts, as a user types them, each with why its shape is here (bench/search_texts.tsv).
texts=()
why=()
while IFS=$'\t' read -r text reason; do
    texts+=("$text")
    why+=("$reason")
done < <(grep -v '^#' "$root/bench/search_texts.tsv")

typed=()       # the search texts in code page 1251, as the window hands them to the search
patterns=()    # the search's pattern, code page 1251 bytes
rg_patterns=() # the same for ripgrep: bytes above 127 as escapes, which it reads in UTF-8 only
rg_pcre=()     # 1 where ripgrep needs its PCRE2 engine (lookaround)
for t in "${texts[@]}"; do
    typed+=("$(printf '%s' "$t" | iconv -f UTF-8 -t CP1251)")
    p=$("$cli" --pattern "${typed[-1]}")
    patterns+=("$p")
    hex=$(printf '%s' "$p" | perl -pe 's/([\x80-\xff])/sprintf("\\x%02X", ord $1)/ge')
    if [[ $t == *'(?<'* || $t == *'(?='* || $t == *'(?!'* || $t =~ \\[1-9] ]]; then
        rg_pcre+=(1)
        rg_patterns+=("$hex")
    else
        rg_pcre+=(0)
        rg_patterns+=("(?-u)$hex")
    fi
done

mkdir -p "$DATA"
if in_memory_fs "$DATA"; then
    if ((CHECK)); then
        echo "compare.sh: $DATA is on $(stat -f -c %T "$DATA"), where no file is read from disk; set DATA to a folder on disk" >&2
        exit 1
    fi
    echo "compare.sh: WARNING: $DATA is on $(stat -f -c %T "$DATA"): the files cannot be read back from disk, and ripgrep's times are of files as written" >&2
fi
# A generated file of object lines only, as the generator writes it: reused, or with `fresh`
# written again, so that its pages lie as small writes leave them.
corpus_file() { # kind lines [fresh] -> path
    local kind=$1 n=$2 fresh=${3:-} f args
    case $kind in
    project) f=$DATA/lore-$n-objects.txt args=("$n" 1 "$f.tmp" --no-noise) ;;
    market) f=$DATA/market-$n.txt args=("$n" 7 "$f.tmp" --market) ;;
    second) f=$DATA/second-$n.txt args=("$n" 3 "$f.tmp" --second) ;;
    *) echo "compare.sh: no generator for $kind" >&2; exit 1 ;;
    esac
    if [[ -n $fresh || ! -s $f ]]; then
        "$gen" "${args[@]}" >/dev/null 2>&1 && mv "$f.tmp" "$f"
    fi
    echo "$f"
}
# The same file as read back from disk, which every tool is timed on.
disk_file() { # kind lines -> path
    read_back "$(corpus_file "$@")"
}

median() { sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
now() { echo "$EPOCHREALTIME"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.6f", b - a}'; }
cpus() { echo "0-$(($1 - 1))"; }

status=0
missed_target=0
time_peer() { # tool cores index file -> "median count"
    local tool=$1 cores=$2 i=$3 file=$4 times=() count="" t0 t1 out
    for ((r = 0; r < REPEAT; r++)); do
        t0=$(now)
        if [[ $tool == grep ]]; then
            out=$(taskset -c "$(cpus "$cores")" grep -P -c -- "${patterns[$i]}" "$file") || [[ $? == 1 ]]
        elif ((rg_pcre[i])); then
            out=$(taskset -c "$(cpus "$cores")" rg -c -P --no-unicode -- "${rg_patterns[$i]}" "$file") || [[ $? == 1 ]]
        else
            out=$(taskset -c "$(cpus "$cores")" rg -c --no-unicode -- "${rg_patterns[$i]}" "$file") || [[ $? == 1 ]]
        fi
        t1=$(now)
        times+=("$(elapsed "$t0" "$t1")")
        count=${out:-0}
    done
    echo "$(printf '%s\n' "${times[@]}" | median) $count"
}

pad() { # text width -> spaces to pad the UTF-8 text to width characters
    printf '%*s' $(($2 - $(printf '%s' "$1" | iconv -f UTF-8 -t UTF-32LE | wc -c) / 4)) ""
}

# Background load: spinning processes pinned to the cores after the highest one measured, so that
# they compete for the caches and memory, not for the measured cores.
spinners=()
stop_spinners() { for pid in "${spinners[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap stop_spinners EXIT
if ((BUSY > 0)); then
    first_free=0
    for n in $CORES; do ((n > first_free)) && first_free=$n; done
    if ((first_free >= have)); then echo "compare.sh: no core is left for --busy" >&2; exit 1; fi
    for ((b = 0; b < BUSY; b++)); do
        core=$((first_free + b % (have - first_free)))
        taskset -c "$core" bash -c 'while :; do :; done' &
        spinners+=("$!")
    done
fi

echo "Hoardex against ripgrep$( ((GREP)) && echo " and grep"): median of $REPEAT runs; this process may use $have cores; runs at: $CORES"
echo "busy: $BUSY spinning processes$( ((BUSY > 0)) && echo " on cores $first_free-$((have - 1))"); load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
versions=$(rg --version)
((GREP)) && versions+=$'\n'$(grep --version)
echo "${versions%%$'\n'*}"
echo
echo "The search texts and why each is here:"
for i in "${!texts[@]}"; do
    printf '  %2d  %s%s  %s\n' "$i" "${texts[$i]}" "$(pad "${texts[$i]}" 34)" "${why[$i]}"
done
echo

compare_corpus() { # kind lines
    local kind=$1 n=$2 file bytes small=""
    file=$(disk_file "$kind" "$n")
    bytes=$(stat -c %s "$file")
    echo "== $kind generator: $n object lines, $(awk -v b="$bytes" -v n="$n" 'BEGIN {printf "%.1f MB, %.0f bytes a line", b / 1e6, b / n}')"
    echo "   read back from disk: $file, in the page cache $(cached_share "$file")"
    if ((SMALL)); then
        small=$(corpus_file "$kind" "$n" fresh)
        echo "   as the generator wrote it (\"small\" columns): $small, in the page cache $(cached_share "$small")"
    fi

    declare -A ours rg_time
    local c line shape=()
    [[ $kind == second ]] && shape=(--shape 2)
    for c in $CORES; do
        while read -r line; do
            set -- $line
            [[ $1 == search ]] && ours[$c,$2]="$3 $5"
        done < <(taskset -c "$(cpus "$c")" "$cli" --repeat "$REPEAT" "${shape[@]}" "$file" "${typed[@]}")
    done

    local header="text" i t h count g_time g_count r_time r_count o_time o_count flag rows=""
    printf '%-34s %8s' "search text" hits
    ((GREP)) && printf ' %9s' "grep 1c"
    for c in $CORES; do printf ' %9s %9s %7s' "rg ${c}c" "ours ${c}c" "/rg"; done
    [[ -n $small ]] && printf ' %9s %7s' "rg small" "/small"
    echo
    for i in "${!texts[@]}"; do
        t=${texts[$i]}
        read -r o_time o_count <<<"${ours[${CORES%% *},$i]}"
        printf '%s%s %8s' "$t" "$(pad "$t" 34)" "$o_count"
        flag=""
        if ((GREP)); then
            read -r g_time g_count < <(time_peer grep 1 "$i" "$file")
            printf ' %8.3fs' "$g_time"
            [[ $g_count == "$o_count" ]] || flag+=" grep $g_count"
        fi
        local row="$i"
        for c in $CORES; do
            read -r r_time r_count < <(time_peer rg "$c" "$i" "$file")
            read -r o_time count <<<"${ours[$c,$i]}"
            printf ' %8.3fs %8.3fs %7.2f' "$r_time" "$o_time" "$(awk -v a="$o_time" -v b="$r_time" 'BEGIN {print a / b}')"
            [[ $r_count == "$o_count" ]] || flag+=" rg at ${c}c $r_count"
            [[ $count == "$o_count" ]] || flag+=" Hoardex at ${c}c $count"
            row+=" $r_time $o_time"
        done
        if [[ -n $small ]]; then
            read -r o_time count <<<"${ours[${CORES%% *},$i]}"
            read -r r_time r_count < <(time_peer rg "${CORES%% *}" "$i" "$small")
            printf ' %8.3fs %7.2f' "$r_time" "$(awk -v a="$o_time" -v b="$r_time" 'BEGIN {print a / b}')"
            [[ $r_count == "$o_count" ]] || flag+=" rg over the small-write file $r_count"
        fi
        if [[ -n $flag ]]; then
            printf '  HIT COUNTS DIFFER: Hoardex %s,%s' "$o_count" "$flag"
            status=1
        fi
        echo
        rows+="$row"$'\n'
    done
    # Per core count: the geometric mean of our time over ripgrep's, the worst text, and the
    # worst of our time at this count over our time at one core.
    local k=0
    for c in $CORES; do
        NAMES=$(printf '%s\n' "${texts[@]}") awk -v k="$k" -v c="$c" '
            BEGIN { n = split(ENVIRON["NAMES"], name, "\n") }
            NF { r = $(2 + 2 * k); o = $(3 + 2 * k); one = $3
                 s += log(o / r); m++; if (o / r > worst) { worst = o / r; wi = $1 }
                 if (o / one > slow) { slow = o / one; si = $1 }
                 sr += log(r); so += log(o) }
            END { printf "  at %d cores: geometric mean %.3fs ripgrep, %.3fs Hoardex: %.2fx ripgrep (%.1fx faster); worst %.2fx (%s)", c, exp(sr / m), exp(so / m), exp(s / m), exp(-s / m), worst, name[wi + 1]
                  if (k > 0) printf "; slowest against one core %.2fx (%s)", slow, name[si + 1]
                  printf "\n"
                  missed = 0
                  if (c == 1 && (worst > 1.0 || exp(s / m) > 0.4)) missed = 1
                  if (c == 4 && (exp(s / m) > 0.15 || (k > 0 && slow > 1.0))) missed = 1
                  if (check && missed) { printf "  at %d cores: TARGET MISSED\n", c; exit 3 } }' check="$CHECK" <<<"$rows" ||
            missed_target=1
        k=$((k + 1))
    done
    echo
}

((LINES > 0)) && compare_corpus project "$LINES"
((MARKET_LINES > 0)) && compare_corpus market "$MARKET_LINES"
((SECOND_LINES > 0)) && compare_corpus second "$SECOND_LINES"

# The search with all its hits formatted, as the pane shows them, at each core count.
((FULL_LINES > 0)) && full_file=$(disk_file project "$FULL_LINES")
((FULL_LINES > 0)) && for c in $CORES; do
    read -r f_time f_hits f_bytes < <(taskset -c "$(cpus "$c")" "$cli" --repeat "$REPEAT" --full "$full_file" \
        "${typed[9]}" | awk '$1 == "full" {print $3, $5, $6}')
    printf 'Search with its hits formatted, «%s» over %d lines at %d cores: %d hits, %.1f MB of text, %.0f ms\n' \
        "${texts[9]}" "$FULL_LINES" "$c" "$f_hits" "$(awk -v b="$f_bytes" 'BEGIN {print b / 1e6}')" \
        "$(awk -v t="$f_time" 'BEGIN {print t * 1000}')"
done
echo

if ((LOAD)); then
    file=$(disk_file project "$LINES")
    echo "Load against a vector of lines ($LINES lines), each in a fresh process"
    for c in $CORES; do
        loads=()
        for ((r = 0; r < REPEAT; r++)); do
            loads+=("$(taskset -c "$(cpus "$c")" "$cli" "$file" | awk '$1 == "load" {print $2}')")
        done
        load_median=$(printf '%s\n' "${loads[@]}" | median)
        read_lines=$(for ((r = 0; r < REPEAT; r++)); do taskset -c "$(cpus "$c")" "$cli" --read-lines --repeat 1 "$file"; done)
        for kind in getline blocks; do
            t=$(awk -v k="$kind" '$1 == "lines" && $5 == k {print $2}' <<<"$read_lines" | median)
            printf '  at %d cores: %-24s %8.3fs   load / this %6.2f\n' "$c" "vector of lines ($kind)" "$t" \
                "$(awk -v a="$load_median" -v b="$t" 'BEGIN {print a / b}')"
        done
        printf '  at %d cores: %-24s %8.3fs\n' "$c" "Hoardex load" "$load_median"
    done
    echo
    echo "Peak resident memory, each in a process of its own"
    printf '  %10s %10s %12s %10s %14s %10s\n' lines "file MB" "load MB" "/file" "vector MB" "/file"
    for n in 10000 100000 "$LINES"; do
        f=$(disk_file project "$n")
        fb=$(stat -c %s "$f")
        load_kib=$("$cli" --peak load "$f" | awk '{print $2}')
        vec_kib=$("$cli" --peak getline "$f" | awk '{print $2}')
        awk -v n="$n" -v fb="$fb" -v l="$load_kib" -v v="$vec_kib" \
            'BEGIN {printf "  %10d %10.1f %12.1f %10.2f %14.1f %10.2f\n", n, fb / 1e6, l * 1024 / 1e6, l * 1024 / fb,
                    v * 1024 / 1e6, v * 1024 / fb}'
    done
fi

echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
if ((status == 0 && CHECK && missed_target)); then status=2; fi
exit "$status"
