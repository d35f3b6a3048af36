// SPDX-License-Identifier: MIT
// The ADIF export: a log table, read through its dataset, into an ADIF file.
#pragma once

#include "SysUtils.h"

#include <memory>
#include <string>

class TDataSet;
class TDbf;

namespace adif {
struct RecordValues;
struct Adif3Settings;
}

/// Where the export reports its progress (the main window's progress bar, the
/// command line's bar, or nothing).
class IProgressSink {
public:
    virtual ~IProgressSink() = default;
    virtual void SetMin(int value) = 0;
    virtual void SetMax(int value) = 0;
    virtual void SetPosition(int value) = 0;
    virtual int Max() const = 0;
};

/// A sink that only remembers its range and position.
class TNullProgress : public IProgressSink {
public:
    void SetMin(int value) override { m_min = value; }
    void SetMax(int value) override { m_max = value; }
    void SetPosition(int value) override { m_position = value; }
    int Max() const override { return m_max; }
    int Min() const { return m_min; }
    int Position() const { return m_position; }

private:
    int m_min = 0, m_max = 100, m_position = 0;
};

/// An export stopped by AbandonExports: it replaced nothing and left no file behind, and
/// is no failure to show.
class EExportAbandoned : public Exception {
public:
    using Exception::Exception;
};

/// Stops the export under way at its next record, and every later one before it starts,
/// with EExportAbandoned (the program is ending); false lets exports run again.  Safe to
/// call from a signal handler.
void AbandonExports(bool abandon = true) noexcept;

struct TAdifExportResult {
    int RecordsWritten = 0;   ///< record lines written
    int RecordsSkipped = 0;   ///< deleted records passed over (TotalRecords - presented)
    std::string OutputPath;   ///< the file written ("-" for standard output)
};

/// The output path for a table path: the extension of its file name replaced by
/// ".adi" (appended when the name has none).
std::string AdifFileNameFor(const std::string& tableFileName);

/// Exports the whole log of the open dataset, from its first presented record, into
/// outputPath (empty: AdifFileNameFor(dbf.FileName()); "-": standard output), replacing
/// an earlier file only when every byte was written.  Leaves the cursor on the last
/// record and the progress at its maximum.  Throws EInOutError with the I/O error texts,
/// EDatabaseError for a missing field, and Exception when outputPath names the table
/// or its memo file.
TAdifExportResult ExportAdif(TDbf& dbf, IProgressSink& progress, const std::string& outputPath = {});

/// ExportAdif in the file format settings names: the classic file as above, or the ADIF 3
/// or ADX file (empty outputPath: adif::outputFileNameFor the table and the format).
TAdifExportResult ExportAdif(TDbf& dbf, IProgressSink& progress, const std::string& outputPath,
                             const adif::Adif3Settings& settings);

/// The export of any dataset's records, from its first presented record, into
/// outputPath ("-": standard output), as ExportAdif does for a table.
TAdifExportResult ExportDataSetAdif(TDataSet& dataSet, IProgressSink& progress, const std::string& outputPath);

/// Each record's ADIF values formed exactly as ExportAdif forms them (the same fields,
/// read the same way, the same cuts and band lookup), for readers that do not write a
/// file: the import check.
class TAdifRecordValues {
public:
    explicit TAdifRecordValues(TDbf& dbf);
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
