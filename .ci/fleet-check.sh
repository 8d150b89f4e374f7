#!/usr/bin/env bash
# The recipes of docs/fleet.md, taken from its marked code blocks and run as
# they are written, against real services on this machine: munged, slurmctld
# and slurmd as a one-node Slurm cluster, sshd on 127.0.0.1 with a key made
# for the test, and Ansible with an inventory of this host. Every service
# listens on loopback only, keeps its state in a directory under build/ and is
# stopped by its PID at the end. Slurm confines its jobs with cgroups made
# under the script's own, removed at the end as well. Needs root (the skip
# fleet-check, see .ci/skip-or-fail.sh) and root's cgroup v1 controllers for
# the step limits (the skip fleet-cgroups); installs
# the packages of `tools/install-deps.sh fleet` and `package`, and builds the
# .deb and the tarball that the recipes install (no-ops after
# .ci/package-check.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

if [ "$(id -u)" -ne 0 ]; then
  .ci/skip-or-fail.sh fleet-check "the daemons and the installation need root"
  exit 0
fi
./tools/install-deps.sh fleet
./tools/install-deps.sh package

cmake --workflow --preset package
cmake --workflow --preset static
# This machine as the native build sees it, for the recipes' results to agree with.
build/deb/talvorin --json >build/linux.json
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/deb/CMakeCache.txt)
deb=talvorin_${version}_amd64.deb
tgz=talvorin-${version}-linux-x86_64.tar.gz

rm -rf build/fleet
mkdir -p build/fleet/{bin,munge/key,slurm/state,slurm/spool,ssh,run}
work=$repo/build/fleet
chmod 700 "$work/munge/key"

pids=()
made_cgroups=()
stop_daemons() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # The cgroups made for Slurm, each with what Slurm left in it, children
  # first; a job's last processes may take a moment to leave.
  for cgroup in "${made_cgroups[@]}"; do
    for _ in $(seq 10); do
      find "$cgroup" -depth -type d -exec rmdir {} + 2>/dev/null || true
      [ -d "$cgroup" ] || break
      sleep 1
    done
    [ -d "$cgroup" ] && echo "fleet-check: could not remove the cgroup $cgroup" >&2
  done
  # What the install recipes put on this machine.
  dpkg -r talvorin >/dev/null 2>&1 || true
  tar -tzf "build/package/$tgz" 2>/dev/null | sed -n 's|^[^/]*/\(.*[^/]\)$|/usr/local/\1|p' |
    xargs -r rm -f
  rmdir /usr/local/share/doc/talvorin 2>/dev/null || true
  rm -f "/tmp/$deb" "/tmp/$tgz"
}
trap stop_daemons EXIT

# Unused loopback ports, so that nothing else on this machine is disturbed.
read -r ssh_port slurmctld_port slurmd_port closed_port < <(.ci/fleet-check.py ports 4)

# munge, with a key of its own.
mungekey --create --keyfile="$work/munge/key/munge.key"
munged --foreground --socket="$work/munge/socket" --key-file="$work/munge/key/munge.key" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/munge/munged.log" \
  --seed-file="$work/munge/munged.seed" 2>"$work/munge/munged.err" &
pids+=($!)

# Slurm as sites run it: task/cgroup confines each job and step to the cores
# and memory it was given (ConstrainCores, ConstrainRAMSpace), proctrack/cgroup
# tracks its processes. Slurm makes its cgroups under CgroupMountpoint, which
# here is a directory of slurmd's own mount namespace where each controller it
# uses is a cgroup made for this run under this script's own, so that every
# cgroup Slurm makes is a child of this script's. Without root's v1
# controllers, the recipes run under task/affinity and proctrack/linuxproc.
cgroup_controllers=(cpuset memory freezer)
slurm_cgroups=$work/slurm/cgroup
# This process's cgroup in the v1 hierarchy of CONTROLLER, as /proc/self/cgroup gives it.
own_cgroup() {
  awk -F: -v controller="$1" '
    { n = split($2, names, ","); for (i = 1; i <= n; i++) if (names[i] == controller) print $3 }
  ' /proc/self/cgroup
}
cgroup_reason=""
for controller in "${cgroup_controllers[@]}"; do
  if ! grep -q " /sys/fs/cgroup/$controller .* - cgroup cgroup .*\b$controller\b" /proc/self/mountinfo ||
    [ -z "$(own_cgroup "$controller")" ]; then
    cgroup_reason="no cgroup v1 $controller controller at /sys/fs/cgroup/$controller"
    break
  fi
