"""Checks an installed npgc from outside the source tree, for CI:

    python3 check_import.py FOLDER TOOL EXAMPLES

npgc must be imported from FOLDER (an install's site folder), and its lines
for examples/egg.txt and chicken.txt with seed 42 must be the tool's."""

import os
import pathlib
import subprocess
import sys


def main():
    folder, tool, examples = (pathlib.Path(a).resolve() for a in sys.argv[1:4])
    import npgc

    where = pathlib.Path(npgc.__file__).resolve().parent
    if where.parent != folder:
        sys.exit(f"check_import: npgc came from {where}, not from {folder}")
    read = lambda name: [float(t) for t in (examples / name).read_text().split()]
    lines = npgc.scan(read("egg.txt"), read("chicken.txt"), 42).lines()
    done = subprocess.run([str(tool)], input="egg.txt\nchicken.txt\n42\n", cwd=examples,
                          capture_output=True, text=True, check=True)
    if lines != done.stderr.splitlines():
        sys.exit(f"check_import: npgc {npgc.__version__} from {where} gives other lines than the tool")
    print(f"npgc {npgc.__version__} from {where}: the tool's lines")


if __name__ == "__main__":
    main()
