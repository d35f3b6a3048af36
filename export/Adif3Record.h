// SPDX-License-Identifier: MIT
// The ADIF 3 record: what the ADIF 3 (.adi) and ADX (.adx) files write for each contact,
// formed from the log's fields, and the two ways of writing it.
#pragma once

#include "AdifCheck.h"
#include "AdifFormat.h"
#include "FileFormat.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TDataSet;
class TField;

namespace adif {

class AsciiTransliterator;

/// The program's name in the header and in the application-defined fields.
inline constexpr std::string_view kProgramId = "quillon2adif";
/// The prefix of the application-defined fields in an .adi file.
inline constexpr std::string_view kAppPrefix = "APP_QUILLON2ADIF_";

/// What the caller knows that the records do not tell.
struct Adif3Settings {
    FileFormat format = FileFormat::Adif3;  ///< Adif3 or Adx
    std::string stationCallsign;            ///< STATION_CALLSIGN of every record; empty: none
    int ansiCodePage = 1252;                ///< the Windows page the log's text is delivered in
    std::string programVersion;             ///< PROGRAMVERSION
    std::time_t created = 0;                ///< CREATED_TIMESTAMP (UTC)
};

/// How an item of the ADIF 3 record is formed from its source field.
enum class Adif3Form : std::uint8_t {
    QsoDate,      ///< as the classic file: a date text cut, or a date field's YYYYMMDD
    TimeOn,       ///< as the classic file: HHMM
    Upper,        ///< the text in upper case
    Freq,         ///< the frequency in MHz written with ".", when freq holds a number
    Band,         ///< the band of FREQ; the classic rule where freq holds no number
    Mode,         ///< the MODE of the log's mode (see modeAndSubmode)
    Submode,      ///< its SUBMODE
    Text,         ///< the text as it is
    Iota,         ///< as the classic file: CC-NNN
    QslSent,      ///< "Y" when a card was sent
    QslReceived,  ///< "Y" when a card was sent and received
    Memo,         ///< the memo field's text, line breaks CR LF
    Station,      ///< the station call sign of the settings
    AppField,     ///< a field the mapping does not name: APP_QUILLON2ADIF_<FIELD>
};

/// The rule an item of the ADIF 3 record is checked by (see checkAdif3Record).  Every
/// checked value is also checked as text for its format (checkText), unless its rule found
/// an error already.
enum class Adif3Rule : std::uint8_t {
    None,     ///< not checked
    Text,     ///< as text only
    Memo,     ///< as text, its CR LF line breaks allowed
    QsoDate,  ///< checkQsoDate; checked when empty too
    TimeOn,   ///< checkTimeOn; checked when empty too
    Call,     ///< checkCall on the log's text; checked when empty too
    Band,     ///< checkBand; checked when empty too
    Mode,     ///< checkMode on the log's text; checked when empty too
    Iota,     ///< checkIota
};

/// One item of the ADIF 3 record: the tag, the log's field it comes from, how it is
/// formed, the tag of the exact text the ADX file adds where it is not plain ASCII, and
/// how the check checks it.
struct Adif3Item {
    std::string_view tag;
    std::string_view source;  ///< the log's field ("call"), empty for the station call sign
                              ///< and the memo (the log's memo field, whatever its name)
    Adif3Form form;
    std::string_view intlTag = {};
    char appType = 0;         ///< an application-defined field's type: its data type letter
    Adif3Rule rule = Adif3Rule::None;
    CheckedField checked = CheckedField::Call;  ///< what the check calls it (with a rule)
};

/// The named items, in the order the record holds them; every other field of the log
/// follows as an AppField item.
const std::vector<Adif3Item>& adif3Items();

/// How the files write a value's tags, formed once for each of the log's fields.
struct Adif3Tags {
    std::string adi;       ///< "<NAME:", or "<APP_QUILLON2ADIF_NAME:" (the length follows)
    std::string adiEnd;    ///< ">", or ":T>" with an application-defined field's type
    std::string adxOpen;   ///< "<NAME>", or "<APP PROGRAMID=... TYPE=\"" (the type follows)
    std::string adxClose;  ///< "</NAME>", or "</APP>"
    std::string intlOpen, intlClose;  ///< "<NAME_INTL>", "</NAME_INTL>"; empty for none
};

/// One value of a record as the files write it.
struct Adif3Value {
    const Adif3Item* item = nullptr;
    const Adif3Tags* tags = nullptr;  ///< its tags (Adif3RecordReader sets them)
    std::string_view name;   ///< the tag, or for an AppField the log's field name in upper case
    std::string_view ascii;  ///< the value in plain ASCII (line breaks CR LF in a memo)
    std::string_view exact;  ///< the exact text in UTF-8 where it is not plain ASCII, else empty
};

/// Forms each record's values from the dataset's current record.  The fields are looked
/// up on the first record: EDatabaseError "<dataset>: Field '%s' not found" for a missing one.
class Adif3RecordReader {
public:
    Adif3RecordReader(TDataSet& dataSet, const Adif3Settings& settings);
    ~Adif3RecordReader();
    Adif3RecordReader(const Adif3RecordReader&) = delete;
    Adif3RecordReader& operator=(const Adif3RecordReader&) = delete;