done
namespace_mounts=""
if [ -z "$cgroup_reason" ]; then
  mkdir -p "$slurm_cgroups"
  for controller in "${cgroup_controllers[@]}"; do
    own=$(own_cgroup "$controller")
    cgroup=/sys/fs/cgroup/$controller${own%/}/talvorin-fleet-check-$$
    mkdir "$cgroup"
    made_cgroups+=("$cgroup")
    if [ "$controller" = cpuset ]; then
      # A new cpuset starts with no processors and no memory nodes.
      cat "$(dirname "$cgroup")/cpuset.cpus" >"$cgroup/cpuset.cpus"
      cat "$(dirname "$cgroup")/cpuset.mems" >"$cgroup/cpuset.mems"
    fi
    namespace_mounts+=$(printf 'mkdir %q && mount --bind %q %q && ' \
      "$slurm_cgroups/$controller" "$cgroup" "$slurm_cgroups/$controller")
  done
  cat >"$work/slurm/cgroup.conf" <<EOF
CgroupPlugin=cgroup/v1
CgroupMountpoint=$slurm_cgroups
ConstrainCores=yes
ConstrainRAMSpace=yes
EOF
  task_plugins="ProctrackType=proctrack/cgroup
TaskPlugin=task/cgroup,task/affinity"
else
  .ci/skip-or-fail.sh fleet-cgroups "the Slurm recipes run without cgroups and the step limits are not checked: $cgroup_reason"
  task_plugins="ProctrackType=proctrack/linuxproc
TaskPlugin=task/affinity"
fi

# Slurm: this host as the only node, its size as slurmd sees it.
host=$(hostname -s)
export SLURM_CONF=$work/slurm/slurm.conf
cat >"$SLURM_CONF" <<EOF
ClusterName=talvorin-ci
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$slurmctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge/socket
CredType=cred/munge
StateSaveLocation=$work/slurm/state
SlurmdSpoolDir=$work/slurm/spool
SlurmctldPidFile=$work/slurm/slurmctld.pid
SlurmdPidFile=$work/slurm/slurmd.pid
SlurmctldLogFile=$work/slurm/slurmctld.log
SlurmdLogFile=$work/slurm/slurmd.log
$task_plugins
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
ReturnToService=2
MpiDefault=none
$(slurmd -C | head -1) NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=ci Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF

# sshd on 127.0.0.1 only, admitting one key made here.
ssh-keygen -q -t ed25519 -N '' -f "$work/ssh/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/ssh/client_key"
cp "$work/ssh/client_key.pub" "$work/ssh/authorized_keys"
cat >"$work/ssh/sshd_config" <<EOF
ListenAddress 127.0.0.1:$ssh_port
HostKey $work/ssh/host_key
PidFile $work/ssh/sshd.pid
AuthorizedKeysFile $work/ssh/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
# The key files lie wherever the clone is; under /tmp, which anyone may write,
# sshd would refuse them.
StrictModes no
Subsystem sftp internal-sftp
EOF
mkdir -p /run/sshd
/usr/sbin/sshd -D -e -f "$work/ssh/sshd_config" 2>"$work/ssh/sshd.log" &
pids+=($!)

# The recipes call plain ssh and scp; these wrappers hand them a
# configuration in which node1 is this machine and down1 a closed port.
cat >"$work/ssh/config" <<EOF
Host down1
  HostName 127.0.0.1
  Port $closed_port
Host node1
  HostName 127.0.0.1
  Port $ssh_port
Host *
  User root
  IdentityFile $work/ssh/client_key
  IdentitiesOnly yes
  UserKnownHostsFile $work/ssh/known_hosts
  StrictHostKeyChecking accept-new
  BatchMode yes
  ConnectTimeout 10
EOF
for client in ssh scp; do
  printf '#!/bin/sh\nexec /usr/bin/%s -F %s "$@"\n' "$client" "$work/ssh/config" >"$work/bin/$client"
  chmod +x "$work/bin/$client"
