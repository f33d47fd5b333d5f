#!/usr/bin/env python3
"""Copy benchmark: FileCopy against `cp -a` in the same run.

Cases: (a) a tree of 5,000 small files in nested folders (make_tree.py),
(b) one 1 GiB file and (c) one 2 GiB sparse file with a few islands of data. Each case runs RUNS times, FileCopy and cp -a taking
turns (and taking turns at going first; an even RUNS is fairest), each timed
from a synced cache with a fresh destination. The copies of a case are all
kept until the case is over: ext4 passes over inodes freed in the last minute
or more when it looks for new ones, so removing a 5,000-file copy before the
next run made whoever ran next pay for it, far more than the copy itself
costs. The best and
the median of each are printed with the ratio FileCopy / cp -a (goal: at most
0.9 on the small files, 1.0 on the large one), and the best and median CPU
time (user + system) of each, which other work on the machine disturbs less
than the wall time. Then what each kept is compared: contents, mode, owner,
modification time to the nanosecond, allocated blocks (no more than cp -a's
but for the few of an extent tree), every extended
attribute (access control lists included; FileCopy's own metadata left out)
and which names are one file (hard links) must match what cp -a keeps.
System calls per file of each (strace -c, an untimed run) are printed for the
small files, and whether FileCopy's copy of the large file shares its extents
with the source (filefrag).

  bench/copy/run.py [BUILD_DIR] [RUNS] [CASES]
      (defaults: build, 4, small,big,sparse)
"""
import hashlib
import os
import re
import resource
import statistics
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BIG_SIZE = 1 << 30
SPARSE_SIZE = 2 << 30
OWN_PREFIX = b"user.zorvane\xc0"


def run_timed(argv):
    """Wall time and CPU time (user + system) of one run. The CPU time is the
    steadier figure on a machine that others load too."""
    subprocess.run(["sync"], check=True)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def remove(path):
    if os.path.lexists(path):
        subprocess.run(["rm", "-rf", path], check=True)


def make_big(path):
    with open(path + ".part", "wb") as f:
        chunk = os.urandom(1 << 24)
        for i in range(BIG_SIZE >> 24):
            f.write(chunk[i:] + chunk[:i])
    os.utime(path + ".part", ns=(1_650_000_000_987_654_321,) * 2)
    os.rename(path + ".part", path)


