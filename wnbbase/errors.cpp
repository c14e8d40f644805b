/*
 * Builds SystemError's message from the C library's text for an error number.
 */
#include "wnbbase/errors.h"

#include <cerrno>
#include <cstring>

SystemError::SystemError(int errorNumber)
    : MessageError(std::strerror(errorNumber)), errorNumber_(errorNumber) {}

SystemError::SystemError() : SystemError(errno) {}
