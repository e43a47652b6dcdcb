#!/usr/bin/env bash
# ./bench/grade.sh [STUDENTS [JOBS]]
# What ./exercise.sh grade costs for a class: STUDENTS hand-ins (30 by default), each with an
# answer to every exercise of the built-in pack (the lesson's code for a warm-up, the solution
# for new code; every fifth student's warm-ups the starting points, unwritten: wrong), graded JOBS at a time (3 by default). Prints the
# clock's time, the processor's time and the cores it kept busy on average, the peak memory
# of all grading's processes together (sampled each second), and the disk the results take.
set -eu
cd "$(dirname "$0")/.."
students=${1:-30}
jobs=${2:-3}
bench=$(pwd)/build-bench-grade
rm -rf "$bench"
mkdir -p "$bench/class"

# One hand-in: NAME.patch a exercise, as ./exercise.sh handin writes them.
rows=$(grep '^[a-z]' exercises/exercises.txt | sed 's/ *| */|/g')
for ((n = 1; n <= students; n++)); do
    folder=$bench/class/student-$(printf %02d $n)
    mkdir -p "$folder"
    while IFS='|' read -r name _ _ _ kind _; do
        if [ "$kind" = new ]; then
            cp "exercises/solutions/$name.patch" "$folder/$name.patch"
        elif [ $((n % 5)) -eq 0 ]; then
            # A wrong answer: the starting point as it was given, the code not written.
            cp "exercises/starting-points/$name.patch" "$folder/$name.patch"
        else
            : >"$folder/$name.patch"
        fi
    done <<<"$rows"
done

# Every process under the grading, four times a second: the memory of all of them together
# (its peak) and the processor time each used, last seen (summed: a lower bound, a process
# shorter than a sample is missed). A process in bwrap's pid namespace is not counted in its
# parent's children's times, so /usr/bin/time alone would miss the sandboxed work.
sample() {
    python3 - "$1" "$bench/sampled" <<'PY'
import os, sys, time
root, seen, peak = sys.argv[1], {}, 0
tick = os.sysconf("SC_CLK_TCK")
page = os.sysconf("SC_PAGE_SIZE")
while os.path.exists("/proc/" + root):
    parent, stats = {}, {}
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                fields = open("/proc/%s/stat" % pid).read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            parent[pid] = fields[1]
            stats[pid] = (fields[19], int(fields[11]) + int(fields[12]), int(fields[21]))
    total = 0
    for pid in stats:
        p = pid
        while p in parent and p != root and p not in ("0", "1"):
            p = parent[p]
        if p == root:
            start, cpu, rss = stats[pid]
            seen[(pid, start)] = cpu
            total += rss * page
    peak = max(peak, total)
    time.sleep(0.25)
open(sys.argv[2], "w").write("%d %.0f\n" % (peak // (1 << 20), sum(seen.values()) / tick))
PY
}

/usr/bin/time -f '%e %U %S' -o "$bench/time" ./exercise.sh grade --jobs "$jobs" \
    --out "$bench/out" "$bench"/class/* >"$bench/grade.log" 2>&1 &
grading=$!
sample "$grading" &
sampler=$!
status=0
wait "$grading" || status=$?
wait "$sampler"
[ $status -eq 0 ] || { cat "$bench/grade.log" >&2; exit 1; }

read -r clock user system <"$bench/time"
exercises=$(wc -l <<<"$rows")
right=$(grep -o ',right' "$bench/out/grades.csv" | wc -l)
echo "grading $students submissions x $exercises exercises, $jobs at a time:"
awk -v c="$clock" -v u="$user" -v s="$system" -v n="$students" -v e="$exercises" 'BEGIN {
    printf "  clock %.0f s (%.1f s a submission, %.2f s an exercise)\n", c, c / n, c / n / e
    printf "  processor outside the sandbox (this script, bwrap, patch): %.0f s\n", u + s
}'
read -r peak sampled <"$bench/sampled"
echo "  processor, sampled in every process: at least $sampled s," \
    "$(awk -v p="$sampled" -v c="$clock" 'BEGIN { printf "%.1f", p / c }') cores busy on average"
echo "  peak memory of all its processes together: $peak MB"
echo "  disk: $(du -sh "$bench/out" | cut -f1) in all; work $(du -sh "$bench/out/work" | cut -f1)," \
    "reports $(du -sh "$bench/out/report" | cut -f1)"
echo "  verdicts right: $right of $((students * exercises))"
