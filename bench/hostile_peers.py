#!/usr/bin/env python3
"""vellinor-cli against peers that stall or never answer, each figure with its target.

    hostile_peers.py CLI STOREFRONT OUT_DIR [--sigint-only]

- Memory behind a stalled first name: a TLS storefront (Python, a certificate made for the
  run) never answers the first name and answers the 24 after it with 32 MiB pages, four
  at a time; the finished reports that wait behind the first name are bounded by bytes
  (256 MiB), beside the pages being read.
- SIGINT to exit with lookups queued: --registry-only over names whose extension has no
  RDAP service nor a WHOIS server, against a DNS server that never answers; the program
  must stop within a second of the signal.
Prints "key value" lines.
"""
import os
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time

cli, storefront, out = sys.argv[1:4]


def make_certificate():
    key, cert = os.path.join(out, "hostile-key.pem"), os.path.join(out, "hostile-ca.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", cert], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return key, cert


def serve_stalling_storefront(key, cert, big_page, small_page):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    held = []

    def answer(connection):
        try:
            tls = context.wrap_socket(connection, server_side=True)
            while True:
                request = b""
                while b"\r\n\r\n" not in request:
                    chunk = tls.recv(65536)
                    if not chunk:
                        return
                    request += chunk
                if b"stalledname" in request:
                    held.append(tls)  # never answered
                    return
                body = small_page if b"addRelated=1" in request else big_page
                tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                            + str(len(body)).encode() + b"\r\n\r\n" + body)
        except OSError:
            return

    def accept():
        while True:
            connection, _ = listener.accept()
            threading.Thread(target=answer, args=(connection,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    return listener.getsockname()[1]


def stalled_first_name():
    key, cert = make_certificate()
    big = subprocess.run([storefront, "--print-main-page", str(32 * 1024 * 1024)],
                         check=True, stdout=subprocess.PIPE).stdout
    small = subprocess.run([storefront, "--print-suggestion-page", "4096"],
                           check=True, stdout=subprocess.PIPE).stdout
    port = serve_stalling_storefront(key, cert, big, small)
    names = ["stalledname"] + [f"bigpage{i:03d}" for i in range(24)]
    process = subprocess.Popen([cli, "--storefront", f"127.0.0.1:{port}", "--ca-file", cert,
                                "--jobs", "4", "--timeout", "20", "--format", "json", "--quiet", "-"],
                               stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    process.stdin.write(("\n".join(names) + "\n").encode())
    process.stdin.close()
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) not in (0, 1):  # 1: the stalled name failed
        sys.exit(f"vellinor-cli ended with {os.waitstatus_to_exitcode(status)}")
    print(f"stalled_first_name_peak_mib {usage.ru_maxrss / 1024:.6g}")


def sigint_with_lookups_queued():
    # A DNS server that reads every question and answers none.
    silent = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    silent.bind(("127.0.0.1", 53))
    threading.Thread(target=lambda: [silent.recv(4096) for _ in iter(int, 1)],
                     daemon=True).start()
    # Extensions with neither an RDAP service nor a WHOIS server go to DNS.
    tlds = "bd,cu,cw"
    environment = dict(os.environ, VELLINOR_DNS_SERVER="127.0.0.1")
    process = subprocess.Popen([cli, "--registry-only", "--tlds", tlds, "-"],
                               stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, env=environment)
    process.stdin.write(("\n".join(f"queued{i:04d}" for i in range(300)) + "\n").encode())
    process.stdin.close()
    time.sleep(2)  # the lookups are asked by now, and none is answered
    sent = time.perf_counter()
    process.send_signal(signal.SIGINT)
    process.wait()
    print(f"sigint_to_exit_s {time.perf_counter() - sent:.6g}")
    print(f"sigint_exit_status {process.returncode}")


if "--sigint-only" not in sys.argv:
    stalled_first_name()
try:
    sigint_with_lookups_queued()
except PermissionError:
    print("sigint_to_exit_s nan")  # port 53 needs root
