"""Run inside ParaView's GUI (paraview --script=guide_window.py): sets up the shipped sample as
show_sample.py does, then makes the reader the active source and writes the file named by KORVA_READY so that a screenshot can be
taken of the finished window."""
import os

script = os.path.join(os.path.dirname(os.path.abspath(os.environ["KORVA_SHOW_SAMPLE"])),
                      "show_sample.py")
exec(compile(open(script).read(), script, "exec"))
SetActiveSource(reader)  # noqa: F821 (show_sample.py's reader): its panel is the one shown
open(os.environ["KORVA_READY"], "w").close()
