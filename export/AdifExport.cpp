// SPDX-License-Identifier: MIT
// The ADIF export: a log table, read through its dataset, into an ADIF file.
#include "AdifExport.h"

#include "Adif3Export.h"
#include "AdifFormat.h"
#include "AdifOutputFile.h"
#include "TDbf.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <vector>
#include <sys/stat.h>

namespace {

constexpr std::string_view kHeaderTitle = "Quillon to ADIF Converter by Varden";
constexpr std::string_view kHeaderNotice = "Copyright (C) 2000 Varden";
constexpr std::string_view kEndOfHeader = "<EOH>";
// Between the header and the first record the log has always carried LF CR (line feed
// first) before its CR LF; readers of these files expect it, so it stays.
constexpr std::string_view kSeparatorLine = "\n\r";

enum ExportField { Date, Time, Call, Freq, Mode, Sent, Rcvd, State, Iota, Qsl, Qmgr, Name, Note, FieldCount };
constexpr std::array<std::string_view, FieldCount> kFieldNames{
    "Date", "Time", "call", "freq", "mode", "sent", "rcvd", "state", "iota", "qsl", "qmgr", "name", "note"};

std::atomic<bool> g_abandoned{false};
static_assert(std::atomic<bool>::is_always_lock_free);

/// Throws EExportAbandoned once AbandonExports was called.
void checkAbandoned()
{
    if (g_abandoned.load(std::memory_order_relaxed))
        throw EExportAbandoned("The export was abandoned");
}

bool isNumeric(TFieldType type)
{
    return type == TFieldType::ftSmallint || type == TFieldType::ftInteger || type == TFieldType::ftLargeint ||
           type == TFieldType::ftFloat;
}

bool sameFile(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

/// Refuses an output path that is the open table or its memo file: writing there would
/// destroy the log being converted.  Files are compared by identity as well as by name, so
/// "./LOG.DBF" or a link to it is refused too.
void refuseTableFiles(const TDbf& dbf, const std::string& outputPath)
{
    const bool table = sameFile(outputPath, dbf.FileName()) ||
                       (dbf.TableFile() && sameFile(outputPath, dbf.TableFile()->FileName()));
    if (table)
        throw Exception("The ADIF file " + outputPath + " would replace the table file itself");
    const bool memo = sameFile(outputPath, TDbf::MemoFileNameFor(dbf.FileName())) ||
                      (dbf.MemoFile() && sameFile(outputPath, dbf.MemoFile()->FileName()));
    if (memo)
        throw Exception("The ADIF file " + outputPath + " would replace the table's memo file");
}

/// How one of the thirteen fields is read each record.
enum class Reading {
    Text,   ///< its text form
    Value,  ///< a date-typed "Date" or a numeric "freq": its value, read where it is used
};

struct FieldSource {
    const TField* field = nullptr;
    Reading reading = Reading::Text;
};

/// One export run: the thirteen fields, resolved on the first record, and each record's
/// values formed from them.  Every value is read through its field object, as the grid
/// reads it.
class RecordReader {
public:
    explicit RecordReader(TDataSet& dataSet) : m_dataSet(dataSet) {}

    /// The current record's values; they stay valid until the next call.
    const adif::RecordValues& values()
    {
        if (!m_resolved)
            resolve();
        // The texts of all the fields read as text, in one call to the dataset.
        TField::ReadTexts({m_textFields.data(), m_textCount}, {m_texts.data(), m_textCount});
        const auto text = [this](ExportField field) { return m_texts[m_slot[field]]; };

        if (m_sources[Date].reading == Reading::Value)
            adif::qsoDateFromDay(m_sources[Date].field->AsDate(), m_date);
        else
            adif::qsoDateFromText(text(Date), m_date);
        adif::timeOnFromText(text(Time), m_time);
        adif::iotaFromText(text(Iota), m_iota);
        m_values.qsoDate = m_date;
        m_values.timeOn = m_time;
        m_values.call = text(Call);
        m_values.band = bandValue(text(Freq));
        m_values.mode = text(Mode);
        m_values.sent = text(Sent);
        m_values.rcvd = text(Rcvd);
        m_values.state = text(State);
        m_values.iota = m_iota;
        m_values.qsl = text(Qsl);
        m_values.qmgr = text(Qmgr);
        m_values.name = text(Name);
        m_values.note = text(Note);
        return m_values;
    }

private:
    // The fields are looked up once per run: the export never closes the dataset, so the
    // field objects live until it ends, and the lookup's letter-case rule gives the same
    // field every record.  Resolving them on the first record keeps the missing-field
    // error there, and a log with no record needs no field.
    void resolve()
    {
        for (std::size_t i = 0; i < FieldCount; ++i) {
            FieldSource& source = m_sources[i];
            source.field = &m_dataSet.FieldByName(kFieldNames[i]);
            const TFieldType type = source.field->DataType();
            if ((i == Date && type == TFieldType::ftDate) || (i == Freq && isNumeric(type))) {
                source.reading = Reading::Value;
                m_slot[i] = FieldCount;  // an empty text, never read
            } else {
                m_slot[i] = m_textCount;
                m_textFields[m_textCount++] = source.field;
            }
        }
        m_resolved = true;
    }

    std::string_view bandValue(std::string_view freqText)
    {
        const FieldSource& freq = m_sources[Freq];
        if (freq.reading != Reading::Value)
            return adif::bandValue(freqText);
        // A numeric field is read as its value, whatever decimal separator its text form uses.
        const double megahertz = freq.field->DataType() == TFieldType::ftFloat
                                     ? freq.field->AsFloat()
                                     : static_cast<double>(freq.field->AsLargeInt());
        if (const std::string_view band = adif::bandName(megahertz); !band.empty())
            return band;
        return adif::stripLeadingBlanks(freq.field->AsStringView());
    }

    TDataSet& m_dataSet;
    bool m_resolved = false;
    std::array<FieldSource, FieldCount> m_sources;
    // The fields read as text, in one list for TField::ReadTexts, and where each export
    // field's text lands among their texts.
    std::array<const TField*, FieldCount> m_textFields{};
    std::array<std::string_view, FieldCount + 1> m_texts{};
    std::array<std::size_t, FieldCount> m_slot{};
    std::size_t m_textCount = 0;
    adif::ShortValue m_date, m_time, m_iota;
    adif::RecordValues m_values;
};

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

void AbandonExports(bool abandon) noexcept
{
    g_abandoned.store(abandon, std::memory_order_relaxed);
}

TAdifExportResult ExportAdif(TDbf& dbf, IProgressSink& progress, const std::string& outputPath)
{
    const std::string path = outputPath.empty() ? AdifFileNameFor(dbf.FileName()) : outputPath;
    if (path != "-")
        refuseTableFiles(dbf, path);
    return ExportDataSetAdif(dbf, progress, path);
}

TAdifExportResult ExportAdif(TDbf& dbf, IProgressSink& progress, const std::string& outputPath,
                             const adif::Adif3Settings& settings)
{
    if (settings.format == adif::FileFormat::Classic)
        return ExportAdif(dbf, progress, outputPath);
    const std::string path = outputPath.empty() ? adif::outputFileNameFor(dbf.FileName(), settings.format) : outputPath;
    if (path != "-")
        refuseTableFiles(dbf, path);
    checkAbandoned();
    return ExportDataSetAdif3(dbf, progress, path, settings);
}

TAdifExportResult ExportDataSetAdif(TDataSet& dataSet, IProgressSink& progress, const std::string& outputPath)
{
    checkAbandoned();
    TAdifExportResult result;
    result.OutputPath = outputPath;
    adif::AdifOutputFile out(result.OutputPath);
    out.writeLine(kHeaderTitle);
    out.writeLine(kHeaderNotice);
    out.writeLine(kEndOfHeader);
    out.writeLine(kSeparatorLine);

    const int total = dataSet.RecordCount();
    progress.SetMin(0);
    progress.SetMax(total);

    // The whole log, whatever record the grid shows: a second Convert, or one after the
    // user scrolled to the end, must not replace a good file with a partial one.
    dataSet.First();
    RecordReader reader(dataSet);
    int counter = 0;
    while (!dataSet.Eof()) {
        checkAbandoned();
        progress.SetPosition(counter);
        const adif::RecordValues& values = reader.values();
        // The line is formed straight in the output buffer.
        out.endLine(adif::writeRecordLine(out.lineSpace(adif::recordLineBound(values)), values));
        ++counter;
        dataSet.Next();
    }
    progress.SetPosition(progress.Max());
    checkAbandoned();
    out.commit(checkAbandoned);

    result.RecordsWritten = counter;
    result.RecordsSkipped = total > counter ? total - counter : 0;
    return result;
}

// The check must see what the export writes, so it reads through the export's own reader.
class TAdifRecordValues::Reader : public RecordReader {
public:
    using RecordReader::RecordReader;
};

TAdifRecordValues::TAdifRecordValues(TDbf& dbf) : m_reader(std::make_unique<Reader>(dbf)) {}

TAdifRecordValues::~TAdifRecordValues() = default;

const adif::RecordValues& TAdifRecordValues::Current()
{
    return m_reader->values();
}
