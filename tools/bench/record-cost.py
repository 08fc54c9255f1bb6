#!/usr/bin/env python3
"""What --record adds to vardello-dump --watch: the dump's CPU time per load, with and without.

usage: tools/bench/record-cost.py VARDELLO_DUMP PLAYERS LOADS [ROUNDS]

Writes a roster of PLAYERS players into a temporary folder and renames LOADS new versions over
it (each with one player gone and one come), waiting for each record, first without a recording
and then with --record into a new one, ROUNDS times each (default 2); prints the CPU time (user
and system) per load of each run. The first load of a new recording opens every player's
session, so with few loads it weighs the more.
"""
import os
import resource
import subprocess
import sys
import tempfile


def roster(players, version):
    rows = "".join(
        "<player><name>%s</name><level>10</level><race>1</race><class>1</class>"
        "<zone>Z</zone><map>0</map><honor>5</honor></player>" % ("v%d" % version if i == version % players else "p%d" % i)
        for i in range(players))
    return ("<?xml version='1.0' encoding='UTF-8'?><vardello><servername>S</servername><owner>O</owner>"
            "<maxplayers>64</maxplayers><players><playerscount>%d</playerscount>%s</players></vardello>"
            % (players, rows)).encode()


def run(dump, folder, versions, record):
    path = os.path.join(folder, "roster.xml")
    recording = os.path.join(folder, "roster.sqlite")
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    with open(path, "wb") as out:
        out.write(versions[0])
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    args = [dump, "--watch", "--json"] + (["--record", recording] if record else []) + [path]
    child = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    child.stdout.readline()
    for version in versions[1:]:
        with open(path + ".next", "wb") as out:
            out.write(version)
        os.rename(path + ".next", path)
        child.stdout.readline()
    child.terminate()
    child.wait()
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return cpu * 1000 / len(versions)


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    dump, players, loads = os.path.abspath(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    rounds = int(sys.argv[4]) if len(sys.argv) == 5 else 2
    versions = [roster(players, v) for v in range(loads + 1)]
    with tempfile.TemporaryDirectory() as folder:
        for _ in range(rounds):
            for record in (False, True):
                per_load = run(dump, folder, versions, record)
                print("%d players, %d loads, %s: %.3f ms CPU a load"
                      % (players, loads + 1, "recorded" if record else "not recorded", per_load))
    return 0


if __name__ == "__main__":
    sys.exit(main())
