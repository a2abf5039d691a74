"""Strong scaling of the reader on an MPI server: case (d) of run_bench.py (two space KORVA dims
of 3000 points, one fixed dim, 50 modes, double) on 1, 2 and 4 processes of one machine.

Run it with pvpython (from the source folder, after a build):

    pvpython bench/mpi_scaling.py --plugin build/lib/KORVATools/KORVATools.so [--quick]

For every number of processes it starts "mpiexec -n N pvserver" on loopback, connects a pvpython
client running this script, sets the setting "ReconstructionThreads" to cores / N, and times from
the client the first update of a reader (open, read, build and reconstruct its piece on every
process) and a move of the fixed value (reconstruction only), each until every process is done
(the data information of all pieces is gathered). The first update is the best of --repeat
readers, the move the best of --moves changes. Each is given twice: the reader's data pass (the
longest over the processes, from ParaView's timer log of the servers) and the client's wall time,
which adds the requests and the data information ParaView gathers after every update. The table
comes last on stdout.

Parallel efficiency compares core-seconds: (T1 x c1) / (TN x cN), where T is the wall time and
c = processes x threads the cores in use; 1 means that N processes with fewer threads each do as
well as one process on all its threads.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "examples"))
sys.path.insert(0, str(HERE.parent / "Testing" / "Python"))

import with_pvserver  # noqa: E402  (starts pvserver, serial or under mpiexec)

# Fixed dim 2 has nodes 1, 1.25, ..., 2: first update and moves between nodes.
FIRST_VALUE = 1.3
MOVE_VALUES = (1.8, 1.6)


def make_case(folder, points):
    import korvagen
    path = Path(folder) / ("d_%d.korva" % points)
    if not path.exists():
        korvagen.bench_1d(points, 50, precision="double").write(str(path), heavy="hdf5")
    return path


def client(args):
    """One measurement against the server of --server; prints one JSON line."""
    from paraview import servermanager, simple
    from paraview.benchmark import logbase
    host, port = args.server.rsplit(":", 1)
    simple.Connect(host, int(port))
    simple.LoadPlugin(args.plugin, remote=True)
    simple.LoadPlugin(args.plugin, remote=False)
    controller = servermanager.vtkSMParaViewPipelineController()
    controller.UpdateSettingsProxies(servermanager.ActiveConnection.Session)
    simple.GetSettingsProxy("KorvaSettings").SetPropertyWithName("ReconstructionThreads",
                                                                 args.threads)
    ranks = servermanager.ActiveConnection.GetNumberOfDataPartitions()

    def finished(reader):
        # Gathering the data information waits for every process.
        return reader.GetDataInformation().GetNumberOfPoints()

    def set_fixed(reader, value):
        fixed = list(reader.GetPropertyValue("KORVADimsMinRangeDataInfo"))
        fixed[2] = value
        reader.SetPropertyWithName("KORVADimsPosDataInfo", fixed)

    logbase.maximize_logs()
    firsts = []
    moves = []
    points = 0
    for _ in range(args.repeat):
        start = time.perf_counter()
        reader = simple.KORVAReader(FileName=args.file)
        reader.UpdatePipelineInformation()
        labels = reader.GetPropertyValue("VisualizationSpaceInfo")[0::2]
        reader.SetPropertyWithName("VisualizationSpaceStatus", labels[:2])
        set_fixed(reader, FIRST_VALUE)
        reader.UpdatePipeline()
        points = finished(reader)
        firsts.append(time.perf_counter() - start)
        for m in range(args.moves):
            set_fixed(reader, MOVE_VALUES[m % 2])
            start = time.perf_counter()
            reader.UpdatePipeline()
            finished(reader)
            moves.append(time.perf_counter() - start)
        simple.Delete(reader)
    logbase.get_logs()
    passes = reader_passes([log.lines for log in logbase.logs if log.component != "Client"])
    print(json.dumps({"ranks": ranks, "threads": args.threads, "points": points,
                      "first": min(firsts), "move": min(moves),
                      "first pass": min(p[0] for p in passes),
                      "move pass": min(t for p in passes for t in p[1:])}))


def reader_passes(server_logs):
    """Per reader, the times of its data passes (first update, then the moves), each the
    longest over the processes, from the timer log of ParaView's executives."""
    per_reader = {}
    for lines in server_logs:
        mine = {}
        for line in lines:
            # A deleted reader's label is reused; its id is not.
            match = re.search(r"Execute (KORVAReader\d+ id: \d+),\s+([0-9.eE+-]+) seconds", line)
            if match:
                mine.setdefault(match.group(1), []).append(float(match.group(2)))
        for name, times in mine.items():
            longest = per_reader.setdefault(name, [])
            for i, t in enumerate(times):
                if i < len(longest):
                    longest[i] = max(longest[i], t)
                else:
                    longest.append(t)
    return [times for times in per_reader.values() if len(times) > 1]


