# Shared by the fault benchmarks: a lab of network namespaces (the service's and K attendee namespaces,
# joined by a bridge in a namespace of its own), the service in it with fixed ports, and a cleanup on
# exit that stops every process started here (by pid) and deletes the namespaces.
# Needs root (ip netns); BUILD_DIR points at a configured and built tree (default: build/default).

set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build/default}"
SERVICE_EXE="$BUILD_DIR/service/parlivo-service"
JOIN_EXE="$BUILD_DIR/tools/parlivo-join/parlivo-join"
MEDIA_DIR="$BUILD_DIR/service/media"
for f in "$SERVICE_EXE" "$JOIN_EXE" "$MEDIA_DIR/screen-h264.flv"; do
  [ -e "$f" ] || { echo "missing $f: build the tree first (cmake --build --preset default)" >&2; exit 2; }
done
command -v nft >/dev/null && command -v curl >/dev/null || { echo "needs nftables and curl (scripts/setup-deps)" >&2; exit 2; }

LAB="pb$$"
SUBNET="10.$((100 + ($$ / 256) % 150)).$(($$ % 256))"
SERVICE_ADDR="$SUBNET.1"
WORK="$(mktemp -d /tmp/parlivo-faults-bench.XXXXXX)"
TOKEN="faults-bench-token-0123456789"
DIRECTORY="/faults/room"
PIDS=()
NAMESPACES=()

lab_cleanup() {
  set +e
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${PIDS[@]}"; do
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$p" 2>/dev/null || break; sleep 0.2; done
    kill -9 "$p" 2>/dev/null
  done
  for ns in "${NAMESPACES[@]}"; do ip netns delete "$ns" 2>/dev/null; done
  rm -rf "$WORK"
}
trap lab_cleanup EXIT
trap 'exit 130' INT TERM

ip netns add "${LAB}probe" 2>/dev/null || { echo "cannot make network namespaces here (needs root)" >&2; exit 2; }
ip netns delete "${LAB}probe"

# lab_build K: the service's namespace and K attendee namespaces on a bridge.
lab_build() {
  local k=$1 br="${LAB}br"
  ip netns add "$br"; NAMESPACES+=("$br")
  ip -n "$br" link set lo up
  ip -n "$br" link add br0 type bridge; ip -n "$br" link set br0 up
  local ends=("${LAB}s") addrs=("$SERVICE_ADDR") i
  for ((i = 0; i < k; i++)); do ends+=("${LAB}a$i"); addrs+=("$SUBNET.$((10 + i))"); done
  for ((i = 0; i < ${#ends[@]}; i++)); do
    ip netns add "${ends[$i]}"; NAMESPACES+=("${ends[$i]}")
    ip -n "${ends[$i]}" link set lo up
    ip -n "$br" link add "p$i" type veth peer name eth0 netns "${ends[$i]}"
    ip -n "$br" link set "p$i" master br0; ip -n "$br" link set "p$i" up
    ip -n "${ends[$i]}" addr add "${addrs[$i]}/24" dev eth0; ip -n "${ends[$i]}" link set eth0 up
  done
}

# lab_config EXTRA_SETTINGS: writes the service's configuration (fixed ports; the namespace is ours).
lab_config() {
  cat >"$WORK/service.json" <<JSON
{"media": {"address": "0.0.0.0", "hostName": "$SERVICE_ADDR", "rtmpPort": 1935, "rtmptPort": 8080,
           "pingIntervalMs": ${PING_MS:-10000}},
 "web": {"address": "$SERVICE_ADDR", "port": 8000},
 "admin": {"address": "127.0.0.1", "port": 9000, "token": "$TOKEN"},
 "meetings": [{"directory": "$DIRECTORY", "lookups": [{"id": "1234"}], "moderatorPin": "bench-mpin-41",
   "capacity": 1000, "presenter": {"flv": "$MEDIA_DIR/screen-h264.flv", "autoStart": true},
   "settings": {"chatEnabled": true ${1:+, $1}}}]}
JSON
}

# lab_service_start: starts the service, waits for its ready line; sets SERVICE_PID.
lab_service_start() {
  local out="$WORK/service.$(date +%s%N).out"
  ip netns exec "${LAB}s" "$SERVICE_EXE" --config "$WORK/service.json" >"$out" 2>"$out.err" &
  SERVICE_PID=$!
  PIDS+=("$SERVICE_PID")
  for _ in $(seq 100); do grep -q '"event":"ready"' "$out" 2>/dev/null && return 0; sleep 0.1; done
  echo "the service did not start: $(tail -5 "$out.err")" >&2
  exit 1
}

# lab_admin METHOD PATH [JSON]
lab_admin() {
  local args=(-s -m 5 -X "$1" -H "Authorization: Bearer $TOKEN")
  [ $# -ge 3 ] && args+=(-H "Content-Type: application/json" --data-binary "$3")
  ip netns exec "${LAB}s" curl "${args[@]}" "http://127.0.0.1:9000$2"
}

# lab_attendee NS NAME OUTFILE [args...]: starts parlivo-join; appends its pid to PIDS and sets LAST_PID.
lab_attendee() {
  local ns=$1 name=$2 out=$3; shift 3
  ip netns exec "${LAB}a$ns" env QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='*.debug=false' \
    "$JOIN_EXE" --name "$name" --meeting 1234 --web-api-url "http://$SERVICE_ADDR:8000" "$@" >"$out" 2>"$out.err" &
  LAST_PID=$!
  PIDS+=("$LAST_PID")
}

rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
# the anonymous part of the RSS (heap and stacks): what a leak grows, without the file pages the kernel
# may take back under pressure from other work on the machine
anon_kb() { awk '/^RssAnon/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# median and worst of numbers on stdin
stats() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) {print "n=0"; exit} printf "n=%d median=%s min=%s worst=%s\n", NR, a[int((NR+1)/2)], a[1], a[NR]}'; }
