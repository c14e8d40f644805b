// The installation's control tables: each table's file name and fields,
// declared once. The program looks the fields up by these names; the demo
// builder, the tests and the benchmarks create tables from these
// definitions. (The listing tables' fields are in catalog/listing.h.)
#pragma once

#include <array>
#include <span>
#include <string_view>

class DataBase;

// One field of a table as the installation defines it.
struct FieldSpec {
    std::string_view name;
    char type;
    int width;
    int decimals = 0;
};

// The fields of one table, in their order in the table.
using TableFields = std::span<const FieldSpec>;

// Defines the fields of a table about to be created.
void addFields(DataBase& table, TableFields fields);

// CTL\_GSET.DBF, the general settings that the set-up program writes; the
// program reads the first record.
namespace GeneralSettings {
inline constexpr std::string_view fileName = "CTL\\_GSET.DBF";
inline constexpr FieldSpec serverFlag{"VRKERVER", 'L', 1};   // CD-ROMs through the multi-disk index
inline constexpr FieldSpec serverPath{"VRKPATH", 'C', 60};   // folder of the index, ends with '\'
inline constexpr FieldSpec programPath{"PROGPATH", 'C', 60};
inline constexpr FieldSpec tickPath{"TICKPATH", 'C', 60};
inline constexpr std::array fields{serverFlag, serverPath, programPath, tickPath};
}  // namespace GeneralSettings

// CTL\_TEMPDIR.DBF: the work folder for unpacked archives.
namespace TemporaryFolderTable {
inline constexpr std::string_view fileName = "CTL\\_TEMPDIR.DBF";
inline constexpr FieldSpec temporaryFolder{"TEMPDIR", 'C', 60};
inline constexpr std::array fields{temporaryFolder};
}  // namespace TemporaryFolderTable

// CTL\_ANAMES.DBF: one record per file area, in display order.
namespace AreaNames {
inline constexpr std::string_view fileName = "CTL\\_ANAMES.DBF";
inline constexpr FieldSpec areaName{"FILEAREA", 'C', 8};   // also the name of its area table
inline constexpr std::array fields{areaName};
}  // namespace AreaNames

// AREAS\<area>.DBF: one record per directory; the record number is the
// directory number.
namespace AreaTable {
inline constexpr std::string_view folder = "AREAS\\";
inline constexpr FieldSpec description{"DIRDESC", 'C', 45};
inline constexpr FieldSpec listingName{"DIRFILE", 'C', 12};   // such as FILES001.DBF
inline constexpr FieldSpec path{"DIRPATH", 'C', 60};          // without drive, ends with '\'
inline constexpr FieldSpec diskName{"DISKNAME", 'C', 20};     // a key into CTL\_DNAMES.DBF
inline constexpr std::array fields{description, listingName, path, diskName};
}  // namespace AreaTable

// CTL\_DNAMES.DBF: one record per disk.
namespace DiskNames {
inline constexpr std::string_view fileName = "CTL\\_DNAMES.DBF";
inline constexpr FieldSpec diskName{"DISKNAME", 'C', 20};
inline constexpr FieldSpec driveLetter{"DRIVELETTE", 'C', 1};   // blank: no drive letter
inline constexpr FieldSpec online{"ONLINE", 'L', 1};
inline constexpr FieldSpec cdRom{"CDROM", 'L', 1};
inline constexpr FieldSpec diskNumber{"DISKNUMBER", 'N', 3};    // within its set of discs
inline constexpr std::array fields{diskName, driveLetter, online, cdRom, diskNumber};
}  // namespace DiskNames

// CTL\_XARC.DBF: the archiver command for each archive extension.
namespace Archivers {
inline constexpr std::string_view fileName = "CTL\\_XARC.DBF";
inline constexpr FieldSpec extension{"EXTENSION", 'C', 3};
inline constexpr FieldSpec command{"COMMAND", 'C', 120};
inline constexpr std::array fields{extension, command};
}  // namespace Archivers

// CTL\_MDC.DBF below the multi-disk server's folder (VRKPATH): one record
// per indexed disc.
namespace DiscCatalog {
inline constexpr std::string_view fileName = "CTL\\_MDC.DBF";   // after VRKPATH
inline constexpr FieldSpec driveLetter{"DRIVELTR", 'C', 1};
inline constexpr FieldSpec discNumber{"DISKNUM", 'N', 3};
inline constexpr FieldSpec indexTable{"NDXFILE", 'C', 12};      // a file in DISKINFO\ below VRKPATH
inline constexpr std::array fields{driveLetter, discNumber, indexTable};
}  // namespace DiscCatalog

// One disc's index table: one record per file of the disc, the records of
// one folder next to each other.
namespace DiscIndex {
inline constexpr std::string_view folder = "DISKINFO\\";   // after VRKPATH
inline constexpr FieldSpec path{"PATH", 'C', 60};          // the folder, "\" to "\"
inline constexpr FieldSpec fileName{"FILENAME", 'C', 12};
inline constexpr FieldSpec size{"SIZE", 'N', 10};          // bytes
inline constexpr FieldSpec date{"DATE", 'D', 8};
inline constexpr std::array fields{path, fileName, size, date};
}  // namespace DiscIndex

// CTL\DLCOUNT.DBF, the download log that the bulletin board writes: one
// record per download.
namespace DownloadLog {
inline constexpr std::string_view fileName = "CTL\\DLCOUNT.DBF";
inline constexpr FieldSpec listingName{"DFILE", 'C', 12};   // as DIRFILE
inline constexpr FieldSpec dosName{"DOSNAME", 'C', 12};     // as the listing's DOSNAME
inline constexpr std::array fields{listingName, dosName};
// Beside the log, while a run works or after one died: the record numbers
// of each listing whose counts are on their way (one line per listing), and
// the records the pack moves (see maintenance/downloadcounts.cpp).
inline constexpr std::string_view journalName = "CTL\\DLCOUNT.JNL";
inline constexpr std::string_view packImageName = "CTL\\DLCOUNT.PCK";
}  // namespace DownloadLog

// CTL\DLREJECT.DBF beside the log: the download-log records that can never
// be counted, with the reason. Made with the log's own fields and REASON.
namespace DownloadRejects {
inline constexpr std::string_view fileName = "CTL\\DLREJECT.DBF";
inline constexpr FieldSpec reason{"REASON", 'C', 100};
inline constexpr std::array fields{DownloadLog::listingName, DownloadLog::dosName, reason};
}  // namespace DownloadRejects
