#!/usr/bin/env bash
# The herd after a crash: N attendees (parlivo-join, spread over K network namespaces) joined to the
# service; the service is killed (SIGKILL) and started again ROUNDS times. Prints, per round and as
# median/worst: the time from the restart until the last attendee is found again, and the service's peak
# CPU (one core = 100 %, over 0.5 s windows) and peak RSS from the restart until all are back.
#   sudo tests/bench/faults/herd.sh            N=200 K=10 ROUNDS=3 by default
#   N=50 ROUNDS=5 tests/bench/faults/herd.sh
source "$(dirname "$0")/lab.sh"
N="${N:-200}"; K="${K:-10}"; ROUNDS="${ROUNDS:-3}"; WAIT_S="${WAIT_S:-120}"
HZ=$(getconf CLK_TCK)

lab_build "$K"
lab_config
lab_service_start
t0=$(now_ms)
for ((i = 0; i < N; i++)); do lab_attendee $((i % K)) "Herd$i" "$WORK/a$i.out"; done

count() { { grep -c "$1" "$WORK"/a*.out 2>/dev/null || true; } | awk -F: -v n="$2" '$2 >= n' | wc -l; }
deadline=$(($(now_ms) + WAIT_S * 1000))
until [ "$(count NetConnectionEstablished 1)" -ge "$N" ]; do
  [ "$(now_ms)" -lt "$deadline" ] || { echo "only $(count NetConnectionEstablished 1) of $N joined" >&2; exit 1; }
  sleep 0.1
done
echo "herd: $N attendees in $K namespaces joined in $(($(now_ms) - t0)) ms; service RSS $(($(rss_kb "$SERVICE_PID") / 1024)) MB"

: >"$WORK/back.txt"; : >"$WORK/cpu.txt"; : >"$WORK/rss.txt"
for ((r = 1; r <= ROUNDS; r++)); do
  kill -9 "$SERVICE_PID"; wait "$SERVICE_PID" 2>/dev/null || true
  until [ "$(count NetConnectionLost "$r")" -ge "$N" ]; do sleep 0.05; done
  restart=$(now_ms)
  lab_service_start
  peak_cpu=0; peak_rss=0; samples=()
  deadline=$((restart + WAIT_S * 1000))
  while :; do
    samples+=("$(now_ms) $(cpu_ticks "$SERVICE_PID")")
    rss=$(rss_kb "$SERVICE_PID"); [ "$rss" -gt "$peak_rss" ] && peak_rss=$rss
    back=$(count NetConnectionFound "$r")
    [ "$back" -ge "$N" ] && break
    [ "$(now_ms)" -lt "$deadline" ] || { echo "round $r: only $back of $N found again after ${WAIT_S}s" >&2; exit 1; }
    sleep 0.1
  done
  last=$(($(now_ms) - restart))
  # peak CPU over 0.5 s windows of the samples
  peak_cpu=$(printf '%s\n' "${samples[@]}" | awk -v hz="$HZ" '{t[NR]=$1; c[NR]=$2} END {
      p = 0; j = 1; for (i = 1; i <= NR; i++) { while (t[i] - t[j] > 500) j++;
        if (t[i] - t[j] >= 250) { v = (c[i] - c[j]) / hz / ((t[i] - t[j]) / 1000) * 100; if (v > p) p = v } }
      printf "%.0f", p }')
  lost_ok=$(count NetConnectionLost "$r"); found_ok=$(count NetConnectionFound "$r")
  echo "round $r: all $N found again $last ms after the restart (100 ms polling); service peak CPU ${peak_cpu} %, peak RSS $((peak_rss / 1024)) MB; lost $lost_ok/$N, found $found_ok/$N"
  echo "$last" >>"$WORK/back.txt"; echo "$peak_cpu" >>"$WORK/cpu.txt"; echo "$((peak_rss / 1024))" >>"$WORK/rss.txt"
done
# every attendee: exactly one loss and one find per round
bad=$(for f in "$WORK"/a*.out; do
  l=$(grep -c NetConnectionLost "$f"); fo=$(grep -c NetConnectionFound "$f")
  [ "$l" -eq "$ROUNDS" ] && [ "$fo" -eq "$ROUNDS" ] || echo "$f lost=$l found=$fo"; done)
echo "time until the last is back (ms): $(stats <"$WORK/back.txt")"
echo "service peak CPU (%):             $(stats <"$WORK/cpu.txt")"
echo "service peak RSS (MB):            $(stats <"$WORK/rss.txt")"
if [ -n "$bad" ]; then echo "attendees without exactly one loss and one find per round:"; echo "$bad"; exit 1; fi
echo "every attendee: exactly $ROUNDS losses and $ROUNDS finds"
