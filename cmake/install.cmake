# What `make install` puts in place: the door and the sysop's console, their manual pages, and
# under share/ploven a working directory to try it in (the sample template and host data).
include(GNUInstallDirs)

install(TARGETS ploven RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES docs/ploven.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET ploven-sysop)
  # It finds the samples as ../share/ploven from its own directory.
  install(TARGETS ploven-sysop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES docs/ploven-sysop.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
# The generators stay in the source tree: a host needs only their output.
install(FILES examples/PLOVEN.ANS examples/dropfile.txt examples/USER.LST
        DESTINATION ${CMAKE_INSTALL_DATADIR}/ploven)
