// vrkdemo DIR: builds a complete demo installation in DIR: the control
// tables, three file areas with their listings, the directories' files (with
// deliberate faults for the check to find), a CD-ROM served by the
// multi-disk index, an offline disk, the download log and the help file.
// Everything is fixed (names, contents, dates), so tests can rely on it;
// tools/DEMO.md describes what is where.
#include <strings.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "catalog/controltables.h"
#include "catalog/listing.h"
#include "maintenance/archivers.h"
#include "wnbbase/database.h"
#include "wnbbase/datetime.h"
#include "wnbbase/dospath.h"
#include "wnbbase/errors.h"
#include "wnbbase/fileops.h"
#include "wnbbase/systemcalls.h"
#include "wnbbase/tableguard.h"


namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// What the demo holds
// ---------------------------------------------------------------------------

// One member of a zip archive.
struct Member {
    // Name the member gets inside the archive; writeArchive also uses it as the file name in the
    // staging folder, so two members of one archive must not share a name.
    std::string name;
    // The member's exact bytes, written unchanged in binary mode before zip runs.
    std::string contents;
};

// One file of a directory: a plain file of `bytes` bytes of filler, or a zip
// archive of `members` (then `bytes` is what zip makes of them).
struct DemoFile {
    // Name as written on disk; writeListing compares it with the listed names without regard to
    // letter case.
    std::string name;
    std::string date;   // CCYYMMDD, local date of the last write
    // Filler length of a plain file; archive() leaves it at 0, and the real size is read back from
    // disk after zip has run.
    std::size_t bytes = 0;
    // Empty means a plain file; any member makes writeDirectoryFile build a zip archive instead.
    std::vector<Member> members;
};

// One record of a listing table.
struct ListingLine {
    // Stored as the entry type; comment and continuation lines store only their text, and every
    // other kind gets name, size, date, description and download count.
    long kind = Listing::commentLine;
    std::string name;         // DOSNAME
    std::string text;         // DESCRIPTIO 1-45, or all 76 of a comment line
    std::string owner;        // DESCRIPTIO 47-76 of an entry
    // Goes into the download count field; ignored for comment and continuation lines.
    long downloads = 0;
    // The record is written in full and only then marked deleted in the table.
    bool deleted = false;
    // When empty, the kilobytes come from the written file, rounded up.
    std::optional<long> size; // listed kilobytes; default: the file's
    std::string date;         // listed CCYYMMDD; default: the file's

    // These are rvalue-qualified, so they chain only on a fresh temporary, as in
    // entry(...).listedSize(12).listedDate("19950303"). Each returns the moved line, so the next
    // call works on the same data.
    ListingLine listedSize(long kilobytes) && { size = kilobytes; return std::move(*this); }
    ListingLine listedDate(std::string ccyymmdd) && { date = std::move(ccyymmdd); return std::move(*this); }
    ListingLine markedDeleted() && { deleted = true; return std::move(*this); }
};

// Shared maker for the four line kinds; size, date and the deleted mark keep their defaults.
ListingLine listingLine(long kind, std::string name, std::string text, std::string owner = {}, long downloads = 0) {
    ListingLine made;
    made.kind = kind;
    made.name = std::move(name);
    made.text = std::move(text);
    made.owner = std::move(owner);
    made.downloads = downloads;
    return made;
}
// Comment lines have no name; the whole text goes into the description.
ListingLine comment(std::string text) { return listingLine(Listing::commentLine, {}, std::move(text)); }
ListingLine continuation(std::string text) { return listingLine(Listing::continuationLine, {}, std::move(text)); }
ListingLine entry(std::string name, std::string text, std::string owner, long downloads) {
    return listingLine(Listing::fileEntry, std::move(name), std::move(text), std::move(owner), downloads);
}
// Same fields as a normal entry; only the stored kind differs.
ListingLine invisibleEntry(std::string name, std::string text, std::string owner, long downloads) {
    return listingLine(Listing::invisibleFileEntry, std::move(name), std::move(text), std::move(owner), downloads);
}

// bytes is the exact length that filler will produce.
DemoFile plainFile(std::string name, std::string date, std::size_t bytes) {
    return {std::move(name), std::move(date), bytes, {}};
}
// bytes stays 0 here, because zip's output decides the size.
DemoFile archive(std::string name, std::string date, std::vector<Member> members) {
    return {std::move(name), std::move(date), 0, std::move(members)};
}
// A FILE_ID.DIZ of the given lines, with DOS line ends as uploaders write them.
Member description(std::initializer_list<std::string_view> lines) {
    // Every line gets CR LF, the last one too: {"A", "B"} becomes "A\r\nB\r\n".
    Member diz{"FILE_ID.DIZ", {}};
    for (std::string_view line : lines) (diz.contents += line) += "\r\n";
    return diz;
}
// Declared ahead because memberFile needs it, and its definition comes later with the file
// helpers.
std::string filler(std::string_view name, std::size_t bytes);
// The contents are made before name is moved into the result, so filler still sees the name.
Member memberFile(std::string name, std::size_t bytes) {
    std::string contents = filler(name, bytes);
    return {std::move(name), std::move(contents)};
}

// One drive of the installation. Its name is what DemoDirectory::disk and the DISKNAME column
// refer to.
struct Disk {
    std::string name;
    char letter;
    bool online;
    bool cdrom;
    int number;
};

// Rows of the disk table, in this order. DemoBuilder::disk looks names up here and throws on an
// unknown one. Only online disks get folders and files, and only cdrom disks feed the multi-disk
// index.
const std::vector<Disk> kDisks = {
    {"FIXED DISK", 'C', true, false, 0},
    {"DEMO CD", 'D', true, true, 1},
    {"ARCHIVE DISK", 'E', false, false, 0},
};

