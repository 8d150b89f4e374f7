#!/usr/bin/env bash
# The fleet health kit against real services on this machine: a one-node Slurm
# cluster (munged, slurmctld, slurmd on loopback), where the measuring array
# job appends a line to the node's history file and writes its verdict and
# its metrics, and talvorin-slurm-check drains the node, measures it while it
# is drained and resumes it, and leaves an administrator's drain alone; an
# append on a full filesystem; and prometheus-node-exporter on 127.0.0.1,
# whose textfile collector reads the metrics the measuring job wrote. A
# stand-in for talvorin prints planted results, so that the verdicts are known
# in advance. Every service keeps its state under build/fleet-health and is
# stopped by its PID at the end. Needs root; installs the packages of
# `tools/install-deps.sh fleet`.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

if [ "$(id -u)" -ne 0 ]; then
  echo "fleet-health-check: skipped, the daemons need root" >&2
  exit 0
fi
./tools/install-deps.sh fleet

rm -rf build/fleet-health
work=$repo/build/fleet-health
mkdir -p "$work"/{bin,munge/key,slurm/state,slurm/spool,state,textfile}
chmod 700 "$work/munge/key"

pids=()
stop_daemons() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_daemons EXIT

fail() {
  echo "fleet-health-check: $*" >&2
  exit 1
}

read -r slurmctld_port slurmd_port exporter_port < <(.ci/loopback-ports.py 3)

# The programs as installed: talvorin-report from the source tree, the kit's
# scripts, and stand-ins for talvorin, which prints the line in
# $work/next.json, and for talvorin-launch, which says the version.
ln -s "$repo/src/report_tool/talvorin-report" "$work/bin/talvorin-report"
for script in talvorin-slurm-measure talvorin-slurm-check; do
  ln -s "$repo/src/report_tool/kit/$script" "$work/bin/$script"
done
printf '#!/bin/sh\ncat %q\n' "$work/next.json" >"$work/bin/talvorin"
printf '#!/bin/sh\necho "talvorin-launch 0.1.0"\n' >"$work/bin/talvorin-launch"
chmod +x "$work/bin/talvorin" "$work/bin/talvorin-launch"
export PATH=$work/bin:$PATH

mungekey --create --keyfile="$work/munge/key/munge.key"
munged --foreground --socket="$work/munge/socket" --key-file="$work/munge/key/munge.key" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/munge/munged.log" \
  --seed-file="$work/munge/munged.seed" 2>"$work/munge/munged.err" &
pids+=($!)

node=$(hostname -s)
export SLURM_CONF=$work/slurm/slurm.conf
{
  echo "ClusterName=talvorin-health"
  echo "SlurmctldHost=$node(127.0.0.1)"
  echo "SlurmctldPort=$slurmctld_port"
  echo "SlurmdPort=$slurmd_port"
  echo "SlurmUser=root"
  echo "AuthType=auth/munge"
  echo "AuthInfo=socket=$work/munge/socket"
  echo "CredType=cred/munge"
  echo "StateSaveLocation=$work/slurm/state"
  echo "SlurmdSpoolDir=$work/slurm/spool"
  echo "SlurmctldPidFile=$work/slurm/slurmctld.pid"
  echo "SlurmdPidFile=$work/slurm/slurmd.pid"
  echo "SlurmctldLogFile=$work/slurm/slurmctld.log"
  echo "SlurmdLogFile=$work/slurm/slurmd.log"
  echo "ProctrackType=proctrack/linuxproc"
  echo "TaskPlugin=task/affinity"
  echo "SelectType=select/cons_tres"
  echo "SelectTypeParameters=CR_Core_Memory"
  echo "ReturnToService=2"
  echo "MpiDefault=none"
  echo "$(slurmd -C | head -1) NodeAddr=127.0.0.1 State=UNKNOWN"
  echo "PartitionName=ci Nodes=ALL Default=YES MaxTime=INFINITE State=UP"
} >"$SLURM_CONF"
slurmctld -D 2>"$work/slurm/slurmctld.err" &
pids+=($!)
slurmd -D 2>"$work/slurm/slurmd.err" &
pids+=($!)
for _ in $(seq 60); do
  [ "$(sinfo --noheader --responding --states=idle --format=%D 2>/dev/null)" = 1 ] && break
  sleep 1
