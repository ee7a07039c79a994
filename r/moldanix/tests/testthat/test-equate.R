# The R package against the command line's CSV files, its refusals and warnings.

source_dir <- Sys.getenv("MOLDANIX_SOURCE_DIR")
program <- Sys.getenv("MOLDANIX_BINARY")
example_dat <- file.path(source_dir, "examples", "random_groups", "example.dat")

example_settings <- list(postsmoothing = c(0.05, 0.10, 0.25, 0.50, 0.75, 1.00), limit = 0.005,
                         new = c(2, 3, 4, 5, 6, 6), old = c(2, 3, 4, 5, 6, 4), scale = c(1, 36, 1))

test_that("the tables hold the command line's doubles", {
  skip_if(program == "" || source_dir == "", "MOLDANIX_BINARY and MOLDANIX_SOURCE_DIR are not set")
  dir <- tempfile("moldanix-r-")
  dir.create(dir)
  old <- setwd(dir)
  on.exit({
    setwd(old)
    unlink(dir, recursive = TRUE)
  })
  file.copy(file.path(source_dir, "examples", "random_groups", c("example.ctl", "example.dat")), dir)
  status <- system2(program, c("--csv", "--kernel", "gaussian", "--select", "--no-sas", "example.ctl"),
                    stdout = FALSE, stderr = FALSE)
  expect_equal(status, 0)
  d <- read_scores(example_dat)
  r <- do.call(equate, c(list(d$x, d$y, d$y_scale, kernel = "gaussian", select = TRUE), example_settings))
  expect_equal(names(r$tables), c("conversions", "distributions", "fit", "selection", "kernel",
                                  "kernel_summary"))
  for (suffix in names(r$tables)) {
    file <- file.path(dir, paste0("example_", suffix, ".csv"))
    expected <- utils::read.csv(file, colClasses = "character", check.names = FALSE, na.strings = character())
    got <- r$tables[[suffix]]
    expect_identical(names(got), names(expected), info = suffix)
    expect_equal(nrow(got), nrow(expected), info = suffix)
    for (name in names(expected)) {
      field <- expected[[name]]
      if (is.character(got[[name]])) {
        expect_identical(got[[name]], field, info = paste(suffix, name))
      } else {
        want <- suppressWarnings(as.numeric(field))
        want[field == ""] <- NA_real_
        want[field == "nan"] <- NaN
        # Exactly the same doubles: identical() tells NA from NaN and compares bits.
        expect_identical(got[[name]], want, info = paste(suffix, name))
      }
    }
  }
  out <- file.path(dir, "example.out")
  report <- strsplit(readChar(out, file.info(out)$size, useBytes = TRUE), "\n", fixed = TRUE)[[1]]
  drop <- function(lines) lines[!grepl("^(Input|Output) file:", lines)]
  expect_identical(drop(strsplit(r$report, "\n", fixed = TRUE)[[1]]), drop(report))
})

test_that("refusals are moldanix_error conditions with the code", {
  d <- read_scores(example_dat)
  cases <- list(list(change = list(postsmoothing = c(0.1, -0.2)), stage = "simulation", code = 34L),
                list(change = list(limit = 0.6), stage = "simulation", code = 35L),
                list(change = list(new = 2), stage = "simulation", code = 24L),
                list(change = list(postsmoothing = 1.5), stage = "check", code = 0L),
                list(change = list(bootstrap = 1), stage = "settings", code = 0L),
                list(change = list(kernel = "box"), stage = "settings", code = 0L),
                list(change = list(methods = c("mean", "circle")), stage = "control", code = 42L),
                list(change = list(methods = "tucker"), stage = "control", code = 42L),
                # as.integer() would make these 2, a seed of NA's bits and 3
                list(change = list(bootstrap = 2.5), stage = "settings", code = 0L),
                list(change = list(bootstrap = 20, seed = NA), stage = "settings", code = 0L),
                list(change = list(bootstrap = 20, threads = NA), stage = "settings", code = 0L),
                list(change = list(new = c(3.5, 4), old = c(3, 4)), stage = "settings", code = 0L),
                list(change = list(x = c(NA, d$x[-1])), stage = "simulation", code = 10L),
                list(change = list(postsmoothing = c(0.1, NaN)), stage = "control", code = 5L),
                # as.double() would take the level codes, TRUE and "yes" without a word
                list(change = list(x = factor(d$x)), stage = "settings", code = 0L),
                list(change = list(y = d$y > 0), stage = "settings", code = 0L),
                list(change = list(select = "yes"), stage = "settings", code = 0L),
                list(change = list(limit = c(0.1, 0.2)), stage = "settings", code = 0L))
  for (case in cases) {
    args <- modifyList(list(x = d$x, y = d$y, y_scale = d$y_scale), case$change)
    e <- tryCatch(do.call(equate, args), moldanix_error = function(e) e)
    expect_s3_class(e, "moldanix_error")
    expect_identical(e$stage, case$stage)
    expect_identical(e$code, case$code)
  }
  bad <- tempfile(fileext = ".dat")
  writeLines(c("1 2 3", "4 1,5 6", "7 8 9"), bad)
  e <- tryCatch(read_scores(bad), moldanix_error = function(e) e)
  expect_identical(e$code, 10L)
  expect_true(any(grepl(":2:", e$diagnostics, fixed = TRUE)))
  # A column of 2.5 would be read as 2, NA as the file "NA"; a column read
  # twice would equate a form with itself.
  reads <- list(list(args = list(example_dat, columns = c(1, 2.5, 3)), code = 0L),
                list(args = list(NA), code = 0L),
                list(args = list(example_dat, columns = c(1, 1, 3)), code = 19L))
  for (case in reads) {
    e <- tryCatch(do.call(read_scores, case$args), moldanix_error = function(e) e)
    expect_s3_class(e, "moldanix_error")
    expect_identical(e$code, case$code)
  }
})

