#include "editor/directoryeditor.h"

#include "catalog/catalog.h"

void DirectoryEditor::run(Catalog& catalog) { catalog.discardWorkingCopy(); }
