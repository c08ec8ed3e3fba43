test_that("bad input is refused with an error naming the argument", {
  sim <- simulate_community(nsite = 8, nsp = 5, seed = 3)
  comm <- sim$comm
  x <- sim$x
  with_na <- comm
  with_na[2, 3] <- NA
  with_inf <- comm
  with_inf[1, 1] <- Inf
  negative <- comm
  negative[4, 2] <- -1
  empty_site <- comm
  empty_site[c("site3", "site6"), ] <- 0
  text_df <- as.data.frame(comm)
  text_df$sp2 <- as.character(text_df$sp2)
  # A list column of one number per site, as a tibble holds it (unlist()
  # would read it as a species), and one kept whole by I().
  list_df <- as.data.frame(comm)
  list_df$L <- as.list(rep(0:1, 4))
  asis_df <- as.data.frame(comm)
  asis_df$L <- I(as.list(rep(0:1, 4)))

  cases <- alist(
    list(rescale_gradient("abc", x), "`comm` must be a numeric matrix or data frame"),
    list(rescale_gradient(text_df, x), "`comm` must hold only numeric columns; not numeric: sp2"),
    list(fit_responses(list_df, x), "`comm` has list columns, which hold objects, not abundances: L"),
    list(species_scores(list_df, x), "`comm` has list columns, which hold objects, not abundances: L"),
    list(fit_responses(asis_df, x), "`comm` has list columns, which hold objects, not abundances: L"),
    list(rescale_gradient(with_na, x), "`comm` must not contain NA"),
    list(rescale_gradient(with_inf, x), "`comm` must not contain NA, NaN or infinite"),
    list(rescale_gradient(negative, x), "`comm` must not contain negative abundances"),
    list(rescale_gradient(comm[0, , drop = FALSE], x[0]), "`comm` is empty"),
    list(rescale_gradient(comm[, 0, drop = FALSE], x), "`comm` is empty"),
    list(rescale_gradient(empty_site, x), "`comm` has sites with no species: site3, site6"),
    list(rescale_gradient(comm, x[-1]), "`x` has 7 scores but `comm` has 8 sites"),
    list(rescale_gradient(comm, as.character(x)), "`x` must be a numeric vector"),
    list(rescale_gradient(comm, replace(x, 2, NaN)), "`x` must not contain NaN or infinite"),
    list(rescale_gradient(comm, replace(x, 2, -Inf)), "`x` must not contain NaN or infinite"),
    list(rescale_gradient(comm, x, niter = 1.5), "`niter` must be a single whole number"),
    list(rescale_gradient(comm, x, niter = -1), "`niter` must be a single whole number"),
    list(rescale_gradient(comm, x, niter = c(1, 2)), "`niter` must be a single whole number"),
    list(rescale_gradient(comm, x, niter = NA), "`niter` must be a single whole number"),
    list(rescale_gradient(comm, x, trace = NA), "`trace` must be TRUE or FALSE"),
    list(fit_responses(comm > 0, x, keep_table = "yes"), "`keep_table` must be TRUE or FALSE"),
    list(species_scores(comm, x, expand = NA), "`expand` must be \"none\", \"ratio\" or \"equal\""),
    list(segment_profile(comm, x[1:3]), "`x` has 3 scores"),
    list(site_statistics(negative, x), "`comm` must not contain negative"),
    list(community_totals(with_na), "`comm` must not contain NA"),
    list(hof_response(0, model = 0, par = c(0, 1, 0, 0)), "`model` must be whole numbers from 1 to 5"),
    list(hof_response(0, model = 6, par = c(0, 1, 0, 0)), "`model` must be whole numbers from 1 to 5"),
    list(hof_response(0, model = 2.5, par = c(0, 1, 0, 0)), "`model` must be whole numbers"),
    list(hof_response(0, model = 2, par = c(0, 1, 0)), "`par` must be four finite numbers"),
    list(hof_response(0, model = 2, par = c(0, 1, NA, 0)), "`par` must be four finite numbers"),
    list(hof_response(0, model = 2, par = c(0, Inf, 0, 0)), "`par` must be four finite numbers"),
    list(hof_response(NaN, model = 2, par = c(0, 1, 0, 0)), "`x` must not contain NA"),
    list(hof_response("a", model = 2, par = c(0, 1, 0, 0)), "`x` must be a numeric vector"),
    list(simulate_community(nsite = 1), "`nsite` must be a single whole number of at least 2"),
    list(simulate_community(seed = "a"), "`seed` must be a single number or NULL")
  )
  for (case in cases) {
    expect_error(eval(case[[2]]), case[[3]], fixed = TRUE)
  }
})

test_that("a table of more than 2^31 - 1 cells is refused before anything is copied", {
  # 50,000 x 50,000 cells, held as compact sequences that take no memory.
  columns <- rep(list(seq_len(50000L)), 50000L)
  huge <- structure(columns, names = paste0("sp", seq_along(columns)),
                    row.names = c(NA, -50000L), class = "data.frame")
  expect_error(rescale_gradient(huge, seq_len(50000L)),
               "`comm` has more than 2^31 - 1 cells", fixed = TRUE)
})

test_that("more than ten empty sites are listed in part", {
  comm <- matrix(0, 15, 2, dimnames = list(paste0("s", 1:15), c("a", "b")))
  comm[1, ] <- 1
  expect_error(rescale_gradient(comm, 1:15), "s2, s3, .*s11 and 4 more")
})
