#!/usr/bin/env python3
"""The zone figures: vellinor-zone beside what a careful person runs today, on a made-up
registry file, in one run.

  zone_bench.py BUILD_DIR WORK_DIR NAMES

Makes (once, kept in WORK_DIR) two days of a zone of NAMES names and one million candidates,
half of them in the zone; then measures import against igzip -dc and against
zcat | awk | sort -u, screening against sort | join, the index's bytes a name, the import's
peak memory, and the drops against comm. Each figure is printed with its target and the
machine's load when it was measured.
"""
import json
import os
import resource
import shutil
import subprocess
import sys
import time

build, work, names = sys.argv[1], sys.argv[2], int(sys.argv[3])
zone_prog = os.path.join(build, "src/zoneprog/vellinor-zone")
gen = os.path.join(build, "bench/vellinor-zone-gen")
screen = os.path.join(build, "bench/vellinor-zone-screen-bench")
os.makedirs(work, exist_ok=True)
tag = f"{names // 1000000}M" if names >= 1000000 else str(names)
day1 = os.path.join(work, f"day1-{tag}.zone")
day2 = os.path.join(work, f"day2-{tag}.zone")
cand = os.path.join(work, f"cand-{tag}.txt")
results = []


def load():
    return os.getloadavg()[0]


def row(what, value, target=None, met=None, at_load=None):
    mark = "" if met is None else ("met" if met else "NOT MET")
    if at_load is not None:
        mark += f" (load {at_load:.2f})"
    results.append(met)
    print(f"  {what:<66} {value:>14}  {target or '':<14} {mark}", flush=True)


def timed(command, shell=False, env=None, stdout=subprocess.DEVNULL):
    start = time.monotonic()
    subprocess.run(command, shell=shell, check=True, env=env, stdout=stdout,
                   executable="/bin/bash" if shell else None)
    return time.monotonic() - start


def peak_kib(command, env):
    out = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, env=env, check=True,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(out.stderr.strip().splitlines()[-1])


def drop_caches_free(path):
    # Read once so that every command below meets the file in the page cache alike.
    subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)


if not (os.path.exists(day1 + ".gz") and os.path.exists(day2 + ".gz") and os.path.exists(cand)):
    print(f"Making two days of a zone of {names:,} names and 1,000,000 candidates in {work} ...",
          file=sys.stderr, flush=True)
    t = timed([gen, str(names), "com", day1, day2, cand, "1000000"])
    for d in (day1, day2):
        subprocess.run(["igzip", "-1", "-T", "4", "-f", "--rm", d], check=True)
    print(f"  made in {t + 0:.1f} s", file=sys.stderr, flush=True)

z1, z2 = day1 + ".gz", day2 + ".gz"
text_bytes = int(subprocess.run(f"igzip -dc {z1} | wc -c", shell=True, check=True,
                                capture_output=True, text=True).stdout)
print(f"Zone files: {names:,} names a day, {text_bytes / 1e9:.2f} GB of text, "
      f"{os.path.getsize(z1) / 1e6:.0f} MB gzipped; 1,000,000 candidates, half in the zone")
data = os.path.join(work, "data")
env = dict(os.environ, XDG_DATA_HOME=data)


def fresh_import(cpus=None, path=z1):
    shutil.rmtree(data, ignore_errors=True)
    pin = ["taskset", "-c", cpus] if cpus else []
    return timed(pin + [zone_prog, "import", "--quiet", path], env=env)


drop_caches_free(z1)
# Import against decompression alone, 4 processors, then 2.
for cpus, target in (("0-3", 1.5), ("0,1", 2.0)):
    inflate = min(timed(["taskset", "-c", cpus, "igzip", "-dc", z1]) for _ in range(2))
    imp = min(fresh_import(cpus) for _ in range(2))
    l = load()
    n = len(cpus.split(",")) if "," in cpus else 4
    row(f"import, {n} processors (taskset -c {cpus})", f"{imp:.2f} s")
    row(f"igzip -dc FILE > /dev/null, {n} processors", f"{inflate:.2f} s")
    row(f"  import / igzip -dc", f"{imp / inflate:.2f}", f"<= {target}", imp / inflate <= target, l)

# Import against the careful person's pipeline.
names_file = os.path.join(work, f"names-{tag}.txt")
pipeline = (f"zcat {z1} | awk '$4==\"NS\"||$4==\"ns\"{{print $1}}' | LC_ALL=C sort -u "
            f"> {names_file}")
