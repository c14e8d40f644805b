#include "wnbbase/spillfile.h"

#include <cstdlib>

#include "wnbbase/systemcalls.h"

std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

int openSpillFile(const std::string& folder, Descriptor& spill) {
    if (sys::open(folder, O_TMPFILE | O_RDWR, spill, 0600) == 0) return 0;
    // A file system without unnamed files: a named one, removed at once.
    std::string name = folder + "/vrksort-XXXXXX";
    if (int err = sys::mkostemp(name, spill)) return err;
    sys::unlink(name);
    return 0;
}
