# Sourced by the archiver benchmarks: make_corpora DIR MB copies four corpora of real files from
# this machine into DIR/mixed, DIR/text, DIR/binaries and DIR/sources, each in sorted order until
# its share of MB is reached:
#   mixed:    half /usr/share (text, documents, images), half /usr/lib (libraries, binaries)
#   text:     documentation, sources and man pages (decompressed)
#   binaries: executables and libraries, ELF and PE (.exe, .dll)
#   sources:  C and C++ sources and headers of every size (/usr/src, /usr/include)
declare -A taken
take() { # dir limit_bytes find-arguments...
    local dir=$1 limit=$2 total=0 f size key
    shift 2
    mkdir -p "$dir"
    while IFS= read -r f; do
        # Windows names ignore case: of two paths that differ only in case, keep the first.
        key=$dir/${f,,}
        [ -z "${taken[$key]:-}" ] || continue
        taken[$key]=1
        size=$(stat -c %s "$f")
        if [[ $f == *.gz ]]; then
            mkdir -p "$dir/$(dirname "$f")"
            gzip -dc "$f" >"$dir/${f%.gz}" 2>/dev/null || continue
            size=$(stat -c %s "$dir/${f%.gz}")
        else
            cp --parents "$f" "$dir/" 2>/dev/null || continue
        fi
        total=$((total + size))
        [ "$total" -ge "$limit" ] && break
    done < <(find "$@" -type f -size "${TAKE_MIN_SIZE:-+2k}" -size -20M -readable 2>/dev/null | LC_ALL=C sort)
}

make_corpora() { # dir MB
    local root=$1 bytes=$(($2 * 1024 * 1024))
    take "$root/mixed" $((bytes / 2)) /usr/share/doc /usr/share/common-licenses /usr/share/perl /usr/share/icons /usr/share/X11 /usr/share/i18n
    take "$root/mixed" $((bytes / 2)) /usr/lib/x86_64-linux-gnu /usr/lib/gcc
    take "$root/text" $((bytes / 3)) /usr/share/man/man1 /usr/share/man/man3 /usr/share/man/man7 -name '*.gz'
    take "$root/text" $((bytes / 3)) /usr/include /usr/share/perl /usr/lib/python3 \( -name '*.h' -o -name '*.pm' -o -name '*.py' -o -name '*.pl' \)
    take "$root/text" $((bytes / 3)) /usr/share/doc /usr/share/common-licenses \( -name '*.txt' -o -name '*.html' -o -name 'copyright' -o -name 'README*' -o -name '*.md' \)
    take "$root/binaries" $((bytes / 2)) /usr/lib/x86_64-linux-gnu/wine /usr/x86_64-w64-mingw32 /usr/lib/gcc/x86_64-w64-mingw32 \( -iname '*.dll' -o -iname '*.exe' \)
    take "$root/binaries" $((bytes / 2)) /usr/bin /usr/lib/x86_64-linux-gnu -maxdepth 1
    # A source tree as it stands, small files included: where extraction pays per file.
    TAKE_MIN_SIZE=+0 take "$root/sources" "$bytes" /usr/src /usr/include \( -name '*.[ch]' -o -name '*.cc' -o -name '*.cpp' -o -name '*.hpp' -o -name '*.inc' \)
}
