// SPDX-License-Identifier: MIT
// The ADIF 3 (.adi) and ADX (.adx) files of a log.
#include "Adif3Export.h"

#include "AdifOutputFile.h"
#include "TDataSet.h"


TAdifExportResult ExportDataSetAdif3(TDataSet& dataSet, IProgressSink& progress, const std::string& outputPath,
                                     const adif::Adif3Settings& settings)
{
    const bool adx = settings.format == adif::FileFormat::Adx;
    TAdifExportResult result;
    result.OutputPath = outputPath;
    adif::AdifOutputFile out(result.OutputPath);
    const std::string header = adx ? adif::adxHeader(settings) : adif::adiHeader(settings);
    // The header's last line ends with the first record's line end.
    out.writeLine(std::string_view(header).substr(0, header.size() - (adx ? 0 : 2)));

    const int total = dataSet.RecordCount();
    progress.SetMin(0);
    progress.SetMax(total);
    dataSet.First();
    adif::Adif3RecordReader reader(dataSet, settings);
    std::string line;
    int counter = 0;
    while (!dataSet.Eof()) {
        progress.SetPosition(counter);
        const std::vector<adif::Adif3Value>& values = reader.values();
        if (adx) {
            line.clear();
            adif::appendAdxRecord(line, values);
            out.writeLine(line);
        } else {
            // The record is formed straight in the output buffer.
            out.endLine(adif::writeAdiRecord(out.lineSpace(adif::adiRecordBound(values)), values));
        }
        ++counter;
        dataSet.Next();
    }
    if (adx)
        out.writeLine(adif::adxFooter());
    progress.SetPosition(progress.Max());
    out.commit();

    result.RecordsWritten = counter;
    result.RecordsSkipped = total > counter ? total - counter : 0;
    return result;
}
