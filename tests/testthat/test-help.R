# The help pages as a user reads them: rendered to text, complete, linked.
# From the source tree the pages come from man/, otherwise from the
# installed package.

help_pages <- function() {
  man <- test_path("..", "..", "man")
  if (dir.exists(man)) {
    files <- list.files(man, pattern = "[.]Rd$", full.names = TRUE)
    stats::setNames(lapply(files, tools::parse_Rd), basename(files))
  } else {
    tools::Rd_db("sedge")
  }
}

rd_tags <- function(rd) vapply(rd, function(section) attr(section, "Rd_tag"), "")

rd_section <- function(rd, tag) rd[rd_tags(rd) == tag]

rd_aliases <- function(rd) {
  vapply(rd_section(rd, "\\alias"), function(alias) paste(unlist(alias), collapse = ""), "")
}

# The descriptions of the \arguments section, named by argument; an item
# may name several arguments, separated by commas.
rd_argument_text <- function(rd) {
  items <- Filter(function(e) identical(attr(e, "Rd_tag"), "\\item"),
                  unlist(rd_section(rd, "\\arguments"), recursive = FALSE))
  described <- lapply(items, function(item) {
    names <- trimws(strsplit(paste(unlist(item[[1]]), collapse = ""), ",")[[1]])
    stats::setNames(rep(paste(unlist(item[[2]]), collapse = ""), length(names)), names)
  })
  unlist(described)
}

rd_arguments <- function(rd) names(rd_argument_text(rd))

# The rendered text up to the examples, whose code may quote names.
rendered_text <- function(rd) {
  out <- tempfile(fileext = ".txt")
  on.exit(unlink(out))
  tools::Rd2txt(rd, out = out, stages = c("build", "install", "render"),
                options = list(underline_titles = FALSE))
  text <- readLines(out, encoding = "UTF-8")
  examples <- match("Examples:", text)
  paste(if (is.na(examples)) text else text[seq_len(examples - 1L)], collapse = "\n")
}

pages <- help_pages()
text <- vapply(pages, rendered_text, "")
ns <- asNamespace("sedge")

# Exported functions and the S3 methods of the package's classes, except the
# print methods of summaries, whose arguments are the generic's.
s3 <- getNamespaceInfo(ns, "S3methods")
methods <- s3[!(s3[, 1] == "print" & startsWith(s3[, 2], "summary.")), , drop = FALSE]
documented_functions <- c(getNamespaceExports(ns), methods[, 3])
documented_functions <- setdiff(documented_functions, ".__NAMESPACE__.")

page_of <- function(name) {
  hits <- names(Filter(function(rd) name %in% rd_aliases(rd), pages))
  if (length(hits)) hits[[1]] else NA_character_
}

test_that("rendered help shows no markdown or LaTeX source", {
  patterns <- c(backticks = "`[^`]+`",
                link_text = "\\[[[:alnum:]._:]+\\(\\)\\]",
                latex = "\\\\[[:alpha:]]+",
                # A % that Rd reads as a comment cuts the sentence at a
                # backslash ("within 5\ ends are").
                cut_sentence = "\\\\ ")
  for (what in names(patterns)) {
    shown <- names(text)[grepl(patterns[[what]], text)]
    expect_identical(shown, character(0), label = paste("pages with", what))
  }
})

# Formulas given only in LaTeX (\eqn and \deqn without a plain-text form)
# that the text help cannot show: it drops the backslash of Greek letters
# and keeps everything else as it is, braces and commands included.
greek <- c("alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota",
           "kappa", "lambda", "mu", "nu", "xi", "pi", "rho", "sigma", "tau", "upsilon",
           "phi", "chi", "psi", "omega")
greek <- paste0("\\\\(", paste(c(greek, tools::toTitleCase(greek)), collapse = "|"), ")\\b")

unreadable_formulas <- function(rd) {
  tag <- attr(rd, "Rd_tag")
  if (!is.null(tag) && tag %in% c("\\eqn", "\\deqn")) {
    latex <- paste(unlist(rd[[1]]), collapse = "")
    as_text <- gsub(greek, "", latex)
    unreadable <- grepl("[{}\\\\]", as_text) || grepl(paste0("[[:alnum:]]", greek), latex)
    return(if (length(rd) == 1L && unreadable) latex else character(0))
  }
  if (is.list(rd)) unlist(lapply(rd, unreadable_formulas)) else character(0)
}

test_that("formulas that text help cannot show have a plain-text form", {
  formulas <- lapply(pages, unreadable_formulas)
  shown <- unlist(Map(function(page, f) if (length(f)) paste0(page, ": ", f), names(pages), formulas))
  expect_identical(as.character(shown), character(0), label = "formulas without a text form")
})

test_that("every exported function and method has a page with every argument", {
  where <- vapply(documented_functions, page_of, "")
  expect_identical(names(where)[is.na(where)], character(0), label = "functions without a page")

  for (fun in names(where)[!is.na(where)]) {
    missing <- setdiff(names(formals(get(fun, envir = ns))), rd_arguments(pages[[where[[fun]]]]))
    expect_identical(missing, character(0), label = sprintf("arguments of %s() not described", fun))
  }
})

test_that("an argument shared by a function and a method on one page says what it is for each", {
  for (page in names(pages)) {
    on_page <- intersect(documented_functions, rd_aliases(pages[[page]]))
    is_method <- on_page %in% methods[, 3]
    plain_args <- as.character(unlist(lapply(on_page[!is_method],
                                             function(f) names(formals(get(f, envir = ns))))))
    text <- rd_argument_text(pages[[page]])
    for (method in on_page[is_method]) {
      class <- methods[methods[, 3] == method, 2][[1]]
      shared <- setdiff(intersect(plain_args, names(formals(get(method, envir = ns)))), "...")
      silent <- shared[!grepl(class, text[shared], fixed = TRUE)]
      expect_identical(silent, character(0),
                       label = sprintf("arguments of %s() described only for the function", method))
    }
  }
})

test_that("pages of functions say what they return, link onwards and cite the methods", {
  function_pages <- unique(stats::na.omit(vapply(documented_functions, page_of, "")))
  has <- function(tag) vapply(pages[function_pages], function(rd) length(rd_section(rd, tag)) > 0, NA)
  expect_identical(function_pages[!has("\\value")], character(0), label = "pages without a value")

  all_pages <- names(pages)
  has_seealso <- vapply(pages, function(rd) length(rd_section(rd, "\\seealso")) > 0, NA)
  expect_identical(all_pages[!has_seealso], character(0), label = "pages without see also")

  # Pages of the published methods: the rescaling and the response models.
  published <- c("sedge", "rescale_gradient", "segment_profile", "hof_response", "fit_responses")
  published <- intersect(published, c(getNamespaceExports(ns), "sedge"))
  cited <- vapply(published, function(name) {
    page <- page_of(if (name == "sedge") "sedge-package" else name)
    !is.na(page) && length(rd_section(pages[[page]], "\\references")) > 0
  }, NA)
  expect_identical(published[!cited], character(0), label = "pages without references")
})

test_that("pages of functions that take a community table show it on real data", {
  table_pages <- names(Filter(function(rd) "comm" %in% rd_arguments(rd), pages))
  real_data <- vapply(pages[table_pages], function(rd) {
    examples <- paste(unlist(rd_section(rd, "\\examples")), collapse = "")
    grepl("requireNamespace(\"vegan\"", examples, fixed = TRUE)
  }, NA)
  expect_identical(table_pages[!real_data], character(0), label = "pages without a vegan example")
})
