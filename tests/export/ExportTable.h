// SPDX-License-Identifier: MIT
// Exporting a log table as the converter does it, for the export tests.
#pragma once

#include "AdifExport.h"
#include "TDbf.h"

#include <string>

namespace testlog {

/// The export of an open table as the converter asks for it: into output, or beside the
/// table when output is empty, never over the table's own files; cancel stops it.
inline TAdifExportResult exportTable(TDbf& dbf, IProgressSink& progress, const std::string& output,
                                     const TCancelToken& cancel)
{
    TAdifExportOptions options;
    options.OutputPath = output.empty() ? AdifFileNameFor(dbf.FileName()) : output;
    options.TableFiles = dbf.TableFileNames();
    options.MemoFiles = dbf.MemoFileNames();
    return ExportAdif(dbf, options, progress, cancel);
}

/// The same, never cancelled.
inline TAdifExportResult exportTable(TDbf& dbf, IProgressSink& progress, const std::string& output = {})
{
    const TCancelToken running;
    return exportTable(dbf, progress, output, running);
}

/// Opens the table at path read-only and exports it beside itself (LOG.DBF to LOG.adi),
/// reporting to progress; cancel stops it.
inline TAdifExportResult exportBeside(const std::string& path, IProgressSink& progress, const TCancelToken& cancel)
{
    TDbf dbf;
    dbf.SetFileName(path);
    dbf.SetReadOnly(true);
    dbf.Open();
    return exportTable(dbf, progress, {}, cancel);
}

/// The same, never cancelled.
inline TAdifExportResult exportBeside(const std::string& path, IProgressSink& progress)
{
    const TCancelToken running;
    return exportBeside(path, progress, running);
}

/// The same with no progress shown.
inline TAdifExportResult exportBeside(const std::string& path)
{
    TNullProgress progress;
    return exportBeside(path, progress);
}

}  // namespace testlog
