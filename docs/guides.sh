#!/usr/bin/env bash
# docs/guides.sh [--check]
# Writes the line ranges of every reading guide on the pages under docs/ from the sources the
# guides point at. A guide is a heading "### `path`" followed by a table whose rows start
# "| FIRST–LAST | SECTION |"; only FIRST and LAST are written, the rest of the row and of the
# page stays as it is, and a page whose ranges are right already is not written at all.
# --check writes nothing: it prints every row whose range is not the one its source gives (the
# page, the source, the range on the page, the range from the source) and exits 1 if there is
# one, 0 if there is none.
#
# Where a row's range comes from, by what its SECTION names:
#   `name()`, ...  from the first line of the comment directly above the first function named
#                  (or the line its definition begins on, if there is none) to the line that
#                  closes the last one. A definition is one as tests/support/pages-check reads
#                  it: a line in the first column that ends with "{", closed by the next "}"
#                  in the first column.
#   `name`         a variable: from the first line of the comment directly above its
#                  declaration (or the declaration's first line); its end is placed by the
#                  row after it, as below.
#   header comment                the comment that opens the file, from line 1.
#   includes                      the first #include line to the last of those that follow it
#                                 with only blank lines and comments between.
#   header comment and includes   the two together, from line 1.
#   any other label (constants, the state, ...) is placed by its neighbours alone: it holds
#                  no line that says what it is.
# Placing by neighbours: a variable's row, with the labelled rows right after it, or labelled
# rows alone, share the lines from the variable's first line (or the line after the row
# before) to the line before the next row whose start is known (or the file's last line).
# Those lines are cut into blocks of non-blank lines, a variable's first block running on to
# the end of its declaration; each row takes one block, in order, and the last row takes every
# block that remains. So `textFrame` (twinball/mirror.cpp) runs on to the last line before
# clearFrame()'s comment, `cubeFaces` (wirebox/wirebox.cpp) ends with its own block because
# the state follows it, and the constants must be one block (a blank line inside them hands
# their second half to the state that follows), while the state may be several.
# A row that cannot be placed (a function or a variable its source lacks, fewer blocks than
# rows) is an error that names the page and the row; then nothing is written, and the exit
# status is 2.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
check=0
case "$#:${1:-}" in
0:) ;;
1:--check) check=1 ;;
*) echo "usage: docs/guides.sh [--check]" >&2 && exit 2 ;;
esac
cd "$root"
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