done
# Ansible's local connection and Slurm's tasks find talvorin through this
# PATH: the wrapper notes the processors that the task may use, which is
# what a narrowed processor set shows most surely, and then becomes the
# program that the scp recipe installed.
cat >"$work/bin/talvorin" <<EOF
#!/bin/sh
grep '^Cpus_allowed_list:' /proc/self/status >>"$work/run/processors.txt"
exec /usr/local/bin/talvorin "\$@"
EOF
chmod +x "$work/bin/talvorin"
export PATH=$work/bin:$PATH

# Ansible: node1 is this machine, reached directly; down1 cannot be reached.
# Its own files stay under build/fleet.
export ANSIBLE_HOME=$work/ansible ANSIBLE_LOCAL_TEMP=$work/ansible/tmp \
  ANSIBLE_REMOTE_TEMP=$work/ansible/remote ANSIBLE_SSH_CONTROL_PATH_DIR=$work/ansible/cp \
  ANSIBLE_HOST_KEY_CHECKING=False ANSIBLE_BECOME_METHOD=su ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3

slurmctld -D 2>"$work/slurm/slurmctld.err" &
pids+=($!)
# unshare hands its process on to slurmd, whose PID this stays; the tmpfs
# keeps the mounts out of the directory as everything else sees it.
if [ -n "$namespace_mounts" ]; then
  namespace_mounts="$(printf 'mount -t tmpfs talvorin-cgroups %q && ' "$slurm_cgroups")$namespace_mounts"
fi
unshare --mount --propagation private -- bash -c "${namespace_mounts}exec slurmd -D" \
  2>"$work/slurm/slurmd.err" &
pids+=($!)
for _ in $(seq 60); do
  [ "$(sinfo --noheader --responding --states=idle --format=%D 2>/dev/null)" = 1 ] && break
  sleep 1
done
if [ "$(sinfo --noheader --responding --states=idle --format=%D)" != 1 ]; then
  echo "fleet-check: the Slurm node did not come up" >&2
  cat "$work/slurm/slurmctld.log" "$work/slurm/slurmd.log" >&2
  exit 1
fi

