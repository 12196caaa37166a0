#!/usr/bin/env bash
# A private PostgreSQL for the tests: its own cluster in a temporary folder, serving on a Unix
# socket only (no TCP port), run as an unprivileged user (postgres when called as root, since the
# server refuses to run as root).
#
#   test-postgres.sh setup DIR     a fresh cluster with the database korvalo_test, started
#   test-postgres.sh stop DIR      stops it (fast: open sessions are ended), keeps its data
#   test-postgres.sh start DIR     starts it again on the same data
#   test-postgres.sh teardown DIR  stops it and removes it
#
# DIR (in the build tree) keeps a link "cluster" to the cluster's folder under /tmp, which every
# user can reach even when DIR sits under a home folder of mode 0700. Clients connect with
#   host=DIR/cluster/socket user=postgres dbname=korvalo_test
set -euo pipefail

bin=/usr/lib/postgresql/15/bin
command="${1:-}"
dir="${2:-}"
if [ -z "$command" ] || [ -z "$dir" ]; then
  sed -n '2,13s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi
if [ ! -x "$bin/initdb" ]; then
  echo "test-postgres.sh: PostgreSQL 15 is not installed ($bin/initdb is missing): bash scripts/setup.sh --deps" >&2
  exit 1
fi

# Every server tool runs as the cluster's owner.
as_server() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

cluster="$dir/cluster"
pg_ctl_stop() {
  if [ -e "$cluster/data/postmaster.pid" ]; then
    as_server "$bin/pg_ctl" -D "$cluster/data" -m fast -w stop >/dev/null
  fi
}
pg_ctl_start() {
  as_server "$bin/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 60 \
    -o "-k $cluster/socket -c listen_addresses= -p 5432 -c unix_socket_permissions=0700" start >/dev/null
}
remove_cluster() {
  if [ -L "$cluster" ]; then
    pg_ctl_stop || true
    local target
    target="$(readlink "$cluster")"
    case "$target" in
      /tmp/korvalo-test-pg.*) rm -rf -- "$target" ;;
    esac
    rm -f -- "$cluster"
  fi
}

case "$command" in
  setup)
    mkdir -p "$dir"
    remove_cluster   # what an earlier run that was cut off left
    target="$(mktemp -d /tmp/korvalo-test-pg.XXXXXXXX)"
    chmod 0755 "$target"
    mkdir -p "$target/data" "$target/socket"
    [ "$(id -u)" -eq 0 ] && chown -R postgres: "$target"
    ln -s "$target" "$cluster"
    # trust: a throw-away cluster that only its own socket folder reaches
    as_server "$bin/initdb" -D "$target/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >/dev/null
    pg_ctl_start
    as_server "$bin/createdb" -h "$cluster/socket" -p 5432 -U postgres korvalo_test
    ;;
  start) pg_ctl_start ;;
  stop) pg_ctl_stop ;;
  teardown) remove_cluster ;;
  *) echo "test-postgres.sh: unknown command $command" >&2; exit 2 ;;
esac
