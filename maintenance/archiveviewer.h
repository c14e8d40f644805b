// The archive contents viewer: a listed archive unpacked into a private work
// folder, its files listed page by page, any of them shown as text, and (in
// the import viewer that the editor uses) any small one taken as the entry's
// description.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "maintenance/archivers.h"
#include "maintenance/description.h"
#include "wnbbase/filefinder.h"
#include "wnbbase/workfolder.h"
#include "wnbio/textviewer.h"
#include "wnbio/window.h"

class Catalog;
class DataBase;

class ArchiveViewer {
public:
    // Files shown on one page.
    static constexpr long rowsPerPage = 20;

    // workFolder: the folder (TEMPDIR) in which the viewer makes its private
    // work folder, a MessageError when that cannot be done; archiveFolder
    // and archiveName: the directory's folder and the entry's file name.
    ArchiveViewer(std::string_view workFolder, std::string archiveFolder, std::string archiveName, Catalog& catalog,
                  UnpackLimits limits = UnpackLimits::forViewer());
    // Closes the window, putting back the screen beneath; the work folder
    // goes with everything in it.
    virtual ~ArchiveViewer();
    ArchiveViewer(const ArchiveViewer&) = delete;
    ArchiveViewer& operator=(const ArchiveViewer&) = delete;

    // The whole examination with the archiver table positioned on the
    // archive's record: unpacking, the pages, the keys until the user
    // quits, and the emptying of the work folder.
    virtual void run(DataBase& archivers);
    // Unpacks every member into the work folder with the record's COMMAND,
    // the full screen left to the archiver meanwhile.
    virtual void extract(DataBase& archivers);
    // The key line under the page.
    virtual void drawPrompt();
    // One key, letters in upper case; true when the viewer is to close.
    virtual bool handleKey(unsigned key);
    // Up to 20 files from the current number on, then the key line.
    virtual void showPage();

protected:
    // Positions the folder search on file n (counted from 1 in search
    // order); false when there is no such file.
    bool positionOn(long number);
    // Asks "Enter file #: " on the key line, then draws the key line again
    // and positions the search on the file typed; false when there is no
    // such file.
    bool askForFile();
    // Pieces in white with every second one, a key letter, in yellow.
    void writeKeyPieces(std::initializer_list<std::string_view> pieces);
    const WorkFolder& work() const { return work_; }
    const std::string& unpackFolder() const { return unpackFolder_; }

    MessageWindow window_;
    FileFinder finder_;
    // The file the search stands on, and the first file of the page shown.
    long currentNumber_ = 1;
    long pageStart_ = 1;
    TextViewer viewer_;

private:
    void writeFileLine();
    void tellUnpackProblems();

    std::string archiveFolder_;
    std::string archiveName_;
    UnpackLimits limits_;
    WorkFolder work_;
    std::string unpackFolder_;
    UnpackResult unpacked_;
    std::size_t notPlainFiles_ = 0;
    bool opened_ = false;
};

// The viewer the directory editor builds: I takes a member of under 2000
// bytes as the description of the working copy's current entry.
class ArchiveImportViewer : public ArchiveViewer {
public:
    // The largest member that I takes is one byte smaller.
    static constexpr std::uint64_t importLimit = 2000;

    ArchiveImportViewer(std::string_view workFolder, std::string archiveFolder, std::string archiveName,
                        Catalog& catalog, UnpackLimits limits = UnpackLimits::forViewer());

    void drawPrompt() override;
    bool handleKey(unsigned key) override;

private:
    void importMember();

    DescriptionImporter importer_;
};
