// Descriptions from archives: the FILE_ID.DIZ that an archive carries,
// unpacked by the archiver of its extension, reflowed into lines of at most
// 45 characters and written into the listing as the description of an entry.
#pragma once

#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/archivers.h"
#include "wnbbase/database.h"

class Catalog;

// The text reflowed into description lines: empty and blank-only lines
// dropped, lines longer than 45 characters cut at their last blank from
// position 35 on (else hard at 45), the rest carried into the next line.
// The text is read as a DOS text file: a line ends with LF or CR LF, and
// Ctrl+Z ends the text.
std::vector<std::string> reflowDescription(std::istream& text);

// Where the lines of a description go: the working copy's current entry.
class DescriptionImporter {
public:
    // The temporary description table "import00.$$$" is made in the folder
    // given (a DOS-style folder with its separator, or a host path ending
    // with '/').
    DescriptionImporter(Catalog& catalog, std::string tableFolder);

    // What the last import did to the records after the entry.
    struct Merge {
        long start = 0;      // the entry's record number
        long end = 0;        // the first record after its old description
        long inserted = 0;   // records inserted at end
        long moved = 0;      // later records that moved down by as many
    };

    // Reflows the text into the temporary table and makes its lines the
    // description of the working copy's current record, a file entry or a
    // new-file entry (which becomes a file entry): the first line in the
    // entry's characters 1-45 (its owner stays), the others in continuation
    // lines below it, inserted where it has fewer; continuation lines
    // beyond the last line keep their text. The working copy stands on the
    // entry again afterwards. Raises "Import Failed: invalid stream." when
    // the stream is not good at the start; the table layer's failures pass.
    Merge importDescription(std::istream& text);

private:
    Merge merge();

    Catalog& catalog_;
    DataBase lines_;
    std::string line_;
};

// The FILE_ID.DIZ of archives, unpacked one after the other into one work
// folder.
class DescriptionExtractor {
public:
    // folder: the work folder to unpack into (a host path ending with '/'),
    // emptied before each archive.
    DescriptionExtractor(const ArchiverCommands& archivers, std::string folder,
                         UnpackLimits limits = UnpackLimits::forDescription());

    // The FILE_ID.DIZ of the file in the directory (letter case of the
    // member's name does not count), or nothing: no archiver for its
    // extension (nothing is run), no FILE_ID.DIZ in it, or an archiver that
    // failed. Writes "Executing: " and the command as a line; a run that was
    // stopped (time, size) or a FILE_ID.DIZ that is no plain file is told
    // in a line of its own, and nothing is returned. The work folder is
    // empty again afterwards.
    std::unique_ptr<std::istream> extractDescription(std::string_view directoryPath, std::string_view fileName);

    // How many archives had their run stopped or their FILE_ID.DIZ refused
    // since the last call of takeProblems; resets the count.
    long takeProblems();

private:
    void report(const std::string& line);

    const ArchiverCommands& archivers_;
    std::string folder_;
    UnpackLimits limits_;
    long problems_ = 0;
};
