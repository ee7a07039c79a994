# equate() and read_scores(): the library's run and the data reader, with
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
  if (!is.null(threads) && threads == 0) {
    moldanix_setting("threads takes NULL (the hardware threads) or 1 to 1024, not 0", call)
  }
  r <- .Call(moldanix_equate, as.double(x), as.double(y), as.double(y_scale),
             as.double(postsmoothing), as.double(limit), as.integer(new), as.integer(old),
             as.double(scale), if (is.null(kernel)) "none" else kernel, as.double(kernel_penalty),
             isTRUE(select), as.integer(bootstrap), if (is.null(seed)) NULL else as.integer(seed),
             if (is.null(threads)) 0L else as.integer(threads), as.character(methods))
  if (r$error) moldanix_stop(r, call)
  for (w in r$warnings) warning(w, call. = FALSE)
  tables <- lapply(r$tables, function(cols) as.data.frame(cols, stringsAsFactors = FALSE,
                                                           check.names = FALSE))
  list(tables = tables, report = r$report, texts = r$texts, warnings = r$warnings)
}

read_scores <- function(path, columns = c(1, 2, 3)) {
  call <- sys.call()
  if (length(columns) != 3) {
    moldanix_setting("columns takes three column numbers: Form X, Form Y and the scale", call)
  }
  r <- .Call(moldanix_read_scores, path.expand(as.character(path)), as.integer(columns))
  if (r$error) moldanix_stop(r, call)
  for (w in r$warnings) warning(w, call. = FALSE)
  list(x = r$x, y = r$y, y_scale = r$y_scale)
}
