#!/bin/sh
# Renders the manual page as man(1) does, with every groff warning enabled,
# and fails if anything at all is written to standard error. Exits 77
# (skipped) where man or groff is not installed.
page=$1
if ! command -v man >/dev/null 2>&1 || ! command -v groff >/dev/null 2>&1; then
    echo "man or groff is not installed: skipped"
    exit 77
fi
rendered=$(mktemp) || exit 1
trap 'rm -f "$rendered"' EXIT
warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings=w -l "$page" 2>&1 >"$rendered")
status=$?
if [ "$status" -ne 0 ] || [ -n "$warnings" ]; then
    echo "man exited with $status and wrote:"
    echo "$warnings"
    exit 1
fi
# The page rendered into its sections, not into nothing.
for section in NAME SYNOPSIS DESCRIPTION DIALOGUE OUTPUT DIAGNOSTICS "EXIT STATUS" EXAMPLES LIMITS; do
    if ! grep -q "^$section\$" "$rendered"; then
        echo "section $section missing from the rendered page"
        exit 1
    fi
done
