// npgc: a nonparametric Granger-causality test in both directions, with
// stationary-bootstrap p-values. Without arguments the dialogue reads two
// series and a seed and the lag scan writes one line per lag on standard
// error; with arguments the command line takes the inputs and options from
// them and writes its report on standard output.
#include <csignal>
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "driver/run.h"
#include "driver/driver.h"

int main(int argc, char **argv) {
#ifdef _WIN32
    // The same bytes in and out as on every other system: no CR written
    // before each LF, and no Ctrl-Z byte taken as the end of the answers.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
#ifdef SIGPIPE
    // A write to a pipe whose reader has gone fails with EPIPE, as any other
    // failed write does, and the run ends with its message and exit status 1,
    // not by the signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    if (argc > 1) return npgc::cli::run_command_line(argc, argv, stdin, stdout, stderr);
    static npgc::run_input input;  // two full-capacity series: too large for the stack
    if (npgc::run_dialogue(stdin, stdout, stderr, &input) != 0) return 1;
    const int status =
        npgc::run_lag_scan(input.first.values, input.second.values, input.n, input.seed, stderr);
    if (status != 0) return status;
    return npgc::check_prompts_written(stdout, input, stderr);
}
