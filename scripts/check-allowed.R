# Reads an R CMD check log (00check.log) and fails on every NOTE, WARNING
# or ERROR except the few that the package's design forces, each explained
# in cran-comments.md. Every line of an allowed NOTE must be one it expects,
# so a NOTE that says more than that fails too.
# Usage: Rscript check-allowed.R path/to/00check.log
allowed <- list(
  list(check = "future file timestamps",
       why = "the check runs offline and cannot ask for the time",
       lines = "^unable to verify current time$"),
  list(check = "top-level files",
       why = "include/ holds the library's public header, used by the native build",
       lines = c("^Non-standard files?/director(y|ies) found at top level:$",
                 "^\u2018include\u2019$")),
  list(check = "compiled code",
       why = "the routines are found by name: the library has no registration routine",
       lines = c("^File \u2018sedge/libs/sedge\\.(so|dll)\u2019:$",
                 "^Found no calls to: \u2018R_registerRoutines\u2019, \u2018R_useDynamicSymbols\u2019$",
                 "^It is good practice to register native routines and to disable symbol$",
                 "^search\\.$",
                 "^See \u2018Writing portable packages\u2019 in the \u2018Writing R Extensions\u2019 manual\\.$"))
)

log_path <- commandArgs(TRUE)[1]
log <- readLines(log_path, encoding = "UTF-8")
starts <- grep("^\\* ", log)
ends <- c(starts[-1] - 1L, length(log))
bad <- 0L
for (k in seq_along(starts)) {
  section <- log[starts[k]:ends[k]]
  status <- regmatches(section, regexpr("(NOTE|WARNING|ERROR)$", section))
  if (length(status) == 0L) next
  status <- status[1]
  body <- trimws(section[-1])
  body <- body[nzchar(body) & !grepl("^(NOTE|WARNING|ERROR)$", body)]
  rule <- Filter(function(a) grepl(a$check, section[1], fixed = TRUE), allowed)
  ok <- status == "NOTE" && length(rule) == 1L && length(body) > 0L &&
    all(vapply(body, function(line) any(vapply(rule[[1]]$lines, grepl, TRUE, x = line)), TRUE))
  if (ok) {
    cat("allowed NOTE:", sub("^\\* checking ", "", sub(" \\.\\.\\..*", "", section[1])),
        "-", rule[[1]]$why, "\n")
  } else {
    bad <- bad + 1L
    cat("not allowed:\n", paste(section, collapse = "\n"), "\n", sep = "")
  }
}
cat(grep("^Status:", log, value = TRUE), "\n")
if (bad > 0L) quit(status = 1)
