#include "maintenance/description.h"

#include <algorithm>
#include <cerrno>
#include <sstream>

#include "catalog/catalog.h"
#include "catalog/listing.h"
#include "wnbbase/asciitext.h"
#include "wnbbase/dospath.h"
#include "wnbbase/errors.h"
#include "wnbbase/fileops.h"
#include "wnbbase/tableguard.h"
#include "wnbbase/workfolder.h"
#include "wnbio/screen.h"

namespace {

constexpr std::size_t lineWidth = Listing::descriptionLineWidth;
// A carry longer than this is a line of its own: joined with the next line
// it would leave less than a word's room.
constexpr std::size_t carryJoinLimit = 43;
// A line is cut at its last blank only when that leaves it this long.
constexpr std::size_t softCutFrom = 35;

constexpr std::string_view tableName = "import00.$$$";
constexpr std::string_view lineField = "DESC";
constexpr std::string_view descriptionMember = "FILE_ID.DIZ";

constexpr char endOfText = '\x1A';   // Ctrl+Z

// Lines of a DOS text file: LF or CR LF ends a line, Ctrl+Z the text.
class DosTextReader {
public:
    explicit DosTextReader(std::istream& in) : in_(in) {}

    // More may be read: neither the end of the stream, nor a failed read,
    // nor Ctrl+Z has been met.
    bool good() const { return !ended_ && in_.good(); }

