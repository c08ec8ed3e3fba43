# Helpers shared by several files: formatting, the segment ends of a
# gradient, per-site padding and the unevenness of a profile.

`%||%` <- function(a, b) if (is.null(a)) b else a

# Significant digits, trailing zeros kept ("19.00") but not a bare
# trailing point ("8700").
fmt <- function(v, digits) sub("\\.$", "", formatC(v, digits = digits, format = "fg", flag = "#"))

# Numbers that differ, printed with `digits` or as many more as it takes to
# show that they differ.
apart <- function(v, digits) {
  shown <- fmt(v, digits)
  while (anyDuplicated(shown) && length(unique(v)) == length(v) && digits < 17L) {
    digits <- digits + 1L
    shown <- fmt(v, digits)
  }
  shown
}

count_of <- function(n, what, plural = paste0(what, "s")) {
  sprintf("%d %s", n, if (n == 1L) what else plural)
}

name_list <- function(names, max = 10L) {
  shown <- utils::head(names, max)
  more <- length(names) - length(shown)
  paste0(paste(shown, collapse = ", "), if (more > 0L) sprintf(" and %d more", more))
}

# The segment_count + 1 ends of equal segments from lo to hi:
# lo + k * (hi - lo) / segment_count, the grid the native rescaling lays (its
# ticks) and the one hill0's segments span. Where hi - lo overflows, the
# lower half is counted up from lo and the upper half down from hi, in steps
# computed from the halves, so that every end is finite wherever lo and hi
# are.
segment_ends <- function(lo, hi) {
  step <- (hi - lo) / segment_count
  if (is.finite(step)) return(lo + 0:segment_count * step)
  half <- segment_count %/% 2L
  step <- (hi / 2 - lo / 2) / half
  c(lo + 0:half * step, hi - (half - 1L):0 * step)
}

# Coefficient of variation of the within-site SD over the segments that are
# not NaN (a segment whose variance is a rounding residue below 0).
unevenness <- function(sd) {
  sd <- sd[!is.na(sd)]
  stats::sd(sd) / mean(sd)
}

# Square roots, NaN (and no warning) where a rounding residue is below 0.
sqrt_or_nan <- function(v) {
  v[v < 0] <- NaN
  sqrt(v)
}

# Per-site results of the kept sites spread over all sites of a gradient
# from prepare_gradient(), NA at the omitted ones.
pad_sites <- function(values, gradient) {
  if (!length(gradient$omitted)) return(values)
  full <- rep(NA_real_, length(gradient$sites))
  full[-gradient$omitted] <- values
  full
}

with_dropped <- function(result, comm) {
  attr(result, "dropped_species") <- attr(comm, "dropped_species")
  result
}

# Free memory in bytes where the system says (Linux), else no limit.
memory_available <- function() {
  info <- tryCatch(readLines("/proc/meminfo", n = 5L, warn = FALSE), error = function(e) character(0))
  line <- grep("^MemAvailable:", info, value = TRUE)
  if (!length(line)) return(Inf)
  as.numeric(gsub("[^0-9]", "", line)) * 1024
}

# What a call needs beyond what R holds already, against the memory free:
# refused before anything is allocated when it would take more than nine
# tenths of it (the kernel kills a process that takes it all). Each caller
# estimates its own peak, as measured: `what` says what needs it.
# R's own baseline, the heap it keeps besides, comes on top. Needs below
# `unguarded` are not worth reading the system's figures for.
check_memory <- function(needed, arg, what) {
  if (needed < unguarded) return(invisible())
  needed <- needed + r_baseline
  available <- memory_available()
  if (needed > 0.9 * available) {
    stop_arg(arg, sprintf("%s need about %.1f GB, more than nine tenths of the %.1f GB free",
                          what, needed / 2^30, available / 2^30))
  }
}
r_baseline <- 64 * 2^20
unguarded <- 16 * 2^20

# The caller's random state, and a function that puts it back (for
# on.exit()), for functions that draw with a seed of their own and leave
# the caller's stream as it was.
saved_random_state <- function() {
  env <- globalenv()
  had <- exists(".Random.seed", envir = env, inherits = FALSE)
  old <- if (had) get(".Random.seed", envir = env, inherits = FALSE)
  function() {
    if (had) {
      assign(".Random.seed", old, envir = env)
    } else if (exists(".Random.seed", envir = env, inherits = FALSE)) {
      rm(".Random.seed", envir = env)
    }
  }
}

# How many chunks n items make, of at most `size` items each: under a plan
# of several workers a multiple of their number where there are items
# enough, so that run_tasks() gives every worker the same number of chunks
# (ten chunks on four workers would keep one worker busy half again as
# long as another).
chunk_count <- function(n, size) {
  count <- ceiling(n / size)
  workers <- future::nbrOfWorkers()
  if (is.finite(workers) && workers > 1) count <- min(n, workers * ceiling(count / workers))
  count
}

# FUN over the tasks, as futures of the plan the user has chosen; under a
# plan of one worker (the sequential plan, or any other that runs one task
# at a time) they run here without the futures' bookkeeping, a few
# milliseconds a call (most of the time of a small table's fits). Tasks
# take no random numbers from R, so either way gives the same results.
# take(task) adds to a task its share of data too large to send whole:
# each future carries only its tasks' shares, and here each task takes its
# share only when its turn comes.
#
# The futures are one per worker, each with a run of consecutive tasks, and
# the tasks and the arguments (values, not expressions) are written into
# its expression, which travels with the call that starts it. A future's
# globals would each cost a round trip to its worker first, and on a
# socket that holds back small packets (as R's are, unless
# options(socketOptions = "no-delay") was set when the workers started)
# a round trip can wait 40 ms for its acknowledgement.
run_tasks <- function(tasks, FUN, ..., take = identity) {
  if (future::nbrOfWorkers() == 1) {
    return(lapply(tasks, function(task) FUN(take(task), ...)))
  }
  runs <- parallel::splitIndices(length(tasks), min(length(tasks), future::nbrOfWorkers()))
  args <- list(...)
  futures <- lapply(runs, function(run) {
    expr <- bquote(lapply(.(lapply(tasks[run], take)), .(FUN), ..(args)), splice = TRUE)
    future::future(expr, substitute = FALSE, globals = FALSE, packages = "sedge", seed = NULL)
  })
  # The futures are polled with a pause of 1 ms between rounds, not
  # resolve()'s default, which can hold the last result back 10 ms (a
  # cluster future's resolved() waits on its worker's socket itself, and
  # other futures answer at once); progress is still relayed as it comes.
  futures <- future::resolve(futures, result = TRUE, sleep = 0.001)
  do.call(c, future::value(futures))
}
