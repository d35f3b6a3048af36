// SPDX-License-Identifier: MIT
// The ADIF export: a log, read through its dataset, into an ADIF file.
#pragma once

#include "RecordWalk.h"
#include "SysUtils.h"

#include <memory>
#include <string>
#include <vector>

class TDataSet;

namespace adif {
struct RecordValues;
}

/// What the export needs to know of the log beyond its records; the caller, which knows
/// the table, says it.
struct TAdifExportOptions {
    std::string OutputPath;               ///< the file to write; "-" writes to standard output
    std::vector<std::string> TableFiles;  ///< the log's table file (names it goes by): never written over
    std::vector<std::string> MemoFiles;   ///< the log's memo file (names it goes by): never written over
    int CodePage = 0;                     ///< the code page the dataset's text comes in (0: not known)
};

struct TAdifExportResult {
    int RecordsWritten = 0;   ///< record lines written
    int RecordsSkipped = 0;   ///< deleted records passed over (TotalRecords - presented)
    std::string OutputPath;   ///< the file written ("-" for standard output)
    bool Cancelled = false;   ///< the token stopped it: it replaced nothing and left no file behind
};

/// The output path for a table path: the extension of its file name replaced by
/// ".adi" (appended when the name has none).
std::string AdifFileNameFor(const std::string& tableFileName);

/// Exports the whole log of the open dataset, from its first presented record, into
/// options.OutputPath, replacing an earlier file only when every byte was written.
/// Leaves the cursor past the last record and the progress at its maximum.  A cancelled
/// export (asked before each record and once more before the file replaces the earlier
/// one) replaces nothing, leaves no file behind and is no failure: it comes back with
/// Cancelled set.  Throws EInOutError with the I/O error texts, EDatabaseError for a
/// missing field, and Exception when the output path names one of the log's files.
TAdifExportResult ExportAdif(TDataSet& dataSet, const TAdifExportOptions& options, IProgressSink& progress,
                             const TCancelToken& cancel);

/// Each record's ADIF values formed exactly as ExportAdif forms them (the same fields,
/// read the same way, the same cuts and band lookup), for readers that do not write a
/// file: the import check.
class TAdifRecordValues {
public:
    explicit TAdifRecordValues(TDataSet& dataSet);
    ~TAdifRecordValues();
    TAdifRecordValues(const TAdifRecordValues&) = delete;
    TAdifRecordValues& operator=(const TAdifRecordValues&) = delete;

    /// The current record's values, valid until the next call or a move of the cursor
    /// (they may lie in the record itself).  The fields are looked up
    /// on the first call: EDatabaseError "Dbf1: Field '%s' not found" for a missing one.
    const adif::RecordValues& Current();

private:
    class Reader;
    std::unique_ptr<Reader> m_reader;
};
