// SPDX-License-Identifier: MIT
// The ADIF 3 record: what the ADIF 3 (.adi) and ADX (.adx) files write for each contact,
// formed from the log's fields, and the two ways of writing it.
#pragma once

#include "AdifCheck.h"
#include "AdifEnumerations.h"
#include "AdifFormat.h"
#include "FileFormat.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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
/// follows as an AppField item.  The reader forms and writes the record item by item from
/// this table, each item's work fixed at compile time.
inline constexpr Adif3Item kAdif3Items[] = {
    {"QSO_DATE", "Date", Adif3Form::QsoDate, {}, 0, Adif3Rule::QsoDate, CheckedField::QsoDate},
    {"TIME_ON", "Time", Adif3Form::TimeOn, {}, 0, Adif3Rule::TimeOn, CheckedField::TimeOn},
    {"CALL", "call", Adif3Form::Upper, {}, 0, Adif3Rule::Call, CheckedField::Call},
    {"FREQ", "freq", Adif3Form::Freq},
    {"BAND", "freq", Adif3Form::Band, {}, 0, Adif3Rule::Band, CheckedField::Band},
    {"MODE", "mode", Adif3Form::Mode, {}, 0, Adif3Rule::Mode, CheckedField::Mode},
    {"SUBMODE", "mode", Adif3Form::Submode},
    {"RST_SENT", "sent", Adif3Form::Text, {}, 0, Adif3Rule::Text, CheckedField::RstSent},
    {"RST_RCVD", "rcvd", Adif3Form::Text, {}, 0, Adif3Rule::Text, CheckedField::RstRcvd},
    {"STATE", "state", Adif3Form::Text, {}, 0, Adif3Rule::Text, CheckedField::State},
    {"IOTA", "iota", Adif3Form::Iota, {}, 0, Adif3Rule::Iota, CheckedField::Iota},
    {"QSL_SENT", "qsl", Adif3Form::QslSent},
    {"QSL_RCVD", "qsl", Adif3Form::QslReceived},
    // Y alone loses which card went how: the letter itself goes along.
    {"QSL", "qsl", Adif3Form::Text, {}, 'S'},
    {"QSL_VIA", "qmgr", Adif3Form::Text, {}, 0, Adif3Rule::Text, CheckedField::QslVia},
    {"NAME", "name", Adif3Form::Text, "NAME_INTL", 0, Adif3Rule::Text, CheckedField::Name},
    {"COMMENT", "note", Adif3Form::Text, "COMMENT_INTL", 0, Adif3Rule::Text, CheckedField::Comment},
    {"NOTES", {}, Adif3Form::Memo, "NOTES_INTL", 0, Adif3Rule::Memo, CheckedField::Notes},
    {"STATION_CALLSIGN", {}, Adif3Form::Station},
};

/// The named items (kAdif3Items).
std::span<const Adif3Item> adif3Items();

/// One value of a record as the files write it.
struct Adif3Value {
    const Adif3Item* item = nullptr;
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

    /// Forms the current record for the writers below (values() does it as well), valid
    /// until the next call.
    void read();
    /// An upper bound of the length of the .adi record read.
    std::size_t adiBound() const;
    /// Writes the .adi record read at out, which has room for adiBound() bytes:
    /// "<TAG:LENGTH>value" items (an application-defined one "<APP_QUILLON2ADIF_NAME:
    /// LENGTH:TYPE>value"), each followed by a blank, then "<EOR>" (no line end).  Returns
    /// the end of what it wrote.
    char* writeAdi(char* out) const;
    /// An upper bound of the length of the .adx record read.
    std::size_t adxBound() const;
    /// Writes the RECORD element of the .adx file for the record read (no line end) at
    /// out, which has room for adxBound() bytes; returns the end of what it wrote.
    char* writeAdx(char* out) const;

private:
    static constexpr std::size_t kNamed = std::size(kAdif3Items);

    /// A value formed: present unless its text was empty.
    struct Formed {
        std::string_view raw;    ///< the log's text it comes from
        std::string_view ascii;  ///< see Adif3Value
        std::string_view exact;
        bool present = false;
        bool plain = false;      ///< ascii holds nothing XML escapes (digits, table names; looked at for the ADX file)
    };
    /// Where a named item's value comes from in this log.
    struct Named {
        const TField* field = nullptr;  ///< null for the station call sign, and the memo of a log without one
        std::size_t text = 0;           ///< its text among m_texts (the last, empty one when not read as text)
        bool byValue = false;           ///< read by its value, not as text
    };
    /// Where a value is formed when it is not its source text itself.
    struct Storage {
        std::string own;    ///< the text formed from the log's (upper case, a number ...)
        std::string ascii;  ///< its ASCII form
        std::string exact;  ///< its UTF-8 form
    };
    struct App;