// The listing name also picks the subfolder under DIRFILES, which is its eighth character. So
// "FILES001.DBF", "UTILS001.DBF" and "GAMES001.DBF" all land in DIRFILES\1.
struct DemoDirectory {
    std::string description;   // DIRDESC
    std::string listing;       // DIRFILE
    // Starts and ends with a backslash, so a drive letter with ":" in front and a file name behind
    // give a full DOS path.
    std::string path;          // DIRPATH, without drive
    std::string disk;          // DISKNAME
    // The files actually written to the disk; they may differ from lines, which is what the
    // listing shows.
    std::vector<DemoFile> files;
    std::vector<ListingLine> lines;
};

// One file area; its name becomes the area table's file name and a folder under EXPORT.
struct Area {
    std::string name;
    std::vector<DemoDirectory> directories;
};

// Code page 437 letters used in the texts below.
constexpr std::string_view e_acute = "\x82";
constexpr std::string_view i_acute = "\xA1";
constexpr std::string_view u_umlaut = "\x81";

// Joins pieces so that a code page 437 byte can stand right before letters. In a single literal
// such as "Garc\xA1a", the trailing a would be read as one more hex digit.
std::string text(std::initializer_list<std::string_view> parts) {
    std::string joined;
    for (std::string_view part : parts) joined += part;
    return joined;
}