done
if [ "$(sinfo --noheader --responding --states=idle --format=%D)" != 1 ]; then
  cat "$work/slurm/slurmctld.log" "$work/slurm/slurmd.log" >&2
  fail "the Slurm node did not come up"
fi

# The node's reason as `sinfo -R` shows it, and its state.
reason() { sinfo --noheader --list-reasons --format=%E --nodes="$node"; }
state() { sinfo --noheader --Node --format=%T --nodes="$node"; }
history_lines() { .ci/fleet-health-history.py "$node" "$@"; }

# A history of the node and three peers, a file per host as the kit keeps
# them: ten good days, then the node's bandwidth halved on day 11; day 12, as
# low, comes from the measuring job.
history=$work/history
mkdir -p "$history"
history_lines --days 11 --low-from 11 --dir "$history"
own=$history/$node.jsonl
history_lines --day 12 --bandwidth 50 >"$work/next.json"
export TALVORIN_STATE_DIR=$work/state
verdict_file=$TALVORIN_STATE_DIR/$node.tsv
# The measuring job writes the node's metrics where node_exporter reads them.
export TALVORIN_TEXTFILE_DIR=$work/textfile
# Checks wait for each other on this lock, here rather than in /run/lock.
export TALVORIN_CHECK_LOCK=$work/check.lock

# The node's lock, here rather than in /run/lock; the job inherits it.
export TALVORIN_LOCK=$work/talvorin.lock
measure() {
  sbatch --wait --quiet --array=1-1 --output="$work/job-%a.out" --error="$work/job-%a.err" \
    "$work/bin/talvorin-slurm-measure" "$history" "$TALVORIN_STATE_DIR" ||
    { cat "$work"/job-*.err >&2; fail "the measuring job failed"; }
}
lines() { wc -l <"$own"; }

echo "fleet-health-check: the measuring job measures nothing while another run holds the lock" >&2
# The holder is sleep itself, holding the lock's descriptor, so that killing it frees the lock.
(
  exec 9>>"$TALVORIN_LOCK"
  flock 9
  exec sleep 600
) &
holder=$!
pids+=("$holder")
sleep 1
measure
kill "$holder"
wait "$holder" 2>/dev/null || true
grep -q "another talvorin run holds" "$work/job-1.err" || fail "the job did not see the lock"
[ "$(lines)" = 11 ] || fail "the job appended a line while the lock was held"

echo "fleet-health-check: the measuring job appends a low line and finds the node degraded" >&2
measure
[ "$(lines)" = 12 ] || fail "the job did not append one line"
[ "$(cut -f2 "$verdict_file")" = degraded ] || fail "the verdict is not degraded: $(cat "$verdict_file")"
grep -qx 'talvorin_health{verdict="degraded"} 1' "$TALVORIN_TEXTFILE_DIR/talvorin.prom" ||
  fail "the job did not write the node's metrics"

echo "fleet-health-check: the check drains the node with the talvorin reason" >&2
talvorin-slurm-check
case $(reason) in
  "talvorin: bw -50% "*) ;;
  *) fail "sinfo -R shows '$(reason)', not the talvorin reason" ;;
esac
state | grep -q '^drain' || fail "the node is $(state), not drained"
sinfo --list-reasons >&2
# A second check changes nothing; its time, which must stay well under
# HealthCheckProgram's 60 seconds, goes to the log.
started=$(date +%s%N)
talvorin-slurm-check
echo "fleet-health-check: one check took $((($(date +%s%N) - started) / 1000000)) ms" >&2
state | grep -q '^drain' || fail "a second check left the node $(state)"

