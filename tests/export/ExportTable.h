// SPDX-License-Identifier: MIT
// Exporting a log table as the converter does it, for the export tests.
#pragma once

#include "AdifExport.h"
#include "TDbf.h"

#include <string>

namespace testlog {

/// The export of an open table as the converter asks for it: into output, or beside the
/// table when output is empty, never over the table's own files.
inline TAdifExportResult exportTable(TDbf& dbf, IProgressSink& progress, const std::string& output = {})
{
    TAdifExportOptions options;
    options.OutputPath = output.empty() ? AdifFileNameFor(dbf.FileName()) : output;
    options.TableFiles = {dbf.FileName()};
    if (dbf.TableFile())
        options.TableFiles.push_back(dbf.TableFile()->FileName());
    options.MemoFiles = {TDbf::MemoFileNameFor(dbf.FileName())};
    if (dbf.MemoFile())
        options.MemoFiles.push_back(dbf.MemoFile()->FileName());
    const TCancelToken running;
    return ExportAdif(dbf, options, progress, running);
}

/// Opens the table at path read-only and exports it beside itself (LOG.DBF to LOG.adi),
/// reporting to progress.
inline TAdifExportResult exportBeside(const std::string& path, IProgressSink& progress)
{
    TDbf dbf;
    dbf.SetFileName(path);
    dbf.SetReadOnly(true);
    dbf.Open();
    return exportTable(dbf, progress);
}

/// The same with no progress shown.
inline TAdifExportResult exportBeside(const std::string& path)
{
    TNullProgress progress;
    return exportBeside(path, progress);
}

}  // namespace testlog