std::vector<Area> demoAreas() {
    // Built with text() for the reason given above; it is used both as an owner and in no other
    // role.
    const std::string jose = text({"Jos", e_acute, " Garc", i_acute, "a"});
    // Disk and listing disagree in several places. In FILES001, CHECKERS.ZIP is listed at 99 KB
    // and DEMOTEXT.DOC with another date. GONE.ZIP and LOST.TXT are listed with no file, while
    // NEWUP.ZIP, NODIZ.ZIP and EXTRA.TXT exist but are not listed. notes.txt is lower case on
    // disk, HIDDEN.TXT is invisible and OLDSTUFF.ZIP is marked deleted. Elsewhere PACKER.ZIP and
    // CDINFO.TXT are unlisted, the offline area lists sizes and dates itself, and GAMES003 is
    // empty.
    return {
        {"FILES",
         {
             {"New uploads",
              "FILES001.DBF",
              "\\FILES\\UPLOADS\\",
              "FIXED DISK",
              {
                  archive("ARCHIE.ZIP", "19960315",
                          {description({"Archie file finder 2.1", "Searches the file lists of every area",
                                        "by name or by words of the description."}),
                           memberFile("ARCHIE.EXE", 3000), memberFile("ARCHIE.DOC", 1500)}),
                  plainFile("BANNER.TXT", "19951102", 2500),
                  archive("CHECKERS.ZIP", "19960720",
                          {description({"Checkers against the computer,", "three levels of play."}),
                           memberFile("CHECKERS.EXE", 4000)}),
                  plainFile("DEMOTEXT.DOC", "19960110", 1025),
                  plainFile("HIDDEN.TXT", "19950505", 700),
                  archive("OLDSTUFF.ZIP", "19940909",
                          {description({"Old stuff nobody wants."}), memberFile("OLD.TXT", 900)}),
                  plainFile("README", "19970202", 1024),
                  plainFile("notes.txt", "19970404", 300),
                  archive("NEWUP.ZIP", "20030214",
                          {description({"NewUp 1.0 - the upload manager",
                                        "Moves new uploads into the right areas and writes their "
                                        "descriptions from FILE_ID.DIZ automatically.",
                                        "", "Freeware."}),
                           memberFile("NEWUP.EXE", 5000)}),
                  archive("NODIZ.ZIP", "19980808", {memberFile("README.TXT", 400), memberFile("LICENSE", 250)}),
                  plainFile("EXTRA.TXT", "19991231", 5000),
              },
              {
                  comment("                    Demo BBS - New uploads"),
                  comment("Files uploaded by callers. Please describe your uploads!"),
                  comment(""),
                  entry("ARCHIE.ZIP", "Archie file finder 2.1", "John Smith", 12),
                  continuation("Searches the file lists of every area"),
                  continuation("by name or by words of the description."),
                  entry("BANNER.TXT", "Welcome banner shown after logon", "Sysop", 40),
                  entry("CHECKERS.ZIP", "Checkers against the computer,", "Mary Jones", 3).listedSize(99),
                  continuation("three levels of play."),
                  comment("--- Older uploads ---"),
                  entry("DEMOTEXT.DOC", "Demo text document", jose, 0).listedDate("19950101"),
                  entry("GONE.ZIP", "Removed program (its file is missing)", "Old Uploader", 7)
                      .listedSize(12)
                      .listedDate("19950303"),
                  continuation("The file was deleted from the folder."),
                  invisibleEntry("HIDDEN.TXT", "Hidden notes for the sysop", "Sysop", 1),
                  entry("OLDSTUFF.ZIP", "Old stuff nobody wants.", "Old Uploader", 2).markedDeleted(),
                  continuation("Marked deleted while its file still exists;"),
                  continuation("the purge removes these lines with it."),
                  entry("README.", "Read me first (a file without extension)", "Sysop", 5),
                  entry("NOTES.TXT", "Notes (notes.txt on disk)", "Ann Lee", 0),
                  entry("LOST.TXT", "Lost text (its file is missing)", "Ann Lee", 0)
                      .listedSize(2)
                      .listedDate("19950404"),
                  comment("End of the upload list."),
              }},
             {"Documents and text files",
              "FILES002.DBF",
              "\\FILES\\DOCS\\",
              "FIXED DISK",
              {
                  plainFile("RULES.TXT", "19950220", 1500),
                  plainFile("MANUAL.TXT", "19960501", 20000),
                  plainFile("FAQ.TXT", "19970915", 8192),
                  plainFile("HISTORY.TXT", "20010630", 3000),
                  plainFile("EMPTY.TXT", "19980101", 0),
              },
              {
                  comment("Documents and text files"),
                  entry("RULES.TXT", "Rules of this board", "Sysop", 25),
                  entry("MANUAL.TXT", "Manual of the board software", "Sysop", 9),
                  continuation("All commands with examples."),
                  entry("FAQ.TXT", "Frequently asked questions", "Ann Lee", 14),
                  entry("HISTORY.TXT", "History of the board since 1989", "John Smith", 4),
                  entry("EMPTY.TXT", "An empty file (0 bytes)", "Sysop", 0),
              }},
             {"CD-ROM: Programs",
              "FILES003.DBF",
              "\\PROGRAMS\\",
              "DEMO CD",
              {
                  plainFile("EDIT.EXE", "19950808", 15000),
                  plainFile("CALC.EXE", "19950809", 9000),
                  plainFile("PAINT.EXE", "19950810", 31000),
              },
              {
                  comment("Programs on the demo CD-ROM"),
                  entry("CALC.EXE", "Pocket calculator", "CD-ROM", 6),
                  entry("EDIT.EXE", "Text editor", "CD-ROM", 11),
                  entry("PAINT.EXE", "Paint program", "CD-ROM", 2),
              }},
             {"Archive disk (offline)",
              "FILES004.DBF",
              "\\ARCHIVE\\",
              "ARCHIVE DISK",
              {},
              {
                  entry("OLDGAME.ZIP", "An old game from the archive disk", "Sysop", 1)
                      .listedSize(120)
                      .listedDate("19930101"),
                  entry("OLDTOOL.ZIP", "An old tool from the archive disk", "Sysop", 0)
                      .listedSize(45)
                      .listedDate("19930202"),
              }},
         }},
        {"UTILS",
         {
             {"Archivers",
              "UTILS001.DBF",
              "\\UTILS\\ARC\\",
              "FIXED DISK",
              {
                  archive("ZIPTOOL.ZIP", "19970101",
                          {description({"ZipTool 3.0", "Packs and unpacks zip archives."}),
                           memberFile("ZIPTOOL.EXE", 6000)}),
                  archive("SHRINK.ZIP", "19970505",
                          {description({"Shrink 1.2", "Makes text files smaller.", "Shareware, $10."}),
                           memberFile("SHRINK.EXE", 2500)}),
                  archive("PACKER.ZIP", "19980303",
                          {description({"Packer 0.9 beta", "Packs folders into one file."}),
                           memberFile("PACKER.EXE", 3500)}),
              },
              {
                  comment("Archivers and compression tools"),
                  entry("ZIPTOOL.ZIP", "ZipTool 3.0", "Mary Jones", 30),
                  continuation("Packs and unpacks zip archives."),
                  entry("SHRINK.ZIP", "Shrink 1.2", "Ann Lee", 8),
                  continuation("Makes text files smaller."),
                  continuation("Shareware, $10."),
              }},
             {"Disk tools",
              "UTILS002.DBF",
              "\\UTILS\\DISK\\",
              "FIXED DISK",
              {
                  plainFile("DISKFIX.EXE", "19961010", 6000),
                  plainFile("UNDEL.COM", "19940401", 2048),
                  plainFile("SCAN.EXE", "19971212", 12500),
              },
              {
                  entry("DISKFIX.EXE", "Repairs lost clusters", "John Smith", 17),
                  entry("UNDEL.COM", "Brings deleted files back", "Sysop", 21),
                  entry("SCAN.EXE", "Surface scan of a disk", "Mary Jones", 3),
              }},
             {"CD-ROM: Utilities",
              "UTILS003.DBF",
              "\\UTILS\\",
              "DEMO CD",
              {
                  plainFile("TOOLS1.EXE", "19950811", 4000),
                  plainFile("TOOLS2.EXE", "19950812", 5000),
                  plainFile("CDINFO.TXT", "19950801", 600),
              },
              {
                  entry("TOOLS1.EXE", "Tool collection, part 1", "CD-ROM", 0),
                  entry("TOOLS2.EXE", "Tool collection, part 2", "CD-ROM", 0),
              }},
         }},
        {"GAMES",
         {
             {"Arcade games",
              "GAMES001.DBF",
              "\\GAMES\\ARCADE\\",
              "FIXED DISK",
              {
                  archive("MUNCHER.ZIP", "19950303",
                          {description({"Muncher - eat the dots, flee the ghosts",
                                        text({"Gr", u_umlaut, "n edition with 20 mazes."})}),
                           memberFile("MUNCHER.EXE", 7000)}),
                  plainFile("INVADERS.EXE", "19940606", 7000),
                  plainFile("RACER.EXE", "19950707", 8000),
              },
              {
                  comment("\xC9\xCD\xCD\xCD Arcade games \xCD\xCD\xCD\xBB"),
                  entry("INVADERS.EXE", "Space invaders \xAE" "deluxe\xAF", "John Smith", 50),
                  entry("MUNCHER.ZIP", "Muncher - eat the dots, flee the ghosts", jose, 33),
                  continuation(text({"Gr", u_umlaut, "n edition with 20 mazes."})),
                  entry("RACER.EXE", text({"Caf", e_acute, " racer"}), "Mary Jones", 8),
              }},
             {"Board games",
              "GAMES002.DBF",
              "\\GAMES\\BOARD\\",
              "FIXED DISK",
              {
                  archive("CHESS.ZIP", "19960918",
                          {description({"Chess 4.0", "Plays a strong game of chess.", "Openings book included."}),
                           memberFile("CHESS.EXE", 9000)}),
                  plainFile("GO.EXE", "19960229", 3500),
                  plainFile("BACKGAMN.EXE", "19970303", 4500),
              },
              {
                  entry("GO.EXE", "Go on a 9x9, 13x13 or 19x19 board", "Ann Lee", 4),
                  entry("BACKGAMN.EXE", "Backgammon", "Sysop", 12),
                  entry("CHESS.ZIP", "Chess 4.0", "John Smith", 27),
                  continuation("Plays a strong game of chess."),
                  continuation("Openings book included."),
              }},
             {"New games (empty)", "GAMES003.DBF", "\\GAMES\\NEW\\", "FIXED DISK", {}, {}},
         }},
    };
}

