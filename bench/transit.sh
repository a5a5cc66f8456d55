#!/usr/bin/env bash
# Transit relay benchmark, all on 127.0.0.1 in one run so the figures compare side by side:
#   direct from nginx, through microsocks (one hop), through our transit in front of microsocks (two hops).
# Prints throughput of a 1 GiB download, the transit's CPU seconds per GiB, time to first byte of 2000
# sequential 1 KiB requests, and memory per connection with 1000 and 10000 connections held.
# Usage: bash bench/transit.sh [build-dir]   (KAVOLI_BENCH_CONNECTIONS overrides "1000 10000")
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cmake --build "$build" --target proxyTamselS5 transit_load -j2 >/dev/null
load="$build/bench/transit_load"
transit="$build/bin/proxyTamselS5"
connections="${KAVOLI_BENCH_CONNECTIONS:-1000 10000}"

ulimit -n 262144 2>/dev/null || ulimit -n "$(ulimit -Hn)"
work=$(mktemp -d)
chmod 755 "$work"  # nginx workers run as an unprivileged user
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
wait_port() {
    for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/"$1") 2>/dev/null && return 0; sleep 0.05; done
    echo "port $1 did not open" >&2; exit 1
}

# nginx with its own prefix: a 1 GiB file and 2000 files of 1 KiB, sendfile on.
web=$(free_port)
mkdir -p "$work/www/small" "$work/logs"
truncate -s 1G "$work/www/big"
head -c 1024 /dev/urandom >"$work/one"
for i in $(seq 0 1999); do cp "$work/one" "$work/www/small/$i"; done
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/logs/error.log;
worker_rlimit_nofile 262144;
events { worker_connections 40000; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_timeout 600s;
    keepalive_requests 1000000;
    client_body_temp_path $work/tmp;
    server { listen 127.0.0.1:$web backlog=16384; root $work/www; }
}
CONF
nginx -p "$work" -c "$work/nginx.conf" & pids+=($!)
wait_port "$web"

socks=$(free_port)
microsocks -i 127.0.0.1 -p "$socks" -u demo@kavoli.test -P demo1234 >/dev/null 2>&1 & pids+=($!)
wait_port "$socks"

api=$(free_port)
start=$(free_port)
KAVOLI_TRANSIT_MAX_CONNECTIONS=50000 "$transit" -api_port="$api" -user=demo@kavoli.test -pwd=demo1234 \
    -proxy_port_start="$start" -proxy_port_num=1 -intranet_ip=127.0.0.1 2>"$work/transit.log" & transit_pid=$!
pids+=($transit_pid)
wait_port "$api"
"$load" bind --api "$api" --port "$start" --server "127.0.0.1:$socks"

direct=(--target "$web")
one_hop=(--proxy "$socks" --user demo@kavoli.test --pass demo1234 --target "$web")
two_hops=(--proxy "$start" --target "$web")
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p"; }

echo "== 1 GiB download (best of 5, alternating)"
best_direct=0; best_one=0; best_two=0; cpu_two=999
for round in 1 2 3 4 5; do
    d=$(timeout 120 "$load" download "${direct[@]}" --path /big | field mbps)
    o=$(timeout 120 "$load" download "${one_hop[@]}" --path /big | field mbps)
    t_line=$(timeout 120 "$load" download "${two_hops[@]}" --path /big --pid "$transit_pid")
    t=$(echo "$t_line" | field mbps); c=$(echo "$t_line" | field cpu_s_per_gib)
    echo "round $round: direct $d MB/s, one hop $o MB/s, two hops $t MB/s (transit $c CPU-s/GiB)"
    best_direct=$(python3 -c "print(max($best_direct,$d))"); best_one=$(python3 -c "print(max($best_one,$o))")
    best_two=$(python3 -c "print(max($best_two,$t))"); cpu_two=$(python3 -c "print(min($cpu_two,$c))")
done

echo "== 2000 sequential 1 KiB requests, new connection each"
seq_direct=$(timeout 120 "$load" sequential "${direct[@]}" --path /small/%d --count 2000)
seq_one=$(timeout 120 "$load" sequential "${one_hop[@]}" --path /small/%d --count 2000)
seq_two=$(timeout 120 "$load" sequential "${two_hops[@]}" --path /small/%d --count 2000)
echo "direct:    $seq_direct"; echo "one hop:   $seq_one"; echo "two hops:  $seq_two"
echo "== the same closing at the first byte, one hop and two hops alternating request by request"
# Alternating gives both paths the same machine state; the runs above differ by one hop's idle gaps
# (microsocks holds each reply's last piece for the client's delayed ACK).
warm=$(timeout 120 "$load" first-byte "${one_hop[@]}" --path /small/%d --count 2000 --versus "$start")
warm_one=$(echo "$warm" | sed 's/ versus_.*//')
warm_two=$(echo "$warm" | grep -o 'versus_.*' | sed 's/versus_//g')
echo "one hop:   $warm_one"; echo "two hops:  $warm_two"

