#!/usr/bin/env bash
# Makes (or brings up to date) the folder of one server instance of a calculation:
#
#   INSTANCE/ORVWS      a copy of the calculation's server (a server serves the folder
#                       its executable lies in, so every instance needs its own copy)
#   INSTANCE/port.ini   its own: [PORTS] Port=PORT, the calculation's other sections,
#                       and [PROXY] TrustedProxies (the proxy's address) unless the
#                       calculation's port.ini has a [PROXY] section of its own
#   INSTANCE/DATA       a link to the shared folder of input sets (every instance lists
#                       and loads what any of them saved)
#   INSTANCE/IMGS/      a folder of its own with a link to each of the calculation's
#                       pictures (each instance writes its plot pictures there)
#   INSTANCE/<other>    a link to each other file and folder of the calculation's
#                       folder: the layout, the solver program, memo files, wwwroot/...
#
# Not linked: the server's log and window settings (*.log, *.iwb), and the files a
# solve leaves when they are kept (names with "@"). Links whose target is gone are
# removed, so running it again after the calculation changed brings the folder up to
# date; the copy of the server is replaced in one step (safe while it runs, which
# then needs a restart to run the new one).
#
# Usage: make-instance.sh [--data DIR] [--proxy ADDRESSES] CALCULATION INSTANCE PORT
#   --data DIR          the shared input sets (default: CALCULATION/DATA); on more than
#                       one machine, a folder of one shared file system (NFS, ...)
#   --proxy ADDRESSES   [PROXY] TrustedProxies of the instance (default: 127.0.0.1)
set -euo pipefail

usage() {
  echo "usage: $0 [--data DIR] [--proxy ADDRESSES] CALCULATION INSTANCE PORT" >&2
  exit 2
}

data=""
proxy="127.0.0.1"
while [ $# -gt 0 ]; do
  case "$1" in
    --data) [ $# -ge 2 ] || usage; data=$2; shift 2 ;;
    --proxy) [ $# -ge 2 ] || usage; proxy=$2; shift 2 ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -eq 3 ] || usage
calc=$1
instance=$2
port=$3

fail() {
  echo "make-instance: $*" >&2
  exit 1
}

case "$port" in
  '' | *[!0-9]*) fail "the port must be a number from 1 to 65535: $port" ;;
esac
[ "$port" -ge 1 ] && [ "$port" -le 65535 ] || fail "the port must be a number from 1 to 65535: $port"
[ -x "$calc/ORVWS" ] || fail "$calc/ORVWS is missing: CALCULATION must be the folder of a calculation beside its server"
calc=$(realpath "$calc")
[ -n "$data" ] || data="$calc/DATA"
mkdir -p "$data" "$instance"
data=$(realpath "$data")
instance=$(realpath "$instance")
[ "$instance" != "$calc" ] || fail "the instance folder must not be the calculation's folder"

# The server: copied under a temporary name, then renamed over the old copy.
cp -f "$calc/ORVWS" "$instance/.ORVWS.new"
chmod 0755 "$instance/.ORVWS.new"
mv -f "$instance/.ORVWS.new" "$instance/ORVWS"

# Links to the entries of FROM (a folder of the calculation) in TO, except the names
# the caller skips; links in TO whose target is gone are removed first.
link_entries() {
  local from=$1 to=$2
  shift 2
  find "$to" -mindepth 1 -maxdepth 1 -type l ! -exec test -e {} \; -delete
  local entry name skip
  for entry in "$from"/* "$from"/.[!.]*; do
    [ -e "$entry" ] || continue
    name=${entry##*/}
    case "$name" in *@* | *.log | *.LOG | *.iwb | *.IWB) continue ;; esac
    skip=no
    for s in "$@"; do [ "$name" = "$s" ] && skip=yes; done
    [ "$skip" = no ] || continue
    [ "$entry" = "$instance" ] && continue  # an instance folder inside the calculation's
    if [ -e "$to/$name" ] && [ ! -L "$to/$name" ]; then
      fail "$to/$name is a file of the instance's own, not a link: remove it first"
    fi
    ln -sfn "$entry" "$to/$name"
  done
}

link_entries "$calc" "$instance" ORVWS port.ini DATA IMGS .ORVWS.new

if [ -L "$instance/IMGS" ]; then rm -f "$instance/IMGS"; fi
mkdir -p "$instance/IMGS"
if [ -d "$calc/IMGS" ]; then link_entries "$calc/IMGS" "$instance/IMGS"; fi

if [ -e "$instance/DATA" ] && [ ! -L "$instance/DATA" ]; then
  fail "$instance/DATA is a folder of the instance's own: move its sets to $data and remove it"
fi
ln -sfn "$data" "$instance/DATA"

# port.ini: this instance's port first, then the calculation's other sections.
{
  printf '[PORTS]\nPort=%s\n' "$port"
  if [ -f "$calc/port.ini" ]; then
    tr -d '\r' <"$calc/port.ini" | awk '
      /^[ \t]*\[/ { section = toupper($0); gsub(/[ \t]/, "", section); skip = (section == "[PORTS]") }
      !skip { print }'
  fi
  if ! { [ -f "$calc/port.ini" ] && tr -d '\r' <"$calc/port.ini" | grep -qi '^[[:space:]]*\[PROXY\]'; }; then
    printf '[PROXY]\nTrustedProxies=%s\n' "$proxy"
  fi
} >"$instance/.port.ini.new"
mv -f "$instance/.port.ini.new" "$instance/port.ini"

echo "make-instance: $instance serves port $port (input sets in $data)"
