#!/bin/bash
# Runs the README's two recipes for vardello-dump --watch --json as a user would type them, while
# the roster changes under them, and checks what they produce; checks that the manual page holds
# the same commands.
# usage: watch-recipes.sh VARDELLO_DUMP README MANPAGE_SOURCE
set -euo pipefail

dump=$(realpath "$1")
readme=$(realpath "$2")
manpage=$(realpath "$3")
scratch=$(mktemp -d)
pipeline=
cleanup() {
    [ -n "$pipeline" ] && kill -TERM -- "-$pipeline" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The recipe's lines: from the comment that names it to the end of its block.
readme_recipe() {
    awk -v name="$1" '$0 == "<!-- recipe: " name " -->" {found = 1; next}
        found && /^```sh$/ {inside = 1; next}
        inside && /^```$/ {exit}
        inside {print}' "$readme"
}
manpage_recipe() {
    awk -v name="$1" '$0 == ".\\\" recipe: " name {inside = 1; next}
        inside && /^\.EE$/ {exit}
        inside {print}' "$manpage" | sed 's/\\-/-/g'
}

# Waits until FILE holds at least N lines; the witness that a step of the pipeline has happened.
wait_for_lines() {
    local file=$1 lines=$2 tries=200
    while [ "$(cat "$file" 2>/dev/null | wc -l)" -lt "$lines" ]; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "no ${lines} lines in $(basename "$file") after 20 s"
        sleep 0.1
    done
}

roster() {
    local players=""
    for name in "$@"; do
        players+="<player><name>${name}</name><level>1</level><race>1</race><class>1</class>"
        players+="<zone>Z</zone><map>0</map><honor>0</honor></player>"
    done
    # Written aside and renamed over, as a server does: the dump never sees half of it.
    printf '<vardello><servername>Hvozd</servername><players><playerscount>%d</playerscount>%s</players></vardello>\n' \
        "$#" "$players" > "$work/roster.new"
    mv "$work/roster.new" "$work/roster.xml"
}

# Runs a recipe in the scratch folder; vardello-dump on the PATH copies what it prints to
# `printed`, so that the test knows when a load has been read.
start() {
    work="$scratch/$1"
    mkdir -p "$work/bin"
    cat > "$work/bin/vardello-dump" <<STAND_IN
#!/bin/bash
"$dump" "\$@" | tee -a "$work/printed"
STAND_IN
    cat > "$work/bin/notify-send" <<'STAND_IN'
#!/bin/bash
printf '%s\n' "$*" >> "$(dirname "$0")/../notified"
STAND_IN
    chmod +x "$work/bin/vardello-dump" "$work/bin/notify-send"
    roster Šárka Ota
    (cd "$work" && PATH="$work/bin:$PATH" exec setsid bash -c "$2") &
    pipeline=$!
}

stop() {
    kill -TERM -- "-$pipeline"
    wait "$pipeline" || true
    pipeline=
}

for name in notify "count log"; do
    [ -n "$(readme_recipe "$name")" ] || fail "the README has no recipe '$name'"
    [ "$(readme_recipe "$name")" = "$(manpage_recipe "$name")" ] ||
        fail "the manual page's recipe '$name' differs from the README's"
done

# A notification names everyone who joined in one reload, and none comes for the first load or
# for a reload in which nobody joined.
start notify "$(readme_recipe notify)"
wait_for_lines "$work/printed" 1
roster Šárka Ota Ivo Dana
wait_for_lines "$work/printed" 2
roster Šárka Ivo Dana
wait_for_lines "$work/printed" 3
roster Šárka Ivo Dana Emil
wait_for_lines "$work/notified" 2
stop
expected=$'Vardello Připojil se: Ivo, Dana\nVardello Připojil se: Emil'
[ "$(cat "$work/notified")" = "$expected" ] ||
    fail "notifications: expected <$expected>, got <$(cat "$work/notified")>"

# The count log has a line per good load, and none for a failed one.
start count "$(readme_recipe "count log")"
wait_for_lines "$work/printed" 1
printf '<vardello><players><player><name>cut off' > "$work/roster.new"
mv "$work/roster.new" "$work/roster.xml"
wait_for_lines "$work/printed" 2
roster Šárka Ota Ivo
wait_for_lines "$work/count.log" 2
stop
log=$(cat "$work/count.log")
time='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}'
[[ "$log" =~ ^${time}\ 2$'\n'${time}\ 3$ ]] ||
    fail "count log: expected two lines 'TIME 2' and 'TIME 3', the roster's time in ISO 8601, got <$log>"
grep -q '"failure": "Nepodařilo' "$work/printed" || fail "the cut-off roster did not fail"

echo "both recipes work as the README gives them"
