#!/usr/bin/env python3
"""Posts messages into one channel at a fixed rate as one signed-in user.

Usage: poster.py URL ANON_KEY EMAIL PASSWORD USER_ID CHANNEL_ID COUNT RATE

Each message's text starts with its number and the wall-clock time of its
sending in nanoseconds, so the receiving client can tell how late it shows.
Runs as its own process so that its work is not counted as the client's.
"""
import http.client
import json
import sys
import time
import urllib.parse


def main():
    url, anon, email, password, user_id, channel_id, count, rate = sys.argv[1:9]
    count, rate = int(count), float(rate)
    target = urllib.parse.urlsplit(url)
    conn = http.client.HTTPConnection(target.hostname, target.port, timeout=30)
    body = json.dumps({"email": email, "password": password})
    conn.request("POST", "/auth/v1/token?grant_type=password", body,
                 {"apikey": anon, "Content-Type": "application/json"})
    reply = conn.getresponse()
    session = json.loads(reply.read())
    if reply.status != 200:
        sys.exit(f"sign-in refused: {reply.status}")
    headers = {"apikey": anon, "Authorization": "Bearer " + session["access_token"],
               "Content-Type": "application/json", "Prefer": "return=minimal"}
    start = time.monotonic()
    for n in range(count):
        due = start + n / rate
        pause = due - time.monotonic()
        if pause > 0:
            time.sleep(pause)
        text = f"{n} {time.time_ns()} the build is green again, see you all at ten"
        row = {"channel_id": channel_id, "user_id": user_id, "content": text}
        conn.request("POST", "/rest/v1/messages", json.dumps(row), headers)
        reply = conn.getresponse()
        reply.read()
        if reply.status not in (200, 201, 204):
            sys.exit(f"insert {n} refused: {reply.status}")
    print(f"posted {count}", flush=True)


main()
