// The editor of one directory's listing.
#pragma once

class Catalog;

class DirectoryEditor {
public:
    // For now the editing run only throws away the working copy that
    // choosing the directory made; the listing stays as it was.
    void run(Catalog& catalog);
};