# ranges PAGE NEW: the page with every guide's ranges as the sources give them, into NEW; on
# standard output, "stale<TAB>ROW" for each row whose range that changes and
# "error<TAB>ROW: WHY" for each row that cannot be placed.
ranges() {
    awk -v page="$1" -v out="$2" '
    function blank(i) { return L[i] ~ /^[ \t\r]*$/ }
    function comment(i) { return L[i] ~ /^[ \t]*\/\// }
    # top(i): the first line of the comment directly above line i, or i.
    function top(i) {
        while (i > 1 && comment(i - 1)) i--
        return i
    }
    function named(r) { return page ": " src[g[r]] " " first[r] dash[r] last[r] " | " section[r] " |" }
    function fail(r, why) { print "error\t" named(r) ": " why; failed = 1 }
    # declaration(v): the line in the first column that declares the variable v, or 0.
    function declaration(v,    i) {
        for (i = 1; i <= n; i++)
            if (L[i] ~ ("^[A-Za-z][^(]*[^A-Za-z0-9_]" v "[ \t]*(\\[|=|;|\\{)") &&
                L[i] !~ definition)
                return i
        return 0
    }
    # ending(i): the line that ends the declaration beginning on line i, the first to end in ";".
    function ending(i,    text) {
        for (; i <= n; i++) {
            text = L[i]
            sub(/[ \t]*\/\/.*$/, "", text)
            if (text ~ /;[ \t\r]*$/) return i
        }
        return n
    }
    # load(file): the source into L[1..n] and its definitions into begins[] and closes[].
    function load(file,    i, line, name, start, status) {
        n = 0
        split("", L); split("", begins); split("", closes)
        while ((status = (getline line < file)) > 0) L[++n] = line
        close(file)
        if (status < 0) return 0
        start = 0
        for (i = 1; i <= n; i++) {
            if (L[i] ~ definition) {
                name = L[i]; sub(/\(.*/, "", name); sub(/.*[^A-Za-z0-9_]/, "", name)
                start = i
            } else if (L[i] ~ /^\}/ && start) {
                begins[name] = start; closes[name] = i; start = 0
            }
        }
        return 1
    }
    # place(a, b): rows a..b, by their neighbours (see the script'"'"'s header).
    function place(a, b,    from, to, i, nb, k, pieces, within) {
        from = S[a] ? S[a] : (a > rowfirst ? E[a - 1] + 1 : 1)
        to = b < rowlast ? S[b + 1] - 1 : n
        nb = 0; within = 0
        for (i = from; i <= to; i++) {
            if (blank(i)) { within = 0; continue }
            if (!within) { nb++; bs[nb] = i; within = 1 }
            be[nb] = i
        }
        # A variable'"'"'s first block runs on to the end of its declaration.
        k = 1
        if (S[a] && D[a]) while (k < nb && be[k] < D[a]) k++
        pieces = nb - k + 1
        if (nb == 0 || pieces < b - a + 1) {
            pieces = nb ? pieces : 0
            fail(a, (b - a + 1) " rows to place in the lines " from "–" to ", which hold " pieces \
                (pieces == 1 ? " block" : " blocks") " of non-blank lines")
            for (i = a; i <= b; i++) { S[i] = first[i]; E[i] = last[i] }
            return
        }
        S[a] = bs[1]; E[a] = be[k]
        for (i = a + 1; i <= b; i++) {
            k++
            S[i] = bs[k]; E[i] = be[k]
        }
        E[b] = be[nb]
    }
    BEGIN {
        definition = "^[A-Za-z].*[A-Za-z0-9_]\\(.*\\) *(const *)?\\{$"
        guides = 0; rows = 0; failed = 0
    }
    { P[NR] = $0 }
    /^### `[^`]+`$/ { source = $0; gsub(/^### `|`$/, "", source); src[++guides] = source; next }
    /^#/ { source = ""; next }
    source != "" && /^\| *[0-9]+(–|-)[0-9]+ *\|/ {
        rows++; g[rows] = guides; at[rows] = NR
        match($0, /^\| *[0-9]+/); head = substr($0, 1, RLENGTH); rest = substr($0, RLENGTH + 1)
        match(head, /[0-9]+$/); before[rows] = substr(head, 1, RSTART - 1); first[rows] = substr(head, RSTART)
        match(rest, /^(–|-)/); dash[rows] = substr(rest, 1, RLENGTH); rest = substr(rest, RLENGTH + 1)
        match(rest, /^[0-9]+/); last[rows] = substr(rest, 1, RLENGTH); after[rows] = substr(rest, RLENGTH + 1)
        split(after[rows], cells, "|"); text = cells[2]
        gsub(/^[ \t]+|[ \t]+$/, "", text); section[rows] = text
    }
    END {
        for (r = 1; r <= rows; r++) { S[r] = 0; E[r] = 0; D[r] = 0 }
        for (r = 1; r <= rows; r = rowlast + 1) {
            # The rows rowfirst..rowlast are one guide.
            rowfirst = r
            for (rowlast = r; rowlast < rows && g[rowlast + 1] == g[r]; rowlast++) ;
            if (!load(src[g[r]])) {
                print "error\t" page ": the reading guide to " src[g[r]] " points at no file"
                failed = 1
                for (i = rowfirst; i <= rowlast; i++) { S[i] = first[i]; E[i] = last[i] }
                continue
            }
            # What each row names: its functions, or else its variables, or else its label.
            for (i = rowfirst; i <= rowlast; i++) {
                text = section[i]; nf = 0; nv = 0
                while (match(text, /`[^`]*`/)) {
                    name = substr(text, RSTART + 1, RLENGTH - 2); text = substr(text, RSTART + RLENGTH)
                    if (name ~ /^[A-Za-z_][A-Za-z0-9_]*\(\)$/) F[i, ++nf] = substr(name, 1, length(name) - 2)
                    else if (name ~ /^[A-Za-z_][A-Za-z0-9_]*$/) V[i, ++nv] = name
                }
                if (nf) {
                    S[i] = first[i]; E[i] = last[i]
                    for (k = 1; k <= nf; k++)
                        if (!(F[i, k] in begins)) { fail(i, "no definition of " F[i, k] "()"); break }
                    if (k <= nf) continue
                    S[i] = top(begins[F[i, 1]]); E[i] = closes[F[i, nf]]
                } else if (nv) {
                    for (k = 1; k <= nv; k++) {
                        line = declaration(V[i, k])
                        if (!line) break
                        if (k == 1) S[i] = top(line)
                        D[i] = ending(line)
                    }
                    if (k <= nv) { fail(i, "no declaration of " V[i, k]); S[i] = first[i]; E[i] = last[i] }
                } else if (section[i] == "header comment" || section[i] == "header comment and includes") {
                    for (E[i] = 0; E[i] < n && comment(E[i] + 1); E[i]++) ;
                    S[i] = 1
                    if (!E[i]) { fail(i, "the file opens with no comment"); E[i] = last[i] }
                }
                if (section[i] == "includes" || section[i] == "header comment and includes") {
                    for (k = 1; k <= n && L[k] !~ /^#include/; k++) ;
                    if (k > n) { fail(i, "the file has no #include"); S[i] = first[i]; E[i] = last[i]; continue }
                    if (section[i] == "includes") S[i] = k
                    E[i] = k
                    for (k++; k <= n && (L[k] ~ /^#include/ || blank(k) || comment(k)); k++)
                        if (L[k] ~ /^#include/) E[i] = k
                }
            }
            # The rows that end unknown, each with the labelled rows after it that start unknown.
            for (i = rowfirst; i <= rowlast; i = k + 1) {
                k = i
                if (E[i]) continue
                while (k < rowlast && !S[k + 1]) k++
                place(i, k)
            }
        }
        for (r = 1; r <= rows; r++) {
            if (S[r] == first[r] + 0 && E[r] == last[r] + 0) continue
            if (S[r] > E[r] || (r > 1 && g[r - 1] == g[r] && S[r] <= E[r - 1]))
                fail(r, "it would come out as " S[r] "–" E[r] ", out of order")
            print "stale\t" named(r) " is now " S[r] dash[r] E[r]
            P[at[r]] = before[r] S[r] dash[r] E[r] after[r]
        }
        for (i = 1; i <= NR; i++) print P[i] > out
        close(out)
        exit failed
    }' "$1"
}

status=0 stale=0 pages=()
for page in docs/*.md; do
    ranges "$page" "$work/$(basename "$page")" >"$work/report" || status=2
    grep -q '^stale' "$work/report" && pages+=("$page")
    while IFS=$'\t' read -r kind row; do
        case "$kind" in
        error) echo "docs/guides.sh: $row" >&2 ;;
        stale)
            stale=$((stale + 1))
            echo "$row"
            ;;
        esac
    done <"$work/report"
done
[ "$status" = 0 ] || exit "$status"
if [ "$check" = 1 ]; then
    [ "$stale" = 0 ] && exit 0
    [ "$stale" = 1 ] && rows="1 row" || rows="$stale rows"
    echo "docs/guides.sh --check: $rows stale; docs/guides.sh writes them" >&2
    exit 1
fi
# Only the pages with a stale row are written.
for page in ${pages[@]+"${pages[@]}"}; do
    new=$work/$(basename "$page")
    cmp -s "$page" "$new" || cat "$new" >"$page"
done
