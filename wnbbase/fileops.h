// The system's file operations as the program uses them. Every path is a
// DOS-style path (resolved through hostPath); every operation that can fail
// returns 0 or the error number, so that a caller can raise SystemError(err)
// or write its own message.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "wnbbase/descriptor.h"

// True when the file or folder exists; a missing file, an unreachable path
// (unmapped drive, folder without permission) and an invalid path are false.
bool fileExists(std::string_view path);

// True when the file exists and has no write permission bit at all: such a
// file is refused for every change, for every user (see removeFile).
bool isReadOnlyFile(std::string_view path);
// True when the path names an existing folder (or a link to one).
bool folderExists(std::string_view path);

// Deletes one file. A read-only file (no write permission bit at all) is
// refused with EACCES, for every user, as on the platform the tables come
// from.
int removeFile(std::string_view path);

// Deletes one of the program's own work files (a listing's working copy)
// whatever its permission bits: the read-only refusal of removeFile guards
// the operator's files, not the program's.
int removeWorkFile(std::string_view path);


// Gives a file a new name, also in another folder of the same file system.
// Never replaces: fails with EEXIST when the target exists, also when it
// exists under another letter case, and with EXDEV across file systems.
// Renaming a file to its own name in other letters changes its case.
int renameFile(std::string_view from, std::string_view to);

// Renames a file over the target in one step, replacing it; an existing
// target keeps its name on disk (no twin differing in case). For files that
// nobody else holds open: the new listing over the old one.
int replaceFile(std::string_view from, std::string_view to);

// The permission bits a copy gets.
enum class CopyAccess {
    likeSource,     // the source's
    ownWritable     // the source's, with read and write for the owner: a
                    // work file of the program's own, which it can always
                    // change and remove
};

// Copies a file, replacing an existing target: the data goes into an
// unnamed file beside the target, is flushed to disk, named and renamed
// over the target, so the target is never half-written and a run that
// dies meanwhile leaves no partial copy behind. The copy keeps the source's
// last-access and last-write times, and its permission bits as `access`
// says. A read-only target is refused with EACCES.
int copyFile(std::string_view source, std::string_view target, CopyAccess access = CopyAccess::likeSource);

// Copies a file to a name that must be free (EEXIST otherwise), as
// copyFile does, but without forcing it to disk: for a copy that is
// changed and forced to disk afterwards. The copy has no name until it is
// complete.
int copyFileAsNew(std::string_view source, std::string_view target, CopyAccess access = CopyAccess::likeSource);

// Writes the source file's data over an open file from its start, cutting
// it at the end, and gives it the source's times and permission bits as
// `access` says: a file that must keep its identity (one that is locked)
// takes another's contents. It is not forced to disk: the caller forces it
// before anything relies on it surviving a crash.
int fillFromFile(std::string_view source, const Descriptor& target, CopyAccess access);

// Gives a plain file a second name, in the same or another folder of the
// same file system: no data is copied, and the file keeps both names until
// one is removed. For a move that must keep the original until the file is
// safe under its new name. Never replaces: EEXIST when the target exists
// (also under another letter case); EXDEV across file systems; EPERM for
// anything but a plain file (a symbolic link could lead elsewhere from its
// new folder) and on file systems without second names.
int linkFile(std::string_view from, std::string_view to);

// True when both paths name one and the same file or folder, however they
// reach it (letter case, drive letters, links); false when either is
// missing.
bool isSameFile(std::string_view a, std::string_view b);

// Compares two files byte for byte: 0 when both could be read, with `same`
// telling whether they hold the same data; otherwise the error number.
int compareFiles(std::string_view a, std::string_view b, bool& same);

// A folder; mode is reduced by the umask.
int makeFolder(std::string_view path, mode_t mode = 0777);

// Removes an empty folder.
int removeFolder(std::string_view path);

// True when the file can be opened for reading and writing.
bool opensForWriting(std::string_view path);

// 0 when this user may make and remove files in the folder, else the
// reason (errno); nothing is made.
int canMakeFilesIn(std::string_view folder);

// Opens a file for appending at its end, creating it (mode 0666 reduced by
// the umask) when it is missing.
int openForAppending(std::string_view path, Descriptor& file);

// Appends the data to the end of a file, creating it (mode 0666 reduced by
// the umask) when it is missing, in one write, forced to disk before this
// returns: a journal's entry.
int appendDurably(std::string_view path, std::string_view data);

// A file's last-access and last-write times to the nanosecond (Linux has no
// creation time that could be set back).
struct FileStamps {
    timespec lastAccess{};
    timespec lastWrite{};
};

int getFileStamps(std::string_view path, FileStamps& stamps);
int setFileStamps(std::string_view path, const FileStamps& stamps);

// Gives the file `to` the permission bits of the file `from`: a table
// written anew keeps the access the one it replaces gave.
int copyPermissions(std::string_view from, std::string_view to);

// A file named by a host path outside the installation (a run report named
// on the command line), written whole: the data goes into a hidden
// temporary file beside it, is flushed to disk and renamed over it in one
// step, so that the file is either complete or as it was. An existing file
// keeps its permission bits; a new one gets 0644.
int writeHostFileWhole(const std::string& hostPath, std::string_view data);
// Whether writeHostFileWhole can work there: its temporary file is made
// and removed again, so that a job learns of a folder that is missing or
// not writable before it does its work.
int probeHostFileWrite(const std::string& hostPath);

// A file written from its start: created, or emptied when it exists, and
// filled through a buffer. Every operation returns 0 or the error number;
// after an error the file takes no more data.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    int create(std::string_view path);
    int write(std::string_view data);
    // Writes what is buffered and closes the file.
    int close();

private:
    int flush();

    Descriptor file_;
    std::string buffer_;
    int error_ = 0;
};

// Reads a plain file whole, when it holds at most maxBytes: never through a
// link, never a second name of a file elsewhere (a hard link), and never a
// device, pipe, socket or folder (which are not opened so far as to wait or
// to read from them). Returns 0 or the error number: ELOOP for a link,
// EMLINK for a file with more than one name, EPERM for anything else that
// is not a plain file, EFBIG when the file is larger than maxBytes (then
// nothing is read).
int readPlainFile(std::string_view path, std::size_t maxBytes, std::string& contents);