    /// The current record's values that are not empty, valid until the next call.
    const std::vector<Adif3Value>& values();
    /// The log's text of each value (in its code page), for the check: rawTexts()[i] is
    /// what values()[i] was formed from.  Valid as long as values().
    std::span<const std::string_view> rawTexts() const { return m_raw; }

private:
    struct Source;
    void resolve();
    /// Adds the value formed as text from the log's raw text, unless it is empty.
    void add(const Source& source, std::string_view raw, std::string_view text, bool multiline = false,
             bool exactWanted = false);
    /// add for a text that is not plain printable ASCII.
    void addConverted(const Source& source, std::string_view raw, std::string_view text, bool multiline,
                      bool exactWanted);

    TDataSet& m_dataSet;
    Adif3Settings m_settings;
    std::unique_ptr<AsciiTransliterator> m_ascii;
    bool m_resolved = false;
    std::vector<Source> m_sources;
    std::vector<Adif3Item> m_appItems;
    std::vector<const TField*> m_textFields;
    std::vector<std::string_view> m_texts;
    std::vector<Adif3Value> m_values;
    std::vector<std::string_view> m_raw;
    std::vector<std::string> m_formed;   ///< per value: the text formed from the log's
    std::vector<std::string> m_storage;  ///< per value: its ASCII form
    std::vector<std::string> m_exact;    ///< per value: the UTF-8 texts
    ShortValue m_date, m_time, m_iota;
    char m_freq[32] = {};
};

/// The header of an .adi file (a text line, ADIF_VER, PROGRAMID, PROGRAMVERSION,
/// CREATED_TIMESTAMP, <EOH>), each line ending in CR LF.
std::string adiHeader(const Adif3Settings& settings);
/// An upper bound of the length of the .adi record of values.
std::size_t adiRecordBound(const std::vector<Adif3Value>& values);
/// Writes the record of an .adi file at out, which has room for adiRecordBound(values)
/// bytes: "<TAG:LENGTH>value" items (an application-defined one "<APP_QUILLON2ADIF_NAME:
/// LENGTH:TYPE>value"), each followed by a blank, then "<EOR>" (no line end).  Returns the
/// end of what it wrote.
char* writeAdiRecord(char* out, const std::vector<Adif3Value>& values);
/// The XML declaration, the ADX element's start and its HEADER, each line ending in CR LF.
std::string adxHeader(const Adif3Settings& settings);
/// An upper bound of the length of the .adx record of values.
std::size_t adxRecordBound(const std::vector<Adif3Value>& values);
/// Writes the RECORD element of an .adx file (no line end) at out, which has room for
/// adxRecordBound(values) bytes; returns the end of what it wrote.
char* writeAdxRecord(char* out, const std::vector<Adif3Value>& values);
/// The end of an .adx file.
std::string_view adxFooter();

/// CREATED_TIMESTAMP of a time: UTC as YYYYMMDD HHMMSS.
std::string createdTimestamp(std::time_t time);

}  // namespace adif
