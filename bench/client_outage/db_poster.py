#!/usr/bin/env python3
"""Posts messages into one channel at a fixed rate straight into PostgreSQL,
so that it keeps posting while the gateway is stopped.

Usage: db_poster.py DB_URL USER_ID CHANNEL_ID SECONDS RATE

Each message's text is "outage <n>". Prints the number posted at the end.
Runs as its own process, through one psql session.
"""
import re
import subprocess
import sys
import time

UUID = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")


def main():
    db_url, user_id, channel_id, seconds, rate = sys.argv[1:6]
    seconds, rate = float(seconds), float(rate)
    # They go into the statements' text: ids only.
    if not UUID.match(user_id) or not UUID.match(channel_id):
        sys.exit("db_poster: the user and channel must be ids")
    psql = subprocess.Popen(["psql", "-q", "-X", "-v", "ON_ERROR_STOP=1", db_url],
                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
    start = time.monotonic()
    n = 0
    while n < seconds * rate:
        pause = start + n / rate - time.monotonic()
        if pause > 0:
            time.sleep(pause)
        psql.stdin.write("insert into public.messages (channel_id, user_id, content) "
                         f"values ('{channel_id}', '{user_id}', 'outage {n}');\n")
        psql.stdin.flush()
        n += 1
    psql.stdin.close()
    if psql.wait() != 0:
        sys.exit("psql failed")
    print(f"posted {n}", flush=True)


main()
