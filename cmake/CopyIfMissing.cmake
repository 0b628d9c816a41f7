# cmake -DSOURCE=<file> -DDEST=<file> -P CopyIfMissing.cmake: copies SOURCE to DEST only when
# DEST does not exist, so that a file the user has edited is never replaced.
if(NOT EXISTS "${DEST}")
  configure_file("${SOURCE}" "${DEST}" COPYONLY)
endif()