echo "fleet-health-check: the drained node measures itself, once per interval, and comes back" >&2
# From here talvorin measures the node healthy; no line is written by hand.
history_lines --day 13 >"$work/next.json"
export TALVORIN_HISTORY=$history
TALVORIN_MEASURE_INTERVAL=0 talvorin-slurm-check
[ "$(lines)" = 13 ] || fail "the check did not measure the drained node"
state | grep -q '^drain' || fail "one good run resumed the node: $(state)"
TALVORIN_MEASURE_INTERVAL=3600 talvorin-slurm-check
[ "$(lines)" = 13 ] || fail "the check measured again within its interval"
# Another run, another figure: a line the same in time and figures is one run.
history_lines --day 14 --bandwidth 99 >"$work/next.json"
started=$(date +%s%N)
TALVORIN_MEASURE_INTERVAL=0 talvorin-slurm-check
echo "fleet-health-check: a check that measured took $((($(date +%s%N) - started) / 1000000)) ms" >&2
[ "$(lines)" = 14 ] || fail "the check did not measure the drained node again"
[ "$(cut -f2 "$verdict_file")" = healthy ] || fail "the verdict is not healthy: $(cat "$verdict_file")"
[ -z "$(reason)" ] || fail "the node still has the reason '$(reason)'"
state | grep -q '^idle' || fail "the node is $(state), not idle"

echo "fleet-health-check: an administrator's reason survives a degraded and a healthy verdict" >&2
scontrol update NodeName="$node" State=DRAIN Reason="fan replaced, testing"
cp "$verdict_file" "$work/healthy.tsv"
printf '%s\tdegraded\ttalvorin: bw -50%% (planted)\n' "$node" >"$verdict_file"
talvorin-slurm-check
[ "$(reason)" = "fan replaced, testing" ] || fail "a degraded verdict replaced the reason: $(reason)"
cp "$work/healthy.tsv" "$verdict_file"
talvorin-slurm-check
[ "$(reason)" = "fan replaced, testing" ] || fail "a healthy verdict replaced the reason: $(reason)"
state | grep -q '^drain' || fail "a healthy verdict resumed the administrator's drain: $(state)"

echo "fleet-health-check: an administrator's drain after the check's first reading stays" >&2
# A stand-in scontrol drains the node for the administrator right after the
# check's first `scontrol show node`, while the node is drained by talvorin
# and its verdict is healthy: the check must read the reason again before it
# resumes the node.
scontrol update NodeName="$node" State=DRAIN Reason="talvorin: planted"
mkdir -p "$work/admin"
# shellcheck disable=SC2016  # the stand-in's own text, expanded when it runs
printf '%s\n' '#!/bin/sh' \
  "real=$(command -v scontrol) marker=$work/admin/drain-next node=$node" \
  '"$real" "$@" || exit' \
  'if [ "$1" = show ] && [ -e "$marker" ]; then' \
  '  rm -f "$marker"' \
  '  "$real" update NodeName="$node" State=DRAIN Reason="DIMM errors, do not resume"' \
  'fi' >"$work/admin/scontrol"
chmod +x "$work/admin/scontrol"
touch "$work/admin/drain-next"
PATH=$work/admin:$PATH TALVORIN_MEASURE_INTERVAL=3600 talvorin-slurm-check
[ ! -e "$work/admin/drain-next" ] || fail "the stand-in scontrol was not called"
[ "$(reason)" = "DIMM errors, do not resume" ] || fail "the administrator's drain became '$(reason)'"
state | grep -q '^drain' || fail "the check resumed the administrator's drain: $(state)"

echo "fleet-health-check: five checks at once resume a node once, quietly" >&2
unset TALVORIN_HISTORY
scontrol update NodeName="$node" State=RESUME
scontrol update NodeName="$node" State=DRAIN Reason="talvorin: planted"
checks=()
for i in 1 2 3 4 5; do
  talvorin-slurm-check >"$work/check-$i.out" 2>&1 &
  checks+=($!)
done
for i in 1 2 3 4 5; do
  wait "${checks[$((i - 1))]}" || fail "check $i failed: $(cat "$work/check-$i.out")"
  [ ! -s "$work/check-$i.out" ] || fail "check $i said: $(cat "$work/check-$i.out")"
