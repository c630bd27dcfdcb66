#!/usr/bin/env python3
"""A small HTTP/2 peer over cleartext (prior knowledge) for the network tests.

Prints its port, then one JSON line per request that opens ({"event": "headers", "path": ...})
and one per request received whole ({"event": "request", "method": ..., "path": ..., "body": <length>}). A path starting with /drop gets its
connection closed with no answer; any other gets 200 with the SHA-256 of the body in hex.
"""
import hashlib
import json
import os
import socket
import sys
import threading

import h2.config
import h2.connection
import h2.events

lock = threading.Lock()


def report(line):
    with lock:
        sys.stdout.write(json.dumps(line) + "\n")
        sys.stdout.flush()


def serve(sock):
    conn = h2.connection.H2Connection(h2.config.H2Configuration(client_side=False, header_encoding="utf-8"))
    conn.initiate_connection()
    sock.sendall(conn.data_to_send())
    streams = {}
    try:
        while True:
            data = sock.recv(65536)
            if not data:
                return
            for event in conn.receive_data(data):
                if isinstance(event, h2.events.RequestReceived):
                    streams[event.stream_id] = {"headers": dict(event.headers), "body": b""}
                    report({"event": "headers", "path": dict(event.headers).get(":path", "")})
                elif isinstance(event, h2.events.DataReceived):
                    streams[event.stream_id]["body"] += event.data
                    conn.acknowledge_received_data(event.flow_controlled_length, event.stream_id)
                elif isinstance(event, h2.events.StreamEnded):
                    s = streams.pop(event.stream_id)
                    path = s["headers"].get(":path", "")
                    report({"event": "request", "method": s["headers"].get(":method", ""), "path": path, "body": len(s["body"])})
                    if path.startswith("/drop"):
                        sock.shutdown(socket.SHUT_RDWR)
                        return
                    digest = hashlib.sha256(s["body"]).hexdigest().encode()
                    conn.send_headers(event.stream_id, [(":status", "200"), ("content-length", str(len(digest)))])
                    conn.send_data(event.stream_id, digest, end_stream=True)
            out = conn.data_to_send()
            if out:
                sock.sendall(out)
    except OSError:
        pass
    finally:
        sock.close()


def main():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen()
    print(listener.getsockname()[1], flush=True)
    # Ends with the test: its stdin closes.
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    while True:
        try:
            client, _ = listener.accept()
        except OSError:
            return
        threading.Thread(target=serve, args=(client,), daemon=True).start()


if __name__ == "__main__":
    main()
