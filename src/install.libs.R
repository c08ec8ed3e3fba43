# The package builds two shared objects: the ten routines (sedge) and the
# response-fitting engine (sedgefit).
libs <- paste0(c("sedge", "sedgefit"), SHLIB_EXT)
dest <- file.path(R_PACKAGE_DIR, paste0("libs", R_ARCH))
dir.create(dest, recursive = TRUE, showWarnings = FALSE)
stopifnot(file.copy(libs, dest, overwrite = TRUE))
if (file.exists("symbols.rds")) file.copy("symbols.rds", dest, overwrite = TRUE)
