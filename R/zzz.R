.onLoad <- function(libname, pkgname) {
  bind_fit_engine(asNamespace(pkgname))
}
