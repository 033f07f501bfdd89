# Sourced by the benchmark scripts: the measuring habits they share.
#
# Both sides of a figure run on the same cores ($BENCH_CPUS, by default the machine's
# last two), so that a busy machine slows them alike; runs are interleaved, reference
# first; a CPU figure is the CPU time a process (and the sound server, where there is
# one) spends in a window that opens once the process has settled, so neither side's
# start-up is in it.

bench_cpus=${BENCH_CPUS:-$(( $(nproc) > 1 ? $(nproc) - 2 : 0 ))-$(( $(nproc) - 1 ))}

# Runs a command on the bench's cores. Started in the background, "taskset -c
# $bench_cpus COMMAND &" instead: then $! is the command's own process id (keep it at
# once: a process substitution sets $! anew).
pin() { taskset -c "$bench_cpus" "$@"; }

# CPU seconds (user + system) a running process has spent so far.
process_cpu() {
  awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print ($12 + $13) / hz }' "/proc/$1/stat"
}

# Numbers on standard input, one a line: "min M, median D, max X (N runs)".
spread() {
  sort -g | awk '{ a[NR] = $1 } END {
    median = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
    printf "min %g, median %g, max %g (%d runs)\n", a[1], median, a[NR], NR }'
}

# The median of numbers on standard input, one a line.
median() { spread | sed 's/.*median \([^,]*\),.*/\1/'; }

# The CPU seconds process PID and, when given, the servers it works through (the sound
# server, the X server: one or more SERVER process ids, added up) spend in the window
# from SETTLE seconds after now to SETTLE + SECONDS, printed as "PROCESS SERVERS";
# nothing when the process ended before the window closed.
#   window_cpu PID SETTLE SECONDS [SERVER...]
window_cpu() {
  local pid=$1 settle=$2 seconds=$3
  shift 3
  sleep "$settle"
  local p0 s0 p1 s1
  p0=$(process_cpu "$pid" 2>/dev/null) || return 0
  s0=$(servers_cpu "$@")
  sleep "$seconds"
  p1=$(process_cpu "$pid" 2>/dev/null) || return 0
  s1=$(servers_cpu "$@")
  awk -v a="$p0" -v b="$p1" -v c="$s0" -v d="$s1" 'BEGIN { printf "%.3f %.3f\n", b - a, d - c }'
}

# The CPU seconds the given processes have spent so far, added up (0 for none).
servers_cpu() {
  local server
  for server in "$@"; do process_cpu "$server"; done | awk '{ total += $1 } END { print total + 0 }'
}
