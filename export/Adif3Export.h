// SPDX-License-Identifier: MIT
// The ADIF 3 (.adi) and ADX (.adx) files of a log.
#pragma once

#include "Adif3Record.h"
#include "AdifExport.h"

/// The settings of the ADIF 3 record for an export's options (an unknown code page read
/// as 1252).
adif::Adif3Settings Adif3SettingsFor(const TAdifExportOptions& options);

/// ExportAdif for the ADIF 3 and ADX files (options.Format): the same walk, the same
/// cancelling, the same replacing of an earlier file.  The caller has refused an output
/// path that names one of the log's files.
TAdifExportResult ExportAdif3(TDataSet& dataSet, const TAdifExportOptions& options, IProgressSink& progress,
                              const TCancelToken& cancel);
