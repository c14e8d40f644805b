/*
 * Unpacks a whole archive into the UNPACK subfolder of a work folder and lists its members a page
 * at a time, with keys to page through them and to view a member; ArchiveImportViewer adds a key
 * that makes a member the current entry's description. run calls extract before opening the
 * window, tells any unpack problems, loops on keys until handleKey returns true, then empties the
 * folder. The file search finder_ is the shared position: showPage leaves it on the first member
 * after the page, and actions that move it call positionOn(currentNumber_) to put it back. A
 * findFirst or findNext that returns true means no member was found.
 */
#include "maintenance/archiveviewer.h"

#include <sstream>

#include "catalog/catalog.h"
#include "catalog/controltables.h"
#include "catalog/listedfile.h"
#include "wnbbase/asciitext.h"
#include "wnbbase/database.h"
#include "wnbbase/dospath.h"
#include "wnbbase/errors.h"
#include "wnbbase/fileops.h"
#include "wnbio/fieldinput.h"
#include "wnbio/keyboard.h"
#include "wnbio/screen.h"

namespace {

constexpr std::string_view unpackFolderName = "UNPACK";
// "%DESTFILE%" for the viewer: every member, also those without a dot.
constexpr std::string_view everyMember = "*";

unsigned upperCaseKey(unsigned key) {
    // Only byte keys are raised to upper case, so 'q' and 'Q' both reach handleKey as 'Q', while
    // extended keys such as Key::up pass unchanged.
    return key < 256 ? static_cast<unsigned char>(upperAscii(static_cast<char>(key))) : key;
}

int digitCount(std::uint64_t value) {
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// The leading digits of the text as a number; 0 without any.
long leadingNumber(std::string_view text) {
    long value = 0;
    for (char c : text) {
        // Stops once the value passes 100000 so that it cannot overflow; "0042x" gives 42, and an
        // empty text gives 0, which positionOn refuses.
        if (c < '0' || c > '9' || value > 100000) break;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

ArchiveViewer::ArchiveViewer(std::string_view workFolder, std::string archiveFolder, std::string archiveName,
                             Catalog&, UnpackLimits limits)
    : window_(1, 1, 78, 22),
      archiveFolder_(std::move(archiveFolder)),
      archiveName_(std::move(archiveName)),
      limits_(limits),
      work_(workFolder),
      unpackFolder_(work_.subfolder(unpackFolderName)) {}

ArchiveViewer::~ArchiveViewer() {
    // extract may throw before run opens the window, so only an opened window is closed.
    if (opened_) window_.close();
}

void ArchiveViewer::run(DataBase& archivers) {
    // The archiver's own messages are shown on a black screen.
    theScreen->setBackground(black);
    theScreen->clear(0, 0, screenColumns - 1, screenRows - 1);
    extract(archivers);

    window_.setColors(cyan, black);
    window_.setTitle("Contents of " + archiveName_);
    window_.open();
    opened_ = true;
    window_.clear();
    window_.OutputWindow::setColors(white, black);
    tellUnpackProblems();

    // true here means the search found nothing, so the folder holds no member.
    if (finder_.findFirst(unpackFolder_ + "*.*")) {
        window_.newLine() << "No files extracted from " << archiveName_;
        window_.newLine();
        window_.pressAnyKey();
    } else {
        currentNumber_ = pageStart_ = 1;
        showPage();
        while (!handleKey(upperCaseKey(waitKey()))) {
        }
    }
    window_.newLine() << "Clearing directory...";
    emptyFolder(unpackFolder_);
}

void ArchiveViewer::extract(DataBase& archivers) {
    const std::string commandTemplate = archivers.field(Archivers::command.name).getText(3);
    // The entry's file as the disk spells it (README. is README, a name
    // beyond ASCII in UTF-8).
    const CommandValues values{absoluteHostPath(listedOrOwnPath(archiveFolder_, archiveName_)), unpackFolder_,
                               std::string(everyMember)};
    const std::string command = fillCommandTemplate(commandTemplate, values);
    // Clears what an earlier view left, so only this archive's members are listed.
    emptyFolder(unpackFolder_);
    // It lives to the end of extract, so the archiver's inherited output goes straight to the
    // terminal while it runs.
    FullScreenSuspension archiverShowsItsOwnOutput;
    unpacked_ = runArchiver(command, unpackFolder_, limits_, ProcessOutput::inherited, archiveName_);
    // Only plain files are listed and read.
    notPlainFiles_ = removeNonPlainFiles(unpackFolder_).size();
}

// What stopped the archiver, and members that were no plain files, before
// the first page.
void ArchiveViewer::tellUnpackProblems() {
    if (!unpacked_.stopped() && notPlainFiles_ == 0) return;
    if (unpacked_.stopped()) window_.newLine() << unpacked_.problem;
    if (notPlainFiles_ > 0)
        window_.newLine() << (notPlainFiles_ == 1 ? "1 member that is a link, a device or a pipe was not kept."
                                                  : std::to_string(notPlainFiles_) +
                                                        " members that are links, devices or pipes were not kept.");
    window_.newLine();
    window_.pressAnyKey();
    window_.clear();
}

void ArchiveViewer::showPage() {
    window_.clear();
    // Each page starts at the current number. After the loop the search stands on the first member
    // of the next page, or is invalid at the end, which drawPrompt shows as END.
    pageStart_ = currentNumber_;
    for (long shown = 0; finder_.valid() && shown < rowsPerPage; ++shown) {
        writeFileLine();
        window_.newLine();
        finder_.findNext();
        ++currentNumber_;
    }
    window_.newLine();
    drawPrompt();
}

// " n name      size MM/DD/YY hh:mm:ss": numbers below 10 get a blank more,
// so that they line up with 10 to 99; name, blanks and size fill 23 columns.
void ArchiveViewer::writeFileLine() {
    if (currentNumber_ < 10) window_ << " ";
    window_ << " ";
    window_.setForeground(yellow);
    window_ << currentNumber_;
    window_.setForeground(white);
    const std::string name = finder_.name();
    const std::uint64_t size = finder_.size();
    // digitCount(size) - 1 takes the size's extra digits out of the blanks. "README.TXT" (10
    // characters) with size 1234 gives 22 - 10 - 3 = 9 blanks, and 10 + 9 + 4 = 23 columns; a
    // longer name gets no blanks and the line grows.
    const long blanks = 22 - static_cast<long>(name.size()) - (digitCount(size) - 1);
    window_ << " " << name << std::string(static_cast<std::size_t>(std::max(0L, blanks)), ' ') << size << " "
            << finder_.time();
}

void ArchiveViewer::writeKeyPieces(std::initializer_list<std::string_view> pieces) {
    bool key = false;
    for (std::string_view piece : pieces) {
        window_.setForeground(key ? yellow : white);
        window_ << piece;
        // Pieces alternate between white text and yellow keys, starting with text, so a key that
        // comes first is preceded by an empty piece.
        key = !key;
    }
    window_.setForeground(white);
}

void ArchiveViewer::drawPrompt() {
    if (!finder_.valid()) writeKeyPieces({"END: "});
    writeKeyPieces({"<", "CR", ">continue <"});
    if (pageStart_ > 1) writeKeyPieces({"", "T", ">op <", "P", ">ageUp <"});
    writeKeyPieces({"", "V", ">iew"});
}

bool ArchiveViewer::handleKey(unsigned key) {
    switch (key) {
    case Key::enter:
        // On the last page Enter leaves the viewer, while down and PgDn only stay on that page.
        if (!finder_.valid()) return true;
        showPage();
        return false;
    case 'Q':
        return true;
    case 'P':
    case Key::up:
    case Key::pgUp:
        // Pages start at 1 plus a multiple of rowsPerPage, so going back from a later page lands
        // on 1 or after; positionOn also moves the search to that page's first member for
        // showPage.
        if (pageStart_ > 1 && positionOn(pageStart_ - rowsPerPage)) {
            currentNumber_ = pageStart_ - rowsPerPage;
            showPage();
        }
        return false;
    case 'T':
    case Key::home:
        // This fails only when no member is found any more, which ends the viewer.
        if (!positionOn(1)) return true;
        currentNumber_ = 1;
        showPage();
        return false;
    case 'V':
        if (askForFile()) {
            try {
                viewer_.view(unpackFolder_ + finder_.name());
            } catch (const MessageError& failure) {
                showError(failure.text());
            }
        }
        // askForFile moved the search to the chosen member; this puts it back after the shown
        // page, so Enter goes on from there.
        positionOn(currentNumber_);
        return false;
    case Key::down:
    case Key::pgDn:
        if (finder_.valid()) showPage();
        return false;
    default:
        return false;
    }
}

bool ArchiveViewer::positionOn(long number) {
    if (number < 1) return false;
    bool done = finder_.findFirst(unpackFolder_ + "*.*");
    // A number of 3 takes findFirst and two findNext calls; the result is true only when the
    // search stands on that member.
    for (long at = 1; at < number && !done; ++at) done = finder_.findNext();
    return !done;
}

bool ArchiveViewer::askForFile() {
    window_.clearLine();
    window_ << "Enter file #: ";
    std::string typed;
    window_.readKey(TextInput(typed, 4));
    window_.clearLine();
    drawPrompt();
    return positionOn(leadingNumber(typed));
}

ArchiveImportViewer::ArchiveImportViewer(std::string_view workFolder, std::string archiveFolder,
                                         std::string archiveName, Catalog& catalog, UnpackLimits limits)
    : ArchiveViewer(workFolder, std::move(archiveFolder), std::move(archiveName), catalog, limits),
      importer_(catalog, work().path()) {}

void ArchiveImportViewer::drawPrompt() {
    ArchiveViewer::drawPrompt();
    writeKeyPieces({" <", "I", ">mport to Desc <", "Q", ">uit"});
}

bool ArchiveImportViewer::handleKey(unsigned key) {
    if (key != 'I') return ArchiveViewer::handleKey(key);
    if (askForFile()) {
        importMember();
        // Back on the current number before the key line, which tells
        // whether the last page is shown.
        positionOn(currentNumber_);
        window_.clearLine();
        drawPrompt();
    }
    // This is needed even when askForFile failed, because positionOn moved the search before
    // finding that the number was out of range.
    positionOn(currentNumber_);
    return false;
}

// The member the search stands on becomes the description of the working
// copy's current entry, when it is small enough.
void ArchiveImportViewer::importMember() {
    const std::string name = finder_.name();
    window_.clearLine();
    // Members of importLimit bytes or more are refused before reading; the read below is bounded
    // by importLimit - 1 as well.
    if (finder_.size() >= importLimit) {
        window_ << name << " is to large to import.  ";
        window_.pressAnyKey();
        return;
    }
    window_ << "Importing Description...";
    try {
        std::string contents;
        std::istringstream text;
        // A member that is no plain file, or has grown meanwhile, gives a
        // stream that cannot be read.
        if (readPlainFile(unpackFolder() + name, importLimit - 1, contents) == 0)
            text.str(contents);
        else
            text.setstate(std::ios::failbit);
        // A failed read reaches the importer as a stream in the fail state; a MessageError it
        // raises is shown the same way as a viewer failure.
        importer_.importDescription(text);
        window_ << "done.  ";
        window_.pressAnyKey();
    } catch (const MessageError& failure) {
        showError(failure.text());
    }
}
