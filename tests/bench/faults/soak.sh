#!/usr/bin/env bash
# The drop-and-rejoin soak: one attendee (parlivo-join in its own namespace) dropped by the service
# (admin drop) CYCLES times; after each drop it must announce exactly one loss and then exactly one find.
# The meeting's walk is shortened (connectionDelays "300,1000") so a cycle takes well under a second;
# the walk's order and the liveness rules are those of a normal meeting. Prints the RSS of the client
# and the service every SAMPLE cycles (the two curves; RSS and its anonymous part, which is what a leak
# grows) and their growth after the warm-up.
#   sudo tests/bench/faults/soak.sh            CYCLES=1000 SAMPLE=50 by default
source "$(dirname "$0")/lab.sh"
CYCLES="${CYCLES:-1000}"; SAMPLE="${SAMPLE:-50}"

lab_build 1
lab_config '"connectionDelays": "300,1000"'
lab_service_start
OUT="$WORK/attendee.out"
lab_attendee 0 Soak "$OUT"
CLIENT_PID=$LAST_PID
n() { grep -c "$1" "$OUT" 2>/dev/null || true; }
wait_count() { # EVENT COUNT TIMEOUT_MS
  local deadline=$(($(now_ms) + $3))
  until [ "$(n "$1")" -ge "$2" ]; do
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.02
  done
}
wait_count NetConnectionEstablished 1 20000 || { echo "the attendee did not join" >&2; exit 1; }
client_id() { lab_admin GET "/admin/clients?meeting=$DIRECTORY" | sed -n 's/.*"clientId": *"\([^"]*\)".*/\1/p' | head -1; }

sample() { echo "$1 $(rss_kb "$CLIENT_PID") $(rss_kb "$SERVICE_PID") $(anon_kb "$CLIENT_PID") $(anon_kb "$SERVICE_PID")"; }
echo "cycle client_rss_kb service_rss_kb client_anon_kb service_anon_kb"
sample 0 | tee "$WORK/curve.txt"
t0=$(now_ms)
: >"$WORK/cycle_ms.txt"
for ((c = 1; c <= CYCLES; c++)); do
  start=$(now_ms)
  id=""
  for _ in $(seq 50); do id=$(client_id); [ -n "$id" ] && break; sleep 0.02; done
  [ -n "$id" ] || { echo "cycle $c: the attendee is not in the meeting" >&2; exit 1; }
  lab_admin POST /admin/drop "{\"meeting\": \"$DIRECTORY\", \"clientId\": \"$id\"}" >/dev/null
  wait_count NetConnectionLost "$c" 10000 || { echo "cycle $c: no loss announced" >&2; exit 1; }
  wait_count NetConnectionFound "$c" 20000 || { echo "cycle $c: not found again" >&2; exit 1; }
  lost=$(n NetConnectionLost); found=$(n NetConnectionFound)
  if [ "$lost" -ne "$c" ] || [ "$found" -ne "$c" ]; then
    echo "cycle $c: $lost losses and $found finds announced" >&2; exit 1
  fi
  echo $(($(now_ms) - start)) >>"$WORK/cycle_ms.txt"
  if ((c % SAMPLE == 0)); then sample "$c" | tee -a "$WORK/curve.txt"; fi
done
echo "$CYCLES cycles in $((($(now_ms) - t0) / 1000)) s; cycle time (ms): $(stats <"$WORK/cycle_ms.txt")"
echo "client log lines: $(grep -c '^\[' "$OUT.err" || true) in all (it keeps the newest 5000 in memory)"
echo "announced: $(n NetConnectionEstablished) established, $(n NetConnectionLost) lost, $(n NetConnectionFound) found (exactly one loss and one find per cycle)"
# growth after the warm-up: from the first sample on to the last, and the largest value
awk 'NR > 1 {for (k = 2; k <= 5; k++) v[k, NR] = $k; n = NR} END {
  split("client RSS,service RSS,client anon,service anon", name, ",")
  for (k = 2; k <= 5; k++) { m = 0; for (i = 2; i <= n; i++) if (v[k, i] > m) m = v[k, i]
    printf "%-13s first sample %d kB, last %d kB, growth %+d kB (%+.1f %%), max %d kB\n", name[k-1] ":", v[k, 2], v[k, n],
      v[k, n] - v[k, 2], 100 * (v[k, n] - v[k, 2]) / v[k, 2], m } }' "$WORK/curve.txt"