test_that("a seed of -2147483648 is the command line's", {
  skip_if(program == "" || source_dir == "", "MOLDANIX_BINARY and MOLDANIX_SOURCE_DIR are not set")
  dir <- tempfile("moldanix-r-")
  dir.create(dir)
  old <- setwd(dir)
  on.exit({
    setwd(old)
    unlink(dir, recursive = TRUE)
  })
  file.copy(file.path(source_dir, "examples", "random_groups", c("example.ctl", "example.dat")), dir)
  status <- system2(program, c("--csv", "--bootstrap", "20", "--seed=-2147483648", "--threads", "2", "--no-sas",
                               "example.ctl"), stdout = FALSE, stderr = FALSE)
  expect_equal(status, 0)
  d <- read_scores(example_dat)
  r <- do.call(equate, c(list(d$x, d$y, d$y_scale, bootstrap = 20, seed = -2^31, threads = 2), example_settings))
  expected <- utils::read.csv(file.path(dir, "example_bootstrap.csv"), check.names = FALSE)
  expect_identical(r$tables$bootstrap$se_raw, expected$se_raw)
})

test_that("the small-sample methods are columns of the conversions", {
  d <- read_scores(example_dat)
  r <- do.call(equate, c(list(d$x, d$y, d$y_scale, methods = c("circle-arc-symmetric", "mean")),
                         example_settings))
  expect_equal(names(r$tables), c("conversions", "distributions", "fit", "small_sample"))
  conv <- r$tables$conversions
  small <- conv[conv$phase == "small_sample", ]
  expect_identical(unique(small$method), c("mean", "circle_arc_symmetric"))
  # Mean equating: x - mu_X + mu_Y; the symmetric arc ends at both end points.
  shift <- sum(seq_along(d$y) * d$y) / sum(d$y) - sum(seq_along(d$x) * d$x) / sum(d$x)
  mean_rows <- small[small$method == "mean", ]
  expect_equal(mean_rows$raw_equivalent, mean_rows$x_score + shift, tolerance = 1e-12)
  arc <- small[small$method == "circle_arc_symmetric", ]
  expect_equal(arc$raw_equivalent[c(1, 41)], c(0, 40), tolerance = 1e-12)
  expect_identical(r$tables$small_sample$method, "circle_arc_symmetric")
  expect_true(grepl("Small-Sample Methods.", r$report, fixed = TRUE))
})

test_that("warnings become R warnings", {
  d <- read_scores(example_dat)
  # Proportions instead of counts: the run goes on and says so.
  expect_warning(r <- equate(d$x / sum(d$x), d$y, d$y_scale), "add up to 1 or less|proportions")
  expect_true(length(r$warnings) > 0)
})

test_that("the README example runs", {
  skip_if(source_dir == "", "MOLDANIX_SOURCE_DIR is not set")
  readme <- readLines(file.path(source_dir, "README.md"))
  start <- match("## R", readme)
  first <- start + match("```r", readme[start:length(readme)]) - 1
  last <- first + match("```", readme[(first + 1):length(readme)])
  code <- readme[(first + 1):(last - 1)]
  expect_lte(length(code), 10)
  old <- setwd(source_dir)
  on.exit(setwd(old))
  out <- capture.output(eval(parse(text = code), envir = new.env()))
  expect_true(length(out) >= 5)
})
