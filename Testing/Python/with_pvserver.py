"""Runs a pvpython test script against a pvserver on loopback, serial or under mpiexec.

Usage: with_pvserver.py [--ranks N --mpiexec MPIEXEC] [--no-server-errors] PVSERVER PVPYTHON
                       SCRIPT ARGS...
The script gets --server localhost:PORT appended; the server is stopped afterwards. With
--no-server-errors, an error the server reports fails the run.
"""
import argparse
import os
import socket
import subprocess
import sys
import threading
import time


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def clean_environment():
    """The environment without the MPI job variables of an MPI-initialised parent (pvpython),
    which would make a child mpiexec believe it runs inside that job."""
    prefixes = ("OMPI_", "PMIX_", "OPAL_", "ORTE_", "HYDRA_", "PMI_")
    return {k: v for k, v in os.environ.items() if not k.startswith(prefixes)}


def server_command(args, port):
    command = [args.pvserver, "--force-offscreen-rendering", "--server-port=%d" % port]
    if args.ranks <= 1:
        return command
    # Open MPI binds each of two processes to one core, where all the threads of a process
    # would then take turns.
    launcher = [args.mpiexec, "-n", str(args.ranks), "--bind-to", "none"]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        launcher += ["--allow-run-as-root", "--oversubscribe"]
    return launcher + command


def wait_for_server(server, deadline):
    """Reads the server's output until it accepts connections."""
    for line in server.stdout:
        sys.stdout.write("[server] " + line)
        if "Accepting connection" in line:
            return True
        if time.time() > deadline:
            break
    return False


def show_server_output(server, errors):
    """Echoes the server's lines, and collects those of VTK's errors."""
    for line in server.stdout:
        sys.stdout.write("[server] " + line)
        if "ERR|" in line or "ERROR:" in line:
            errors.append(line.strip())


def stop(server):
    server.terminate()
    try:
        server.wait(timeout=20)
    except subprocess.TimeoutExpired:
        server.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ranks", type=int, default=1)
    parser.add_argument("pvserver")
    parser.add_argument("pvpython")
    parser.add_argument("--mpiexec", default="mpiexec")
    parser.add_argument("--no-server-errors", action="store_true",
                        help="fail when the server reports an error")
    parser.add_argument("script", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    script = args.script

    port = free_port()
    environment = clean_environment()
    server = subprocess.Popen(server_command(args, port), stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, env=environment)
    try:
        if not wait_for_server(server, time.time() + 60):
            print("the server did not start")
            return 1
        # Keep showing what the server prints (its errors belong to the test's output).
        errors = []
        reader = threading.Thread(target=show_server_output, args=(server, errors), daemon=True)
        reader.start()
        client = subprocess.run([args.pvpython, "--force-offscreen-rendering"] + script +
                                ["--server", "localhost:%d" % port], timeout=600,
                                env=environment)
        if client.returncode == 0 and args.no_server_errors:
            stop(server)
            reader.join(timeout=20)
            if errors:
                print("the server reported %d errors, the first: %s" % (len(errors), errors[0]))
                return 1
        return client.returncode
    finally:
        stop(server)


if __name__ == "__main__":
    sys.exit(main())
