# Shared pieces of the load benchmarks under bench/ (sourced, not run): installing the
# load tools, free loopback ports, staging and starting the demo server, CPU time of a
# process. Everything here stays on 127.0.0.1.

# Installs the Debian packages named when their command is missing ("cmd:package").
ensure_tools() {
  local missing=() pair
  for pair in "$@"; do
    command -v "${pair%%:*}" >/dev/null 2>&1 || [ -x "/usr/sbin/${pair%%:*}" ] || missing+=("${pair#*:}")
  done
  ((${#missing[@]})) || return 0
  echo "installing ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

wait_for_port() {  # port
  local _
  for _ in $(seq 1 300); do
    if python3 -c "import socket; socket.create_connection(('127.0.0.1',$1),1).close()" 2>/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  echo "nothing listens on port $1" >&2
  return 1
}

# Stages the pump demo of a build into DIR (the way scripts/stage-demo.sh does) with
# port.ini naming PORT and any extra port.ini text: stage_demo BUILD DIR PORT [INI_TEXT]
# All the load of a benchmark comes from 127.0.0.1, so the bounds per client address
# are lifted (unless the text has the section, or ORV_ADDRESS_BOUNDS=1 keeps them).
stage_demo() {
  local build=$1 dir=$2 port=$3 extra=${4:-}
  if [ "${ORV_ADDRESS_BOUNDS:-0}" != 1 ]; then
    [[ $extra == *"[LIMITS]"* ]] || extra+=$'[LIMITS]\r\nMaxConnectionsPerAddress=0\r\n'
    [[ $extra == *"[SESSIONS]"* ]] || extra+=$'[SESSIONS]\r\nNewSessionsPerAddress=0\r\n'
  fi
  local src
  src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/examples/pump"
  mkdir -p "$dir/IMGS" "$dir/DATA"
  cp -f "$build/bin/ORVWS" "$dir/ORVWS"
  cp -f "$build/bin/orv_solver" "$dir/PUMP.EXE"
  cp -f "$src/PUMP.DLY" "$src/PUMP.EQN" "$src/NOTES.TXT" "$dir/"
  cp -f "$src"/IMGS/*.GIF "$dir/IMGS/"
  printf '[PORTS]\r\nPort=%s\r\n%s' "$port" "$extra" >"$dir/port.ini"
}

# Starts DIR/ORVWS -SERVE in its folder; prints its pid once it listens on PORT.
start_demo() {  # dir port
  (cd "$1" && exec ./ORVWS -SERVE >"$1/stdout.log" 2>&1) &
  local pid=$!
  wait_for_port "$2" >&2 || { cat "$1/stdout.log" >&2; return 1; }
  echo "$pid"
}

# User plus system CPU time in clock ticks used so far by the given processes (all
# their threads, ended ones included).
cpu_ticks() {
  local total=0 pid
  for pid in "$@"; do
    total=$((total + $(awk '{print $14 + $15}' "/proc/$pid/stat")))
  done
  echo "$total"
}

# The median of the numbers given.
median() {
  printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {if (NR==0) print "-"; else if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'
}

# A temporary folder ($tmp) and the processes started ($pids: add each one), removed
# and stopped when the script ends: begin_bench NAME
pids=()
begin_bench() {
  tmp=$(mktemp -d "/tmp/orv-$1.XXXXXX")
  trap end_bench EXIT
}
end_bench() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
