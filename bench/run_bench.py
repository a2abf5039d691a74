#!/usr/bin/env python3
"""Benchmark of KORVA reconstruction against a numpy matrix product.

Run it with a python3 that has numpy and h5py (Debian's python3-numpy and
python3-h5py, or ParaView's pvpython):

    python3 bench/run_bench.py --korva-bench build/bin/korva_bench [--quick]

For every case it writes a KORVA file with examples/korvagen.py into a
scratch folder, then, each in a process of its own:

* runs korva_bench (the reader's document in a plain VTK pipeline): the
  first update (open, read, build the mesh, reconstruct; best of a few, each
  in a new document, and the first of them, in a process that has opened no
  file yet) and a change of a fixed value (reconstruction only), with wall
  times and peak resident memory;
  once on one reconstruction thread and once on all cores;
* runs the same separated sum as a numpy matrix product on the same factor
  arrays, once with OPENBLAS_NUM_THREADS=1 and once with one thread per
  available core, timing the product alone (the move) and the product with
  the points, connectivity and offsets of the product cells built from the
  factor grids' coordinates (the first update), best of a few repetitions.

The korva_bench processes and the numpy ones run in turn (korva, numpy,
korva, numpy, ...), so that on a shared machine both meet the same moments;
each side keeps its best times over all its processes.

Checksums of every reconstruction (sum of the field, and its sum weighted by
1 + x + 2 y + 3 z at the output points) are compared with the numpy results;
any mismatch or failure makes the exit status non-zero.  The results are
printed as one table on stdout; progress goes to stderr.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
EXAMPLES = HERE.parent / "examples"

# Relative tolerance of the checksums against numpy.
TOLERANCE = {"float": 1e-4, "double": 1e-10}
# Weight of each output axis in the weighted checksum: 1 + x + 2 y + 3 z.
AXIS_WEIGHTS = (1.0, 2.0, 3.0)


# ---------------------------------------------------------------------------
# Cases
# ---------------------------------------------------------------------------

def cases(quick):
    """The benchmark cases: (a) two 1-D space dims and one fixed dim,
    (b) a 2-D unstructured mesh and 1 or 2 fixed parameters, (c) three 1-D
    space dims, (d) two long 1-D space dims and one fixed dim."""
    n_line = 100 if quick else 1000
    n_mesh = 10 ** 4 if quick else 10 ** 6
    n_cube = 20 if quick else 100
    n_long = 150 if quick else 3000
    out = []
    for modes in (20, 50, 100):
        for precision in ("float", "double"):
            out.append(dict(group="a", label="a: 2x%d lines + 1 fixed" % n_line,
                            kind="1d", npts=n_line, modes=modes,
                            precision=precision))
    for nparams in (1, 2):
        out.append(dict(group="b", label="b: 2-D mesh + %d fixed" % nparams,
                        kind="2d", npts=n_mesh, modes=50, nparams=nparams,
                        precision="double"))
    out.append(dict(group="c", label="c: 3x%d lines" % n_cube, kind="3x1d",
                    npts=n_cube, modes=50, precision="double"))
    out.append(dict(group="d", label="d: 2x%d lines + 1 fixed" % n_long,
                    kind="1d", npts=n_long, modes=50, precision="double"))
    for c in out:
        c["name"] = "%s_%s_%s_m%d%s" % (c["group"], c["kind"], c["precision"],
                                        c["modes"],
                                        "_p%d" % c["nparams"]
                                        if "nparams" in c else "")
    return out


def make_sample(kg, c):
    if c["kind"] == "1d":
        return kg.bench_1d(c["npts"], c["modes"], precision=c["precision"])
    if c["kind"] == "2d":
        return kg.bench_2d(c["npts"], c["modes"], c["nparams"],
                           precision=c["precision"])
    return kg.bench_3x1d(c["npts"], c["modes"], precision=c["precision"])


def positions(c):
    """Space dims, fixed positions of the first update and of the move, as
    (korva dim, coordinate, value).  Values lie between grid nodes so that
    the nearest-node rule is exercised."""
    if c["kind"] == "1d":
        # Fixed dim 2 has nodes 1, 1.25, ..., 2.
        return [0, 1], [(2, 0, 1.3)], [(2, 0, 1.8)]
    if c["kind"] == "2d":
        # Parameters have nodes 1, 1.1, ..., 2.
        first = [(1 + p, 0, v) for p, v in zip(range(c["nparams"]),
                                                (1.23, 1.51))]
        return [0], first, [(1, 0, 1.68)]
    return [0, 1, 2], [], []


def prepare(kg, c, folder):
    """Write the KORVA file and the factor arrays of the numpy reference."""
    import numpy as np
    sample = make_sample(kg, c)
    path = folder / (c["name"] + ".korva")
    sample.write(str(path), heavy="hdf5")
    space, first, move = positions(c)
    dtype = np.float32 if c["precision"] == "float" else np.float64
    modes = c["modes"]

    def factor(d):
        return np.stack([sample.nodal("U", m, d) for m in range(modes)],
                        axis=1)

    def weights(fixed):
        """Product over the fixed dims of their factors at the nearest node."""
        at = {d: v for d, _, v in first}
        at.update({d: v for d, _, v in fixed})
        w = np.ones(modes, dtype=dtype)
        for d, v in sorted(at.items()):
            nodes = sample.dims[d].points[:, 0]
            w *= factor(d)[int(np.argmin(np.abs(nodes - v)))]
        return w

    ref = folder / (c["name"] + ".ref")
    ref.mkdir(exist_ok=True)
    offsets = []
    axis = 0
    for k, d in enumerate(space):
        np.save(ref / ("factor%d.npy" % k), factor(d))
        ncoords = sample.dims[d].ncoords
        # Coordinates as the file stores them, weighted per output axis.
        coords = sample.dims[d].points[:, :ncoords].astype(dtype).astype(
            np.float64)
        g = coords @ np.array(AXIS_WEIGHTS[axis:axis + ncoords])
        np.save(ref / ("weight%d.npy" % k), g)
        np.save(ref / ("coords%d.npy" % k), coords)
        offsets.append(axis)
        axis += ncoords
    np.save(ref / "w_first.npy", weights([]))
    np.save(ref / "w_move.npy", weights(move))
    (ref / "case.json").write_text(json.dumps(dict(c, space=space)))
    return path, ref


# ---------------------------------------------------------------------------
# numpy reference (runs in a child process: --worker REF_DIR)
# ---------------------------------------------------------------------------

def status_kb(key):
    with open("/proc/self/status") as fh:
        for line in fh:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return -1


def blas_info():
    """Which BLAS numpy runs on: threadpoolctl when present, else the
    libraries mapped into this process."""
    try:
        import threadpoolctl
        info = [i for i in threadpoolctl.threadpool_info()
                if i.get("user_api") == "blas"]
        if info:
            i = info[0]
            return {"library": i.get("internal_api"),
                    "version": i.get("version"),
                    "kernel": i.get("architecture"),
                    "threads": i.get("num_threads"),
                    "threading": i.get("threading_layer"),
                    "path": i.get("filepath")}
    except ImportError:
        pass
    libs = set()
    with open("/proc/self/maps") as fh:
        for line in fh:
            name = line.split()[-1]
            if "blas" in os.path.basename(name).lower():
                libs.add(os.path.realpath(name))
    info = {"library": ",".join(sorted(libs)) or "unknown", "kernel": None,
            "threads": None}
    for lib in sorted(libs):
        try:
            import ctypes
            handle = ctypes.CDLL(lib)
            corename = handle.openblas_get_corename
        except (OSError, AttributeError):
            continue
        corename.restype = ctypes.c_char_p
        info.update(library="openblas", path=lib,
                    kernel=corename().decode(),
                    threads=handle.openblas_get_num_threads())
        break
    return info


def worker(ref):
    import numpy as np
    base = status_kb("VmRSS")
    c = json.loads((ref / "case.json").read_text())
    factors = [np.load(ref / ("factor%d.npy" % k))
               for k in range(len(c["space"]))]
    w_first = np.load(ref / "w_first.npy")
    w_move = np.load(ref / "w_move.npy")

    def product(w):
        a = factors[0]
        if len(factors) == 1:
            return a @ w
        if len(factors) == 2:
            return (a * w) @ factors[1].T
        b, cc = factors[1], factors[2]
        kr = (b[:, None, :] * cc[None, :, :]).reshape(-1, b.shape[1])
        return (a * w) @ kr.T

    coords = [np.load(ref / ("coords%d.npy" % k))
              for k in range(len(c["space"]))]

    def first_update(w):
        """The arrays of the first update: the field, and for a product of
        line grids the points, connectivity and offsets of its cells (quads
        or hexahedra, first grid slowest). One space grid is handed out as it
        is: its field alone."""
        field = product(w)
        if len(factors) == 1:
            return [field]
        sizes = [f.shape[0] for f in factors]
        grids = np.meshgrid(*[x[:, 0] for x in coords], indexing="ij")
        points = np.zeros(grids[0].shape + (3,))
        for a, g in enumerate(grids):
            points[..., a] = g
        points = points.reshape(-1, 3)
        ids = np.arange(int(np.prod(sizes)), dtype=np.int64).reshape(sizes)
        if len(sizes) == 2:
            b = ids[:-1, :-1]
            corners = [b, ids[1:, :-1], ids[1:, 1:], ids[:-1, 1:]]
        else:
            lower = [ids[:-1, :-1, :-1], ids[1:, :-1, :-1], ids[1:, 1:, :-1],
                     ids[:-1, 1:, :-1]]
            corners = lower + [ids[:-1, :-1, 1:], ids[1:, :-1, 1:],
                               ids[1:, 1:, 1:], ids[:-1, 1:, 1:]]
        connectivity = np.stack(corners, axis=-1).reshape(-1)
        offsets = np.arange(0, connectivity.size + 1, len(corners),
                            dtype=np.int64)
        return [field, points, connectivity, offsets]

    def best_time(step, w):
        best = float("inf")
        reps = 0
        held = []  # the result is freed after the clock stops
        spent = time.perf_counter()
        while reps < 10 or (reps < 30 and time.perf_counter() - spent < 1.5):
            t0 = time.perf_counter()
            held.append(step(w))
            best = min(best, time.perf_counter() - t0)
            held.clear()
            reps += 1
        return best, reps

    def checksums(out):
        shape = tuple(f.shape[0] for f in factors)
        t = out.reshape(shape).astype(np.float64)
        total = float(t.sum())
        weighted = total
        for k in range(len(shape)):
            others = tuple(a for a in range(len(shape)) if a != k)
            marginal = t.sum(axis=others) if others else t
            weighted += float(np.load(ref / ("weight%d.npy" % k)) @ marginal)
        return total, weighted

    first = checksums(product(w_first))
    moved = checksums(product(w_move))  # also the warm-up
    best, reps = best_time(product, w_move)
    first_best, _ = best_time(first_update, w_first)
    print(json.dumps({
        "product_s": best, "repetitions": reps, "first_update_s": first_best,
        "base_rss_kb": base, "peak_rss_kb": status_kb("VmHWM"),
        "first_sum": first[0], "first_weighted_sum": first[1],
        "move_sum": moved[0], "move_weighted_sum": moved[1],
        "points": int(np.prod([f.shape[0] for f in factors])),
        "dtype": str(factors[0].dtype), "blas": blas_info(),
    }))
    return 0


# ---------------------------------------------------------------------------
# Driver
# ---------------------------------------------------------------------------

def interpreter_command(python):
    cmd = [python]
    if os.path.basename(python).startswith("pvpython"):
        cmd.append("--force-offscreen-rendering")
    return cmd


def last_json(text):
    for line in reversed(text.splitlines()):
        line = line.strip()
        if line.startswith("{"):
            return json.loads(line)
    raise ValueError("no JSON line in output")


def run(cmd, env=None, what=""):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       universal_newlines=True, env=env)
    if p.returncode != 0:
        raise RuntimeError("%s failed (exit %d):\n%s\n%s"
                           % (what, p.returncode, p.stdout[-2000:],
                              p.stderr[-4000:]))
    return last_json(p.stdout)


def run_numpy(python, ref, threads):
    env = dict(os.environ)
    env["OPENBLAS_NUM_THREADS"] = str(threads)
    cmd = interpreter_command(python) + [str(Path(__file__).resolve()),
                                         "--worker", str(ref)]
    return run(cmd, env=env, what="numpy reference (%d threads)" % threads)


def run_korva(exe, path, c, moves, firsts, threads):
    """One korva_bench process on the case."""
    space, first, move = positions(c)
    cmd = [exe, str(path), "--space", ",".join(map(str, space)),
           "--repeat-move", str(moves), "--repeat-first", str(firsts),
           "--threads", str(threads)]
    for d, l, v in first:
        cmd += ["--fixed", "%d,%d,%r" % (d, l, v)]
    for d, l, v in move:
        cmd += ["--move", "%d,%d,%r" % (d, l, v)]
    if not move:
        cmd.append("--reupdate")
    return run(cmd, what="korva_bench " + c["name"])


def best_of(runs, start, lowest=(), highest=()):
    """The results of several runs as one: those of start, with the lowest
    value over the runs of every key in lowest and the highest of every key
    in highest."""
    best = dict(start)
    for key in lowest:
        best[key] = min(r[key] for r in runs)
    for key in highest:
        best[key] = max(r[key] for r in runs)
    best["runs"] = runs
    return best


def best_korva(runs):
    """The best times of several korva_bench runs, the highest peaks."""
    return best_of(runs, min(runs, key=lambda r: r["first_update_s"]),
                   lowest=("move_s", "move_first_s", "first_update_cold_s"),
                   highest=("first_peak_rss_kb", "move_peak_rss_kb"))


def best_numpy(runs):
    """The best times of several numpy reference processes, the highest
    peak, all their repetitions."""
    best = best_of(runs, runs[0], lowest=("product_s", "first_update_s"),
                   highest=("peak_rss_kb",))
    best["repetitions"] = sum(r["repetitions"] for r in runs)
    return best


def run_side_by_side(exe, path, python, ref, c, repeat, moves, firsts,
                     threads, count):
    """korva_bench and the numpy reference in turn, repeat times each, so
    that both meet the same moments of a shared machine."""
    korvas, refs = [], []
    for _ in range(repeat):
        korvas.append(run_korva(exe, path, c, moves, firsts, threads))
        refs.append(run_numpy(python, ref, count))
    return best_korva(korvas), best_numpy(refs)


def close(a, b, tol):
    return abs(a - b) <= tol * max(abs(a), abs(b), 1e-300)


def verify(c, korva, refs):
    """Problems found when comparing a korva_bench result with numpy's."""
    problems = []
    tol = TOLERANCE[c["precision"]]
    want_type = "float" if c["precision"] == "float" else "double"
    for step in ("first", "move"):
        if korva.get(step + "_type") != want_type:
            problems.append("%s: output array U is %s, expected %s"
                            % (step, korva.get(step + "_type"), want_type))
        if not korva.get(step + "_found", False):
            problems.append("%s: a fixed position was reported not found"
                            % step)
        for label, ref in refs.items():
            if korva.get(step + "_points") != ref["points"]:
                problems.append("%s: %s output points, numpy has %s"
                                % (step, korva.get(step + "_points"),
                                   ref["points"]))
            for key in ("_sum", "_weighted_sum"):
                a, b = korva[step + key], ref[step + key]
                if not close(a, b, tol):
                    problems.append("%s%s: korva %.17g, numpy %s %.17g "
                                    "(relative difference %.3g > %g)"
                                    % (step, key, a, label, b,
                                       abs(a - b) / max(abs(b), 1e-300), tol))
    return problems


