# shellcheck shell=bash
# Sourced by the benchmark scripts: a generated file as a user's file lies in memory after it was
# read from disk, and whether this folder can give that at all.
#
# The generators write their files a few kilobytes at a time, and the page cache keeps such a file
# in small pieces; a file read back from disk lies in large ones, and a tool that reads the page
# cache (ripgrep maps the file) is two to four times faster over those. So the timed tools read a
# copy made with large writes, synced, dropped from the cache and read back.

# Whether the folder lies on a file system in memory, where dropping a file's pages does nothing
# and no file is ever read from disk.
in_memory_fs() { # folder
    case $(stat -f -c %T "$1") in
    tmpfs | ramfs) return 0 ;;
    *) return 1 ;;
    esac
}

# Prints the path of a copy of the file as read back from disk: written with large writes, synced,
# its pages dropped (dd iflag=nocache count=0 drops a file's clean pages) and read again in large
# reads. The copy is made again when the file is newer; the drop and the read happen every call.
read_back() { # file -> path of the copy
    local file=$1 copy
    copy=$(dirname "$file")/read-back/$(basename "$file")
    mkdir -p "$(dirname "$copy")"
    if [[ ! -s $copy || $file -nt $copy ]]; then
        dd if="$file" of="$copy.tmp" bs=16M status=none
        mv "$copy.tmp" "$copy"
    fi
    sync "$copy"
    dd if="$copy" iflag=nocache count=0 status=none
    dd if="$copy" of=/dev/null bs=16M status=none
    echo "$copy"
}

# How much of the file is in the page cache, as "resident/size MiB", when fincore is there.
cached_share() { # file
    command -v fincore >/dev/null || { echo "unknown (no fincore)"; return; }
    fincore --bytes --noheadings --output RES,SIZE "$1" |
        awk '{printf "%.0f/%.0f MiB", $1 / 1048576, $2 / 1048576}'
}
