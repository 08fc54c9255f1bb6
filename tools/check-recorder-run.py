#!/usr/bin/env python3
"""A recorder's long run, as a server and a crash would give it, checked against what was written.

usage: tools/check-recorder-run.py VARDELLO_DUMP SERVE_ROSTER SECONDS WORK_FOLDER [SEED]
       tools/check-recorder-run.py --check VARDELLO_DUMP WORK_FOLDER   (checks a kept run again)

Follows two rosters with `vardello-dump --watch --json --interval 1 --record`: roster A, a local
file replaced by rename every two to three seconds, and roster B, a file served over http by
serve-roster and replaced every four to six seconds. Players join and leave, B's header changes
half way, A is deleted for eight to twelve seconds and B is served broken for six, and the
recorder is killed with SIGKILL twice at random moments, each within 15 ms of a new version of A
(so that the kill may come while that load is written), and started again one to four seconds
later. Every version written, deletion and breakage goes into this script's own log with its
time. At the end the recording must:

- pass `PRAGMA integrity_check`;
- hold every load the recorder printed, in order, and no more than one unprinted load per kill
  (the one it was writing), none of them timed while it was down;
- hold every version that stood long enough while a recorder ran, and a failure for every
  deletion and breakage that did, and no load that matches nothing written;
- hold B's header before and after its change;
- read the same through `vardello-dump --history --counts`, `--sessions` and `--events` (CSV):
  the counts are the loads, the events replayed give each load's names, the sessions open at
  each load are its names, and no session spans the time a recorder was down.

Prints one line per check and exits 1 when one fails; the work folder keeps every log.
"""
import collections
import csv
import datetime
import io
import json
import os
import random
import signal
import sqlite3
import subprocess
import sys
import time

CHECK_ONLY = sys.argv[1] == "--check"
if CHECK_ONLY:
    DUMP, WORK, SERVE, SECONDS = sys.argv[2], sys.argv[3], None, 0
    SEED = 0
else:
    DUMP, SERVE, SECONDS, WORK = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
    SEED = int(sys.argv[5]) if len(sys.argv) > 5 else random.randrange(1 << 30)
rng = random.Random(SEED)

# How long a version must stand while a recorder runs before its load must be in the recording:
# a renamed file is loaded at once, an address at its next poll (every second, retried within it).
STARTUP_MS = 1500
STAND_MS = {"A": 1500, "B": 3000}
FAIL_STAND_MS = 3000  # the failure is recorded after the three retries, 0.3 s apart

# A pool of names as a server would have them, with a comma and quotes for the CSV's sake.
POOL = ["Šárka", "Ota", "Ivo", "Dana", "Emil", "Filip", "Gita", "Hynek", "Irena", "Jonáš",
        "Kamil", "Lenka", "Marek", "Nela", "Novák, Jan", 'Radek "Vlk"', "Žofie", "Čeněk"]


def now_ms():
    return time.time_ns() // 1_000_000


def roster_xml(server, names):
    rows = "".join(
        f"<player><name>{n.replace('&', '&amp;').replace('<', '&lt;')}</name><level>{len(n) * 3}</level>"
        f"<race>{len(n) % 10 + 1}</race><class>{len(n) % 5 + 1}</class><zone>Údolí</zone><map>1</map>"
        f"<honor>{len(n) * 11}</honor></player>" for n in names)
    return (f"<vardello><servername>{server}</servername><owner>Vojtěch</owner><maxplayers>32</maxplayers>"
            f"<players><playerscount>{len(names)}</playerscount>{rows}</players></vardello>\n")


