// Notices: when a study's results call for one, and its sentence. The
// sentences of the command line's warnings are its own, word for word, so
// that every front end can word them from here.
#include <charconv>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "library/study_notices.h"

namespace npgc {

namespace {

// The least p-value is 1 / (R + 1); a lone discovery at 0.05 among m tests
// needs it at most 0.05 / m: R + 1 >= 20 m.
constexpr std::int64_t LEVEL_INVERSE = 20;
// The stop_after the advice for more replicates suggests.
constexpr int ADVISED_STOP_AFTER = 10;

// NaN and the infinities are worded first, so the same text comes out on every platform. A
// negative precision selects the overload of to_chars that takes no format, so format counts only
// when precision is 0 or more. to_chars ignores the locale: the decimal mark is always a point.
std::string written(double x, std::chars_format format, int precision) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    char text[64];
    const auto end = precision < 0 ? std::to_chars(text, text + sizeof text, x).ptr
                                   : std::to_chars(text, text + sizeof text, x, format, precision).ptr;
    // to_chars writes no terminating null, so the string is built from the two pointers.
    return std::string(text, end);
}

// The shortest decimal that reads back as x.
std::string shortest(double x) { return written(x, std::chars_format::general, -1); }
// Three significant digits, as the KPSS statistic is shown.
std::string three_digits(double x) { return written(x, std::chars_format::general, 3); }
// Two decimals, as autocorrelations and correlations are shown.
std::string two_decimals(double x) { return written(x, std::chars_format::fixed, 2); }

// An empty string means that the caller gave no wording, so the notice's own text stands; a caller
// cannot ask for an empty name this way.
std::string or_default(const std::string &given, const std::string &otherwise) {
    return given.empty() ? otherwise : given;
}

// The command line's spelling of an option: "--max-lag", "--replicates 119".
std::string command_line_option(const std::string &option, const std::string &value) {
    std::string spelt = "--" + option;
    // The underscores are replaced before the value is appended, so a value keeps its own:
    // "stop_after" with "10" becomes "--stop-after 10".
    for (char &c : spelt)
        if (c == '_') c = '-';
    return value.empty() ? spelt : spelt + " " + value;
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string> &items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The separator goes before each item but the first, and the last item takes " and ": two
        // items never get a comma, one item stands alone and no items give an empty text.
        if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

// "-2", "-2 and 3", "-2, -1 and 3".
std::string listed(const std::vector<int> &lags) {
    std::vector<std::string> items;
    for (const int lag : lags) items.push_back(std::to_string(lag));
    return listed(items);
}

// The conditioning series of a notice: the wording's names, else the
// notice's, else their count ("1 condition", "3 conditions").
std::string conditions_named(const notice &n, const notice_wording &w) {
    // A list of names counts only when it has exactly one name, not empty, for each condition.
    // With 3 conditions and 2 names the whole list is passed over, so the sentence never names
    // fewer series than were conditioned on.
    const auto whole = [&n](const std::vector<std::string> &names) {
        if (names.size() != static_cast<std::size_t>(n.conditions)) return false;
        for (const std::string &name : names)
            if (name.empty()) return false;
        return true;
    };
    // Without the test for a count above 0, an empty list would pass as whole for 0 conditions and
    // the sentence would have a gap where the names belong.
    if (n.conditions > 0 && whole(w.conditions)) return listed(w.conditions);
    if (n.conditions > 0 && whole(n.condition_names)) return listed(n.condition_names);
    return std::to_string(n.conditions) + (n.conditions == 1 ? " condition" : " conditions");
}

}  // namespace

const char *notice_kind_name(notice_kind kind) {
    switch (kind) {
        case notice_kind::column_left_out: return "column_left_out";
        case notice_kind::rows_dropped: return "rows_dropped";
        case notice_kind::degenerate_epsilon: return "degenerate_epsilon";
        case notice_kind::non_stationary: return "non_stationary";
        case notice_kind::persistent_comovement: return "persistent_comovement";
        case notice_kind::no_null: return "no_null";
        case notice_kind::too_few_replicates: return "too_few_replicates";
        case notice_kind::near_singular_prefilter: return "near_singular_prefilter";
        case notice_kind::sparse_conditions: return "sparse_conditions";
    }
    // A value that matches no case gets a name here, where describe throws for it.
    return "unknown";
}

// Builds the sentence from the notice's numbers and the caller's wording: names and the position
// fall back to the notice's own when the wording leaves them empty, and option names go through
// the local option function. Each case returns its whole sentence, so the end of the function is
// reached only by a kind without a case.
std::string describe(const notice &n, const notice_wording &w) {
    const std::string first = or_default(w.first, n.first), second = or_default(w.second, n.second);
    // Only the non-stationary sentence speaks of a single series of the pair; any series number
    // but 2 means the first.
    const std::string subject = n.series == 2 ? second : first;
    const std::string position = or_default(w.position, "row " + std::to_string(n.row));
    // A front end that sets w.option spells options its own way; otherwise they appear as on the
    // command line. An empty value asks for the name of the option alone.
    const auto option = [&w](const std::string &name, const std::string &value) {
        return w.option ? w.option(name, value) : command_line_option(name, value);
    };
    switch (n.kind) {
        case notice_kind::column_left_out:
            if (n.reason == left_out_reason::no_values) return first + " is left out: it holds no values";
            // These three reasons are guesses that a column is no series, made from its name, its
            // header or its steps, so their sentence also tells how to have it tested after all. A
            // column without values gets no such advice.
            if (n.reason == left_out_reason::time_name || n.reason == left_out_reason::row_names ||
                n.reason == left_out_reason::equal_steps) {
                const char *why = n.reason == left_out_reason::time_name ? "its name is that of a time or an index"
                                  : n.reason == left_out_reason::row_names
                                      ? "its header cell is empty, as over the row names a table was written with"
                                      : "its values rise in equal steps, as a time or an index does";
                return first + " is left out: " + why + ", not a series; to test it, give it in " +
                       option("columns", "");
            }
            // Whatever reason is left is worded as a first value that is not a number, which needs
            // n.text and the position to be filled in.
            return first + " is left out: its first value, '" + n.text + "' on " + position + ", is not a number";
        case notice_kind::rows_dropped:
            return "dropped " + std::to_string(n.dropped) + (n.dropped == 1 ? " row" : " rows") +
                   " with a missing cell (the first on " + position + ")";
        case notice_kind::degenerate_epsilon: {
            // The names come from first_name and second_name of the wording here, not from its
            // first and second as in most other cases.
            const std::string a = or_default(w.first_name, n.first), b = or_default(w.second_name, n.second);
            // The sign of the lags gives the direction: negative lags are those of the first
            // series to the second, so -1 gives "a -> b" and 1 gives "b -> a".
            const std::string direction = n.direction < 0 ? a + " -> " + b : b + " -> " + a;
            const std::string epsilon = shortest(n.epsilon);
            // The two outcomes need opposite advice: with no statistic epsilon is too small, with
            // the statistic 0 it is too large.
            if (n.undefined)
                return "no lag of " + direction + " has a statistic: at epsilon " + epsilon +
                       " too few delay vectors are close; a larger " + option("epsilon", "") + " may give one";
            return "every lag of " + direction + " has the statistic 0: at epsilon " + epsilon +
                   " every delay vector is close to every other, and " +
                   (n.stopped ? "every replicate ties with it, so every p-value is 1"
                              : "the p-values are only tie-break draws") +
                   "; a smaller " + option("epsilon", "") + " may give a test";
        }
        case notice_kind::non_stationary: {
            std::string text = subject + " may be non-stationary (KPSS level statistic " + three_digits(n.kpss) +
                               ", above " + shortest(KPSS_CRITICAL_1_PERCENT) + ", its 1% critical value)";
            // With no transform yet, the advice is to test log differences. With one already
            // applied, that advice would be of no use, so the sentence names the transform in
            // force and points to other causes.
            if (n.transform == transform::none)
                return text + "; if these are prices or other levels, test their changes with " +
                       option("transform", transform_name(transform::log_diff));
            return text + " even under " + option("transform", transform_name(n.transform)) +
                   "; look for a trend, a break or a change of variance in its changes before trusting the "
                   "p-values";
        }
        case notice_kind::persistent_comovement:
            return first + " and " + second + " are persistent and move together at the same time (autocorrelations " +
                   two_decimals(n.autocorrelation_first) + " and " + two_decimals(n.autocorrelation_second) +
                   ", same-time correlation " + two_decimals(n.correlation) +
                   "); the default null may find causality that is not there: give " +
                   option("null", null_name(null_model::residual));
        case notice_kind::no_null: {
            // The number of lags decides both "lag" or "lags" and the verb at the end, so the two
            // must change together.
            const bool one = n.lags.size() == 1;
            return std::string(one ? "at lag " : "at lags ") + listed(n.lags) + " of " + first + " and " + second +
                   " the residual null's regression on the target had no fit, so " +
                   (one ? "the lag has" : "these lags have") + " no p-value";
        }
        case notice_kind::too_few_replicates: {
            const std::string m = std::to_string(n.family);
            // The sum is made in 64 bits, so that adding 1 cannot overflow an int count of
            // replicates. With 99 replicates the smallest p-value is 1/100, shown as 0.01.
            const double smallest = 1.0 / static_cast<double>(static_cast<std::int64_t>(n.replicates) + 1);
            // The family must be above 0, which study_notices makes sure of before it makes this
            // notice. For 10 tests the threshold is 0.05/10 = 0.005.
            const double threshold = 0.05 / static_cast<double>(n.family);
            const std::string start = "with " + std::to_string(n.replicates) + " replicates the smallest p-value is " +
                                      three_digits(smallest) + ", too large for a lone discovery among " + m +
                                      " tests to pass at 0.05 under any adjustment (it needs at most 0.05/" + m +
                                      ", about " + three_digits(threshold) + ")";
            // More replicates are advised only when that many may be asked for; above
            // REPLICATES_MAX the one way left is a smaller family.
            if (n.needed <= REPLICATES_MAX)
                return start + "; use more replicates (" + option("replicates", std::to_string(n.needed)) +
                       " or more, and " + option("stop_after", std::to_string(ADVISED_STOP_AFTER)) +
                       " keeps their cost down) or a smaller family (a smaller " + option("max_lag", "") + ")";
            return start + "; that takes " + std::to_string(n.needed) + " replicates, more than " +
                   std::to_string(REPLICATES_MAX) + ", so test a smaller family (fewer columns, a smaller " +
                   option("max_lag", "") + ")";
        }
        case notice_kind::near_singular_prefilter:
            return "the VAR(" + std::to_string(n.prefilter_lags) + ") prefilter of " + first + " and " + second +
                   " is near singular (condition estimate " + three_digits(n.condition) + ", above " +
                   shortest(PREFILTER_CONDITION_WARNING) +
                   "): the series and their past values are nearly linearly dependent, and its residuals may have "
                   "lost many digits; drop a series that another nearly determines, or give fewer " +
                   option("prefilter_lags", "");
        case notice_kind::sparse_conditions: {
            const std::string a = or_default(w.first_name, n.first), b = or_default(w.second_name, n.second);
            const std::string direction = n.direction < 0 ? a + " -> " + b : b + " -> " + a;
            const std::size_t without = n.lags.size();
            // When the lags without a statistic are all those tested, the subject is "no lag of";
            // otherwise it is a count, such as "3 of the 4 lags of".
            const std::string where = without == static_cast<std::size_t>(n.tested)
                                          ? "no lag of " + direction
                                          : std::to_string(without) + " of the " + std::to_string(n.tested) +
                                                " lags of " + direction;
            // A value of 0 for condition_lags is not "none": it stands for as many past values as
            // the lag under test.
            const std::string past = n.condition_lags == 0 ? "as many past values of each condition as the lag"
                                     : n.condition_lags == 1
                                         ? "1 past value of each condition"
                                         : std::to_string(n.condition_lags) + " past values of each condition";
            const bool all = without == static_cast<std::size_t>(n.tested);
            // The verb must fit the subject chosen above: "no lag ... has a statistic" but "3 of
            // the 4 lags ... have no statistic". The plural suits the notices study_notices makes,
            // since more than half but not all of the lags is at least 2.
            std::string text = "given " + conditions_named(n, w) + ", " + where +
                               (all ? " has a statistic" : " have no statistic") + ": at epsilon " + shortest(n.epsilon) +
                               " too few delay vectors are close in so many dimensions (the target's past and " +
                               past + ")";
            // At 1 past value the advice to take fewer has nothing left to offer, so only epsilon
            // and the number of conditions remain.
            if (n.condition_lags == 1)
                return text + "; even at " + option("condition_lags", "1") + ", a larger " + option("epsilon", "") +
                       " or fewer conditions may give one";
            return text + "; fewer past values of each condition (" + option("condition_lags", "1") +
                   ") or a larger " + option("epsilon", "") + " may give one";
        }
    }
    // Reached when the kind matches no case, as with a number cast to the enumeration; the error
    // carries that number.
    throw option_error("notice", std::to_string(static_cast<int>(n.kind)));
}

namespace detail {

// Walks pairs and results in step, up to the shorter of the two, and adds each pair's notices in a
// fixed order: its two directions, its series, then the pair as a whole. The notice on replicates
// concerns the family of tests, so it comes once, at the end.
std::vector<notice> study_notices(std::span<const named_pair> pairs, std::span<const result> results,
                                  const options &opts, std::optional<adjustment> a, std::int64_t family) {
    std::vector<notice> notices;
    std::set<int> warned;  // the columns already said to be non-stationary
    for (std::size_t k = 0; k < results.size() && k < pairs.size(); ++k) {
        const named_pair &p = pairs[k];
        const result &r = results[k];
        // Starts a notice with what ties it to the pair; the caller adds the fields its kind
        // needs, which describe then reads.
        const auto about = [&](notice_kind kind) {
            notice n;
            n.kind = kind;
            n.pair = static_cast<int>(k);
            n.first = p.first;
            n.second = p.second;
            return n;
        };
        // A direction whose every tested lag has no statistic, or the
        // statistic 0, tested nothing.
        for (const int sign : {-1, 1}) {
            // The flags start true and a single lag to the contrary clears them, so any is needed
            // to tell a direction without lags from one where every lag agrees. all_stopped starts
            // false when stop_after is 0, as no lag can then have stopped early.
            bool all_undefined = true, all_zero = true, all_stopped = opts.stop_after > 0, any = false;
            for (const lag_result &l : r.lags) {
                // The product is above 0 only for lags of this direction; lag 0 belongs to
                // neither.
                if (l.lag * sign <= 0) continue;
                any = true;
                all_undefined = all_undefined && std::isnan(l.statistic);
                // NaN does not equal 0, so one undefined lag clears all_zero, and a mix of
                // undefined lags and zeros is neither case.
                all_zero = all_zero && l.statistic == 0.0;
                // Every defined replicate ties with the statistic 0, so a
                // lag stopped exactly when H of them were defined.
                all_stopped = all_stopped && l.defined_replicates == opts.stop_after;
            }
            // With conditions, a direction without a statistic at most of
            // its lags: too many dimensions for its pairs to be close.
            if (r.conditions > 0) {
                notice n = about(notice_kind::sparse_conditions);
                for (const lag_result &l : r.lags)
                    if (l.lag * sign > 0 && std::isnan(l.statistic)) n.lags.push_back(l.lag);
                n.tested = 0;
                for (const lag_result &l : r.lags) n.tested += l.lag * sign > 0 ? 1 : 0;
                // More than half is needed: 3 of 5 lags give the notice (6 > 5), 2 of 4 do not (4
                // > 4 is false). With no lags in this direction, 0 > 0 is false too.
                if (2 * n.lags.size() > static_cast<std::size_t>(n.tested)) {
                    n.direction = sign;
                    n.epsilon = opts.epsilon;
                    n.conditions = r.conditions;
                    n.condition_names = p.condition_names;
                    n.condition_lags = r.condition_lags;
                    notices.push_back(std::move(n));
                    // Goes on to the other direction, so that this one does not also get the
                    // notice on epsilon. With conditions, a direction without any statistic always
                    // ends here; only one whose statistics are all 0 can go further.
                    continue;
                }
            }
            if (!any || (!all_undefined && !all_zero)) continue;
            notice n = about(notice_kind::degenerate_epsilon);
            n.direction = sign;
            n.undefined = all_undefined;
            // Set only for the statistic 0, where describe uses it to choose between p-values of 1
            // and tie-break draws.
            n.stopped = !all_undefined && all_stopped;
            n.epsilon = opts.epsilon;
            notices.push_back(std::move(n));
        }
        // A series unlikely to be stationary, once for each column.
        const double kpss[2] = {r.kpss_first, r.kpss_second};
        const int columns[2] = {p.first_column, p.second_column};
        for (int s = 0; s < 2; ++s) {
            // Columns are remembered across pairs, so one that takes part in many pairs is named
            // once. A negative column number cannot be told from another and is never remembered:
            // such a series may be named again for each pair.
            if (columns[s] >= 0 && warned.count(columns[s]) > 0) continue;
            // Written as a negation so that a NaN statistic is skipped as well. A column is
            // remembered only once it is warned of, so a value below the limit in one pair does
            // not silence a higher one in a later pair.
            if (!(kpss[s] > KPSS_CRITICAL_1_PERCENT)) continue;
            if (columns[s] >= 0) warned.insert(columns[s]);
            notice n = about(notice_kind::non_stationary);
            // Counts from 1, as describe expects when it picks the series to name.
            n.series = s + 1;
            n.column = columns[s];
            n.kpss = kpss[s];
            n.transform = r.transform;
            notices.push_back(std::move(n));
        }
        // Asked only under the source null, since the sentence advises changing to the residual
        // one.
        if (r.null == null_model::source &&
            source_null_may_mislead(r.autocorrelation_first, r.autocorrelation_second, r.correlation,
                                    r.tested_length)) {
            notice n = about(notice_kind::persistent_comovement);
            n.autocorrelation_first = r.autocorrelation_first;
            n.autocorrelation_second = r.autocorrelation_second;
            n.correlation = r.correlation;
            n.tested_length = r.tested_length;
            notices.push_back(std::move(n));
        }
        notice without = about(notice_kind::no_null);
        // Lag 0 is left out even when it has no null. The other lags go into a single notice for
        // the pair, both directions together, in the order of the results.
        for (const lag_result &l : r.lags)
            if (l.lag != 0 && !l.has_null) without.lags.push_back(l.lag);
        if (!without.lags.empty()) notices.push_back(std::move(without));
        // A NaN condition estimate fails the comparison and gives no notice.
        if (r.prefilter == prefilter::var && r.prefilter_condition > PREFILTER_CONDITION_WARNING) {
            notice n = about(notice_kind::near_singular_prefilter);
            n.prefilter_lags = r.prefilter_lags;
            n.condition = r.prefilter_condition;
            notices.push_back(std::move(n));
        }
    }
    const std::int64_t replicates = opts.replicates;
    // The adjustment's kind plays no part, only that one was asked for. A family of 6 needs 120 <=
    // R + 1, so 119 replicates pass without a notice; a family of 10 needs 200, so the same 119
    // give one.
    if (a.has_value() && family > 0 && replicates + 1 < LEVEL_INVERSE * family) {
        notice n;
        n.kind = notice_kind::too_few_replicates;
        n.replicates = opts.replicates;
        n.family = family;
        // The least R with R + 1 >= 20 times the family: 199 for 10 tests. It is worked out in 64
        // bits and may exceed REPLICATES_MAX, which describe checks for.
        n.needed = LEVEL_INVERSE * family - 1;
        notices.push_back(std::move(n));
    }
    return notices;
}

}  // namespace detail

}  // namespace npgc