def make_sparse(path):
    """2 GiB, of which a few 64 KiB islands hold data; the rest are holes."""
    with open(path + ".part", "wb") as f:
        f.truncate(SPARSE_SIZE)
        for i in range(8):
            f.seek(i * (SPARSE_SIZE // 8) + 12345)
            f.write(os.urandom(1 << 16))
    os.utime(path + ".part", ns=(1_650_000_000_123_456_789,) * 2)
    os.rename(path + ".part", path)


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while block := f.read(1 << 20):
            h.update(block)
    return h.hexdigest()


def attributes(path):
    """Every extended attribute, our own metadata left out."""
    result = {}
    for name in os.listxattr(os.fsencode(path), follow_symlinks=False):
        raw = os.fsencode(name)
        if raw.startswith(OWN_PREFIX):
            continue
        result[raw] = os.getxattr(os.fsencode(path), name, follow_symlinks=False)
    return result


def describe(path):
    """What a copy keeps of each object, by relative path, and the groups of
    names that are one file."""
    result = {}
    inodes = {}
    walk = [(path, ".")]
    while walk:
        full, rel = walk.pop()
        st = os.lstat(full)
        if os.path.islink(full):
            data, attrs = os.readlink(full), {}
        elif os.path.isdir(full):
            data, attrs = None, attributes(full)
            walk.extend((os.path.join(full, n), os.path.normpath(os.path.join(rel, n)))
                        for n in os.listdir(full))
        else:
            data, attrs = digest(full), attributes(full)
            if st.st_nlink > 1:
                inodes.setdefault(st.st_ino, []).append(rel)
        blocks = st.st_blocks if os.path.isfile(full) and not os.path.islink(full) else None
        result[rel] = (data, st.st_mode, st.st_uid, st.st_gid, st.st_mtime_ns, attrs, blocks)
    links = sorted(tuple(sorted(g)) for g in inodes.values())
    return result, links


def ticks(ns):
    return (ns // 1_000_000_000) * 65536 + (ns % 1_000_000_000) * 65536 // 1_000_000_000


def compare(ours, theirs):
    (a, links_a), (b, links_b) = describe(ours), describe(theirs)
    problems = []
    exact_times = 0
    if set(a) != set(b):
        problems.append(f"different objects: {sorted(set(a) ^ set(b))[:5]}")
    if links_a != links_b:
        problems.append(f"hard links differ: {links_a[:3]} vs {links_b[:3]}")
    for rel in sorted(set(a) & set(b)):
        (da, ma, ua, ga, ta, xa, ba), (db, mb, ub, gb, tb, xb, bb) = a[rel], b[rel]
        if da != db:
            problems.append(f"{rel}: contents differ")
        if ma != mb:
            problems.append(f"{rel}: mode {oct(ma)} vs {oct(mb)}")
        if (ua, ga) != (ub, gb):
            problems.append(f"{rel}: owner {ua}:{ga} vs {ub}:{gb}")
        if ta != tb:
            problems.append(f"{rel}: mtime {ta} vs {tb}")
        exact_times += ta == tb
        if xa != xb:
            problems.append(f"{rel}: attributes differ: {sorted(set(xa) ^ set(xb))}")
        # Holes filled in show as many more blocks; a few blocks either way
        # are where the file system put the extent tree.
        if ba is not None and bb is not None and ba > bb + bb // 100 + 16:
            problems.append(f"{rel}: allocated blocks {ba} vs {bb}")
    blocks = sum(v[6] or 0 for v in a.values()), sum(v[6] or 0 for v in b.values())
    return len(a), problems, exact_times, blocks, len(links_a)


def syscalls(argv, work):
    """System calls of one untimed run (strace -f -c), in total."""
    log = os.path.join(work, "strace.txt")
    subprocess.run(["strace", "-f", "-c", "-o", log] + argv, check=True,
                   stdout=subprocess.DEVNULL)
    with open(log) as f:
        for line in f:
            fields = line.split()
            if fields and fields[-1] == "total":
                # usecs/call, calls and, when any failed, errors
                numbers = [x for x in fields[:-1] if re.fullmatch(r"\d+", x)]
                return int(numbers[1])
    return 0


def count_files(tree):
    return sum(len(files) for _, _, files in os.walk(tree))


def first_extent(path):
    """The physical block of a file's first extent (filefrag -v), or None."""
    out = subprocess.run(["filefrag", "-s", "-v", path], capture_output=True, text=True).stdout
    for line in out.splitlines():
        m = re.match(r"\s*0:\s+\d+\.\.\s*\d+:\s+(\d+)\.\.", line)
        if m:
            return int(m.group(1))
    return None


def bench(name, source, work, filecopy, runs, keep_copies, goal):
    outputs = os.path.join(work, "outputs")
    remove(outputs)
    os.makedirs(outputs)
    times_ours, times_cp, cpu_ours, cpu_cp = [], [], [], []
    for i in range(runs):
        # Fresh destinations; earlier copies of many files stay until the end
        # (see above), earlier copies of one big file would only fill the disk.
        ours = os.path.join(outputs, f"filecopy-{i}")
        theirs = os.path.join(outputs, f"cp-{i}")
        if not keep_copies and i > 0:
            remove(os.path.join(outputs, f"filecopy-{i - 1}"))
            remove(os.path.join(outputs, f"cp-{i - 1}"))
        # A large copy is removed (but for the last run's) before the other
        # tool runs: otherwise whoever runs second pays for pushing the first
        # one's gigabyte out of the page cache, which dwarfs the copy itself.
        last = i == runs - 1
        ours_run = lambda: run_timed([filecopy, source, ours])
        cp_run = lambda: run_timed(["cp", "-a", source, theirs])
        for step in ((ours_run, ours), (cp_run, theirs)) if i % 2 == 0 else \
                ((cp_run, theirs), (ours_run, ours)):
            result = step[0]()
            if step[1] == ours:
                t_ours, c_ours = result
            else:
                t_cp, c_cp = result
            if not keep_copies and not last:
                remove(step[1])
        times_ours.append(t_ours)
        times_cp.append(t_cp)
        cpu_ours.append(c_ours)
        cpu_cp.append(c_cp)
        first = "FileCopy" if i % 2 == 0 else "cp -a"
        print(f"  run {i + 1} ({first} first): FileCopy {t_ours:.3f} s (cpu {c_ours:.3f} s), "
              f"cp -a {t_cp:.3f} s (cpu {c_cp:.3f} s)")
    best_ours, best_cp = min(times_ours), min(times_cp)
    med_ours, med_cp = statistics.median(times_ours), statistics.median(times_cp)
    count, problems, exact, blocks, linked = compare(ours, theirs)
    print(f"{name}: best FileCopy {best_ours:.3f} s, cp -a {best_cp:.3f} s, "
          f"ratio {best_ours / best_cp:.2f} (median {med_ours:.3f} / {med_cp:.3f} = "
          f"{med_ours / med_cp:.2f}{goal})")
    cpu_med_ours, cpu_med_cp = statistics.median(cpu_ours), statistics.median(cpu_cp)
    print(f"{name}: best cpu time FileCopy {min(cpu_ours):.3f} s, cp -a {min(cpu_cp):.3f} s, "
          f"ratio {min(cpu_ours) / min(cpu_cp):.2f} (median {cpu_med_ours:.3f} / "
          f"{cpu_med_cp:.3f} = {cpu_med_ours / cpu_med_cp:.2f}{goal})")
    print(f"{name}: kept alike in {count - len(problems)} of {count} objects "
          f"(contents, mode, owner, mtime, blocks, all attributes incl. ACLs; "
          f"{linked} hard-link groups); {exact} of {count} mtimes equal to the nanosecond; "
          f"allocated 512-byte blocks FileCopy {blocks[0]}, cp -a {blocks[1]}")
    if os.path.isfile(source):
        ext = first_extent(source), first_extent(ours)
        shared = ext[0] is not None and ext[0] == ext[1]
        print(f"{name}: FileCopy's copy shares extents with the source: "
              f"{'yes' if shared else 'no'} (first physical blocks {ext[0]} / {ext[1]})")
    for p in problems[:10]:
        print(f"  differs: {p}")
    remove(outputs)
    return not problems


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    cases = sys.argv[3] if len(sys.argv) > 3 else "small,big,sparse"
    subprocess.run(["cmake", "--build", build, "--target", "FileCopy", "-j", "2"], check=True,
                   stdout=subprocess.DEVNULL)
    filecopy = os.path.join(build, "bin", "FileCopy")
    work = os.path.join(build, "bench-copy")
    os.makedirs(work, exist_ok=True)
    tree = os.path.join(work, "small")
    if not os.path.exists(tree + ".stamp2"):  # the tree with links, lists and old dates
        remove(tree)
        subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "make_tree.py"),
                        tree], check=True)
        open(tree + ".stamp2", "w").close()
    big = os.path.join(work, "big.bin")
    if not os.path.exists(big):
        print("writing the 1 GiB file...")
        make_big(big)
    sparse = os.path.join(work, "sparse.bin")
    if not os.path.exists(sparse):
        make_sparse(sparse)
    files = count_files(tree)
    calls = {}
    for tool, argv in (("FileCopy", [filecopy]), ("cp -a", ["cp", "-a"])):
        target = os.path.join(work, "strace-copy")
        remove(target)
        calls[tool] = syscalls(argv + [tree, target], work)
        remove(target)
    print(f"system calls per file on the small files ({files} files): "
          f"FileCopy {calls['FileCopy'] / files:.1f}, cp -a {calls['cp -a'] / files:.1f}")
    ok = True
    if "small" in cases:
        ok = bench("5,000 small files", tree, work, filecopy, runs, True, "; goal <= 0.90")
    if "big" in cases:
        ok = bench("one 1 GiB file", big, work, filecopy, runs, False, "; goal <= 1.00") and ok
    if "sparse" in cases:
        # A few milliseconds each: the figures that count here are the blocks.
        ok = bench("one 2 GiB sparse file", sparse, work, filecopy, runs, False, "") and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