done
[ -z "$(reason)" ] || fail "the node still has the reason '$(reason)'"
state | grep -q '^idle' || fail "the node is $(state), not idle"

echo "fleet-health-check: an append on a full filesystem writes a whole line or nothing" >&2
full=$work/full
mkdir -p "$full"
mount -t tmpfs -o size=8k tmpfs "$full"
stop_all() {
  umount "$full" 2>/dev/null || true
  stop_daemons
}
trap stop_all EXIT
mkdir "$full/history"
# Whole lines up to 40 bytes short of one page (the last one padded in its
# notes), and a second page taken by another file: the next line fits only
# in part.
head -n 6 "$own" >"$full/history/$node.jsonl"
padding=$((4096 - 40 - $(stat -c %s "$full/history/$node.jsonl")
  - $(sed -n 7p "$own" | jq -c '. + {notes: ""}' | wc -c)))
sed -n 7p "$own" | jq -c --arg pad "$(printf '%*s' "$padding" '')" '. + {notes: $pad}' \
  >>"$full/history/$node.jsonl"
kept=$(stat -c %s "$full/history/$node.jsonl")
{ [ "$kept" -lt 4096 ] && [ "$kept" -gt 4000 ]; } || fail "the planted lines take $kept bytes"
dd if=/dev/zero of="$full/filler" bs=1k count=8 2>/dev/null || true
full_measure() {
  SLURMD_NODENAME=$node talvorin-slurm-measure "$full/history" "$work/full-state"
}
if full_measure 2>"$work/full.err"; then fail "an append to a full filesystem succeeded"; fi
grep -q "could not append" "$work/full.err" || fail "the failed append was not named: $(cat "$work/full.err")"
[ "$(stat -c %s "$full/history/$node.jsonl")" = "$kept" ] ||
  fail "a failed append left $(($(stat -c %s "$full/history/$node.jsonl") - kept)) bytes"
rm "$full/filler"
# A writer killed part way leaves half a line: the next append cuts it off.
printf '{"host": "%s", "cpu": "Oxide' "$node" >>"$full/history/$node.jsonl"
full_measure 2>"$work/full.err" || fail "the append after the failure failed: $(cat "$work/full.err")"
grep -q "cut short" "$work/full.err" || fail "the half line was not named"
[ "$(wc -l <"$full/history/$node.jsonl")" = 8 ] || fail "the history is not 8 whole lines"
talvorin-report history "$full/history" >/dev/null 2>"$work/full.err" ||
  fail "the history after a full filesystem is unreadable: $(cat "$work/full.err")"
[ ! -s "$work/full.err" ] || fail "reading the history warned: $(cat "$work/full.err")"
umount "$full"
trap stop_daemons EXIT

echo "fleet-health-check: node_exporter publishes the metrics that the measuring job wrote" >&2
measure
promtool check metrics <"$TALVORIN_TEXTFILE_DIR/talvorin.prom"
prometheus-node-exporter --web.listen-address="127.0.0.1:$exporter_port" \
  --collector.disable-defaults --collector.textfile \
  --collector.textfile.directory="$TALVORIN_TEXTFILE_DIR" 2>"$work/node-exporter.log" &
exporter=$!
pids+=("$exporter")
scraped=""
for _ in $(seq 30); do
  scraped=$(curl --silent --fail "http://127.0.0.1:$exporter_port/metrics") && break
  sleep 1
done
kill "$exporter"
wait "$exporter" 2>/dev/null || true
grep -qx 'node_textfile_scrape_error 0' <<<"$scraped" ||
  fail "node_exporter reports a textfile error: $(grep scrape_error <<<"$scraped")"
grep -qx 'talvorin_health{verdict="healthy"} 1' <<<"$scraped" ||
  fail "the scrape lacks the node's verdict"
grep -qx 'talvorin_triad_bandwidth_bytes_per_second{threads="1"} 3e+10' <<<"$scraped" ||
  fail "the scrape lacks the node's bandwidth"
echo "fleet-health-check: passed" >&2