// Files of the CD-ROM that belong to no directory.
const std::vector<DemoFile> kCdRootFiles = {plainFile("README.TXT", "19950801", 800)};
// The index table of disc 1 in the catalog; it is written under MDC\, with DiscIndex::folder in
// between.
const std::string kCdIndexTable = "CD000001.DBF";
// The multi-disk server's folder: VRKPATH is C:\MDC\, and C: is the
// installation itself.
constexpr std::string_view kServerPath = "MDC\\";

// The download log: listing table and file name, as the board wrote them.
const std::vector<std::pair<std::string, std::string>> kDownloads = {
    {"FILES001.DBF", "ARCHIE.ZIP"}, {"FILES001.DBF", "ARCHIE.ZIP"}, {"FILES001.DBF", "ARCHIE.ZIP"},
    {"FILES001.DBF", "BANNER.TXT"}, {"FILES002.DBF", "NOSUCH.TXT"}, {"GAMES001.DBF", "racer.exe"},
    {"GAMES002.DBF", "CHESS.ZIP"},
};


// The date of every table file and of the help file.
const std::string kTableFileDate = "19990601";

// ---------------------------------------------------------------------------
// Files, folders and stamps
// ---------------------------------------------------------------------------

[[noreturn]] void failed(const std::string& what, int errorNumber) {
    // errorNumber is an errno value, as returned by the sys and file helpers; the message ends
    // with its system text.
    throw MessageError(what + ": " + std::strerror(errorNumber));
}

// Fixed positions and no checks: "19960315" gives day 15, month 3 and year 1996, in the order the
// Date braces take them. A non-digit makes stoi throw.
Date parseDate(std::string_view ccyymmdd) {
    auto number = [&](std::size_t at, std::size_t length) { return std::stoi(std::string(ccyymmdd.substr(at, length))); };
    return {number(6, 2), number(4, 2), number(0, 4)};
}

// Noon of the local date: far from any change of the clock at night.
void stampFile(const std::string& dosPath, std::string_view ccyymmdd) {
    Date date = parseDate(ccyymmdd);
    struct tm parts {};
    parts.tm_year = date.year - 1900;
    parts.tm_mon = date.month - 1;
    parts.tm_mday = date.day;
    parts.tm_hour = 12;
    // With -1, mktime decides whether summer time applies on that date, so the hour stays 12 local
    // time.
    parts.tm_isdst = -1;
    FileStamps stamps;
    // Access and write time get the same second. mktime works in the local zone, which main
    // prepares with tzset.
    stamps.lastWrite.tv_sec = stamps.lastAccess.tv_sec = mktime(&parts);
    if (int err = setFileStamps(dosPath, stamps)) failed("Cannot set the date of " + dosPath, err);
}

// Creates the folder and every missing folder above it.
void makeFolders(std::string_view dosPath) {
    // partial grows one component at a time, and each prefix is created if missing. For
    // "D:\PROGRAMS\" it skips "D:" as a drive and creates "D:\PROGRAMS". The trailing backslash
    // then ends the loop without an empty component.
    std::string partial;
    std::size_t start = 0;
    while (start < dosPath.size()) {
        std::size_t end = dosPath.find('\\', start);
        if (end == std::string_view::npos) end = dosPath.size();
        partial += dosPath.substr(start, end - start);
        // A bare drive such as "C:" cannot be made as a folder, and an empty prefix comes from a
        // leading backslash.
        bool isDrive = partial.size() == 2 && partial[1] == ':';
        if (!isDrive && !partial.empty() && !folderExists(partial))
            if (int err = makeFolder(partial)) failed("Cannot create the folder " + partial, err);
        partial += '\\';
        start = end + 1;
    }
}

void writeFile(const std::string& dosPath, std::string_view contents, std::string_view date) {
    {
        // Binary and truncating, so the contents land byte for byte, CR LF included.
        std::ofstream out(hostPath(dosPath), std::ios::binary | std::ios::trunc);
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        out.close();
        // Checked after close, so a failure to open, to write or to flush at the end all show up
        // here.
        if (!out) throw MessageError("Cannot write " + dosPath);
    }
    // Runs only after the stream is closed; a date set while data were still unwritten would be
    // moved again by that write.
    stampFile(dosPath, date);
}

