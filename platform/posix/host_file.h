// An open host file as the POSIX layer holds it: the file layer opens it, the memory layer may
// hold its pages in place of a buffer (platform/memory.h).
#pragma once

struct host_file {
    int fd;
};
