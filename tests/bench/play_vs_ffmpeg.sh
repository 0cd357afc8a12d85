#!/usr/bin/env bash
# CPU cost of playing a high-bitrate live stream: `parlivo-rtmp play` against `ffmpeg -c copy -f null`,
# both on the same stream of the same nginx-rtmp server in one run. Goal: ours at most 0.8x ffmpeg's
# user+sys time.
#
#   tests/bench/play_vs_ffmpeg.sh [PATH/TO/parlivo-rtmp] [SECONDS] [BITRATE]
#
# Defaults: build/release/tools/parlivo-rtmp/parlivo-rtmp, 20 s, 8M. Use a release build of the tool.
# The clip (1280x720, 30 fps, H.264 with noise so the bitrate is real, plus AAC) is encoded once into a
# temporary directory; the publisher then only copies it (-re -c copy), so its own cost stays out of
# the way. Everything runs on 127.0.0.1 and is stopped on exit.
set -euo pipefail

here="$(cd "$(dirname "$0")/../.." && pwd)"
tool="${1:-$here/build/release/tools/parlivo-rtmp/parlivo-rtmp}"
seconds="${2:-20}"
bitrate="${3:-8M}"
[ -x "$tool" ] || { echo "no tool at $tool (build the release preset first)" >&2; exit 2; }
module=/usr/lib/nginx/modules/ngx_rtmp_module.so
[ -f "$module" ] || { echo "libnginx-mod-rtmp is not installed (scripts/setup-deps)" >&2; exit 2; }

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
cat > "$work/nginx.conf" <<EOF
load_module $module;
daemon off;
master_process off;
pid $work/nginx.pid;
error_log $work/error.log info;
events { worker_connections 64; }
rtmp {
  server {
    listen 127.0.0.1:$port;
    max_message 4M;
    application live { live on; publish_notify on; }
  }
}
EOF
nginx -p "$work" -e "$work/error.log" -c "$work/nginx.conf" &
pids+=($!)
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.05
done

echo "encoding a ${seconds}s 1280x720 clip at $bitrate ..." >&2
ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "testsrc2=size=1280x720:rate=30" -f lavfi -i "sine=frequency=440:sample_rate=44100" \
  -t "$seconds" -vf "noise=alls=30:allf=t" -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
  -b:v "$bitrate" -maxrate "$bitrate" -bufsize 4M -g 60 -c:a aac -ac 2 \
  -f flv "$work/clip.flv"
clip_bytes=$(stat -c %s "$work/clip.flv")

url="rtmp://127.0.0.1:$port/live/bench"
# Both players wait on the idle stream, then see it from its first tag to its unpublish.
/usr/bin/time -f "%U %S" -o "$work/ours.time" \
  "$tool" play "rtmp://127.0.0.1:$port/live" bench > "$work/ours.json" 2> "$work/ours.err" &
ours=$!
/usr/bin/time -f "%U %S" -o "$work/ffmpeg.time" \
  ffmpeg -hide_banner -nostats -loglevel error -rtmp_live live -i "$url" -c copy -f null - \
  > /dev/null 2> "$work/ffmpeg.err" &
theirs=$!
pids+=("$ours" "$theirs")
for _ in $(seq 200); do
  [ "$(grep -c "play: name='bench'" "$work/error.log" 2>/dev/null || true)" -ge 2 ] && break
  sleep 0.05
done

ffmpeg -hide_banner -loglevel error -re -i "$work/clip.flv" -c copy -f flv "$url"
wait "$ours" || { echo "parlivo-rtmp failed:" >&2; cat "$work/ours.err" "$work/ours.json" >&2; exit 1; }
wait "$theirs" || { echo "ffmpeg failed:" >&2; cat "$work/ffmpeg.err" >&2; exit 1; }

read -r ou os < "$work/ours.time"
read -r fu fs < "$work/ffmpeg.time"
summary="$(grep '"event":"summary"' "$work/ours.json" || true)"
python3 - "$ou" "$os" "$fu" "$fs" "$clip_bytes" "$summary" <<'EOF'
import json, sys
ou, os_, fu, fs, size, summary = sys.argv[1:7]
ours, theirs = float(ou) + float(os_), float(fu) + float(fs)
s = json.loads(summary) if summary else {}
print(f"clip: {int(size)/1e6:.1f} MB")
if s:
    print(f"parlivo-rtmp received: {s['video']['messages']} video ({s['video']['bytes']/1e6:.1f} MB), "
          f"{s['audio']['messages']} audio messages")
print(f"parlivo-rtmp play     user+sys {ours:.2f} s")
print(f"ffmpeg -c copy        user+sys {theirs:.2f} s")
ratio = ours / theirs if theirs > 0 else float('inf')
print(f"ratio ours/ffmpeg     {ratio:.2f} (goal <= 0.80)")
sys.exit(0 if ratio <= 0.8 else 1)
EOF
