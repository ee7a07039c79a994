#!/usr/bin/env bash
# Runs the R package's testthat tests against the package make r installed in
# BUILD/r-lib; exit 77 (skipped) with a message when it is not built or R or
# testthat is missing.
# run_tests.sh SOURCE_DIR BUILD_DIR PROGRAM
set -euo pipefail
src=$1 build=$2 program=$3
if [ ! -f "$build/r-lib/moldanix/DESCRIPTION" ]; then
  echo "the R package is not built, so its tests are skipped: make r (needs Debian's r-base-dev, r-cran-rcpp, r-cran-testthat)"
  exit 77
fi
if ! command -v Rscript >/dev/null || ! Rscript -e 'quit(status = !requireNamespace("testthat", quietly = TRUE))' >/dev/null 2>&1; then
  echo "Rscript or testthat is missing, so the R package's tests are skipped (apt-get install r-base-dev r-cran-testthat)"
  exit 77
fi
export R_LIBS="$build/r-lib" MOLDANIX_SOURCE_DIR="$src" MOLDANIX_BINARY="$program"
Rscript -e 'library(moldanix); testthat::test_dir(file.path(Sys.getenv("MOLDANIX_SOURCE_DIR"), "r", "moldanix", "tests", "testthat"), stop_on_failure = TRUE)'
