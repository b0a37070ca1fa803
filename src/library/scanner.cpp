// npgc::scan and the scanner's life: its threads obtained, one scan at a
// time, the pairs checked before any work; the schedule (schedule.h) puts
// the scans on the threads.
#include <atomic>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/fast_scan.h"
#include "library/memory_budget.h"
#include "library/progress.h"
#include "library/schedule.h"
#include "library/tested_series.h"
#include "library/threads.h"

namespace npgc {

namespace detail {

result unchecked_scan(const double *first, const double *second, int n, std::int32_t seed,
                      const options &opts, const scan_policy &policy, condition_series conditions) {
    scan_memory memory;
    const int k = static_cast<int>(conditions.size());
    const int threads = threads_within(n, scan_threads(n, opts.threads), policy.cap(), k);
    owned_pool pool = obtain_pool_and_memory(n, threads, &memory, 0, k);
    progress_state state(opts, 1);
    return fast_scan(first, second, n, seed, opts, pool.get(), &memory, reporting_hook(&state), 0, conditions);
}

result unchecked_scan(const double *first, const double *second, int n, std::int32_t seed,
                      const options &opts, condition_series conditions) {
    return unchecked_scan(first, second, n, seed, opts, scan_policy{}, conditions);
}

result unchecked_scan(const double *first, const double *second, int n, std::int32_t seed,
                      const options &opts) {
    return unchecked_scan(first, second, n, seed, opts, scan_policy{}, condition_series{});
}

}  // namespace detail

result scan(std::span<const double> first, std::span<const double> second, std::int32_t seed,
            const options &opts, condition_series conditions) {
    const detail::tested_pair tested(first, second, opts, conditions);
    result r = detail::unchecked_scan(tested.first(), tested.second(), tested.length(), seed, opts,
                                      tested.conditions());
    tested.record(&r);
    return r;
}

// The scanner's schedule, and the mark of the one scan it runs at a time.
struct scanner::impl {
    std::atomic<bool> scanning{false};
    detail::scan_schedule schedule;

    explicit impl(int threads) : schedule(threads) {}

    // The scanner's turn for one scan, taken by scan and scan_many: refused
    // with logic_error while another holds it, or on a moved-from scanner.
    class turn {
    public:
        turn(impl *self, const char *call) : self_(self) {
            const std::string name = std::string("npgc::scanner::") + call;
            if (self == nullptr) throw std::logic_error(name + ": the scanner has been moved from");
            if (self->scanning.exchange(true, std::memory_order_acquire))
                throw std::logic_error(name + ": called while the same scanner is scanning (from its "
                                              "progress callback or from another thread); a scanner "
                                              "runs one scan at a time");
        }
        turn(const turn &) = delete;
        turn &operator=(const turn &) = delete;
        ~turn() { self_->scanning.store(false, std::memory_order_release); }

    private:
        impl *self_;
    };
};

scanner::scanner(int threads) {
    if (threads < 0 || threads > THREADS_MAX) throw option_error("threads", std::to_string(threads));
    const int count = threads > 0 ? threads : detail::automatic_thread_limit();
    impl_ = std::make_unique<impl>(count);
}

namespace {

// Destroying, assigning to or moving from a scanner in the middle of its
// scan would pull its threads and memory from under it: std::terminate, as
// for a joinable std::thread.
template <typename Impl>
void not_while_scanning(const std::unique_ptr<Impl> &self) {
    if (self != nullptr && self->scanning.load(std::memory_order_acquire)) std::terminate();
}

}  // namespace

scanner::~scanner() { not_while_scanning(impl_); }

scanner::scanner(scanner &&other) noexcept {
    not_while_scanning(other.impl_);
    impl_ = std::move(other.impl_);
}

scanner &scanner::operator=(scanner &&other) noexcept {
    not_while_scanning(impl_);
    not_while_scanning(other.impl_);
    impl_ = std::move(other.impl_);
    return *this;
}

int scanner::threads() const { return impl_ != nullptr ? impl_->schedule.threads() : 0; }

result scanner::scan(std::span<const double> first, std::span<const double> second,
                     std::int32_t seed, const options &opts, condition_series conditions) {
    const impl::turn mine(impl_.get(), "scan");
    const detail::tested_pair tested(first, second, opts, conditions);
    detail::progress_state state(opts, 1);
    result r = impl_->schedule.scan_one(tested.first(), tested.second(), tested.length(), seed, opts, &state,
                                        tested.conditions());
    tested.record(&r);
    return r;
}

std::vector<result> scanner::scan_many(std::span<const pair_input> pairs, const options &opts) {
    const impl::turn mine(impl_.get(), "scan_many");
    const detail::tested_pairs tested(pairs, opts);
    pairs = tested.inputs();  // from here on the pairs as tested
    std::vector<result> results(pairs.size());
    detail::progress_state state(opts, pairs.size());
    impl_->schedule.scan_pairs(pairs, opts, results, &state);
    tested.record(&results);
    return results;
}

detail::scan_policy &detail::scanner_seams::policy(scanner &s) {
    if (s.impl_ == nullptr) throw std::logic_error("npgc::scanner: the scanner has been moved from");
    return s.impl_->schedule.policy;
}

}  // namespace npgc
