#!/bin/sh
# The Ask local AI window in the real window: quorvel-ui-run opens it under an Xvfb of its own, turns
# the session on, lists the models of the scripted local server (tests/support/local_server.py of the
# local AI library, on 127.0.0.1), previews the visible sheet and sends it; in the light and the dark
# theme. The last inspection must show the model chosen and the cited answer. The screenshots
# (window, settings, preview, answer) are kept in QUORVEL_LOCAL_AI_PNG's folder when it is set.
# Usage: ui_local_ai_test.sh QUORVEL-UI-RUN SCRIPT-FOLDER LOCAL-SERVER
set -u
tool=$1
here=$2
server=$3
xvfb_screen=1400x900x24
. "$here/xvfb_session.sh"
answer='## Summary\n\nNorth leads with **1200** [S3]; <u>South</u> trails, ~~flat~~ *slightly* down.\n\n| Region | Revenue |\n|---|---|\n| North | 1200 |\n| South | 950 |\n\n```\nNorth - South = 250\n```\n\n- [x] checked [S4]'
script=$(/usr/bin/python3 -c "
import json, sys
answer = sys.argv[1].replace('\\\\n', '\n')
models = {'data': [{'id': 'qwen2.5-7b-instruct'}, {'id': 'llama-3.1-8b'}]}
chat = {'choices': [{'message': {'content': answer}, 'finish_reason': 'stop'}]}
print(json.dumps({'routes': {'/v1/models': {'body': json.dumps(models)}, '/v1/chat/completions': {'body': json.dumps(chat)}}}))
" "$answer")
fail=0
for mode in light dark; do
  /usr/bin/python3 "$server" --script "$script" --record "$work/record.jsonl" > "$work/port" &
  server_pid=$!
  i=0
  while ! grep -q PORT "$work/port" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
  port=$(sed -n 's/^PORT //p' "$work/port")
  sed "s|@WORK@|$work|g; s|@MODE@|$mode|g; s|@PORT@|$port|g" "$here/ui_scripts/local_ai.jsonl" > "$work/ui.jsonl"
  HOME="$work" timeout 240 "$tool" "$work/ui.jsonl" > "$work/out.jsonl" 2> "$work/err.log" || {
    echo "quorvel-ui-run failed ($mode)"; cat "$work/err.log"; kill "$server_pid"; exit 1; }
  kill "$server_pid"
  if grep -q '"ok":false' "$work/out.jsonl"; then echo "a request failed ($mode):"; cat "$work/out.jsonl"; fail=1; fi
  got=$(tail -n1 "$work/out.jsonl" | /usr/bin/python3 -c "
import json, sys
ai = json.load(sys.stdin)['result']['localAi']
print(ai['model'], bool(ai['answer']) and '[S3]' in ai['answer']['text'], ai['error'])")
  [ "$got" = "llama-3.1-8b True None" ] || { echo "$mode: model, cited answer, message: $got"; fail=1; }
  if [ -n "${QUORVEL_LOCAL_AI_PNG:-}" ]; then
    mkdir -p "$QUORVEL_LOCAL_AI_PNG"
    for shot in window settings preview answer; do cp "$work/$shot.png" "$QUORVEL_LOCAL_AI_PNG/local_ai_${shot}_$mode.png"; done
  fi
  rm -f "$work"/*.png "$work/record.jsonl" "$work/port"
done
[ $fail -eq 0 ] && echo ok
exit $fail
