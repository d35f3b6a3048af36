// SPDX-License-Identifier: MIT
// Exporting a log table as the converter does it, for the export tests.
#pragma once

#include "AdifExport.h"
#include "TDbf.h"

#include <string>

namespace testlog {

/// Opens the table at path read-only and exports it beside itself (LOG.DBF to LOG.adi),
/// reporting to progress.
inline TAdifExportResult exportBeside(const std::string& path, IProgressSink& progress)
{
    TDbf dbf;
    dbf.SetFileName(path);
    dbf.SetReadOnly(true);
    dbf.Open();
    return ExportAdif(dbf, progress);
}

/// The same with no progress shown.
inline TAdifExportResult exportBeside(const std::string& path)
{
    TNullProgress progress;
    return exportBeside(path, progress);
}

}  // namespace testlog
