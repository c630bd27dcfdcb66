#!/usr/bin/env python3
"""Parses RFC 5322 messages with Python's standard email package and prints what it
sees as JSON: top-level headers (decoded), addresses, the part tree, each leaf's decoded
bytes, every defect, and the longest line. Used by the MIME differential tests.

Usage: mime_check.py FILE, or mime_check.py --serve: reads "<length>\n<bytes>" requests
from stdin and answers each with one JSON line (one interpreter for a whole test run)."""
import base64
import email
import email.policy
import json
import sys
from email.header import decode_header, make_header


def decoded(text):
    if text is None:
        return None
    return str(make_header(decode_header(text)))


def structure(part):
    if part.is_multipart():
        return part.get_content_type() + "(" + ",".join(structure(p) for p in part.iter_parts()) + ")"
    return part.get_content_type()


def check(raw):
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    out = {
        "headers": [[k, str(v)] for k, v in msg.items()],
        "addresses": {},
        "structure": structure(msg),
        "leaves": [],
        "partHeaderNames": [],
        "defects": [],
        "maxLine": max((len(l) for l in raw.split(b"\r\n")), default=0),
        "bareLineEnds": raw.replace(b"\r\n", b"").count(b"\n") + raw.replace(b"\r\n", b"").count(b"\r"),
    }
    for name in ("From", "To", "Cc", "Bcc"):
        h = msg.get(name)
        if h is not None:
            out["addresses"][name] = [[a.display_name, a.addr_spec] for a in h.addresses]
    for part in msg.walk():
        out["defects"] += [type(d).__name__ + ": " + str(d) for d in part.defects]
        if part is not msg:
            out["partHeaderNames"].append(list(part.keys()))
        for _, v in part.items():
            out["defects"] += [type(d).__name__ + ": " + str(d) for d in getattr(v, "defects", ())]
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        out["leaves"].append({
            "type": part.get_content_type(),
            "charset": part.get_content_charset(),
            "filename": decoded(part.get_filename()),
            "cid": part.get("Content-ID"),
            "disposition": part.get_content_disposition(),
            "data": base64.b64encode(payload).decode("ascii"),
        })
    return out


def main():
    if sys.argv[1:] == ["--serve"]:
        stdin, stdout = sys.stdin.buffer, sys.stdout
        while True:
            line = stdin.readline()
            if not line:
                return
            raw = stdin.read(int(line))
            stdout.write(json.dumps(check(raw)) + "\n")
            stdout.flush()
    with open(sys.argv[1], "rb") as f:
        json.dump(check(f.read()), sys.stdout)


if __name__ == "__main__":
    main()
