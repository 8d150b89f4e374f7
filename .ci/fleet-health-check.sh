#!/usr/bin/env bash
# The fleet health kit against real services on this machine: a one-node Slurm
# cluster (munged, slurmctld, slurmd on loopback), where the measuring array
# job appends a line and writes the node's verdict and talvorin-slurm-check
# drains and resumes the node; and prometheus-node-exporter on 127.0.0.1,
# whose textfile collector reads the file of `talvorin-report metrics`. A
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

# A history of the node and three peers: ten good days, then the node's
# bandwidth halved on day 11; day 12, as low, comes from the measuring job.
results=$work/results.jsonl
history_lines --days 11 --low-from 11 >"$results"
history_lines --day 12 --bandwidth 50 >"$work/next.json"
export TALVORIN_STATE_DIR=$work/state
verdict_file=$TALVORIN_STATE_DIR/$node.tsv

# The node's lock, here rather than in /run/lock; the job inherits it.
export TALVORIN_LOCK=$work/talvorin.lock
measure() {
  sbatch --wait --quiet --array=1-1 --output="$work/job-%a.out" --error="$work/job-%a.err" \
    "$work/bin/talvorin-slurm-measure" "$results" "$TALVORIN_STATE_DIR" ||
    { cat "$work"/job-*.err >&2; fail "the measuring job failed"; }
}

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
[ "$(wc -l <"$results")" = 44 ] || fail "the job appended a line while the lock was held"

echo "fleet-health-check: the measuring job appends a low line and finds the node degraded" >&2
measure
[ "$(wc -l <"$results")" = 45 ] || fail "the job did not append one line"
[ "$(cut -f2 "$verdict_file")" = degraded ] || fail "the verdict is not degraded: $(cat "$verdict_file")"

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

echo "fleet-health-check: two good runs make it healthy, and the check resumes the node" >&2
history_lines --day 13 >>"$results"
history_lines --day 14 >>"$results"
talvorin-report health "$results" --host "$node" >"$verdict_file" ||
  fail "the verdict is not healthy: $(cat "$verdict_file")"
talvorin-slurm-check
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
scontrol update NodeName="$node" State=RESUME

echo "fleet-health-check: node_exporter publishes the metrics" >&2
talvorin-report metrics "$results" --output "$work/textfile/talvorin.prom"
promtool check metrics <"$work/textfile/talvorin.prom"
prometheus-node-exporter --web.listen-address="127.0.0.1:$exporter_port" \
  --collector.disable-defaults --collector.textfile \
  --collector.textfile.directory="$work/textfile" 2>"$work/node-exporter.log" &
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
grep -qx "talvorin_health{host=\"$node\",verdict=\"healthy\"} 1" <<<"$scraped" ||
  fail "the scrape lacks the node's verdict"
grep -qx "talvorin_triad_bandwidth_bytes_per_second{host=\"$node\",threads=\"1\"} 3e+10" \
  <<<"$scraped" || fail "the scrape lacks the node's bandwidth"
echo "fleet-health-check: passed" >&2
