// Failures travel as exceptions that carry one message text.
#pragma once

#include <stdexcept>
#include <string>

// Base of every failure the program raises; the text is shown to the operator
// as it stands.
class MessageError : public std::exception {
public:
    explicit MessageError(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }
    const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
};

// Raised by the table layer and every field look-up.
class TableError : public MessageError {
public:
    using MessageError::MessageError;
};

// A failed system call: the text is the C library's text for the error number.
class SystemError : public MessageError {
public:
    explicit SystemError(int errorNumber);
    // Takes the current errno.
    SystemError();
    int errorNumber() const noexcept { return errorNumber_; }

private:
    int errorNumber_;
};

// Raised by the directory scanner.
class ScanError : public MessageError {
public:
    using MessageError::MessageError;
};