// Deterministic contents: program files start like DOS executables, all
// others are lines of text with DOS line ends.
std::string filler(std::string_view name, std::size_t bytes) {
    std::string contents;
    // Text rows may run past bytes by up to one row before the final resize, hence the slack.
    contents.reserve(bytes + 80);
    // Only upper-case .EXE and .COM names count as programs.
    const bool program = name.ends_with(".EXE") || name.ends_with(".COM");
    if (program) {
        // Bytes that do not compress, so archives of programs have the size
        // of real ones; the sequence depends on the name only.
        std::uint32_t state = 2166136261u;
        // Seeds the state from each byte of the name (xor, then multiply). Equal names thus give
        // equal contents, and different names usually give different ones.
        for (char c : name) state = (state ^ static_cast<std::uint8_t>(c)) * 16777619u;
        // Programs begin with "MZ", followed by one byte per step of the shift-and-xor generator.
        contents = "MZ";
        while (contents.size() < bytes) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            contents += static_cast<char>(state & 0xFF);
        }
        // For bytes below 2 this cuts into "MZ"; otherwise it changes nothing.
        contents.resize(bytes);
        return contents;
    }
    // Each row is 70 bytes: the name padded or cut to 12 characters, " line ", a 4-digit number,
    // ": ", the 44-character sentence and CR LF. DEMOTEXT.DOC at 1025 bytes takes 15 rows (1050
    // bytes) and is cut back. A size of 0 writes nothing.
    for (int line = 1; contents.size() < bytes; ++line) {
        // 96 bytes leave room for the 70-byte row and its terminating zero.
        char row[96];
        std::snprintf(row, sizeof row, "%-12.12s line %04d: The quick brown fox jumps over the lazy dog.\r\n",
                      std::string(name).c_str(), line);
        contents += row;
    }
    contents.resize(bytes);
    return contents;
}

// Runs a program with an argument vector (no shell) and waits for it; a
// failure names what the program was to make.
void runProgram(const std::vector<std::string>& words, const std::string& making) {
    pid_t pid = 0;
    // A nonzero result is an errno value; 0 means the child was started.
    const int spawned = sys::spawn(words, pid);
    // ENOENT is taken to mean the program is not installed, and the message says which one.
    if (spawned == ENOENT)
        throw MessageError("The program " + words[0] + " was not found; install it (Debian package " + words[0] + ").");
    if (spawned != 0) failed("Cannot run " + words[0], spawned);

    int exitStatus = 0;
    // Blocks until the child ends; a nonzero exit status then throws, naming the file that was
    // being made.
    if (int err = sys::waitpid(pid, exitStatus)) failed("Waiting for " + words[0], err);
    if (exitStatus != 0)
        throw MessageError(words[0] + " failed making " + making + " (exit status " + std::to_string(exitStatus) + ").");
}

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

using Row = std::vector<std::string>;

// Stores one value as the table layer does: numbers right-aligned, logical
// values as Y or N, texts and dates (CCYYMMDD) as given.
void storeValue(DataBase& table, const FieldSpec& column, const std::string& value) {
    // Looked up by the column's name, so the table must have a column of that name.
    DataField field = table.field(column.name);
    // stol throws on text that is not a number, such as an empty cell in a numeric column. For
    // logical columns, anything but "Y", including "y", stores 0.
    if (column.type == 'N') field.setInteger(std::stol(value));
    else if (column.type == 'L') field.setInteger(value == "Y" ? 1 : 0);
    else field.setText(value);
}

// Columns must be added before create(), which builds the empty table from them.
void createTable(DataBase& table, TableFields columns) {
    addFields(table, columns);
    table.create();
}

void writeTable(std::string_view fileName, TableFields columns, const std::vector<Row>& rows) {
    // fileName is a DOS path relative to the installation folder, like the other helpers take.
    DataBase table(fileName);
    createTable(table, columns);
    // Records are appended only while the guard holds the table open.
    OpenTable guard(table);
    for (const Row& row : rows) {
        // appendBlank makes the new record the one storeValue fills. row.at throws if a row has
        // fewer values than there are columns; extra values are ignored.
        table.appendBlank();
        for (std::size_t i = 0; i < columns.size(); ++i) storeValue(table, columns[i], row.at(i));
    }
    // Closed before stamping, so that no later write to the file moves its date.
    guard.close();
    // Every table carries kTableFileDate, so its date is fixed on whatever day the demo is built.
    stampFile(std::string(fileName), kTableFileDate);
}

// Cuts or pads to exactly width: "Backgammon" at 45 becomes the word plus 35 spaces.
std::string padded(std::string_view text, std::size_t width) {
    std::string result(text.substr(0, width));
    result.resize(width, ' ');
    return result;
}

// ---------------------------------------------------------------------------
// The installation
// ---------------------------------------------------------------------------

class DemoBuilder {
public:
    // Expects the current folder to be the new, empty installation, because every path and link it
    // makes is relative.
    void build();

private:
    void writeControlTables();
    void writeAreas();
    void writeDirectory(const DemoDirectory& directory);
    void writeDirectoryFile(const std::string& folder, const DemoFile& file);
    void writeArchive(const std::string& dosPath, const DemoFile& file);
    void writeListing(const DemoDirectory& directory);
    void writeCdIndex();
    void writeDownloadLog();
    void writeHelp();

    const Disk& disk(const std::string& name) const;
    std::string directoryFolder(const DemoDirectory& directory) const;

    // Built once. written_ is filled as files are written and read later by writeListing and
    // writeCdIndex, so the files must exist before those run.
    std::vector<Area> areas_ = demoAreas();
    // Size and date of every file written, by its DOS path.
    std::map<std::string, std::pair<std::uintmax_t, std::string>> written_;
};

// Linear search of kDisks by exact name; an unknown name throws and ends the build.
const Disk& DemoBuilder::disk(const std::string& name) const {
    for (const Disk& d : kDisks)
        if (d.name == name) return d;
    throw MessageError("No disk " + name);
}

