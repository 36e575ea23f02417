# The examples that name the programs, written with the directory where the
# programs of this installation lie: run at install time, when the prefix
# is known (cmake --install --prefix, or /usr for the Debian package), or as
# a script (cmake -P) by the tests, for the build tree.
#
#   TKW_EXAMPLES_SOURCE  the shipped examples (packaging/examples)
#   TKW_EXAMPLES_STAGE   where the written examples go
#   TKW_BINDIR           the programs' directory; at install time it is
#                        made of CMAKE_INSTALL_PREFIX and TKW_BINDIR_RELATIVE
#                        (an absolute TKW_BINDIR_RELATIVE stands as it is)
set(TKW_NAMED_EXAMPLES enigma-door.hjson tkwdoor-run tkwmaint-nightly)
if(NOT DEFINED TKW_BINDIR)
  if(IS_ABSOLUTE "${TKW_BINDIR_RELATIVE}")
    set(TKW_BINDIR "${TKW_BINDIR_RELATIVE}")
  else()
    set(TKW_BINDIR "${CMAKE_INSTALL_PREFIX}/${TKW_BINDIR_RELATIVE}")
  endif()
endif()
file(MAKE_DIRECTORY "${TKW_EXAMPLES_STAGE}")
foreach(example IN LISTS TKW_NAMED_EXAMPLES)
  configure_file("${TKW_EXAMPLES_SOURCE}/${example}" "${TKW_EXAMPLES_STAGE}/${example}"
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                 GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