class Roster:
    def __init__(self, key, path, server):
        self.key, self.path, self.server = key, path, server
        self.names = rng.sample(POOL, 6)
        self.log = []  # dicts: kind (version, gone), t, and for a version its names and modified second

    def write(self, text, kind="version"):
        new = self.path + ".new"
        with open(new, "w", encoding="utf-8") as f:
            f.write(text)
        mtime = os.stat(new).st_mtime_ns
        os.rename(new, self.path)
        entry = {"kind": kind, "t": now_ms(), "modified_s": mtime // 1_000_000_000}
        if kind == "version":
            entry["names"] = list(self.names)
            entry["server"] = self.server
        self.log.append(entry)

    def change(self):
        # One to three players come or go; the count may stay, the names do not: an address
        # serving the same bytes again is rightly no new load.
        before = list(self.names)
        while self.names == before:
            self.mutate()
        self.write(roster_xml(self.server, self.names))

    def mutate(self):
        for _ in range(rng.randint(1, 3)):
            absent = [n for n in POOL if n not in self.names]
            if self.names and (not absent or rng.random() < 0.5):
                self.names.remove(rng.choice(self.names))
            else:
                self.names.insert(rng.randrange(len(self.names) + 1), rng.choice(absent))

    def delete(self):
        os.unlink(self.path)
        self.log.append({"kind": "gone", "t": now_ms()})

    def broken(self):
        self.write("<vardello><players><player><name>Usekn", kind="gone")


class Recorder:
    def __init__(self, rosters):
        self.rosters, self.runs, self.process = rosters, [], None

    def start(self):
        n = len(self.runs)
        out = open(os.path.join(WORK, f"run-{n}.jsonl"), "wb")
        err = open(os.path.join(WORK, f"run-{n}.err"), "wb")
        self.process = subprocess.Popen([DUMP, "--watch", "--json", "--interval", "1", "--record",
                                         os.path.join(WORK, "rec.sqlite")] + self.rosters, stdout=out, stderr=err)
        out.close()
        err.close()
        self.runs.append({"start": now_ms(), "stop": None, "killed": False, "out": f"run-{n}.jsonl"})

    def stop(self, sig):
        self.process.send_signal(sig)
        status = self.process.wait()
        self.runs[-1]["stop"] = now_ms()
        self.runs[-1]["killed"] = sig == signal.SIGKILL
        return status


def run_scenario():
    os.makedirs(os.path.join(WORK, "a"), exist_ok=True)
    a = Roster("A", os.path.join(WORK, "a", "roster.xml"), "Hvozd")
    b = Roster("B", os.path.join(WORK, "b.xml"), "Lom")
    a.write(roster_xml(a.server, a.names))
    b.write(roster_xml(b.server, b.names))
    server = subprocess.Popen([SERVE, b.path], stdout=subprocess.PIPE, text=True)
    url = server.stdout.readline().strip()
    recorder = Recorder([a.path, url])
    recorder.start()
    start = now_ms()
    span = int(SECONDS * 1000)

    def at(fraction):
        return start + int(span * fraction)

    # The plan, as times: kills, the deletion, the breakage, the header change.
    kills = sorted([at(rng.uniform(0.15, 0.45)), at(rng.uniform(0.55, 0.85))])
    downs = {k: rng.randint(1000, 4000) for k in kills}
    gone_a = (at(rng.uniform(0.2, 0.7)), rng.randint(8000, 12000))
    gone_b = (at(rng.uniform(0.2, 0.7)), 6000)
    header_at = at(0.5)
    plan = {"seed": SEED, "url": url, "a_path": a.path, "kills": list(kills), "downs": downs, "gone_a": gone_a, "gone_b": gone_b}

    next_a, next_b = start + 3000, start + 4000
    state = {"a_gone": False, "b_gone": False, "header": False}
    restart_at = None
    try:
        while now_ms() < start + span:
            t = now_ms()
            if kills and t >= kills[0]:
                # A version written just before, so that the kill may land inside its load's write.
                if not state["a_gone"]:
                    a.change()
                    next_a = t + rng.randint(2000, 3000)
                time.sleep(rng.uniform(0, 0.015))
                recorder.stop(signal.SIGKILL)
                restart_at = t + downs[kills[0]]
                kills.pop(0)
            if restart_at is not None and t >= restart_at:
                recorder.start()
                restart_at = None
            if not state["a_gone"] and gone_a[0] <= t < gone_a[0] + gone_a[1]:
                a.delete()
                state["a_gone"] = True
            elif state["a_gone"] and t >= gone_a[0] + gone_a[1]:
                a.change()
                state["a_gone"] = False
                next_a = t + rng.randint(2000, 3000)
            elif not state["a_gone"] and t >= next_a:
                a.change()
                next_a = t + rng.randint(2000, 3000)
            if not state["header"] and t >= header_at:
                b.server = "Stříbrný Průsmyk"
                state["header"] = True
                next_b = t
            if not state["b_gone"] and gone_b[0] <= t < gone_b[0] + gone_b[1]:
                b.broken()
                state["b_gone"] = True
            elif state["b_gone"] and t >= gone_b[0] + gone_b[1]:
                b.change()
                state["b_gone"] = False
                next_b = t + rng.randint(4000, 6000)
            elif not state["b_gone"] and t >= next_b:
                b.change()
                next_b = t + rng.randint(4000, 6000)
            time.sleep(0.05)
        if restart_at is not None:
            recorder.start()
            time.sleep(3)
        # The last versions stand for a while before the recorder stops for good.
        time.sleep(3)
        status = recorder.stop(signal.SIGTERM)
    finally:
        if recorder.process.poll() is None:
            recorder.process.kill()
            recorder.process.wait()
        server.terminate()
        server.wait()
    plan["end_status"] = status
    with open(os.path.join(WORK, "plan.json"), "w") as f:
        json.dump({"plan": plan, "runs": recorder.runs, "A": a.log, "B": b.log}, f, ensure_ascii=False, indent=1)
    return plan, recorder.runs, {"A": a, "B": b}, {a.path: "A", url: "B"}


failures = []


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + ("" if ok or not detail else ": " + detail))
    if not ok:
        failures.append(name)