echo "== reference: the same bytes through our transit and through danted, chained (transit -> danted -> nginx)"
# Both relays move the same 1 GiB in the same run, so their CPU per GiB compares directly. danted forks
# workers: its figure sums the whole process tree.
tree_cpu() {
    python3 - "$1" <<'PY'
import os, sys
root = int(sys.argv[1]); hz = os.sysconf("SC_CLK_TCK")
def stat(pid):
    with open(f"/proc/{pid}/stat") as f: return f.read().rsplit(")", 1)[1].split()
children = {}
for entry in os.listdir("/proc"):
    if entry.isdigit():
        try: children.setdefault(int(stat(entry)[1]), []).append(int(entry))
        except OSError: pass
total, todo = 0, [root]
while todo:
    pid = todo.pop()
    try: fields = stat(pid)
    except OSError: continue
    total += int(fields[11]) + int(fields[12]) + (int(fields[13]) + int(fields[14]) if pid == root else 0)
    todo += children.get(pid, [])
print(total / hz)
PY
}
reference=""
danted_port=$(free_port)
cat >"$work/danted.conf" <<CONF
logoutput: $work/logs/danted.log
internal: 127.0.0.1 port = $danted_port
external: 127.0.0.1
socksmethod: none
clientmethod: none
user.unprivileged: nobody
client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }
socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }
CONF
if command -v danted >/dev/null; then
    danted -f "$work/danted.conf" 2>/dev/null & danted_pid=$!; pids+=($danted_pid)
    sleep 0.5
fi
if [ -n "${danted_pid:-}" ] && (exec 3<>/dev/tcp/127.0.0.1/"$danted_port") 2>/dev/null; then
    chained=$(free_port)
    "$load" bind --api "$api" --port "$chained" --server "127.0.0.1:$danted_port"
    best_transit=999; best_danted=999
    for round in 1 2 3; do
        before=$(tree_cpu "$danted_pid")
        line=$(timeout 120 "$load" download --proxy "$chained" --target "$web" --path /big --pid "$transit_pid")
        after=$(tree_cpu "$danted_pid")
        t=$(echo "$line" | field cpu_s_per_gib); d=$(python3 -c "print(round($after - $before, 3))")  # one GiB moved
        echo "round $round: $(echo "$line" | field mbps) MB/s; CPU-s/GiB: transit $t, danted $d"
        best_transit=$(python3 -c "print(min($best_transit,$t))"); best_danted=$(python3 -c "print(min($best_danted,$d))")
    done
    reference="$best_transit $best_danted"
else
    echo "danted is not available (package dante-server): reference skipped"
fi

echo "== connections held through both hops (transit memory per connection)"
hold_lines=()
# Each relayed connection holds two descriptors in the transit and two in microsocks.
fd_limit=$(ulimit -n)
fd_cap=$(( (fd_limit - 100) / 2 ))
for n in $connections; do
    if [ "$n" -gt "$fd_cap" ]; then
        echo "note: $n connections need $((2 * n)) descriptors in the transit and in microsocks;" \
             "this machine allows $fd_limit per process (hard limit), so $fd_cap are held"
        n=$fd_cap
    fi
    line=$(timeout 300 "$load" hold "${two_hops[@]}" --path /small/1 --count "$n" --pid "$transit_pid")
    echo "$n: $line"; hold_lines+=("$n $line")
    sleep 1
done

echo "== summary"
REFERENCE="$reference" python3 - "$best_direct" "$best_one" "$best_two" "$cpu_two" "$seq_one" "$seq_two" \
    "$warm_one" "$warm_two" "${hold_lines[@]}" <<'PY'
import sys, re
d, o, t, cpu = map(float, sys.argv[1:5])
def val(text, key): return float(re.search(key + r"=([0-9.]+)", text).group(1))
seq_one, seq_two, warm_one, warm_two = sys.argv[5:9]
added = (val(seq_two, "ttfb_median_us") - val(seq_one, "ttfb_median_us")) / 1000.0
def verdict(ok): return "ok" if ok else "MISSED"
print(f"throughput MB/s: direct {d:.0f}, one hop {o:.0f}, two hops {t:.0f}; two/one = {t/o:.3f} (goal >= 0.95: {verdict(t/o >= 0.95)})")
print(f"transit CPU-s per GiB: {cpu:.3f} (goal <= 0.4: {verdict(cpu <= 0.4)})")
print(f"TTFB median us: one hop {val(seq_one,'ttfb_median_us'):.1f}, two hops {val(seq_two,'ttfb_median_us'):.1f}; added {added:.3f} ms (goal <= 0.15: {verdict(added <= 0.15)})")
print(f"TTFB p99 us: one hop {val(seq_one,'ttfb_p99_us'):.1f}, two hops {val(seq_two,'ttfb_p99_us'):.1f}")
warm_added = (val(warm_two, "ttfb_median_us") - val(warm_one, "ttfb_median_us")) / 1000.0
print(f"TTFB closing at first byte, alternating, median us: one hop {val(warm_one,'ttfb_median_us'):.1f}, two hops {val(warm_two,'ttfb_median_us'):.1f}; added {warm_added:.3f} ms (goal <= 0.15: {verdict(warm_added <= 0.15)}); p99 {val(warm_one,'ttfb_p99_us'):.1f} / {val(warm_two,'ttfb_p99_us'):.1f}")
import os
if os.environ.get("REFERENCE"):
    rt, rd = map(float, os.environ["REFERENCE"].split())
    print(f"chained with danted, best CPU-s per GiB: transit {rt:.3f}, danted {rd:.3f} (transit/danted = {rt/rd:.2f})")
for entry in sys.argv[9:]:
    n = int(entry.split()[0])
    held, answered = val(entry, "held"), val(entry, "answered")
    idle = val(entry, "bytes_per_idle") / 1024
    print(f"{n} connections: held {held:.0f}, answered {answered:.0f}, {idle:.1f} KiB per idle connection, "
          f"{val(entry,'bytes_per_used')/1024:.1f} KiB after one request (goal <= 16 KiB idle: {verdict(idle <= 16 and held == n and answered == n)})")
PY
