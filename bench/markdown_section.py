"""Writes a benchmark's table into its marked section of a Markdown file, with the date and
the commit it was measured at, so that the published table is always the script's own output.

A section is everything between the lines "<!-- begin NAME -->" and "<!-- end NAME -->".
"""
import datetime
import subprocess
from pathlib import Path


def measured_at(folder):
    """"Measured on DATE at commit HASH" for the work tree holding folder."""
    try:
        commit = subprocess.run(["git", "-C", str(folder), "rev-parse", "--short", "HEAD"],
                                capture_output=True, text=True, check=True).stdout.strip()
        dirty = subprocess.run(["git", "-C", str(folder), "status", "--porcelain",
                                "--untracked-files=no"],
                               capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        commit, dirty = "unknown", ""
    return "Measured on %s at commit %s%s." % (
        datetime.date.today().isoformat(), commit, " (with uncommitted changes)" if dirty else "")


def replace_section(path, name, lines):
    """Puts lines (without line ends) into the section NAME of the Markdown file at path."""
    path = Path(path)
    begin, end = "<!-- begin %s -->" % name, "<!-- end %s -->" % name
    text = path.read_text().split("\n")
    if begin not in text or end not in text or text.index(end) < text.index(begin):
        raise ValueError("%s has no section %s (lines %r and %r)" % (path, name, begin, end))
    first, last = text.index(begin), text.index(end)
    path.write_text("\n".join(text[:first + 1] + list(lines) + text[last:]))
