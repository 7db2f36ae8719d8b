#!/usr/bin/env bash
# The speech service as a publisher runs it for many users: three tarvinel-speechd instances sharing
# one audio folder, behind nginx configured with service/deploy/tarvinel-speechd-server.conf, nginx
# listening on ADDRESS port 80. One instance is killed with SIGKILL before any request, so nginx must
# pass over it. Prints one line once nginx listens, as the service itself does, and stops all it
# started on SIGTERM or SIGINT. For run_with_speech_host.sh:
#   speech_front.sh ADDRESS WORKDIR SPEECHD
set -uo pipefail
address=$1 front=$2/front speechd=$3
deploy=$(cd "$(dirname "$0")/../../service/deploy" && pwd)
rm -rf "$front"
mkdir -p "$front/www/audio" "$front/temp"
pids=()
stop() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
}
trap 'stop; exit 0' TERM INT
trap stop EXIT

ports=()
for i in 1 2 3; do
    "$speechd" --listen 127.0.0.1 --port 0 --public-port 80 --audio-dir "$front/www/audio" >"$front/speechd$i.out" 2>"$front/speechd$i.log" &
    pids+=($!)
    for ((waited = 0; waited < 100; waited++)); do [ -s "$front/speechd$i.out" ] && break; sleep 0.1; done
    port=$(sed -n 's/.* port \([0-9]*\),.*/\1/p' "$front/speechd$i.out")
    [ -n "$port" ] || { echo "instance $i did not start" >&2; exit 1; }
    ports+=("$port")
done

{
    echo "daemon off; master_process off; worker_processes 1;"
    echo "pid $front/nginx.pid; error_log $front/error.log warn;"
    echo "events { worker_connections 256; }"
    echo "http {"
    for temp in client_body proxy fastcgi uwsgi scgi; do echo "  ${temp}_temp_path $front/temp/$temp;"; done
    echo "  log_format paths '\$request_method \$uri \$status \$upstream_addr \"\$upstream_status\"';"
    echo "  access_log $front/access.log paths;"
    grep -E '^limit_(req|conn)_zone ' "$deploy/tarvinel-speechd.conf" | sed 's/^/  /'
    echo "  upstream tarvinel_speechd { zone tarvinel_speechd 64k; least_conn;"
    for port in "${ports[@]}"; do echo "    server 127.0.0.1:$port max_fails=3 fail_timeout=5s;"; done
    echo "  }"
    echo "  server { listen $address:80; root $front/www; include $deploy/tarvinel-speechd-server.conf; }"
    echo "}"
} >"$front/nginx.conf"
nginx -p "$front/" -c "$front/nginx.conf" -e "$front/error.log" &
pids+=($!)
for ((waited = 0; waited < 100; waited++)); do
    (exec 3<>"/dev/tcp/$address/80") 2>/dev/null && break
    kill -0 "${pids[-1]}" 2>/dev/null || { echo "nginx did not start on $address" >&2; exit 1; }
    sleep 0.1
done
kill -KILL "${pids[1]}"
echo "nginx listening on $address port 80 before instances on ports ${ports[*]}, the second killed"
wait "${pids[-1]}"
