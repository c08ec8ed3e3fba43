# Sourced by configure and configure.win from the package's folder: the
# objects of the sources that src/sources.txt and src/fit/sources.txt list,
# one list for every build.
objects_of() {
  sed -e '/^#/d' -e '/^$/d' -e 's/\.cpp$/.o/' "$1" | tr '\n' ' ' | sed 's/ $//'
}
SEDGE_OBJECTS=`objects_of src/sources.txt`
FIT_OBJECTS=`objects_of src/fit/sources.txt`
