#include "editor/directoryeditor.h"

#include "shell/catalog.h"

void DirectoryEditor::run(Catalog& catalog) { catalog.discardWorkingCopy(); }