// Drive letter plus path: "DEMO CD" with "\PROGRAMS\" gives "D:\PROGRAMS\", the same prefix the
// written_ keys have.
std::string DemoBuilder::directoryFolder(const DemoDirectory& directory) const {
    return std::string(1, disk(directory.disk).letter) + ":" + directory.path;
}

void DemoBuilder::build() {
    // The drives: C: is the installation itself, D: the CD-ROM's folder; the
    // archive disk (E:) is offline and has no entry.
    makeFolders("dosdevices");
    makeFolders("CDROM");
    // The links are relative to dosdevices: ".." is the installation folder itself, and "../CDROM"
    // is the folder made just above. They fail if they already exist, which main rules out by
    // demanding an empty folder.
    if (int err = sys::symlink("..", "dosdevices/c:")) failed("Cannot create dosdevices/c:", err);
    if (int err = sys::symlink("../CDROM", "dosdevices/d:")) failed("Cannot create dosdevices/d:", err);

    for (std::string_view folder : {"CTL", "AREAS", "DIRFILES", "HELP", "WORK", "TICK", "MDC\\CTL", "MDC\\DISKINFO"})
        makeFolders(folder);
    // One export folder per area, for the listing's X command.
    for (const Area& area : areas_) makeFolders("EXPORT\\" + area.name);

    // Order matters: writeAreas and the CD root files fill written_, and writeCdIndex then reads
    // it.
    writeControlTables();
    writeAreas();
    // Root files of the CD go to "D:\", so their written_ keys begin with "D:\".
    for (const DemoFile& file : kCdRootFiles) writeDirectoryFile("D:\\", file);
    writeCdIndex();
    writeDownloadLog();
    writeHelp();
}

void DemoBuilder::writeControlTables() {
    // The second value is kServerPath on drive C:, and the last is the TICK folder made in build.
    writeTable(GeneralSettings::fileName, GeneralSettings::fields, {{"Y", "C:\\MDC\\", "C:\\", "C:\\TICK\\"}});
    // The same WORK folder in which writeArchive stages its members.
    writeTable(TemporaryFolderTable::fileName, TemporaryFolderTable::fields, {{"C:\\WORK\\"}});

    // One row per disk in kDisks order: name, letter, online and cdrom as Y or N, and number in
    // decimal.
    std::vector<Row> disks;
    for (const Disk& d : kDisks)
        disks.push_back({d.name, std::string(1, d.letter), d.online ? "Y" : "N", d.cdrom ? "Y" : "N",
                         std::to_string(d.number)});
    writeTable(DiskNames::fileName, DiskNames::fields, disks);

    // The archivers that the project's own scripts install.
    std::vector<Row> archivers;
    // extension and command are copied into strings because a Row holds std::string values.
    for (const ArchiverTemplate& archiver : debianArchivers)
        archivers.push_back({std::string(archiver.extension), std::string(archiver.command)});
    writeTable(Archivers::fileName, Archivers::fields, archivers);
}

// For each area, its directories' files and listings are written first, then its area table; the
// table of area names comes last.
void DemoBuilder::writeAreas() {
    std::vector<Row> names;
    for (const Area& area : areas_) {
        names.push_back({area.name});
        std::vector<Row> directories;
        for (const DemoDirectory& directory : area.directories) {
            // Values in the order of AreaTable::fields: description, listing name, path without
            // drive and disk name.
            directories.push_back({directory.description, directory.listing, directory.path, directory.disk});
            writeDirectory(directory);
        }
        // The area FILES, for example, goes to AreaTable::folder followed by "FILES.DBF".
        writeTable(std::string(AreaTable::folder) + area.name + ".DBF", AreaTable::fields, directories);
    }
    writeTable(AreaNames::fileName, AreaNames::fields, names);
}

void DemoBuilder::writeDirectory(const DemoDirectory& directory) {
    // Offline disks get no folder and no files. Their listings are still written and rely on
    // listed sizes and dates.
    if (disk(directory.disk).online) {
        std::string folder = directoryFolder(directory);
        makeFolders(folder);
        for (const DemoFile& file : directory.files) writeDirectoryFile(folder, file);
    }
    // Subfolder named after the listing's eighth character, the same one writeListing builds its
    // path from.
    makeFolders("DIRFILES\\" + directory.listing.substr(7, 1));
    writeListing(directory);
}

void DemoBuilder::writeDirectoryFile(const std::string& folder, const DemoFile& file) {
    // folder ends in a backslash, so plain joining gives the DOS path.
    std::string path = folder + file.name;
    if (file.members.empty()) writeFile(path, filler(file.name, file.bytes), file.date);
    else writeArchive(path, file);
    // The size is read back from disk, so archives record what zip produced. The key is the DOS
    // path that writeListing and writeCdIndex rebuild.
    written_[path] = {fs::file_size(hostPath(path)), file.date};
}

// The members are written with the archive's date into a folder of their
// own, zipped without extra attributes (no owner ids, no extended times),
// so the same members always give the same archive.
void DemoBuilder::writeArchive(const std::string& dosPath, const DemoFile& file) {
    // A single staging folder, made before each archive and removed after it.
    const std::string stage = "WORK\\ZIPSTAGE\\";
    makeFolders(stage);
    // -q is quiet, -X leaves out extra attributes, and -j stores members without their folder. The
    // archive path is made absolute with fs::absolute.
    std::vector<std::string> words = {"zip", "-q", "-X", "-j", fs::absolute(hostPath(dosPath)).string()};
    for (const Member& member : file.members) {
        writeFile(stage + member.name, member.contents, file.date);
        // Members are added in the order given, after the archive path.
        words.push_back(hostPath(stage + member.name));
    }
    runProgram(words, dosPath);
    // zip has just written the archive, so its date is set again afterwards.
    stampFile(dosPath, file.date);
    for (const Member& member : file.members) removeFile(stage + member.name);
    // Removed only after every member is gone, so the next archive starts from a fresh folder.
    removeFolder(stage);
}

