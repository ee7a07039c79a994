# equate(), equate_neat(), read_scores() and read_bivariate(): the library's
# runs and the program's readers, with
# refusals as conditions of class moldanix_error and warnings as R warnings.

moldanix_stop <- function(r, call) {
  stop(structure(class = c("moldanix_error", "error", "condition"),
                 list(message = r$message, call = call, code = r$code, stage = r$stage,
                      console_message = r$console_message, diagnostics = r$diagnostics)))
}

moldanix_setting <- function(text, call) {
  line <- paste0("moldanix: ", text)
  moldanix_stop(list(message = line, code = 0L, stage = "settings", console_message = line,
                     diagnostics = line), call)
}

# Whole numbers as the library takes them: `v` must be one (or, with
# `many`, any number of) finite whole numbers within R's integers; NULL only
# where `null` allows it. as.integer() would truncate 2.5 to 2 and turn NA
# into a number without a word.
moldanix_whole <- function(v, name, call, null = FALSE, many = FALSE) {
  if (is.null(v)) {
    if (null) return(NULL)
  } else if (is.numeric(v) && (many || length(v) == 1) && !anyNA(v) && all(is.finite(v)) &&
             all(v == trunc(v)) && all(abs(v) <= .Machine$integer.max)) {
    return(as.integer(v))
  }
  moldanix_setting(paste0(name, " takes ", if (many) "whole numbers" else "a whole number",
                          if (null) " or NULL" else "", ", not ", paste(deparse(v), collapse = " ")), call)
}

# Numbers as the library takes them: a numeric vector (integer or double;
# NA and NaN go on to be named by the library). as.double() would take a
# factor's level codes for its values, TRUE for 1 and "0.1" for a number
# without a word. `one`: exactly one number; otherwise NULL is no numbers.
moldanix_numbers <- function(v, name, call, one = FALSE) {
  if (is.null(v) && !one) return(numeric())
  if (is.numeric(v) && (!one || length(v) == 1)) return(as.double(v))
  what <- if (is.null(v)) "NULL" else if (is.numeric(v)) paste(length(v), "numbers") else
    if (identical(v, NA)) "NA" else
    paste0("a ", class(v)[1], if (is.factor(v)) " (its level codes are not its values)" else "")
  moldanix_setting(paste0(name, if (one) " takes one number" else " takes a numeric vector", ", not ", what), call)
}

# TRUE or FALSE, not NA, a string or several.
moldanix_flag <- function(v, name, call) {
  if (isTRUE(v) || isFALSE(v)) return(isTRUE(v))
  moldanix_setting(paste0(name, " takes TRUE or FALSE, not ", paste(deparse(v), collapse = " ")), call)
}

# The seed: a whole number of 32 bits, -2147483648 included, which R's
# integers do not hold (it goes as a double).
moldanix_seed <- function(v, call) {
  if (is.null(v)) return(NULL)
  if (is.numeric(v) && length(v) == 1 && is.finite(v) && v == trunc(v) && v >= -2^31 && v < 2^31) {
    return(as.double(v))
  }
  moldanix_setting(paste0("seed takes a whole number from -2147483648 to 2147483647 or NULL, not ",
                          paste(deparse(v), collapse = " ")), call)
}

# One file name: NA would be read as the file "NA".
moldanix_path <- function(path, call) {
  if (is.character(path) && length(path) == 1 && !is.na(path)) return(path.expand(path))
  moldanix_setting(paste0("path takes one file name, not ", paste(deparse(path), collapse = " ")), call)
}

equate <- function(x, y, y_scale, postsmoothing = 0.25, limit = 0.005, new = integer(),
                   old = integer(), scale = c(1, 36, 1), kernel = NULL, kernel_penalty = 0,
                   select = FALSE, bootstrap = 0L, seed = NULL, threads = NULL,
                   methods = character()) {
  call <- sys.call()
  kernels <- c("gaussian", "logistic", "uniform")
  if (!is.null(kernel) && !(length(kernel) == 1 && kernel %in% kernels)) {
    moldanix_setting("kernel takes NULL, \"gaussian\", \"logistic\" or \"uniform\"", call)
  }
  if (length(scale) != 3) {
    moldanix_setting("scale takes three numbers: the lowest, the highest and the increment", call)
  }
  if (!is.null(threads) && length(threads) == 1 && isTRUE(threads == 0)) {
    moldanix_setting("threads takes NULL (the hardware threads) or 1 to 1024, not 0", call)
  }
  r <- .Call(moldanix_equate, moldanix_numbers(x, "x", call), moldanix_numbers(y, "y", call),
             moldanix_numbers(y_scale, "y_scale", call), moldanix_numbers(postsmoothing, "postsmoothing", call),
             moldanix_numbers(limit, "limit", call, one = TRUE), moldanix_whole(new, "new", call, many = TRUE),
             moldanix_whole(old, "old", call, many = TRUE), moldanix_numbers(scale, "scale", call),
             if (is.null(kernel)) "none" else as.character(kernel),
             moldanix_numbers(kernel_penalty, "kernel_penalty", call, one = TRUE),
             moldanix_flag(select, "select", call), moldanix_whole(bootstrap, "bootstrap", call), moldanix_seed(seed, call),
             if (is.null(threads)) 0L else moldanix_whole(threads, "threads", call), as.character(methods))
  if (r$error) moldanix_stop(r, call)
  for (w in r$warnings) warning(w, call. = FALSE)
  tables <- lapply(r$tables, function(cols) as.data.frame(cols, stringsAsFactors = FALSE,
                                                           check.names = FALSE))
  list(tables = tables, report = r$report, texts = r$texts, warnings = r$warnings)
}