# One recipe: the code block after "<!-- fleet-check: NAME -->".
recipe() {
  awk -v marker="<!-- fleet-check: $1 -->" '
    $0 == marker { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' docs/fleet.md
}
# Runs recipes in one shell in the run directory, as a user pastes them;
# their standard output goes to NAME.out and their standard error to NAME.err.
run_recipes() {
  local name=$1 script=""
  shift
  for block in "$@"; do
    local text
    text=$(recipe "$block")
    [ -n "$text" ] || { echo "fleet-check: docs/fleet.md has no block $block" >&2; exit 1; }
    script+=$text$'\n'
  done
  echo "fleet-check: $name" >&2
  (cd "$work/run" && bash -c "$script") >"$work/run/$name.out" 2>"$work/run/$name.err" || true
}

# Whether results.tsv holds one line for each host of EXPECTED with this
# machine's results (.ci/fleet-check.py says what that takes).
results_are_right() {
  .ci/fleet-check.py results "$work/run/results.tsv" "$repo/build/linux.json" "$1" "$version"
}

# Whether every task that ran talvorin through the wrapper, and at least one
# did, could use every logical processor of this machine.
tasks_had_every_processor() {
  .ci/fleet-check.py processors "$work/run/processors.txt" "$(nproc --all)"
}

# Runs the recipes of NAME and checks what they gave: the hosts of EXPECTED
# with this machine's results; with LOCAL set to "local", every task allowed
# on every processor; no talvorin note on a narrowed processor set; the hosts
# of FAILED named as failed.
check_recipes() {
  local name=$1 expected=$2 failed=$3 local=$4
  shift 4
  rm -f "$work/run/processors.txt"
  run_recipes "$name" "$@"
  if ! results_are_right "$expected"; then
    echo "fleet-check: $name gave wrong results; its standard error:" >&2
    cat "$work/run/$name.err" >&2
    exit 1
  fi
  if [ "$local" = local ] && ! tasks_had_every_processor; then
    echo "fleet-check: $name gave talvorin fewer processors than the machine has" >&2
    exit 1
  fi
  if grep -q '^talvorin: note: this process may use' "$work/run/$name.err"; then
    echo "fleet-check: $name ran talvorin on fewer processors than the machine has:" >&2
    cat "$work/run/$name.err" >&2
    exit 1
  fi
  for host in $failed; do
    if ! grep -qx "$host: no result" "$work/run/$name.err"; then
      echo "fleet-check: $name did not name $host as failed:" >&2
      cat "$work/run/$name.err" >&2
      exit 1
    fi
  done
  cp "$work/run/results.tsv" "$work/run/$name.tsv"
}

cp "build/package/$deb" "build/package/$tgz" "$work/run/"
printf 'node1\ndown1\n' >"$work/run/hosts.txt"
printf '[bench]\nnode1 ansible_connection=local\ndown1 ansible_host=127.0.0.1 ansible_port=%s\n' \
  "$closed_port" >"$work/run/hosts.ini"

run_recipes install-deb-ansible install-deb-ansible
dpkg-query -W -f='${Status}\n' talvorin | grep -qx 'install ok installed' ||
  { echo "fleet-check: the Ansible recipe did not install the .deb" >&2; cat "$work/run/install-deb-ansible.err" >&2; exit 1; }
run_recipes install-tarball-scp install-tarball-scp
if ! { [ -x /usr/local/bin/talvorin ] && grep -qx 'down1: not installed' "$work/run/install-tarball-scp.err"; }; then
  echo "fleet-check: the scp recipe did not install the tarball" >&2; cat "$work/run/install-tarball-scp.err" >&2; exit 1
fi

# sshd starts the program from its own PATH, without the wrapper.
check_recipes ssh-loop node1 down1 remote ssh-loop
check_recipes ansible node1 down1 local ansible
check_recipes slurm-srun "$(hostname)" "" local slurm-nodes slurm-srun
check_recipes slurm-array "$(hostname)" "" local slurm-nodes slurm-array

# A step's limits under task/cgroup: with too little memory talvorin refuses
# before measuring and names the cgroup's limit; with enough, it runs in a
# cpuset of the one core it was given and says that it could not use them all.
if [ -n "$namespace_mounts" ]; then
  echo "fleet-check: slurm-step-limits" >&2
  cd "$work/run"
  status=0
  srun --ntasks=1 --mem=200M talvorin --json >small-step.out 2>small-step.err || status=$?
  if [ "$status" -ne 1 ] || [ -s small-step.out ] ||
    ! grep -Eq '^talvorin: this process may use [0-9]+ MB \(memory cgroup limit\), a run needs [0-9]+ MB$' small-step.err; then
    echo "fleet-check: a step with --mem=200M exited with $status instead of refusing for want of memory:" >&2
    cat small-step.out small-step.err >&2
    exit 1
  fi
  # shellcheck disable=SC2016 # the step's shell expands it
  srun --ntasks=1 --cpus-per-task=1 --mem=1G sh -c \
    'cat "/sys/fs/cgroup/cpuset$(sed -n "s/^[0-9]*:cpuset://p" /proc/self/cgroup)/cpuset.cpus"
     exec talvorin --json' >one-core.out 2>one-core.err ||
    { echo "fleet-check: a step with one core and --mem=1G failed:" >&2; cat one-core.err >&2; exit 1; }
  "$repo/.ci/fleet-check.py" one-core-step one-core.out "$(nproc --all)"
  if [ "$(nproc --all)" -gt 1 ] &&
    ! grep -q "^talvorin: note: this process may use 1 of $(nproc --all) logical processors" one-core.err; then
    echo "fleet-check: talvorin did not note the one core of its step:" >&2
    cat one-core.err >&2
    exit 1
  fi
  cd "$repo"
fi

# The table from the hosts that succeeded, then from none.
cat "$work/run"/{ssh-loop,ansible,slurm-srun,slurm-array}.tsv >"$work/run/results.tsv"
run_recipes csv jsonl csv
.ci/fleet-check.py csv "$work/run/results.csv" "$work/run/results.tsv"
: >"$work/run/results.tsv"
run_recipes csv-empty jsonl csv
if [ -s "$work/run/results.csv" ] || [ -s "$work/run/csv-empty.err" ]; then
  echo "fleet-check: the table step failed without results:" >&2
  cat "$work/run/csv-empty.err" >&2
  exit 1
fi
echo "fleet-check: every recipe of docs/fleet.md ran and gave this machine's results"
