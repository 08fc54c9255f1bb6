#!/bin/bash
# Debian's Prometheus scraping a running vardello-dump --watch --metrics over two rosters on the loopback, with the
# example rules loaded (their down alert's 10 minutes cut to 2 s): the players' count read back
# through Prometheus's HTTP API after the roster changes, and the down alert firing once the
# roster is gone. Where Prometheus can't be had it says so on one line and is skipped.
# usage: prometheus-watch.sh VARDELLO_DUMP RULES_FILE
set -u
dump=$1
rules=$2

prometheus=$(command -v prometheus) || { echo "skipped: no prometheus (Debian's package prometheus)"; exit 77; }
command -v curl > /dev/null || { echo "skipped: no curl"; exit 77; }
command -v jq > /dev/null || { echo "skipped: no jq"; exit 77; }

scratch=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; wait "$pid" 2> /dev/null; done
    rm -rf "$scratch"
}
trap cleanup EXIT

# The one TCP port that process PID listens on, as the kernel lists it, once it does; fails once
# the process has ended, or after 60 s. Both servers are told port 0 and found here: a port free a
# moment ago may be taken, by a test running beside this one or as the own end of a connection,
# before the server binds it.
listening_port() {
    local pid=$1 sockets port
    for _ in $(seq 600); do
        kill -0 "$pid" 2> /dev/null || return 1
        sockets=" $(find "/proc/$pid/fd" -lname 'socket:*' -printf '%l ' 2> /dev/null) "
        # sl local_address rem_address st ... inode; 0A is LISTEN, the port the hex after the colon.
        port=$(awk -v sockets="$sockets" 'FNR > 1 && $4 == "0A" && index(sockets, " socket:[" $10 "] ") {
                   sub(/.*:/, "", $2); print $2; exit }' /proc/net/tcp /proc/net/tcp6)
        [ -n "$port" ] && { echo $((16#$port)); return 0; }
        sleep 0.1
    done
    return 1
}

# roster FILE NAME...: writes the roster FILE with these players, renamed over the last.
roster() {
    local file=$1
    shift
    local xml="<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<vardello><servername>Hvozd</servername><owner>Ota</owner><maxplayers>32</maxplayers><players>
<playerscount>$#</playerscount>"
    for name in "$@"; do
        xml+="<player><name>$name</name><level>1</level><race>1</race><class>1</class><zone>Z</zone><map>0</map><honor>0</honor></player>"
    done
    printf '%s</players></vardello>\n' "$xml" > "$scratch/next.xml"
    mv "$scratch/next.xml" "$scratch/$file"
}

fail() {
    echo "FAIL: $*"
    echo "--- dump's standard error:"; cat "$scratch/dump.err"
    echo "--- prometheus:"; tail -20 "$scratch/prometheus.log"
    exit 1
}

# Asks Prometheus for QUERY until its first value is WANTED, for at most 60 s.
wait_for() {
    local query=$1 wanted=$2 got=""
    for _ in $(seq 300); do
        got=$(curl -sf --max-time 10 --noproxy '*' "http://127.0.0.1:$web/api/v1/query" --data-urlencode "query=$query" |
              jq -r '.data.result[0].value[1] // empty')
        [ "$got" = "$wanted" ] && return 0
        sleep 0.2
    done
    fail "$query is '$got', not $wanted"
}

roster roster.xml Alena Bohdan
roster other.xml Ota
"$dump" --watch --metrics 0 "$scratch/roster.xml" "$scratch/other.xml" > "$scratch/dump.out" 2> "$scratch/dump.err" &
pids+=($!)
metrics=$(listening_port $!) || fail "the dump listens on no port"

sed 's/for: 10m/for: 2s/' "$rules" > "$scratch/rules.yml"
cat > "$scratch/prometheus.yml" << CONFIG
global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files:
  - $scratch/rules.yml
scrape_configs:
  - job_name: vardello
    scrape_timeout: 1s
    static_configs:
      - targets: ['127.0.0.1:$metrics']
CONFIG
"$prometheus" --config.file="$scratch/prometheus.yml" --storage.tsdb.path="$scratch/data" \
    --web.listen-address=127.0.0.1:0 --log.level=warn > "$scratch/prometheus.log" 2>&1 &
pids+=($!)
web=$(listening_port $!) || fail "prometheus listens on no port"

one="roster=\"$scratch/roster.xml\""
other="roster=\"$scratch/other.xml\""
wait_for "vardello_players{$one}" 2
wait_for "vardello_players{$other}" 1
roster roster.xml Alena Bohdan Cyril
wait_for "vardello_players{$one}" 3
wait_for "vardello_joins_total{$one}" 1
rm "$scratch/roster.xml"
wait_for "vardello_up{$one}" 0
wait_for "ALERTS{alertname=\"VardelloServerDown\",alertstate=\"firing\",$one}" 1
wait_for "vardello_up{$other}" 1
roster roster.xml Alena
wait_for "vardello_players{$one}" 1
echo "Prometheus read one roster's players 2, 3, its down alert firing, then 1, beside the other's 1"