def local_iso(ms):
    return datetime.datetime.fromtimestamp(ms // 1000).astimezone().isoformat()


def epoch_s(text):
    return int(datetime.datetime.fromisoformat(text).timestamp()) if text else None


def history(table):
    out = subprocess.run([DUMP, "--history", os.path.join(WORK, "rec.sqlite"), "--" + table, "--csv"],
                         check=True, capture_output=True).stdout.decode("utf-8")
    rows = list(csv.DictReader(io.StringIO(out, newline="")))
    return rows


class Logged:
    def __init__(self, log):
        self.log = log


def kept_run():
    with open(os.path.join(WORK, "plan.json"), encoding="utf-8") as f:
        kept = json.load(f)
    plan = kept["plan"]
    rosters = {"A": Logged(kept["A"]), "B": Logged(kept["B"])}
    return plan, kept["runs"], rosters, {plan["a_path"]: "A", plan["url"]: "B"}


def main():
    plan, runs, rosters, key_of = kept_run() if CHECK_ONLY else run_scenario()
    print(f"seed {plan['seed']}; {len(runs)} runs; kills at "
          + ", ".join(f"{(r['stop'] - runs[0]['start']) / 1000:.1f} s" for r in runs if r["killed"]))
    check("the recorder ends with status 0 on SIGTERM", plan["end_status"] == 0, str(plan["end_status"]))
    path = os.path.join(WORK, "rec.sqlite")
    integrity = subprocess.run(["sqlite3", path, "PRAGMA integrity_check"], capture_output=True, text=True).stdout.strip()
    check("PRAGMA integrity_check", integrity == "ok", integrity)

    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    names = {rid: key_of[name.decode() if isinstance(name, bytes) else name]
             for rid, name in db.execute("SELECT id, name FROM roster")}
    loads = collections.defaultdict(list)
    for rid, at, modified, count, failure in db.execute(
            "SELECT roster, at, modified, count, failure FROM load ORDER BY at"):
        loads[names[rid]].append({"at": at, "modified_s": None if modified is None else modified // 1000,
                                  "count": count, "failure": failure})
    kills = [r["stop"] for r in runs if r["killed"]]
    down = [(r["stop"], n["start"]) for r, n in zip(runs, runs[1:])]

    # Printed loads, in order, are a subsequence of the recorded ones.
    printed = collections.defaultdict(list)
    for run in runs:
        with open(os.path.join(WORK, run["out"]), encoding="utf-8") as f:
            for line in f:
                record = json.loads(line)
                printed[key_of[record["roster"]]].append(record)
    unprinted = []
    for key in ("A", "B"):
        rows, i = loads[key], 0
        for record in printed[key]:
            while i < len(rows):
                row = rows[i]
                i += 1
                failed = record["failure"] is not None
                same = (row["failure"] is not None) == failed and (
                    failed or (row["count"] == len(record["rows"]) and row["modified_s"] == epoch_s(record["modified"])))
                if same:
                    break
                unprinted.append((key, row))
            else:
                check(f"roster {key}: every printed load is recorded", False, json.dumps(record, ensure_ascii=False)[:200])
                break
        unprinted += [(key, row) for row in rows[i:]]
    check(f"every printed load is recorded, and at most one more per kill ({len(unprinted)} more)",
          len(unprinted) <= len(kills),
          f"{len(unprinted)} unprinted: {unprinted[:4]}")
    check("each unprinted load was being written at a kill",
          all(any(k - 5000 <= row["at"] <= k for k in kills) for _, row in unprinted), str(unprinted))
    in_down = [(key, row) for key in loads for row in loads[key] if any(s < row["at"] < e for s, e in down)]
    check("no load is timed while the recorder was down", not in_down, str(in_down[:4]))

    # Each version written against the recording.
    for key, roster in rosters.items():
        log = roster.log
        missing, failed_missing = [], []
        for i, entry in enumerate(log):
            until = log[i + 1]["t"] if i + 1 < len(log) else runs[-1]["stop"]
            stood = max((min(until, r["stop"]) - max(entry["t"], r["start"] + STARTUP_MS) for r in runs), default=0)
            if entry["kind"] == "version":
                found = any(row["failure"] is None and row["count"] == len(entry["names"])
                            and row["modified_s"] == entry["modified_s"] for row in loads[key])
                if stood >= STAND_MS[key] and not found:
                    missing.append(entry)
            else:
                found = any(row["failure"] is not None and entry["t"] <= row["at"] <= until + 2000 for row in loads[key])
                if stood >= FAIL_STAND_MS and not found:
                    failed_missing.append(entry)
        versions = sum(e["kind"] == "version" for e in log)
        check(f"roster {key}: every version that stood while recording is recorded ({versions} written)",
              not missing, json.dumps(missing[:3], ensure_ascii=False))
        check(f"roster {key}: its time away is recorded as a failure", not failed_missing, str(failed_missing))
        good = [e for e in log if e["kind"] == "version"]
        phantom = [row for row in loads[key] if row["failure"] is None and not any(
            row["count"] == len(e["names"]) and row["modified_s"] == e["modified_s"] for e in good)]
        check(f"roster {key}: every recorded load is a version written", not phantom, str(phantom[:3]))
        gone = [(e["t"], (log[i + 1]["t"] if i + 1 < len(log) else runs[-1]["stop"]) + 2000)
                for i, e in enumerate(log) if e["kind"] == "gone"]
        stray = [row for row in loads[key] if row["failure"] is not None
                 and not any(s <= row["at"] <= e for s, e in gone)]
        check(f"roster {key}: every recorded failure lies in its time away", not stray, str(stray[:3]))

    servers = [s.decode() if isinstance(s, bytes) else s for s, in db.execute(
        "SELECT servername FROM header JOIN roster ON roster.id = header.roster WHERE roster.name = ? ORDER BY at",
        (plan["url"].encode(),))]
    check("roster B's header is recorded before and after its change",
          "Lom" in servers and "Stříbrný Průsmyk" in servers
          and servers.index("Lom") < len(servers) - 1 - servers[::-1].index("Stříbrný Průsmyk"), str(servers))

    # The history's tables tell the same story.
    counts, sessions, events = history("counts"), history("sessions"), history("events")
    by_name = {v: k for k, v in key_of.items()}
    for key in ("A", "B"):
        rows = [r for r in counts if r["roster"] == by_name[key]]
        expected = [(local_iso(r["at"]), "" if r["count"] is None else str(r["count"]), r["failure"] or "")
                    for r in loads[key]]
        check(f"roster {key}: --counts prints every load ({len(rows)})",
              [(r["time"], r["count"], r["failure"]) for r in rows] == expected)
        failed_events = [(r["time"], r["cause"]) for r in events if r["roster"] == by_name[key] and r["event"] == "failed"]
        check(f"roster {key}: --events' failures are the failed loads ({len(failed_events)})",
              failed_events == [(t, f) for t, _, f in expected if f])

        # The names of each load: the version it loaded, by its modified second and count.
        def version_names(row):
            for e in rosters[key].log:
                if e["kind"] == "version" and e["modified_s"] == row["modified_s"] and len(e["names"]) == row["count"]:
                    return collections.Counter(e["names"])
            return None

        # Where a kill came, the sessions close at the last good load before it.
        last_before_kill = set()
        for k in kills:
            before = [r["at"] for r in loads[key] if r["failure"] is None and r["at"] < k]
            if before:
                last_before_kill.add(before[-1] // 1000)
        good = [r for r in loads[key] if r["failure"] is None]
        # Only the last load of a second is checked: the tables speak in seconds.
        last_of_second = {r["at"] // 1000: r for r in good}
        mine = [r for r in events if r["roster"] == by_name[key] and r["event"] != "failed"]
        replay_bad, session_bad, i = [], [], 0
        online = collections.Counter()
        for second in sorted(last_of_second):
            row = last_of_second[second]
            while i < len(mine) and epoch_s(mine[i]["time"]) <= second:
                online[mine[i]["name"]] += 1 if mine[i]["event"] == "joined" else -1
                i += 1
            expect = version_names(row)
            if expect is None:
                continue
            if second in last_before_kill:
                expect = collections.Counter()
            if +online != expect or any(v < 0 for v in online.values()):
                replay_bad.append((local_iso(row["at"]), dict(+online), dict(expect)))
            on = collections.Counter(s["name"] for s in sessions if s["roster"] == by_name[key]
                                     and epoch_s(s["joined"]) <= second and (not s["left"] or epoch_s(s["left"]) > second))
            if on != expect:
                session_bad.append((local_iso(row["at"]), dict(on), dict(expect)))
        check(f"roster {key}: --events replayed give every load's names ({len(last_of_second)} loads)",
              not replay_bad, str(replay_bad[:2]))
        check(f"roster {key}: --sessions open at every load are its names", not session_bad, str(session_bad[:2]))
        load_seconds = {r["at"] // 1000 for r in good}
        untimed = [s for s in sessions if s["roster"] == by_name[key] and (
            epoch_s(s["joined"]) not in load_seconds or (s["left"] and epoch_s(s["left"]) not in load_seconds))]
        check(f"roster {key}: every session begins and ends at a good load", not untimed, str(untimed[:3]))
        spanning = [s for s in sessions if s["roster"] == by_name[key] and any(
            epoch_s(s["joined"]) < start // 1000 and (not s["left"] or epoch_s(s["left"]) > stop // 1000)
            for stop, start in down)]
        check(f"roster {key}: no session spans the time the recorder was down", not spanning, str(spanning[:3]))
    print(f"work folder: {WORK}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
