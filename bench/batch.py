#!/usr/bin/env python3
"""The batch figures of vellinor-cli against the local storefront, each with its target.

    batch.py CLI STOREFRONT BASELINE_CLI OUT_DIR [NAMES] [MEMORY_NAMES] [SCALE_NAMES]

CLI is the vellinor-cli to measure, BASELINE_CLI the one of an older commit to compare
with, or "-" for none. The storefront answers after 50 ms for the timing figures and at
once for the memory and processor figures. SCALE_NAMES names are searched at --jobs 32
(after 50 ms: the rate; at once: the processor time per request beside curl's on the
same addresses, and the peak memory beside --jobs 4). Prints "key value" lines.
"""
import os
import subprocess
import sys
import tempfile
import time

cli, storefront, baseline, out = sys.argv[1:5]
names_count = int(sys.argv[5]) if len(sys.argv) > 5 else 400
memory_names = int(sys.argv[6]) if len(sys.argv) > 6 else 20000
scale_names = int(sys.argv[7]) if len(sys.argv) > 7 else 1000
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
    """Wall time in seconds and standard output of one run."""
    elapsed, stdout, _, _ = run_measured(argv, stdin_bytes)
    return elapsed, stdout


def run_measured(argv, stdin_bytes=None):
    """Wall time in seconds, standard output, processor seconds (user and system) and peak
    resident memory in MiB of one run."""
    start = time.perf_counter()
    with tempfile.TemporaryFile() as out_file, tempfile.TemporaryFile() as err_file:
        process = subprocess.Popen(argv, stdin=subprocess.PIPE if stdin_bytes is not None
                                   else subprocess.DEVNULL, stdout=out_file, stderr=err_file)
        if stdin_bytes is not None:
            process.stdin.write(stdin_bytes)
            process.stdin.close()
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = status
        elapsed = time.perf_counter() - start
        out_file.seek(0)
        err_file.seek(0)
        stdout = out_file.read()
        if status != 0:
            sys.exit(f"{argv[0]} ended with status {status}: "
                     f"{err_file.read().decode(errors='replace')[:500]}")
    return elapsed, stdout, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def load():
    return open("/proc/loadavg").read().split()[0]


def write_curl_config(path, host, batch):
    with open(path, "w") as f:
        for name in batch:
            for query in (1, 2):
                f.write(f'url = "{address(host, query, name)}"\noutput = "/dev/null"\n')


def curl_argv(parallel, ca, config, same_bundle=True):
    # curl trusts the same authorities as vellinor-cli: the system's bundle and the local
    # storefront's, in one file, so that both load and search the same certificate store.
    # Without same_bundle, the storefront's authority alone (a store of one certificate).
    if not same_bundle:
        return ["curl", "--silent", "--show-error", "--fail", "--http1.1", "--parallel",
                "--parallel-max", str(parallel), "--cacert", ca, "-H", f"Cookie: {cookie}",
                "-A", "Vellinor-bench", "-K", config]
    bundle = os.path.join(out, "curl-bundle.pem")
    with open(bundle, "wb") as f:
        system = "/etc/ssl/certs/ca-certificates.crt"
        if os.path.exists(system):
            f.write(open(system, "rb").read())
        f.write(open(ca, "rb").read())
    return ["curl", "--silent", "--show-error", "--fail", "--http1.1", "--parallel",
            "--parallel-max", str(parallel), "--cacert", bundle, "-H", f"Cookie: {cookie}",
            "-A", "Vellinor-bench", "-K", config]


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
    load_jobs6 = load()
    jobs6, output = run(common + ["--jobs", "6"] + batch)
    if output.count(b"\n") != names_count:
        sys.exit("--jobs 6 did not write one line per name")
    jobs1, _ = run(common + ["--jobs", "1"] + batch)
    today = None
    if baseline != "-":
        today, _ = run([baseline, "--storefront", host, "--ca-file", ca, "--format", "json"] + batch)

    config = os.path.join(out, "curl.config")
    write_curl_config(config, host, batch)
    curl, _ = run(curl_argv(6, ca, config))

    scale = names(scale_names)
    load_jobs32 = load()
    jobs32, output = run(common + ["--jobs", "32", "-"], "\n".join(scale).encode() + b"\n")
    if output.count(b"\n") != scale_names:
        sys.exit("--jobs 32 did not write one line per name")
finally:
    slow.kill()
    slow.wait()

fast, host, ca = start_storefront(0)
try:
    common = [cli, "--storefront", host, "--ca-file", ca, "--format", "json", "--quiet", "-"]
    small = peak_mib(common, "\n".join(names(1000)).encode() + b"\n")
    large = peak_mib(common, "\n".join(names(memory_names)).encode() + b"\n")

    scale_input = "\n".join(scale).encode() + b"\n"
    load_cpu = load()
    config = os.path.join(out, "curl-scale.config")
    write_curl_config(config, host, scale)
    # Processor time varies by a few per cent from run to run: the median of five runs of
    # each, interleaved, so that a passing load weighs on both alike.
    ours, theirs, theirs_one, peaks32 = [], [], [], []
    for _ in range(5):
        _, output, cpu, peak = run_measured(common + ["--jobs", "32"], scale_input)
        if output.count(b"\n") != scale_names:
            sys.exit("--jobs 32 did not write one line per name")
        ours.append(cpu)
        peaks32.append(peak)
        theirs.append(run_measured(curl_argv(32, ca, config))[2])
        theirs_one.append(run_measured(curl_argv(32, ca, config, same_bundle=False))[2])
    median = lambda values: sorted(values)[len(values) // 2]
    cpu32, curl_cpu, peak32 = median(ours), median(theirs), median(peaks32)
    curl_one_cpu = median(theirs_one)
    _, _, _, peak4 = run_measured(common + ["--jobs", "4"], scale_input)
finally:
    fast.kill()
    fast.wait()

print(f"batch_jobs6_s {jobs6:.4g}")
print(f"batch_jobs1_s {jobs1:.4g}")
if today is not None:
    print(f"batch_today_s {today:.4g}")
print(f"batch_curl_s {curl:.4g}")
print(f"batch_peak_small_mib {small:.4g}")
print(f"batch_peak_large_mib {large:.4g}")
print(f"batch_names {names_count}")
print(f"batch_memory_names {memory_names}")
print(f"batch_load_jobs6 {load_jobs6}")
print(f"scale_names {scale_names}")
print(f"scale_jobs32_s {jobs32:.4g}")
print(f"scale_load_jobs32 {load_jobs32}")
print(f"scale_cpu_ms_per_request {cpu32 * 1000 / (2 * scale_names):.4g}")
print(f"scale_curl_cpu_ms_per_request {curl_cpu * 1000 / (2 * scale_names):.4g}")
print(f"scale_curl_one_cpu_ms_per_request {curl_one_cpu * 1000 / (2 * scale_names):.4g}")
print(f"scale_load_cpu {load_cpu}")
print(f"scale_peak32_mib {peak32:.4g}")
print(f"scale_peak4_mib {peak4:.4g}")
