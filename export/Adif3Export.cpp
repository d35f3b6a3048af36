// SPDX-License-Identifier: MIT
// The ADIF 3 (.adi) and ADX (.adx) files of a log.
#include "Adif3Export.h"

#include "AdifOutputFile.h"
#include "TDataSet.h"

adif::Adif3Settings Adif3SettingsFor(const TAdifExportOptions& options)
{
    adif::Adif3Settings settings;
    settings.format = options.Format;
    settings.stationCallsign = options.StationCallsign;
    // A code page of 0 is taken as 1252.
    settings.ansiCodePage = options.CodePage != 0 ? options.CodePage : 1252;
    settings.programVersion = options.ProgramVersion;
    settings.created = options.Created;
    return settings;
}

TAdifExportResult ExportAdif3(TDataSet& dataSet, const TAdifExportOptions& options, IProgressSink& progress,
                              const TCancelToken& cancel)
{
    const adif::Adif3Settings settings = Adif3SettingsFor(options);
    const bool adx = settings.format == adif::FileFormat::Adx;
    TAdifExportResult result;
    result.OutputPath = options.OutputPath;
    // Cancelling before the start returns before any output file is opened.
    if (cancel.Cancelled()) {
        result.Cancelled = true;
        return result;
    }
    adif::AdifOutputFile out(result.OutputPath);
    // The ADX header ends with "<RECORDS>" and no line break, so only the .adi header's closing CR
    // LF is cut.
    const std::string header = adx ? adif::adxHeader(settings) : adif::adiHeader(settings);
    // The header's last line ends with the first record's line end.
    out.writeLine(std::string_view(header).substr(0, header.size() - (adx ? 0 : 2)));

    adif::Adif3RecordReader reader(dataSet, settings);
    // The callback runs once per record walked: read forms the values and counts their bytes, the
    // bound reserves that much space in the line, and endLine keeps only up to the end pointer
    // that the writer returns.
    const TWalkResult walk = WalkRecords(dataSet, progress, cancel, [&] {
        reader.read();
        // The record is formed straight in the output buffer.
        if (adx)
            out.endLine(reader.writeAdx(out.lineSpace(reader.adxBound())));
        else
            out.endLine(reader.writeAdi(out.lineSpace(reader.adiBound())));
    });
    // A cancelled walk gets no footer.
    if (adx && !walk.Cancelled)
        out.writeLine(adif::adxFooter());
    // The commit is given the cancel test as well; a cancel there, or a failed commit, reports
    // Cancelled and leaves the record counts at zero.
    if (walk.Cancelled || !out.commit([&cancel] { return !cancel.Cancelled(); })) {
        result.Cancelled = true;
        return result;
    }
    result.RecordsWritten = walk.Records;
    // Records the walk did not write are counted as skipped, never below zero.
    result.RecordsSkipped = walk.Total > walk.Records ? walk.Total - walk.Records : 0;
    return result;
}
