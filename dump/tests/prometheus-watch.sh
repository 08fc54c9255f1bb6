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

# A port nothing answers on a moment ago.
free_port() {
    local port
    while :; do
        port=$((20000 + RANDOM % 40000))
        (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null || { echo "$port"; return; }
    done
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
        got=$(curl -sf --noproxy '*' "http://127.0.0.1:$web/api/v1/query" --data-urlencode "query=$query" |
              jq -r '.data.result[0].value[1] // empty')
        [ "$got" = "$wanted" ] && return 0
        sleep 0.2
    done
    fail "$query is '$got', not $wanted"
}

roster roster.xml Alena Bohdan
roster other.xml Ota
metrics=$(free_port)
"$dump" --watch --metrics "$metrics" "$scratch/roster.xml" "$scratch/other.xml" > "$scratch/dump.out" 2> "$scratch/dump.err" &
pids+=($!)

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
web=$(free_port)
"$prometheus" --config.file="$scratch/prometheus.yml" --storage.tsdb.path="$scratch/data" \
    --web.listen-address="127.0.0.1:$web" --log.level=warn > "$scratch/prometheus.log" 2>&1 &
pids+=($!)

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
