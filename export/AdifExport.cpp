// SPDX-License-Identifier: MIT
// The ADIF export: a log, read through its dataset, into an ADIF file.
#include "AdifExport.h"

#include "AdifOutputFile.h"
#include "AdifRecordLine.h"

#include <cstddef>
#include <sys/stat.h>

namespace {

constexpr std::string_view kHeaderTitle = "Quillon to ADIF Converter by Varden";
constexpr std::string_view kHeaderNotice = "Copyright (C) 2000 Varden";
constexpr std::string_view kEndOfHeader = "<EOH>";
// Between the header and the first record the log has always carried LF CR (line feed
// first) before its CR LF; readers of these files expect it, so it stays.
constexpr std::string_view kSeparatorLine = "\n\r";

using ClassicReader = adif::TRecordReader<adif::classic::kItems>;

bool sameFile(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool anyIsFile(const std::vector<std::string>& files, const std::string& path)
{
    for (const std::string& file : files)
        if (sameFile(path, file))
            return true;
    return false;
}

/// Refuses an output path that is the log's table or memo file: writing there would
/// destroy the log being converted.  Files are compared by identity as well as by name, so
/// "./LOG.DBF" or a link to it is refused too.
void refuseLogFiles(const TAdifExportOptions& options)
{
    const std::string& path = options.OutputPath;
    if (anyIsFile(options.TableFiles, path))
        throw Exception("The ADIF file " + path + " would replace the table file itself");
    if (anyIsFile(options.MemoFiles, path))
        throw Exception("The ADIF file " + path + " would replace the table's memo file");
}

}  // namespace

std::string AdifFileNameFor(const std::string& tableFileName)
{
    const auto slash = tableFileName.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = tableFileName.rfind('.');
    // The extension is the part of the file name from its last dot; a dot that starts
    // the name (".log") or lies in a folder name is no extension.
    if (dot == std::string::npos || dot <= nameStart)
        return tableFileName + ".adi";
    return tableFileName.substr(0, dot) + ".adi";
}

TAdifExportResult ExportAdif(TDataSet& dataSet, const TAdifExportOptions& options, IProgressSink& progress,
                             const TCancelToken& cancel)
{
    TAdifExportResult result;
    result.OutputPath = options.OutputPath;
    if (result.OutputPath != "-")
        refuseLogFiles(options);
    if (cancel.Cancelled()) {
        result.Cancelled = true;
        return result;
    }
    adif::AdifOutputFile out(result.OutputPath);
    out.writeLine(kHeaderTitle);
    out.writeLine(kHeaderNotice);
    out.writeLine(kEndOfHeader);
    out.writeLine(kSeparatorLine);

    // The whole log, whatever record the grid shows: a second Convert, or one after the
    // user scrolled to the end, must not replace a good file with a partial one.
    ClassicReader reader(dataSet);
    const TWalkResult walk = WalkRecords(dataSet, progress, cancel, [&] {
        const adif::RecordValues& values = reader.values();
        // The line is formed straight in the output buffer.
        out.endLine(adif::writeRecordLine(out.lineSpace(adif::recordLineBound(values)), values));
    });
    // The sync before the replace may take long: the token is asked once more after it,
    // the last moment to give up with the earlier file intact.
    if (walk.Cancelled || !out.commit([&cancel] { return !cancel.Cancelled(); })) {
        result.Cancelled = true;
        return result;
    }
    result.RecordsWritten = walk.Records;
    result.RecordsSkipped = walk.Total > walk.Records ? walk.Total - walk.Records : 0;
    return result;
}

// The check must see what the export writes, so it reads through the export's own reader.
class TAdifRecordValues::Reader : public ClassicReader {
public:
    using ClassicReader::ClassicReader;
};

TAdifRecordValues::TAdifRecordValues(TDataSet& dataSet) : m_reader(std::make_unique<Reader>(dataSet)) {}

TAdifRecordValues::~TAdifRecordValues() = default;

const adif::RecordValues& TAdifRecordValues::Current()
{
    return m_reader->values();
}
