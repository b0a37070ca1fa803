"""The module's lines are the console tool's, byte for byte, on the fixed
inputs CI checks every target with (.ci/fixed-inputs.sh): the dialogue's
with the defaults, the command line's with a case's options."""

import warnings

import npgc

from conftest import module_options, read_series, run_tool


def test_the_tools_lines_on_every_fixed_input(tool, fixed_inputs):
    folder, cases = fixed_inputs
    compared, differing = 0, []
    for first, second, seed, options in cases:
        status, tool_lines = run_tool(tool, folder, first, second, seed, options)
        if status != 0:
            continue  # refused by the tool's reader (a Ctrl-Z byte): no lines to compare
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", npgc.NpgcWarning)  # the levels, the persistent pair
            result = npgc.scan(read_series(folder / first), read_series(folder / second), int(seed),
                               **module_options(options, folder))
        compared += 1
        if result.lines() != tool_lines:
            differing.append((first, second, seed, options, result.lines(), tool_lines))
    assert not differing, "\n".join(
        f"{f} {s} {seed} {' '.join(o)}:\n  module {m}\n  tool   {t}" for f, s, seed, o, m, t in differing)
    assert compared >= len(cases) - 1
    assert any(options for *_, options in cases), "no fixed input runs the command line's options"
    assert any("--condition" in options for *_, options in cases), "no fixed input runs a condition"


def test_seed_wraps_modulo_2_to_the_32_as_the_tools_does(tool, egg_chicken):
    from conftest import EXAMPLES
    x, y = egg_chicken
    # The tool reads 4294967338 as 42 and -4294967254 as 42 too.
    for typed in ("4294967338", "-4294967254", "2147483648"):
        status, tool_lines = run_tool(tool, EXAMPLES, "egg.txt", "chicken.txt", typed)
        assert status == 0
        result = npgc.scan(x, y, int(typed))
        assert result.lines() == tool_lines, typed
    assert npgc.scan(x, y, 2147483648).seed == -2147483648
    assert npgc.scan(x, y, 4294967338).seed == 42
