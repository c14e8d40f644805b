// An open file descriptor that is closed when it goes out of scope.
#pragma once

class Descriptor {
public:
    explicit Descriptor(int fd = -1) noexcept : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset(other.fd_);
            other.fd_ = -1;
        }
        return *this;
    }

    int get() const noexcept { return fd_; }
    bool isOpen() const noexcept { return fd_ >= 0; }
    // Takes over another descriptor, closing the one held; a failing close
    // goes unreported here (close() reports it).
    void reset(int fd = -1) noexcept;
    // Closes now, returning the error a delayed write may bring (0 if none).
    int close() noexcept;

private:
    int fd_;
};