void DemoBuilder::writeListing(const DemoDirectory& directory) {
    // "FILES002.DBF", for example, gives "DIRFILES\2\FILES002.DBF", inside the folder
    // writeDirectory has made.
    const std::string dosPath = "DIRFILES\\" + directory.listing.substr(7, 1) + "\\" + directory.listing;
    DataBase table(dosPath);
    createTable(table, Listing::fields);
    OpenTable guard(table);
    // For an offline disk no file is looked up, so each of its entries needs a listed size and
    // date.
    const bool reachable = disk(directory.disk).online;
    for (const ListingLine& line : directory.lines) {
        table.appendBlank();
        table.field(Listing::entryTypeField).setInteger(line.kind);
        // For these lines only kind and text are set, and the text is not padded.
        if (line.kind == Listing::commentLine || line.kind == Listing::continuationLine) {
            table.field(Listing::descriptionField).setText(line.text);
        } else {
            // The listed size and date are the file's unless the line says
            // otherwise; the file is found by its name in any letter case,
            // and a listed "NAME." is the file NAME.
            std::uintmax_t bytes = 0;
            std::string date;
            if (reachable) {
                for (const DemoFile& file : directory.files) {
                    // "README" is compared as "README.", so it matches the listed "README.".
                    // strcasecmp lets "notes.txt" match "NOTES.TXT". When several files match, the
                    // last one wins.
                    std::string listed = file.name.find('.') == std::string::npos ? file.name + "." : file.name;
                    if (strcasecmp(listed.c_str(), line.name.c_str()) != 0) continue;
                    // at() finds every file of an online directory, since writeDirectory wrote
                    // them all before this listing.
                    std::tie(bytes, date) = written_.at(directoryFolder(directory) + file.name);
                }
            }
            // Rounded up to whole kilobytes: 1025 bytes give 2, 1024 give 1 and 0 gives 0. An
            // unmatched entry gives 0 unless a size is listed.
            long kilobytes = line.size ? *line.size : static_cast<long>((bytes + 1023) / 1024);
            if (!line.date.empty()) date = line.date;
            // Reached by an entry with neither a file nor a listed date, which stops the build.
            if (date.empty()) throw MessageError("No date for " + line.name + " in " + directory.listing);
            table.field(Listing::dosNameField).setText(line.name);
            table.field(Listing::sizeField).setInteger(kilobytes);
            table.field(Listing::dateField).setText(date);
            // The text is padded to the line width and followed by a space and the owner. With a
            // width of 45, the owner starts at the 47th character.
            table.field(Listing::descriptionField)
                .setText(padded(line.text, Listing::descriptionLineWidth) + " " + line.owner);
            table.field(Listing::downloadCountField).setInteger(line.downloads);
        }
        // The full record is written first and then marked deleted, so the line still holds its
        // data.
        if (line.deleted) table.deleteRecord();
    }
    guard.close();
    stampFile(dosPath, kTableFileDate);
}

// The multi-disk index: the catalog names one index table per disc; the
// index lists every file of the disc, the files of one folder together.
void DemoBuilder::writeCdIndex() {
    // The catalog names two index tables for drive D, but only kCdIndexTable is written here.
    writeTable(std::string(kServerPath) + std::string(DiscCatalog::fileName), DiscCatalog::fields,
               {{"D", "2", "CD000002.DBF"}, {"D", "1", kCdIndexTable}});

    std::vector<Row> files;
    // Each row holds the folder without drive, the name, the size in bytes (not kilobytes) and the
    // date.
    auto addFolder = [&](const std::string& folder, const std::vector<DemoFile>& list) {
        for (const DemoFile& file : list) {
            // The key "D:" plus folder plus name matches both the "D:\" used for root files and
            // directoryFolder for CD directories.
            const auto& [bytes, date] = written_.at("D:" + folder + file.name);
            files.push_back({folder, file.name, std::to_string(bytes), date});
        }
    };
    // The root comes first, then the CD directories in area order, so the files of one folder stay
    // together.
    addFolder("\\", kCdRootFiles);
    for (const Area& area : areas_)
        for (const DemoDirectory& directory : area.directories)
            if (disk(directory.disk).cdrom) addFolder(directory.path, directory.files);
    writeTable(std::string(kServerPath) + std::string(DiscIndex::folder) + kCdIndexTable, DiscIndex::fields, files);
}

void DemoBuilder::writeDownloadLog() {
    std::vector<Row> rows;
    // Rows are copied as they stand: ARCHIE.ZIP three times, a name no directory holds, and one
    // name in lower case.
    for (const auto& [listing, name] : kDownloads) rows.push_back({listing, name});
    writeTable(DownloadLog::fileName, DownloadLog::fields, rows);
}

// ---------------------------------------------------------------------------
// The help file
// ---------------------------------------------------------------------------

std::string heading(std::string_view title) {
    // Title and underline both start with a space. The underline repeats the byte once per
    // character of the title, 13 times for "MOVING AROUND".
    return "\n " + std::string(title) + "\n " + std::string(title.size(), '\xC4') + "\n";
}

