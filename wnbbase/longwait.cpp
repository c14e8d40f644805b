#include "wnbbase/longwait.h"

#include <utility>

namespace {

// The listener in charge; null while nothing holds output back.
LongWaitListener* current = nullptr;

}  // namespace

void beforeLongWait() {
    if (current) current->sendHeldBack_();
}

LongWaitListener::LongWaitListener(std::function<void()> sendHeldBack)
    : sendHeldBack_(std::move(sendHeldBack)), previous_(current) {
    current = this;
}

LongWaitListener::~LongWaitListener() {
    // Listeners end in the reverse order of their start (they are members
    // and locals); put back the one before.
    if (current == this) current = previous_;
}
