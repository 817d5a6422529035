#!/usr/bin/env bash
# A throwaway PostgreSQL server for the record store's tests, on loopback only.
#
#   pg_server.sh start DIR   initdb in DIR, start on a free 127.0.0.1 port with
#                            password authentication; writes DIR/url
#                            (postgresql://brevan:PASSWORD@127.0.0.1:PORT/records)
#   pg_server.sh stop DIR    stops it and removes DIR
#   pg_server.sh kill DIR    stops it at once (as a crash would), keeping DIR
#   pg_server.sh restart DIR starts a killed server again on its port
#
# The server refuses to run as root: as root it runs as the postgres user,
# which owns DIR.
set -euo pipefail

bindir=${PG_BINDIR:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)}
[ -x "$bindir/initdb" ] || { echo "pg_server: no PostgreSQL server binaries (looked in ${bindir:-/usr/lib/postgresql/*/bin})" >&2; exit 1; }
cmd=${1:?usage: pg_server.sh start|stop|kill|restart DIR}
dir=$(realpath -m "${2:?usage: pg_server.sh start|stop|kill|restart DIR}")

if [ "$(id -u)" -eq 0 ]; then as=(runuser -u postgres --); owner=postgres; else as=(); owner=$(id -un); fi

serve() {
  "${as[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -p $1 -c unix_socket_directories=$dir -c fsync=off -c max_connections=64" \
    start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
}

case "$cmd" in
  start)
    if [ -f "$dir/data/postmaster.pid" ]; then "${as[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true; fi
    rm -rf "$dir"
    mkdir -p "$dir"
    chown "$owner" "$dir"
    password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
    printf '%s\n' "$password" >"$dir/pwfile"
    chown "$owner" "$dir/pwfile"
    "${as[@]}" "$bindir/initdb" -D "$dir/data" -U brevan --pwfile="$dir/pwfile" --auth-host=scram-sha-256 \
      --auth-local=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    # A free port: the kernel's pick for a socket bound to port 0.
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    serve "$port"
    "${as[@]}" "$bindir/createdb" -h "$dir" -p "$port" -U brevan records
    printf 'postgresql://brevan:%s@127.0.0.1:%s/records\n' "$password" "$port" >"$dir/url"
    echo "pg_server: up on 127.0.0.1:$port"
    ;;
  stop)
    if [ -d "$dir/data" ]; then "${as[@]}" "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null; fi
    rm -rf "$dir"
    ;;
  kill)
    "${as[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null
    ;;
  restart)
    port=$(sed -n 's/.*@127\.0\.0\.1:\([0-9]*\)\/.*/\1/p' "$dir/url")
    serve "${port:?pg_server: no port in $dir/url}"
    echo "pg_server: up again on 127.0.0.1:$port"
    ;;
  *) echo "usage: pg_server.sh start|stop|kill|restart DIR" >&2; exit 64 ;;
esac
