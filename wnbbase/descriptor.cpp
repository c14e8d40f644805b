/*
 * Closes the held descriptor when it is replaced or closed; -1 means none is held.
 */
#include "wnbbase/descriptor.h"

#include "wnbbase/systemcalls.h"

void Descriptor::reset(int fd) noexcept {
    if (fd_ >= 0) sys::close(fd_);
    fd_ = fd;
}

int Descriptor::close() noexcept {
    if (fd_ < 0) return 0;
    const int error = sys::close(fd_);
    // Cleared even when the close fails, so the destructor does not close it again.
    fd_ = -1;
    return error;
}