def measure(args, path, ranks, threads):
    port = with_pvserver.free_port()
    environment = with_pvserver.clean_environment()
    # One process is a plain pvserver, more run under mpiexec.
    command = with_pvserver.server_command(
        argparse.Namespace(pvserver=args.pvserver, ranks=ranks, mpiexec=args.mpiexec), port)
    server = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, env=environment)
    try:
        if not with_pvserver.wait_for_server(server, time.time() + 60):
            raise RuntimeError("the server did not start")
        result = subprocess.run(
            # --dr: the thread setting stays out of the user's saved settings.
            [args.pvpython, "--force-offscreen-rendering", "--dr", __file__, "--client",
             "--plugin", args.plugin, "--file", str(path), "--server", "localhost:%d" % port,
             "--threads", str(threads), "--repeat", str(args.repeat), "--moves",
             str(args.moves)], env=environment, capture_output=True, text=True, timeout=1200)
        lines = [line for line in result.stdout.splitlines() if line.startswith("{")]
        if result.returncode != 0 or not lines:
            raise RuntimeError("the client failed:\n" + result.stdout + result.stderr)
        return json.loads(lines[-1])
    finally:
        with_pvserver.stop(server)


def table(rows, cores, load):
    base = rows[0]
    cores0 = base["ranks"] * base["threads"]
    keys = ("first pass", "first", "move pass", "move")
    out = ["| processes | threads each | points | first update: reader s | client s | "
           "efficiency reader, client | move: reader s | client s | efficiency reader, client |",
           "|---|---|---|---|---|---|---|---|---|"]
    for row in rows:
        used = row["ranks"] * row["threads"]
        eff = {k: base[k] * cores0 / (row[k] * used) for k in keys}
        out.append("| %d | %d | %d | %.4g | %.4g | %.2f, %.2f | %.4g | %.4g | %.2f, %.2f |" % (
            row["ranks"], row["threads"], row["points"], row["first pass"], row["first"],
            eff["first pass"], eff["first"], row["move pass"], row["move"], eff["move pass"],
            eff["move"]))
    out.append("")
    out.append("cores: %d; load average before the run: %.1f %.1f %.1f" % ((cores,) + load))
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--pvserver", default="pvserver")
    parser.add_argument("--pvpython", default="pvpython")
    parser.add_argument("--mpiexec", default="mpiexec")
    parser.add_argument("--ranks", default="1,2,4")
    parser.add_argument("--cores", type=int, default=os.cpu_count())
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--moves", type=int, default=10)
    parser.add_argument("--quick", action="store_true", help="150-point dims: seconds")
    parser.add_argument("--scratch", default=None)
    # Client mode, run by main against each server.
    parser.add_argument("--client", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--server", help=argparse.SUPPRESS)
    parser.add_argument("--file", help=argparse.SUPPRESS)
    parser.add_argument("--threads", type=int, default=1, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.client:
        client(args)
        return 0
    args.plugin = os.path.abspath(args.plugin)
    scratch = args.scratch or tempfile.mkdtemp(prefix="korva-mpi-bench-")
    os.makedirs(scratch, exist_ok=True)
    load = os.getloadavg()
    path = make_case(scratch, 150 if args.quick else 3000)
    rows = []
    for ranks in (int(r) for r in args.ranks.split(",")):
        threads = max(1, args.cores // ranks)
        print("%d process(es), %d thread(s) each ..." % (ranks, threads), file=sys.stderr)
        rows.append(measure(args, path, ranks, threads))
    print(table(rows, args.cores, load))
    return 0


if __name__ == "__main__":
    sys.exit(main())
