#!/usr/bin/env bash
# Starts a MariaDB server for trying the database worker by hand: a fresh data folder in a
# temporary directory, a private socket and a loopback port, an account with a password file
# that only its owner can read. Runs in the foreground; Ctrl+C stops it and removes the folder.
#   scripts/mariadb-test-server.sh [port]
set -euo pipefail
port=${1:-3306}
dir=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT
trap 'exit 130' INT TERM
user_args=()
[ "$(id -u)" -eq 0 ] && user_args=(--user=root)
mariadb-install-db --no-defaults --datadir="$dir/data" "${user_args[@]}" \
  --auth-root-authentication-method=normal --skip-test-db >/dev/null
/usr/sbin/mariadbd --no-defaults --datadir="$dir/data" --socket="$dir/mysqld.sock" --port="$port" \
  --bind-address=127.0.0.1 "${user_args[@]}" --skip-name-resolve --skip-log-bin \
  --log-error="$dir/error.log" --pid-file="$dir/mysqld.pid" &
pid=$!
for _ in $(seq 100); do
  mariadb --no-defaults -uroot --socket="$dir/mysqld.sock" -e 'SELECT 1' >/dev/null 2>&1 && break
  sleep 0.2
done
password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
umask 077
printf '%s\n' "$password" >"$dir/password"
mariadb --no-defaults -uroot --socket="$dir/mysqld.sock" <<SQL
CREATE DATABASE IF NOT EXISTS factory;
CREATE USER IF NOT EXISTS 'marivo'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL ON factory.* TO 'marivo'@'127.0.0.1';
SQL
cat <<TEXT
MariaDB runs on 127.0.0.1:$port (socket $dir/mysqld.sock). Settings for the worker:
  Universal/databaseType=1
  Universal/databasePort=$port
  Universal/databasePasswordFile=$dir/password
Ctrl+C stops it.
TEXT
wait "$pid"