std::string helpText() {
    // Lines here end in a bare LF, unlike the CR LF of FILE_ID.DIZ members.
    std::string help;
    help += "                    VIREKA - MAINTENANCE OF THE FILE LISTINGS\n";
    // A rule of 78 copies of one byte.
    help += std::string(78, '\xCD') + "\n";
    help +=
        " Pick a file area, then one of its directories: its listing opens here.\n"
        " All changes go into a working copy of the listing; the listing itself\n"
        " changes only when you save on leaving (Q or Esc, then Y or S).\n";
    help += heading("MOVING AROUND");
    help +=
        "  Up, Down        one line              PgUp, PgDn     one page\n"
        "  Home, End       first, last line      Left, Right    previous, next entry\n";
    help += heading("KEYS OF THE LISTING");
    help +=
        "  Enter     edit the comment line, or the description of the entry\n"
        "  D, Del    mark the entry for deletion (D at the left); again: unmark\n"
        "  I         make a file entry invisible (grey), or visible again\n"
        "  F5        insert an empty comment line above the entry\n"
        "  F6        insert an empty description line at the cursor\n"
        "  R         rename the entry's file on disk\n"
        "  C         change the name, size, date and owner of the entry\n"
        "  M         file moving mode: tag entries, then move or copy their files\n"
        "  L         entry moving mode: move the entry to another place\n"
        "  S         search names and descriptions (any letter case) from the\n"
        "            line below the cursor to the end of the listing\n"
        "  E         examine the file: list an archive's contents, show a text\n"
        "  X         export the listing as a text file under EXPORT\\\n"
        "  F2        show the owners instead of the first description line\n"
        "  O         switch between the two key bars\n"
        "  H         this help\n"
        "  Q, Esc    leave the listing: <Y>es save, <N>o drop all changes,\n"
        "            <S>ort on exit (name, date ascending or descending), <C>ancel\n"
        "  Entries marked N are files found on disk but not listed yet: Enter\n"
        "  describes one and keeps it; a save removes the others.\n";
    help += heading("EDITING A DESCRIPTION");
    help +=
        "  Each line holds up to 45 characters. Typing past the end of the last\n"
        "  line carries the last word to a new line. Up, Down, PgUp, PgDn, Left\n"
        "  and Right move between the lines; Enter goes to the next line and ends\n"
        "  on the last one; Esc ends at once. Empty lines go when you end.\n";
    help += heading("MOVING ENTRIES");
    help +=
        "  L tags the entry under the cursor. Move to another entry and press\n"
        "  Enter: the tagged entry lands after it when it lies further down,\n"
        "  before it when it lies further up. Esc leaves without moving.\n";
    help += heading("COMMAND LINE");
    help +=
        "  vireka [--home DIR] [options]           the options act in their order\n"
        "  /A:area     the file area that the following options work on\n"
        "  /D:number   only this directory of the area (else all of them)\n"
        "  /S          sort by name             /SNEW   by date, newest first\n"
        "  /SOLD       sort by date, oldest first\n"
        "  /C          check the listings against the disk and clean them\n"
        "  /I          import new files, described from their FILE_ID.DIZ\n"
        "  /R          add the logged downloads to the download counts\n"
        "  --home DIR  the installation folder (else $VIREKA_HOME, else the\n"
        "              program's own folder)\n"
        "  --help      this summary of the options\n"
        "  --version   the program's version\n"
        "  Example: vireka /A:FILES /C /SNEW checks, cleans and sorts (newest\n"
        "  first) every directory of the area FILES, then ends.\n";
    return help;
}

// Stamped like the tables, so its date is fixed too.
void DemoBuilder::writeHelp() { writeFile("HELP\\VRK.HLP", helpText(), kTableFileDate); }

// ---------------------------------------------------------------------------

bool isEmptyFolder(const fs::path& folder) {
    // An error, such as an unreadable folder, counts as not empty.
    std::error_code error;
    return fs::is_empty(folder, error) && !error;
}

int usage() {
    // Status 2 sets wrong use apart from a failed build, which returns 1.
    std::cerr << "usage: vrkdemo DIR\n"
                 "Builds a demo installation in DIR (a new or empty folder); see tools/DEMO.md.\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument. One starting with "-" is taken for an option, so such a folder must be
    // given as, say, "./-x".
    if (argc != 2 || std::string_view(argv[1]).starts_with("-")) return usage();
    const fs::path target = argv[1];
    try {
        // Reads the time zone before the first mktime call in stampFile.
        tzset();
        std::error_code error;
        // If the check itself fails, exists gives false and creation is tried, whose error is then
        // reported.
        if (fs::exists(target, error)) {
            if (!fs::is_directory(target, error)) throw MessageError(target.string() + " exists and is not a folder.");
            // A refused folder is left untouched. A build that fails halfway keeps what it made,
            // so a retry needs a fresh or emptied folder.
            if (!isEmptyFolder(target))
                throw MessageError(target.string() + " exists and is not empty; give a new or empty folder.");
        } else if (!fs::create_directories(target, error)) {
            throw MessageError("Cannot create " + target.string() + ": " + error.message());
        }
        // From here on, every DOS path such as "CTL", and every link, is resolved inside the new
        // installation.
        if (int err = sys::chdir(target.string())) failed("Cannot enter " + target.string(), err);
        DemoBuilder().build();
    } catch (const std::exception& failure) {
        // Any std::exception ends up here, including library throws such as stoi or fs::file_size
        // failures; the run then returns 1.
        std::cerr << "vrkdemo: " << failure.what() << "\n";
        return 1;
    }
    std::cout << "Demo installation created in " << target.string() << "\n";
    return 0;
}
