// Long series under the wide random source: the time per pair of time
// indices at n = 10^4 and 10^5 against n = 10^4 (the n^2 law), the peak
// resident memory of each scan, and 10^6 extrapolated from a measured part
// of its work; each n in a child process of its own (fork), so that each
// peak is that scan's. Printed as ratios measured in one run. Linux only.
//
//   build/bench/npgc_long_series [threads]     (default 4)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "npgc/npgc.h"

namespace {

// n values, every one distinct: a wide source's uniform draws turned into
// an AR(1) series x and a y driven by x's past.
void series(int n, std::vector<double> *x, std::vector<double> *y) {
    std::uint64_t s = 88172645463325252ull;
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<double>(s >> 11) * 0x1p-53 - 0.5;
    };
    x->assign(n, 0.0);
    y->assign(n, 0.0);
    for (int t = 1; t < n; ++t) {
        (*x)[t] = 0.5 * (*x)[t - 1] + next();
        (*y)[t] = 0.4 * (*x)[t - 1] + next();
    }
}

struct measured {
    double seconds;     // of the scan alone
    double pairs;       // pairs of time indices counted: statistics * (n - 1 - m) (n - m) / 2
    long peak_kib;      // peak resident memory of the child
};

// One scan of lags -1..1 (two tested lags) with `replicates` replicates.
measured run(int n, int replicates, int threads) {
    std::vector<double> x, y;
    series(n, &x, &y);
    npgc::options o;
    o.random_source = npgc::random_source::wide;
    o.max_lag = 1;
    o.replicates = replicates;
    o.threads = threads;
    const auto start = std::chrono::steady_clock::now();
    const npgc::result r = npgc::scan(x, y, 1, o);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r.lags.size() != 3) std::abort();
    const double rows = static_cast<double>(n - 2) * (n - 1) / 2.0;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {seconds, 2.0 * (replicates + 1) * rows, u.ru_maxrss};
}

// run() in a child, its figures through a pipe.
measured in_child(int n, int replicates, int threads) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const measured m = run(n, replicates, threads);
        if (write(fds[1], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    measured m{};
    if (read(fds[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) std::abort();
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return m;
}

}  // namespace

int main(int argc, char **argv) {
    const int threads = argc > 1 ? std::atoi(argv[1]) : 4;
    std::printf("npgc long series (random_source wide, lags -1..1), %d threads, %u CPUs on the machine\n",
                threads, std::thread::hardware_concurrency());
    struct plan {
        int n, replicates;
    };
    const plan plans[] = {{10000, 99}, {100000, 3}};
    measured base{};
    for (const plan &p : plans) {
        const measured m = in_child(p.n, p.replicates, threads);
        if (p.n == 10000) base = m;
        const double per = m.seconds / m.pairs, base_per = base.seconds / base.pairs;
        std::printf("n = %7d: %3d replicates, %8.2f s, %6.3f ns per pair (x %.2f of n = 10^4), peak %7.1f MiB\n",
                    p.n, p.replicates, m.seconds, 1e9 * per, per / base_per, m.peak_kib / 1024.0);
    }
    // 10^6: one scan of the same lags with 1 replicate is 4 statistics of
    // 5 10^11 pairs each; measured here is n = 3 10^5 with 1 replicate (a
    // measured ninth of its pairs' n^2), scaled by (10^6 / 3 10^5)^2.
    const measured part = in_child(300000, 1, threads);
    const double scale = (1e6 / 3e5) * (1e6 / 3e5);
    std::printf("n = 1000000 (extrapolated from n = 300000, 1 replicate, %.2f s, peak %.1f MiB): "
                "%.0f s a replicate per lag on %d threads, %.3f ns per pair (x %.2f of n = 10^4)\n",
                part.seconds, part.peak_kib / 1024.0, part.seconds * scale / 4.0, threads,
                1e9 * part.seconds / part.pairs, (part.seconds / part.pairs) / (base.seconds / base.pairs));
    return 0;
}
