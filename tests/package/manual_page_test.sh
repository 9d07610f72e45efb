#!/usr/bin/env bash
# The manual page formats without a single warning.
# Usage: manual_page_test.sh PAGE. Exits 77 (skipped) where groff is not installed.
set -euo pipefail

page=$1
if ! command -v groff >/dev/null; then
  echo "groff not found: skipped"
  exit 77
fi
warnings=$(groff -man -ww -z "$page" 2>&1)
if [[ -n $warnings ]]; then
  printf '%s\n' "$warnings"
  exit 1
fi
