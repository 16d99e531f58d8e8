# What `make install` puts in place.
install(TARGETS ploven RUNTIME DESTINATION bin)
