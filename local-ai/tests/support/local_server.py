#!/usr/bin/env python3
"""A scripted stand-in for the local model server, for the transport's tests.

    local_server.py --script JSON --record FILE

Listens on 127.0.0.1 (a port of the system's choice, printed as "PORT n" on the first line of
standard output) and answers every connection as the script says:

  status        the status code (default 200)
  body          the body text (default "{}"); or body_fill {"text": t, "count": n}: t repeated n times
  length        "auto" (Content-Length of the body, the default), "none" (no length: the body ends
                when the connection closes) or a number announced in place of the real length
  chunked       send the body in chunks of chunk_size bytes (default 1000)
  stall         "head": read the request and never answer; "body": send the head and half the body,
                then wait
  close_early   send the head and half the body, then close
  redirect      answer 302 with a Location on a second listener, which records any connection to it
  routes        {path: script}: the script of a request to that path, in place of the whole script

Every request is appended to FILE as one JSON line {"head": ..., "body": ...}; a connection to the
redirect listener appends {"redirect_contacted": true}.
"""
import argparse
import json
import socket
import threading
import time


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        part = conn.recv(65536)
        if not part:
            return None, None
        data += part
    head, _, rest = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(rest) < length:
        part = conn.recv(65536)
        if not part:
            break
        rest += part
    return head.decode("latin-1"), rest.decode("utf-8", "replace")


def record(path, entry):
    with open(path, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry) + "\n")


def watch_redirect(listener, path):
    while True:
        conn, _ = listener.accept()
        record(path, {"redirect_contacted": True})
        conn.close()


def answer(conn, script, redirect_port):
    status = script.get("status", 200)
    if "body_fill" in script:
        body = (script["body_fill"]["text"] * script["body_fill"]["count"]).encode("utf-8")
    else:
        body = script.get("body", "{}").encode("utf-8")
    headers = ["HTTP/1.1 %d Scripted" % status, "Content-Type: application/json"]
    if script.get("redirect"):
        headers[0] = "HTTP/1.1 302 Found"
        headers.append("Location: http://127.0.0.1:%d/v1/models" % redirect_port)
        body = b""
    if script.get("chunked"):
        headers.append("Transfer-Encoding: chunked")
    else:
        length = script.get("length", "auto")
        if length == "auto":
            headers.append("Content-Length: %d" % len(body))
        elif length != "none":
            headers.append("Content-Length: %d" % int(length))
    headers.append("Connection: close")
    head = ("\r\n".join(headers) + "\r\n\r\n").encode("latin-1")
    if script.get("stall") == "body" or script.get("close_early"):
        conn.sendall(head + body[: len(body) // 2])
        if script.get("close_early"):
            return
        time.sleep(30)
        return
    if script.get("chunked"):
        size = script.get("chunk_size", 1000)
        out = head
        for i in range(0, len(body), size):
            piece = body[i:i + size]
            out += b"%x\r\n" % len(piece) + piece + b"\r\n"
        out += b"0\r\n\r\n"
        conn.sendall(out)
    else:
        conn.sendall(head + body)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--record", required=True)
    args = parser.parse_args()
    script = json.loads(args.script)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    redirect_port = 0
    if script.get("redirect"):
        second = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        second.bind(("127.0.0.1", 0))
        second.listen(4)
        redirect_port = second.getsockname()[1]
        threading.Thread(target=watch_redirect, args=(second, args.record), daemon=True).start()
    print("PORT %d" % listener.getsockname()[1], flush=True)

    while True:
        conn, _ = listener.accept()
        try:
            head, body = read_request(conn)
            if head is None:
                continue
            record(args.record, {"head": head, "body": body})
            path = head.split(" ")[1] if " " in head else ""
            chosen = script.get("routes", {}).get(path, script)
            if chosen.get("stall") == "head":
                time.sleep(30)
                continue
            answer(conn, chosen, redirect_port)
        except OSError:
            pass
        finally:
            conn.close()


if __name__ == "__main__":
    main()