base = timed(pipeline, shell=True)
imp = fresh_import()
l = load()
target = 0.1 if names >= 50000000 else 0.15
row("zcat | awk '$4==\"NS\"{print $1}' | LC_ALL=C sort -u > names", f"{base:.2f} s")
row("import, all processors", f"{imp:.2f} s")
row("  import / the pipeline", f"{imp / base:.3f}", f"<= {target}", imp / base <= target, l)

# The index's bytes a name.
held = json.loads(subprocess.run([zone_prog, "list", "--format", "json"], env=env, check=True,
                                 capture_output=True, text=True).stdout)
info = held[0]
index = os.path.join(data, "Vellinor/zones/com", info["date"] + ".index")
import struct
with open(index, "rb") as f:
    header = f.read(360)
count, serial, table, blocks, hash_off, hash_count, names_bytes = struct.unpack_from(
    "<QQQQQQQ", header, 16)
dir_off, dir_bits = struct.unpack_from("<QQ", header, 344)
exact = hash_count * 8 + ((1 << dir_bits) + 1) * 4
row("index: the exact array (sorted 64-bit hashes and their bucket directory), bytes a name",
    f"{exact / count:.2f}", "<= 8.5", exact / count <= 8.5)
row("index: a filter in front (none: a bucket of about 16 hashes answers)", "0.00", "<= 2",
    True)
row("index: the front-coded, deflated names kept for the drops, bytes a name",
    f"{names_bytes / count:.2f}", "<= 8", names_bytes / count <= 8)
row("  a free name taken for registered: n / 2^64", f"{count / 2**64:.1e}")
row("  the same at 160 million names", f"{160e6 / 2**64:.1e}")

# Peak memory of an import.
shutil.rmtree(data, ignore_errors=True)
kib = peak_kib([zone_prog, "import", "--quiet", z1], env)
mib = kib / 1024
row(f"import peak memory at {names / 1e6:.0f}M names", f"{mib:.0f} MiB",
    "<= 1024 MiB" if names >= 50000000 else None, mib <= 1024 if names >= 50000000 else None)
per_name = kib * 1024 / names
row("  extrapolated to 160M names (growing part: the hashes, 8 bytes a name)",
    f"{(mib + (160e6 - names) * 8 / 2**20):.0f} MiB")

# Screening, warm, in process; against sort -u | join.
cand_dotted = os.path.join(work, f"cand-dotted-{tag}.txt")
if not os.path.exists(cand_dotted):
    subprocess.run(f"sed 's/$/./' {cand} > {cand_dotted}", shell=True, check=True)
seconds, found, total = subprocess.run([screen, index, cand], check=True, capture_output=True,
                                       text=True).stdout.split()
seconds = float(seconds)
join = min(timed(f"LC_ALL=C sort -u {cand_dotted} | LC_ALL=C join {names_file} - > /dev/null",
                 shell=True) for _ in range(2))
l = load()
row(f"screening {int(total):,} candidates against the index, warm ({int(found):,} held)",
    f"{seconds:.3f} s", "<= 0.3 s at 50M" if names >= 50000000 else None,
    seconds <= 0.3 if names >= 50000000 else None, l)
row("sort -u cand | join names -", f"{join:.2f} s")
row("  screening / join", f"{seconds / join:.4f}", "<= 0.1", seconds / join <= 0.1, l)

# The drops between two days' files.
awk = "awk '$4==\"NS\"||$4==\"ns\"{print $1}'"
comm = (f"LC_ALL=C comm -23 <(zcat {z1} | {awk} | LC_ALL=C sort -u) "
        f"<(zcat {z2} | {awk} | LC_ALL=C sort -u) > /dev/null")
base = timed(comm, shell=True)
drops = timed([zone_prog, "drops", z1, z2], env=env)
l = load()
row("comm -23 <(zcat OLD | awk | sort -u) <(zcat NEW | awk | sort -u)", f"{base:.2f} s")
row("vellinor-zone drops OLD NEW (two files)", f"{drops:.2f} s")
row("  drops / comm", f"{drops / base:.3f}", "<= 0.2", drops / base <= 0.2, l)
fresh_import(path=z1)
subprocess.run([zone_prog, "import", "--quiet", z2], env=env, check=True)
held_drops = timed([zone_prog, "drops", "com"], env=env)
row("vellinor-zone drops com (two dates imported)", f"{held_drops:.2f} s")
row("generator: names a second for {a-z}{6}", "see --generate", None, None)
shutil.rmtree(data, ignore_errors=True)
sys.exit(1 if any(r is False for r in results) else 0)
