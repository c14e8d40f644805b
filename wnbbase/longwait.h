// Before the program waits on something that may take long, output that a
// layer above holds back to send in batches (the terminal screen sends its
// changed cells together) must go out, so that what was drawn is seen for
// the whole wait. The file services announce such waits here: the system
// call wrappers that may wait long (forcing to disk, reading a folder,
// waiting for another program such as an archiver, sleeping between lock
// attempts), and the operations that take long as a whole (copying a file,
// sorting or packing a table). The terminal screen registers what sends
// its output; the file services know nothing of screens.
#pragma once

#include <functional>

// Calls the registered listener, if any.
void beforeLongWait();

// Registers what beforeLongWait calls for the object's lifetime; the one
// registered before comes back after.
class LongWaitListener {
public:
    explicit LongWaitListener(std::function<void()> sendHeldBack);
    ~LongWaitListener();
    LongWaitListener(const LongWaitListener&) = delete;
    LongWaitListener& operator=(const LongWaitListener&) = delete;

private:
    friend void beforeLongWait();

    std::function<void()> sendHeldBack_;
    LongWaitListener* previous_;
};