# A group's table as the library takes it: the counts row by row (form score
# by anchor score), with k_form and k_anchor.
moldanix_group <- function(m, what, call) {
  if (is.data.frame(m)) m <- as.matrix(m)
  if (!is.matrix(m) || !is.numeric(m) || nrow(m) < 1 || ncol(m) < 1) {
    moldanix_setting(paste0(what, " takes a numeric matrix of counts: rows the form scores 0..k_form, ",
                            "columns the anchor scores 0..k_anchor"), call)
  }
  list(counts = as.double(t(m)), k = c(nrow(m) - 1L, ncol(m) - 1L))
}

# The Bivariate line's numbers: a vector of triples one after another, a
# matrix of three columns (a triple a row) or a list of triples.
moldanix_triples <- function(b, call) {
  if (is.null(b)) return(integer())
  if (is.matrix(b) && ncol(b) == 3) b <- as.vector(t(b))
  if (is.list(b)) {
    if (!all(vapply(b, length, 1L) == 3)) b <- 1  # refused below
    b <- unlist(b)
  }
  if (!is.numeric(b) || length(b) %% 3 != 0 || !all(is.finite(b)) || any(b != trunc(b)) ||
      any(abs(b) > .Machine$integer.max)) {
    moldanix_setting("bivariate takes triples CX CV CXV, such as c(3, 3, 1) or list(c(3, 3, 1), c(2, 2, 1))", call)
  }
  as.integer(b)
}

equate_neat <- function(x_group, y_group, anchor = "internal", weight = NULL, methods = NULL,
                        bivariate = NULL, postsmoothing = NULL, limit = 0.005, scale = NULL,
                        y_scale = NULL, select = FALSE, bootstrap = 0L, seed = NULL, threads = NULL) {
  call <- sys.call()
  x <- moldanix_group(x_group, "x_group", call)
  y <- moldanix_group(y_group, "y_group", call)
  if (!(length(anchor) == 1 && anchor %in% c("internal", "external"))) {
    moldanix_setting("anchor takes \"internal\" or \"external\"", call)
  }
  if (!is.null(scale) && length(scale) != 3) {
    moldanix_setting("scale takes three numbers: the lowest, the highest and the increment", call)
  }
  if (!is.null(threads) && length(threads) == 1 && isTRUE(threads == 0)) {
    moldanix_setting("threads takes NULL (the hardware threads) or 1 to 1024, not 0", call)
  }
  r <- .Call(moldanix_equate_neat, x$counts, x$k, y$counts, y$k, as.character(anchor),
             if (is.null(weight)) NULL else moldanix_numbers(weight, "weight", call, one = TRUE),
             as.character(methods), moldanix_triples(bivariate, call),
             moldanix_numbers(postsmoothing, "postsmoothing", call),
             moldanix_numbers(limit, "limit", call, one = TRUE),
             if (is.null(scale)) NULL else moldanix_numbers(scale, "scale", call),
             if (is.null(y_scale)) NULL else moldanix_numbers(y_scale, "y_scale", call),
             moldanix_flag(select, "select", call), moldanix_whole(bootstrap, "bootstrap", call),
             moldanix_seed(seed, call), if (is.null(threads)) 0L else moldanix_whole(threads, "threads", call))
  if (r$error) moldanix_stop(r, call)
  for (w in r$warnings) warning(w, call. = FALSE)
  tables <- lapply(r$tables, function(cols) as.data.frame(cols, stringsAsFactors = FALSE,
                                                           check.names = FALSE))
  list(tables = tables, report = r$report, warnings = r$warnings)
}

read_bivariate <- function(path, k_form, k_anchor, anchor = "internal") {
  call <- sys.call()
  if (!(length(anchor) == 1 && anchor %in% c("internal", "external"))) {
    moldanix_setting("anchor takes \"internal\" or \"external\"", call)
  }
  r <- .Call(moldanix_read_bivariate, moldanix_path(path, call), moldanix_whole(k_form, "k_form", call),
             moldanix_whole(k_anchor, "k_anchor", call), as.character(anchor))
  if (r$error) moldanix_stop(r, call)
  matrix(r$counts, nrow = r$k_form + 1, ncol = r$k_anchor + 1, byrow = TRUE)
}

read_scores <- function(path, columns = c(1, 2, 3)) {
  call <- sys.call()
  if (length(columns) != 3) {
    moldanix_setting("columns takes three column numbers: Form X, Form Y and the scale", call)
  }
  r <- .Call(moldanix_read_scores, moldanix_path(path, call), moldanix_whole(columns, "columns", call, many = TRUE))
  if (r$error) moldanix_stop(r, call)
  for (w in r$warnings) warning(w, call. = FALSE)
  list(x = r$x, y = r$y, y_scale = r$y_scale)
}
