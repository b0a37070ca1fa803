// The threads a scan runs on: as asked, or as many as the work keeps busy
// within the CPUs the process may use and NPGC_THREADS. Private to the
// library.
#pragma once

namespace npgc::detail {

// The threads to scan series of n values on for threads = requested: 1..
// THREADS_MAX as asked, or for 0 as many as the work keeps busy, at most the
// CPUs the process may use and at most NPGC_THREADS where that holds a
// whole number from 1 to THREADS_MAX.
int scan_threads(int n, int requested);

// The cap on automatic thread counts: the CPUs the process may use, capped
// by NPGC_THREADS. Throws bad_option (option "NPGC_THREADS") when the
// variable holds anything but a whole number from 0 to THREADS_MAX with
// blanks around it; an empty value, blanks alone or 0 leave the count
// uncapped.
int automatic_thread_limit();

// The thread cap NPGC_THREADS holds when its value is text, or 0 for none;
// throws as automatic_thread_limit does.
int thread_cap_from_text(const char *text);

}  // namespace npgc::detail
