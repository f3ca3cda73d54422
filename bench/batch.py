#!/usr/bin/env python3
"""The batch figures of vellinor-cli against the local storefront, each with its target.

    batch.py CLI STOREFRONT BASELINE_CLI OUT_DIR [NAMES] [MEMORY_NAMES]

CLI is the vellinor-cli to measure, BASELINE_CLI the one of the last commit on Qt's
access manager (its sequential search). The storefront answers after 50 ms for the
timing figures and at once for the memory figure. Prints "key value" lines.
"""
import os
import subprocess
import sys
import tempfile
import time

cli, storefront, baseline, out = sys.argv[1:5]
names_count = int(sys.argv[5]) if len(sys.argv) > 5 else 400
memory_names = int(sys.argv[6]) if len(sys.argv) > 6 else 20000
program_id = "483021"
cookie = f"currency{program_id}=potableSourceStr=USD"


def start_storefront(delay_ms):
    ready = tempfile.NamedTemporaryFile(dir=out, delete=False).name
    os.unlink(ready)
    ca = os.path.join(out, f"ca-{delay_ms}.pem")
    process = subprocess.Popen([storefront, "--delay", str(delay_ms), "--ca-file", ca,
                                "--ready-file", ready],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(300):
        if os.path.exists(ready) and os.path.getsize(ready) > 0:
            return process, open(ready).read().strip(), ca
        time.sleep(0.05)
    process.kill()
    sys.exit("the storefront did not start")


def run(argv, stdin_bytes=None):
    """Wall time in seconds and peak resident memory in MiB of one run."""
    start = time.perf_counter()
    process = subprocess.Popen(argv, stdin=subprocess.PIPE if stdin_bytes is not None else subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    stdout, stderr = process.communicate(stdin_bytes)
    elapsed = time.perf_counter() - start
    if process.returncode != 0:
        sys.exit(f"{argv[0]} ended with {process.returncode}: {stderr.decode(errors='replace')[:500]}")
    return elapsed, stdout


def peak_mib(argv, stdin_bytes):
    process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    process.stdin.write(stdin_bytes)
    process.stdin.close()
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        sys.exit(f"{argv[0]} ended with status {status}: {process.stderr.read()[:500]!r}")
    return usage.ru_maxrss / 1024


def names(count):
    return [f"benchname{i:05d}" for i in range(count)]


def address(host, query, name):
    page = f"https://{host}/gdshop/registrar/search.asp?"
    if query == 1:
        return (page + f"se=%2B&prog%5Fid={program_id}&app%5Fhdr=&ci=570&postBack=true&checkAvail=1"
                "&Validate=0&currStep=1&searchSB=0&searchSBname=&tldReg=&searchSBselected="
                "&queryOingo=0&showAltTLDs=1&fblur=0&striptest=0&stripstartIdx=0&stripendIdx=5"
                f"&domainToCheck={name}.COM&tld=.com&checkHortStatus=0&oOpt=0")
    return (page + f"se=%2B&prog%5Fid={program_id}&app%5Fhdr=&addRelated=1&addPref=1&addSuff=1"
            "&ci=4538&postBack=true&Validate=0&currStep=-3&searchSB=0&searchSBname=&tldReg="
            "&searchSBselected=&queryOingo=1&showAltTLDs=&fblur=0&checkAvail=1"
            f"&domainToCheck={name}&tld=.com&oTab=0")


slow, host, ca = start_storefront(50)
try:
    common = [cli, "--storefront", host, "--ca-file", ca, "--format", "json", "--quiet"]
    batch = names(names_count)
    jobs6, output = run(common + ["--jobs", "6"] + batch)
    if output.count(b"\n") != names_count:
        sys.exit("--jobs 6 did not write one line per name")
    jobs1, _ = run(common + ["--jobs", "1"] + batch)
    today, _ = run([baseline, "--storefront", host, "--ca-file", ca, "--format", "json"] + batch)

    config = os.path.join(out, "curl.config")
    with open(config, "w") as f:
        for name in batch:
            for query in (1, 2):
                f.write(f'url = "{address(host, query, name)}"\noutput = "/dev/null"\n')
    curl, _ = run(["curl", "--silent", "--show-error", "--fail", "--http1.1", "--parallel",
                   "--parallel-max", "6", "--cacert", ca, "-H", f"Cookie: {cookie}",
                   "-A", "Vellinor-bench", "-K", config])
finally:
    slow.kill()
    slow.wait()

fast, host, ca = start_storefront(0)
try:
    common = [cli, "--storefront", host, "--ca-file", ca, "--format", "json", "--quiet", "-"]
    small = peak_mib(common, "\n".join(names(1000)).encode() + b"\n")
    large = peak_mib(common, "\n".join(names(memory_names)).encode() + b"\n")
finally:
    fast.kill()
    fast.wait()

print(f"batch_jobs6_s {jobs6:.4g}")
print(f"batch_jobs1_s {jobs1:.4g}")
print(f"batch_today_s {today:.4g}")
print(f"batch_curl_s {curl:.4g}")
print(f"batch_peak_small_mib {small:.4g}")
print(f"batch_peak_large_mib {large:.4g}")
print(f"batch_names {names_count}")
print(f"batch_memory_names {memory_names}")
