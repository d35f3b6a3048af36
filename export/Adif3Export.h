// SPDX-License-Identifier: MIT
// The ADIF 3 (.adi) and ADX (.adx) files of a log.
#pragma once

#include "Adif3Record.h"
#include "AdifExport.h"

/// Exports the whole log of any dataset, from its first presented record, into outputPath
/// ("-": standard output) as the ADIF 3 or ADX file settings.format names, replacing an
/// earlier file only when every byte was written, as ExportDataSetAdif does.
TAdifExportResult ExportDataSetAdif3(TDataSet& dataSet, IProgressSink& progress, const std::string& outputPath,
                                     const adif::Adif3Settings& settings);
