# What `make install` puts in place: the program, its manual page, and under share/ploven a
# working directory to try it in (the sample template and the sample host data).
include(GNUInstallDirs)

install(TARGETS ploven RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES docs/ploven.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The generators and the template checker stay in the source tree: a host needs only their output.
install(FILES examples/PLOVEN.ANS examples/dropfile.txt examples/USER.LST
        DESTINATION ${CMAKE_INSTALL_DATADIR}/ploven)
