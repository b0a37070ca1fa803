// The common causes of a token that is not a number, as data exported from
// spreadsheets, statistics packages and editors shows them.
#include <cstring>

#include "messages.h"
#include "reader/series.h"

namespace npgc {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_letter(char c) { return lower(c) >= 'a' && lower(c) <= 'z'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when the token is one of the words, letters compared without regard
// to case.
bool is_one_of(const char *token, int length, const char *const *words) {
    for (; *words != nullptr; ++words) {
        const char *word = *words;
        if (static_cast<int>(std::strlen(word)) != length) continue;
        int i = 0;
        while (i < length && lower(token[i]) == word[i]) ++i;
        if (i == length) return true;
    }
    return false;
}

const char *const MISSING_WORDS[] = {"na", "n/a", "#n/a", "nan", "null", "none", "-", "\"\"", "''",
                                     nullptr};
const char *const INFINITY_WORDS[] = {"inf", "infinity", "+inf", "-inf", nullptr};

// "1.5" or '1.5': a number between two equal quote characters.
bool is_quoted_number(const char *token, int length) {
    return length >= 3 && (token[0] == '"' || token[0] == '\'') && token[length - 1] == token[0] &&
           is_number_token(token + 1, length - 2);
}

// 1,5 or 1,234.5 or 3581,418591: only digits, signs, points and commas, with
// at least one comma.
bool has_commas(const char *token, int length) {
    bool comma = false;
    for (int i = 0; i < length; ++i) {
        const char c = token[i];
        if (c == ',') comma = true;
        else if (!is_digit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return comma;
}

// 2020-01-31, 31/01/2020, 01.02.2020: groups of digits joined by single
// dashes, slashes or points, which together form no number.
bool is_date(const char *token, int length) {
    if (length == 0 || !is_digit(token[0]) || !is_digit(token[length - 1])) return false;
    bool joined = false;
    for (int i = 0; i < length; ++i) {
        const char c = token[i];
        if (is_digit(c)) continue;
        if (c != '-' && c != '/' && c != '.') return false;
        if (!is_digit(token[i - 1])) return false;  // two joins in a row
        joined = true;
    }
    return joined && !is_number_token(token, length);
}

bool has_letter(const char *token, int length) {
    for (int i = 0; i < length; ++i)
        if (is_letter(token[i])) return true;
    return false;
}

}  // namespace

token_hint hint_for_token(const char *token, int length, long long line) {
    if (is_one_of(token, length, MISSING_WORDS)) return HINT_MISSING;
    if (is_one_of(token, length, INFINITY_WORDS)) return HINT_INFINITY;
    if (is_quoted_number(token, length)) return HINT_QUOTES;
    if (has_commas(token, length)) return HINT_COMMA;
    if (is_date(token, length)) return HINT_DATE;
    if (line == 1 && has_letter(token, length)) return HINT_HEADER;
    return HINT_NONE;
}

}  // namespace npgc
