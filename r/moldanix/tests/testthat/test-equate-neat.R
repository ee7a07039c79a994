# The common-item run of the R package against the command line's CSV files,
# the example's independently computed values, its refusals and warnings.

source_dir <- Sys.getenv("MOLDANIX_SOURCE_DIR")
program <- Sys.getenv("MOLDANIX_BINARY")
neat_dir <- file.path(source_dir, "examples", "neat")

neat_groups <- function() {
  list(x = read_bivariate(file.path(neat_dir, "new_group.dat"), 30, 10),
       y = read_bivariate(file.path(neat_dir, "old_group.dat"), 30, 10))
}

# The lines of the report naming the files, which the library has no names for.
drop_naming <- function(lines) lines[!grepl("^(Control file|New-form group|Old-form group|Output file)", lines)]

test_that("the tables hold the command line's doubles", {
  skip_if(program == "" || source_dir == "", "MOLDANIX_BINARY and MOLDANIX_SOURCE_DIR are not set")
  g <- neat_groups()
  cases <- list(
    list(options = c("--csv", "--select", "--bootstrap", "50", "--seed", "3", "--threads", "2"),
         args = list(select = TRUE, bootstrap = 50L, seed = 3L, threads = 2L),
         tables = c("conversions", "neat_moments", "neat_fit", "bootstrap")),
    list(options = c("--csv", "--set", shQuote("Weight 1")), args = list(weight = 1),
         tables = c("conversions", "neat_moments", "neat_fit")),
    list(options = c("--csv", "--bootstrap", "20", "--set", shQuote("Postsmoothing 0.2"),
                     "--set", shQuote("Bivariate 2 2 1 3 3 1"), "--set", shQuote("Anchor external")),
         args = list(bootstrap = 20L, postsmoothing = 0.2, bivariate = list(c(2, 2, 1), c(3, 3, 1)),
                     anchor = "external"),
         tables = c("conversions", "neat_moments", "neat_fit", "bootstrap")))
  for (case in cases) {
    dir <- tempfile("moldanix-r-")
    dir.create(dir)
    file.copy(file.path(neat_dir, c("neat.ctl", "new_group.dat", "old_group.dat")), dir)
    old <- setwd(dir)
    status <- system2(program, c(case$options, "neat.ctl"), stdout = FALSE, stderr = FALSE)
    setwd(old)
    expect_equal(status, 0)
    args <- case$args
    if (is.null(args$bivariate)) args$bivariate <- c(3, 3, 1)
    r <- do.call(equate_neat, c(list(g$x, g$y), args))
    expect_identical(names(r$tables), case$tables)
    expect_setequal(list.files(dir, pattern = "^neat_.*[.]csv$"), paste0("neat_", case$tables, ".csv"))
    for (suffix in names(r$tables)) {
      expected <- utils::read.csv(file.path(dir, paste0("neat_", suffix, ".csv")), colClasses = "character",
                                  check.names = FALSE, na.strings = character())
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
          expect_identical(got[[name]], want, info = paste(suffix, name))
        }
      }
    }
    out <- file.path(dir, "neat.out")
    report <- strsplit(readChar(out, file.info(out)$size, useBytes = TRUE), "\n", fixed = TRUE)[[1]]
    expect_identical(drop_naming(strsplit(r$report, "\n", fixed = TRUE)[[1]]), drop_naming(report))
    expect_length(r$warnings, 0)
    unlink(dir, recursive = TRUE)
  }
})

test_that("the example's independent values", {
  g <- neat_groups()
  expect_equal(dim(g$x), c(31L, 11L))
  expect_equal(c(sum(g$x), sum(g$y)), c(1800, 1500))
  r <- equate_neat(g$x, g$y, weight = 1, bivariate = c(3, 3, 1))
  conv <- r$tables$conversions
  at <- function(method, parameter) {
    rows <- conv[conv$method == method & conv$parameter == parameter, ]
    rows$raw_equivalent[match(c(5, 10, 15, 20, 25), rows$x_score)]
  }
  expect_equal(at("tucker", ""), c(5.318092, 10.487466, 15.656840, 20.826214, 25.995587), tolerance = 1e-5,
               scale = 1)
  expect_equal(at("levine_observed", ""), c(5.412995, 10.676175, 15.939354, 21.202533, 26.465713),
               tolerance = 1e-5, scale = 1)
  expect_equal(at("frequency_estimation", ""), c(5.524743, 10.660021, 15.885061, 20.700993, 25.400158),
               tolerance = 1e-5, scale = 1)
  expect_equal(at("chained_equipercentile", "C=3,3,1"), c(5.445138, 10.836510, 15.999143, 20.940960, 25.511395),
               tolerance = 1e-5, scale = 1)
})

