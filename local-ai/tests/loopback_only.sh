#!/usr/bin/env bash
# Runs the library's tests under strace and fails on any connect to an address other than
# 127.0.0.1 (the scripted server's own sockets included). Proxy variables point at a trap address:
# a client that honoured them would connect there.
#   loopback_only.sh STRACE TEST_BINARY
set -euo pipefail
strace_bin=$1
tests=$2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
export http_proxy=http://10.255.255.1:3128 https_proxy=http://10.255.255.1:3128
export HTTP_PROXY=$http_proxy HTTPS_PROXY=$https_proxy ALL_PROXY=$http_proxy all_proxy=$http_proxy NO_PROXY= no_proxy=
# LeakSanitizer cannot run under ptrace; the plain run of the same tests checks leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# --seccomp-bpf stops the tests only at their connects (every thread and child is still traced):
# stopped at every system call, they took twice the CPU.
"$strace_bin" -f -qq --seccomp-bpf -e trace=connect -o "$log" "$tests" --gtest_filter='Transport*:Worker*:Panel*'
connects=$(grep -c 'connect(' "$log" || true)
inet=$(grep -E 'connect\(.*sa_family=AF_INET6?' "$log" || true)
outside=$(printf '%s\n' "$inet" | grep -v 'inet_addr("127.0.0.1")' | grep -v '^$' || true)
if [ -n "$outside" ]; then
  echo "connects off the loopback address:"
  printf '%s\n' "$outside"
  exit 1
fi
loopback=$(printf '%s\n' "$inet" | grep -c 'inet_addr("127.0.0.1")' || true)
echo "connect calls: $connects, to 127.0.0.1: $loopback, elsewhere: 0"
[ "$loopback" -gt 0 ] || { echo "no loopback connect seen: the tests did not run"; exit 1; }
