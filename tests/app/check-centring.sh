#!/usr/bin/env bash
# Runs the centring test on a real X server (Xvfb) with a window manager (openbox), where
# windows get frames as they do on a desktop.   check-centring.sh TEST_EXECUTABLE
set -euo pipefail
test_executable="$1"
display=":$((200 + RANDOM % 300))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill $manager $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done
DISPLAY="$display" openbox >/dev/null 2>&1 &
manager=$!
sleep 0.5
DISPLAY="$display" QT_QPA_PLATFORM=xcb "$test_executable"