def fmt(v, digits=4):
    if v is None:
        return "-"
    if isinstance(v, str):
        return v
    if v == 0:
        return "0"
    if abs(v) >= 100:
        return "%.0f" % v
    return "%.*g" % (digits, v)


def table(rows):
    head = ["case", "precision", "modes", "points", "threads",
            "first update s", "first update cold s", "first update peak MB",
            "move s",
            "move peak MB", "numpy first s", "numpy move s", "numpy peak MB",
            "ratio move/numpy", "ratio first/numpy"]
    lines = ["| " + " | ".join(head) + " |",
             "|" + "|".join("---" for _ in head) + "|"]
    for r in rows:
        lines.append("| " + " | ".join(fmt(v) for v in r) + " |")
    return "\n".join(lines)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--korva-bench", default=None,
                    help="the korva_bench program (default: bin/korva_bench "
                         "of a build folder named build beside bench/)")
    ap.add_argument("--python", default=None,
                    help="interpreter for the numpy reference processes "
                         "(default: this one)")
    ap.add_argument("--scratch", default=None,
                    help="folder for the generated inputs (kept); default: "
                         "a temporary folder, removed afterwards")
    ap.add_argument("--quick", action="store_true",
                    help="small sizes (a few seconds): checks the harness")
    ap.add_argument("--cases", default="a,b,c,d",
                    help="comma-separated case groups to run (a, b, c, d)")
    ap.add_argument("--repeat", type=int, default=None,
                    help="korva_bench runs per case and thread count, each "
                         "followed by a numpy reference process; best times "
                         "kept (default 3, 1 with --quick)")
    ap.add_argument("--firsts", type=int, default=None,
                    help="first updates per korva_bench run, each in a new "
                         "document of the same process; the best is kept "
                         "(default 10, as many as the numpy reference "
                         "repeats at least; 1 with --quick)")
    ap.add_argument("--moves", type=int, default=30,
                    help="fixed-value changes per korva_bench run, back and "
                         "forth; the best is kept (default 30, as many as "
                         "the numpy reference repeats its product at most)")
    ap.add_argument("--json", default=None,
                    help="also write every raw result to this JSON file")
    ap.add_argument("--markdown", default=None,
                    help="also write the table, with the date and commit, into "
                         "the section 'run_bench' of this Markdown file "
                         "(doc/performance.md)")
    ap.add_argument("--worker", default=None, help=argparse.SUPPRESS)
    a = ap.parse_args(argv)
    if a.worker:
        return worker(Path(a.worker))

    exe = a.korva_bench or str(HERE.parent / "build" / "bin" / "korva_bench")
    if not os.access(exe, os.X_OK):
        ap.error("korva_bench not found at %s (use --korva-bench)" % exe)
    exe = str(Path(exe).resolve())
    python = a.python or sys.executable
    if not python or not os.access(python, os.X_OK):
        ap.error("no usable interpreter %r for the numpy reference "
                 "(use --python)" % python)
    repeat = a.repeat or (1 if a.quick else 3)
    firsts = a.firsts or (1 if a.quick else 10)
    groups = set(a.cases.split(","))
    selected = [c for c in cases(a.quick) if c["group"] in groups]
    if not selected:
        ap.error("no case selected")
    ncores = len(os.sched_getaffinity(0))

    sys.path.insert(0, str(EXAMPLES))
    import korvagen as kg

    tmp = None
    if a.scratch:
        folder = Path(a.scratch).resolve()
        folder.mkdir(parents=True, exist_ok=True)
    else:
        tmp = tempfile.TemporaryDirectory(prefix="korva-bench-")
        folder = Path(tmp.name)

    results, rows, failures, notes = [], [], [], []
    blas = {}
    try:
        for c in selected:
            t0 = time.perf_counter()
            print("[%s] generating ..." % c["name"], file=sys.stderr,
                  flush=True)
            path, ref = prepare(kg, c, folder)
            gen_s = time.perf_counter() - t0
            print("[%s] generated in %.1f s; korva_bench ..."
                  % (c["name"], gen_s), file=sys.stderr, flush=True)
            # One thread, then all cores (korva_bench's 0), against numpy on
            # as many OpenBLAS threads.
            korvas, refs = {}, {}
            for label, threads, count in (("1-thread", 1, 1),
                                          ("all-cores", 0, ncores)):
                print("[%s] korva_bench and numpy, %s ..." % (c["name"], label),
                      file=sys.stderr, flush=True)
                korvas[label], refs[label] = run_side_by_side(
                    exe, path, python, ref, c, repeat, a.moves, firsts,
                    threads, count)
                blas.setdefault(label, refs[label]["blas"])
            problems = []
            for label, korva in korvas.items():
                problems += ["%s: %s" % (label, p)
                             for p in verify(c, korva, refs)]
            for p in problems:
                failures.append("%s: %s" % (c["name"], p))
                print("[%s] MISMATCH %s" % (c["name"], p), file=sys.stderr)
            results.append({"case": c, "generate_s": gen_s, "korva": korvas,
                            "numpy": refs, "problems": problems})
            mb = 1.0 / 1024.0
            for label, count in (("1-thread", 1), ("all-cores", ncores)):
                korva, r = korvas[label], refs[label]
                name = c["label"]
                if korva.get("move_kind") == "reupdate":
                    name += " (*)"
                rows.append([name, c["precision"], c["modes"],
                             "%d" % korva["first_points"], "%d" % count,
                             korva["first_update_s"],
                             korva["first_update_cold_s"],
                             korva["first_peak_rss_kb"] * mb,
                             korva["move_s"], korva["move_peak_rss_kb"] * mb,
                             r["first_update_s"], r["product_s"],
                             r["peak_rss_kb"] * mb,
                             korva["move_s"] / r["product_s"],
                             korva["first_update_s"] / r["first_update_s"]])
            if gen_s > 60:
                notes.append("generating %s took %.0f s (not part of any "
                             "timing)" % (c["name"], gen_s))
    except (RuntimeError, ValueError, OSError) as e:
        failures.append(str(e))
    finally:
        if tmp is not None:
            tmp.cleanup()

    if a.json:
        with open(a.json, "w") as fh:
            json.dump({"cores": ncores, "blas": blas, "results": results,
                       "failures": failures}, fh, indent=1)

    report_lines = []

    def report(line=""):
        print(line)
        report_lines.extend(str(line).split("\n"))

    env_notes = ", ".join("%s=%s" % (k, os.environ[k])
                          for k in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")
                          if k in os.environ) or "none set"
    report("cores: %d; BLAS: %s; OpenBLAS overrides in environment: %s"
           % (ncores, "; ".join(
               "%s: %s %s, kernel %s, %s thread(s)"
               % (k, v.get("library"), v.get("version") or "", v.get("kernel"),
                  v.get("threads")) for k, v in blas.items()) or "-",
              env_notes))
    if a.quick:
        report("quick sizes: the timings only show that the harness runs")
    report()
    report(table(rows))
    report()
    report("Times in seconds: first update best of %d korva_bench runs of %d "
           "first updates each (a new document each time, in one process, as "
           "numpy repeats its own in one process); first update cold: the "
           "first of them, in a process that has opened no file yet; move "
           "best of %d changes in each; numpy best of 10 to 30 runs in "
           "each of as many processes, each run in turn with one of "
           "korva_bench's. "
           "threads: reconstruction threads of korva_bench and OpenBLAS "
           "threads of numpy; each ratio divides by numpy on as many threads "
           "(move: the product alone; first: the product and the product "
           "cells' points, connectivity and offsets). "
           "MB = 2^20 bytes of peak resident memory of the whole process."
           % (repeat, firsts, a.moves))
    if any(r[0].endswith("(*)") for r in rows):
        report("(*) no fixed dim: the second step is a forced re-update "
               "(Modified + Update), not a fixed-value change.")
    for n in notes:
        report("note: " + n)
    if failures:
        print()
        print("FAILED: %d problem(s):" % len(failures))
        for f in failures:
            print("  " + f)
        return 1
    report("checksums: all %d case(s) agree with numpy." % len(rows))
    if a.markdown:
        from markdown_section import measured_at, replace_section
        replace_section(a.markdown, "run_bench",
                        [measured_at(HERE), ""] + report_lines)
    return 0


if __name__ == "__main__":
    sys.exit(main())