    void resolve();
    /// The work of read() for one format, known at compile time: the ADX file looks for markup too.
    template <bool Adx>
    void readAs();
    template <std::size_t I, bool Adx>
    void formNamed();
    template <bool Adx>
    void formApp(std::size_t index);
    template <bool Adx>
    void set(Formed& formed, Storage& storage, std::string_view raw, std::string_view text, bool multiline = false,
             bool exactWanted = false, bool printable = false);
    void setConverted(Formed& formed, Storage& storage, std::string_view text, bool multiline, bool exactWanted);
    /// set for a text known to be plain printable ASCII; plain: see Formed.
    template <bool Adx>
    void setAscii(Formed& formed, std::string_view raw, std::string_view text, bool plain = false);
    /// Adds formed's value to m_asciiBytes and m_exactBytes (the .adi file has no exact texts).
    template <bool Adx>
    void count(const Formed& formed);
    template <bool Adx>
    void setCut(Formed& formed, Storage& storage, std::string_view raw, std::string_view cut, bool printable);
    template <std::size_t... I>
    char* writeNamedAdi(char* out, std::index_sequence<I...>) const;
    template <std::size_t... I>
    char* writeNamedAdx(char* out, std::index_sequence<I...>) const;

    TDataSet& m_dataSet;
    Adif3Settings m_settings;
    bool m_adx = false;
    bool m_stationAscii = false;  ///< the station call sign is plain printable ASCII
    bool m_stationPlain = false;  ///< ... and holds nothing XML escapes
    std::unique_ptr<AsciiTransliterator> m_ascii;
    bool m_resolved = false;
    std::array<Named, kNamed> m_named{};
    std::array<Formed, kNamed> m_formed{};
    std::array<Storage, kNamed> m_storage;
    std::vector<App> m_apps;
    std::vector<Adif3Item> m_appItems;
    std::vector<Formed> m_appFormed;
    std::vector<Storage> m_appStorage;
    std::vector<const TField*> m_textFields;
    std::vector<std::string_view> m_texts;
    /// Bit i: m_texts[i] is known to be printable ASCII (as the table told it, and the
    /// empty one), so that it is not looked at again; for the .adi file only.
    std::uint64_t m_printable = 0;
    bool printable(std::size_t text) const { return text < 64 && (m_printable >> text & 1) != 0; }
    std::vector<Adif3Value> m_values;
    std::vector<std::string_view> m_raw;
    std::size_t m_asciiBytes = 0;  ///< the ASCII forms of the values read, counted as they are formed
    std::size_t m_exactBytes = 0;  ///< their exact texts
    std::size_t m_appAdiTags = 0;  ///< the application-defined items' tags in an .adi record, at most
    std::size_t m_appAdxTags = 0;  ///< ... in an .adx record
    ShortValue m_date, m_time, m_iota;
    // Read once for FREQ and BAND, and for MODE and SUBMODE.
    double m_megahertz = 0;
    bool m_haveNumber = false;
    std::string_view m_freqText;
    ModeAndSubmode m_mode;
    char m_freq[32] = {};
    /// modeAndSubmode of a log's mode, remembered: a log holds few modes.
    ModeAndSubmode modeOf(std::string_view text);
    struct ModeSlot {
        std::uint64_t key = 0;  ///< the mode's bytes
        std::uint8_t size = 0xFF;
        bool itself = false;    ///< MODE is the text itself
        ModeAndSubmode mode;
    };
    static constexpr unsigned kModeSlotBits = 6;
    std::array<ModeSlot, std::size_t{1} << kModeSlotBits> m_modes{};
    /// A one-line value that is not plain ASCII, converted: logs repeat their names and
    /// places, so a value is converted once and remembered, in the slot its bytes choose
    /// (one that chooses a taken slot takes it over).
    struct Converted {
        std::string text, ascii, exact;
        bool used = false;
        bool exactFormed = false;  ///< exact is formed (empty: text is ASCII)
    };
    static constexpr std::size_t kConvertedSlots = 2048;
    static constexpr std::size_t kConvertedSize = 64;  ///< longer values are converted each time
    std::vector<Converted> m_converted;
};

/// The header of an .adi file (a text line, ADIF_VER, PROGRAMID, PROGRAMVERSION,
/// CREATED_TIMESTAMP, <EOH>), each line ending in CR LF.
std::string adiHeader(const Adif3Settings& settings);
/// The XML declaration, the ADX element's start and its HEADER, each line ending in CR LF.
std::string adxHeader(const Adif3Settings& settings);
/// The end of an .adx file.
std::string_view adxFooter();

/// CREATED_TIMESTAMP of a time: UTC as YYYYMMDD HHMMSS.
std::string createdTimestamp(std::time_t time);

}  // namespace adif