test_that("refusals are moldanix_error conditions with the code", {
  g <- neat_groups()
  negative <- g$x
  negative[6, 3] <- -1
  impossible <- g$x
  impossible[1, 6] <- 3
  cases <- list(list(args = list(negative, g$y), stage = "simulation", code = 58L),
                list(args = list(impossible, g$y), stage = "simulation", code = 58L),
                list(args = list(g$x, g$y[, 1:10]), stage = "control", code = 52L),
                list(args = list(g$x, g$y, postsmoothing = 0.1), stage = "simulation", code = 55L),
                list(args = list(g$x, g$y, weight = 1.5), stage = "control", code = 48L),
                list(args = list(g$x, g$y, methods = "mean"), stage = "control", code = 42L),
                list(args = list(g$x, g$y, bivariate = c(3, 3)), stage = "settings", code = 0L),
                list(args = list(g$x, g$y, anchor = "both"), stage = "settings", code = 0L),
                list(args = list(as.vector(g$x), g$y), stage = "settings", code = 0L),
                # a factor's level codes are not its scale scores; 3e10 is no int
                list(args = list(g$x, g$y, y_scale = factor(0:30 * 2)), stage = "settings", code = 0L),
                list(args = list(g$x, g$y, bivariate = c(3e10, 3, 1)), stage = "settings", code = 0L))
  for (case in cases) {
    e <- tryCatch(do.call(equate_neat, case$args), moldanix_error = function(e) e)
    expect_s3_class(e, "moldanix_error")
    expect_identical(e$stage, case$stage)
    expect_identical(e$code, case$code)
    expect_true(length(e$diagnostics) > 0)
  }
  bad <- tempfile(fileext = ".dat")
  writeLines(c("0 0 4", "1 1 -2"), bad)
  e <- tryCatch(read_bivariate(bad, 5, 2), moldanix_error = function(e) e)
  expect_identical(e$code, 58L)
  expect_true(any(grepl(":2:", e$diagnostics, fixed = TRUE)))
  # A k_form of 5.5 would be read as 5.
  e <- tryCatch(read_bivariate(bad, 5.5, 2), moldanix_error = function(e) e)
  expect_identical(e$stage, "settings")
})

test_that("warnings become R warnings", {
  g <- neat_groups()
  # No new-form examinee at anchor score 10, which the old-form group has.
  g$x[, 11] <- 0
  expect_warning(r <- equate_neat(g$x, g$y, weight = 0.5), "anchor score 10")
  expect_length(r$warnings, 1)
})

test_that("the README's common-item example runs", {
  skip_if(source_dir == "", "MOLDANIX_SOURCE_DIR is not set")
  readme <- readLines(file.path(source_dir, "README.md"))
  start <- match("## R", readme)
  first <- start + grep("^```r$", readme[start:length(readme)])[2] - 1
  last <- first + match("```", readme[(first + 1):length(readme)])
  code <- readme[(first + 1):(last - 1)]
  expect_true(any(grepl("equate_neat", code, fixed = TRUE)))
  expect_lte(length(code), 10)
  old <- setwd(source_dir)
  on.exit(setwd(old))
  out <- capture.output(eval(parse(text = code), envir = new.env()))
  # The published formulas' values at x = 5, 10, ..., 25, rounded as printed.
  words <- strsplit(trimws(out), " +")
  expect_identical(words, list(c("x", "tucker", "freq_est", "chained"),
                               c("5", "5.3181", "5.5247", "5.7581"),
                               c("10", "10.4875", "10.6600", "10.6471"),
                               c("15", "15.6568", "15.8851", "16.1572"),
                               c("20", "20.8262", "20.7010", "20.6416"),
                               c("25", "25.9956", "25.4002", "25.4351")))
})