    // The next line without its line end; false when nothing could be read.
    bool readLine(std::string& line) {
        if (ended_ || !std::getline(in_, line)) return false;
        if (std::size_t stop = line.find(endOfText); stop != std::string::npos) {
            line.resize(stop);
            ended_ = true;
        } else if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return true;
    }

private:
    std::istream& in_;
    bool ended_ = false;
};

bool isBlank(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

std::string withoutBlanksAround(std::string_view text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// Where a line longer than a description line is cut: at its last blank
// among the first 45 characters when that stands at position 35 or later,
// else hard after 45 characters.
std::size_t cutPosition(std::string_view line) {
    std::size_t blank = line.substr(0, lineWidth).find_last_of(' ');
    return blank != std::string_view::npos && blank >= softCutFrom ? blank : lineWidth;
}

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// The name by which the table layer reaches a file of the work folder:
// relative to the current (installation) folder where it lies below it,
// since a table name ends at its first blank.
std::string tableNameIn(const std::string& folder) {
    std::string name = folder;
    if (!name.empty() && name.back() != '/' && name.back() != '\\') name += '/';
    name = pathFromCurrentFolder(name) + std::string(tableName);
    if (name.find(' ') != std::string::npos)
        throw MessageError("The work folder " + folder + " holds a blank, which the name of a table cannot hold.");
    return name;
}

}  // namespace

std::vector<std::string> reflowDescription(std::istream& text) {
    DosTextReader reader(text);
    std::vector<std::string> lines;
    std::string carry;
    for (;;) {
        if (!reader.good() && carry.size() <= carryJoinLimit) break;
        std::string line;
        if (carry.size() > carryJoinLimit) {
            line = carry;
        } else {
            std::string read;
            if (!reader.readLine(read)) break;
            line = carry.empty() ? read : carry + " " + read;
        }
        carry.clear();
        if (isBlank(line)) continue;
        if (line.size() > lineWidth) {
            std::size_t cut = cutPosition(line);
            carry = withoutBlanksAround(std::string_view(line).substr(cut));
            line.resize(cut);
        }
        lines.push_back(std::move(line));
    }
    if (!carry.empty()) lines.push_back(std::move(carry));
    return lines;
}

DescriptionImporter::DescriptionImporter(Catalog& catalog, std::string tableFolder)
    : catalog_(catalog), lines_(tableNameIn(tableFolder)) {}

DescriptionImporter::Merge DescriptionImporter::importDescription(std::istream& text) {
    if (!text.good()) throw MessageError("Import Failed: invalid stream.");
    std::vector<std::string> lines = reflowDescription(text);
    // A create that failed in an earlier import kept its field.
    lines_.clearStructure();
    lines_.addField(lineField, 'C', static_cast<int>(lineWidth));
    // A new file rather than the last one cut back: file systems that
    // write a file cut to nothing out to disk when it closes (ext4) would
    // make each import wait for that.
    removeFile(lines_.fileName());
    lines_.create();
    OpenTable open(lines_);
    DataField field = lines_.field(lineField);
    for (const std::string& line : lines) {
        lines_.appendBlank();
        field.setText(line);
    }
    Merge done = merge();
    open.close();
    return done;
}

// The table's lines go into the entry at the working copy's current record
// and the continuation lines that follow it; the entry gets as many more
// as it lacks, inserted directly below its own.
DescriptionImporter::Merge DescriptionImporter::merge() {
    DataBase& listing = catalog_;
    Merge done;
    done.start = listing.recNo();
    DataField entryType = listing.field(Listing::entryTypeField);
    DataField description = listing.field(Listing::descriptionField);
    if (Listing::kindCharacter(listing) == Listing::newFileKind) entryType.setInteger(Listing::fileEntry);

    listing.skip(1);
    while (!listing.eof() && Listing::isContinuationLine(listing)) listing.skip(1);
    done.end = listing.recNo();
    const long count = lines_.recCount();
    const long need = count - (done.end - done.start);
    if (need > 0) {
        done.moved = listing.recCount() - done.end + 1;
        listing.insertBlankRecords(need);
        done.inserted = need;
    }

    DataField line = lines_.field(lineField);
    lines_.goTop();
    listing.go(done.start);
    // The entry keeps its separator and owner.
    const std::string stored = description.getText(0);
    const std::string first = count > 0 ? line.getText(0) : std::string();
    description.setText(padded(first, lineWidth) + stored.substr(std::min(stored.size(), lineWidth)));
    for (long i = 1; i < count; ++i) {
        lines_.skip(1);
        listing.go(done.start + i);
        if (done.start + i >= done.end) entryType.setInteger(Listing::continuationLine);
        description.setText(line.getText(0));
    }
    listing.go(done.start);
    return done;
}

DescriptionExtractor::DescriptionExtractor(const ArchiverCommands& archivers, std::string folder, UnpackLimits limits)
    : archivers_(archivers), folder_(std::move(folder)), limits_(limits) {}

namespace {

// Empties the work folder on every way out, so that nothing of one archive
// stays for the next.
class EmptiedAfterwards {
public:
    explicit EmptiedAfterwards(const std::string& folder) : folder_(folder) {}
    ~EmptiedAfterwards() { emptyFolder(folder_); }
    EmptiedAfterwards(const EmptiedAfterwards&) = delete;
    EmptiedAfterwards& operator=(const EmptiedAfterwards&) = delete;

private:
    const std::string& folder_;
};

}  // namespace

std::unique_ptr<std::istream> DescriptionExtractor::extractDescription(std::string_view directoryPath,
                                                                       std::string_view fileName) {
    const std::string name(fileName);
    std::optional<std::string> commandTemplate = archivers_.find(archiveExtension(name));
    if (!commandTemplate) return nullptr;
    const CommandValues values{absoluteHostPath(std::string(directoryPath) + name), folder_,
                               std::string(descriptionMember)};
    const std::string command = fillCommandTemplate(*commandTemplate, values) + std::string(discardedOutput);
    theScreen->writeLine("Executing: " + command);

    EmptiedAfterwards emptied(folder_);
    UnpackResult run = runArchiver(command, folder_, limits_, ProcessOutput::discarded, name);
    if (run.stopped()) {
        report(run.problem);
        return nullptr;
    }
    // Read only as a plain file: a link to a file elsewhere, a device or a
    // pipe in its place is never opened so far as to read it.
    std::string contents;
    switch (int err = readPlainFile(folder_ + std::string(descriptionMember), limits_.fileBytes, contents)) {
    case 0:
        return std::make_unique<std::istringstream>(std::move(contents));
    case ENOENT:
        return nullptr;
    case ELOOP:
    case EPERM:
    case EMLINK:
        report(name + ": its FILE_ID.DIZ is a link, a device or a pipe; not read.");
        return nullptr;
    default:
        report(name + ": its FILE_ID.DIZ cannot be read: " + SystemError(err).text() + ".");
        return nullptr;
    }
}

long DescriptionExtractor::takeProblems() {
    return std::exchange(problems_, 0);
}

void DescriptionExtractor::report(const std::string& line) {
    theScreen->writeLine(line);
    ++problems_;
}
