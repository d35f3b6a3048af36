// SPDX-License-Identifier: MIT
// The ADIF 3 record: what the ADIF 3 and ADX files write for each contact.
#include "Adif3Record.h"

#include "AdifEnumerations.h"
#include "AdifFormat.h"
#include "AsciiText.h"
#include "TDataSet.h"
#include "TField.h"
#include "XmlText.h"

#include "ShortCopy.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace adif {

namespace {

using Form = Adif3Form;

bool isNumeric(TFieldType type)
{
    return type == TFieldType::ftSmallint || type == TFieldType::ftInteger || type == TFieldType::ftLargeint ||
           type == TFieldType::ftFloat;
}

/// The value of a numeric field; false when it has none (a field of blanks).
bool numberOf(const TField& field, double& value)
{
    if (field.DataType() == TFieldType::ftFloat)
        return field.GetData(&value);
    if (field.AsStringView().empty())
        return false;
    value = static_cast<double>(field.AsLargeInt());
    return true;
}

bool hasLowerCase(std::string_view text)
{
    for (const char c : text)
        if (c >= 'a' && c <= 'z')
            return true;
    return false;
}

/// True when no byte of text lies beyond ASCII.
bool isAscii(std::string_view text)
{
    unsigned char any = 0;
    for (const char c : text)
        any |= static_cast<unsigned char>(c);
    return (any & 0x80) == 0;
}

void upperInPlace(std::string& text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

/// A number as ADIF writes it: the shortest text that reads back as the same value, "." as
/// its decimal point whatever the locale.
void appendNumber(std::string& out, double value)
{
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void appendDecimal(std::string& out, std::size_t value)
{
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

std::size_t decimalDigits(std::uint64_t number)
{
    std::size_t digits = 1;
    for (; number >= 10; number /= 10)
        ++digits;
    return digits;
}

/// A frequency as ADIF writes it: the shortest text that reads back as the same value,
/// "." as its decimal point whatever the locale, as std::to_chars writes it.  The usual
/// frequency, whole kilohertz, is formed without it.
char* writeMegahertz(char* out, char* end, double megahertz)
{
    if (megahertz >= 0.001 && megahertz < 1e12) {
        const auto thousandths = static_cast<std::uint64_t>(std::llround(megahertz * 1000));
        if (static_cast<double>(thousandths) / 1000 == megahertz) {
            // The decimal thousandths / 1000 has at most 15 significant digits and reads as
            // megahertz, so no shorter decimal does: a double tells any two such apart.
            std::uint64_t significant = thousandths;
            std::size_t zeros = 0;
            for (; significant % 10 == 0; significant /= 10)
                ++zeros;
            const std::size_t digits = decimalDigits(significant);
            const std::uint64_t whole = thousandths / 1000;
            const std::size_t decimals = zeros >= 3 ? 0 : 3 - zeros;
            const std::size_t fixed = decimalDigits(whole) + (decimals ? 1 + decimals : 0);
            // to_chars writes d.ddde+XX where that is shorter (the exponent here lies
            // between -3 and 11): 100000 as 1e+05.
            const std::size_t scientific = digits + (digits > 1 ? 1 : 0) + 4;
            if (fixed <= scientific) {
                out = std::to_chars(out, end, whole).ptr;
                if (decimals) {
                    const auto part = static_cast<unsigned>(thousandths % 1000);
                    const char three[3] = {static_cast<char>('0' + part / 100), static_cast<char>('0' + part / 10 % 10),
                                           static_cast<char>('0' + part % 10)};
                    *out++ = '.';
                    for (std::size_t i = 0; i < decimals; ++i)
                        *out++ = three[i];
                }
                return out;
            }
        }
    }
    return std::to_chars(out, end, megahertz).ptr;
}

/// The name of an application-defined field for a log field: upper case, letters, digits
/// and "_" only.
std::string appFieldName(std::string_view fieldName)
{
    std::string name;
    for (const char c : fieldName) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        name += keep ? c : '_';
    }
    upperInPlace(name);
    return name;
}

char appTypeOf(TFieldType type)
{
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
        return 'N';
    case TFieldType::ftDate:
        return 'D';
    case TFieldType::ftBoolean:
        return 'B';
    case TFieldType::ftMemo:
        return 'M';
    default:
        return 'S';
    }
}

using Rule = Adif3Rule;
using Checked = CheckedField;

const std::vector<Adif3Item> kItems{
    {"QSO_DATE", "Date", Form::QsoDate, {}, 0, Rule::QsoDate, Checked::QsoDate},
    {"TIME_ON", "Time", Form::TimeOn, {}, 0, Rule::TimeOn, Checked::TimeOn},
    {"CALL", "call", Form::Upper, {}, 0, Rule::Call, Checked::Call},
    {"FREQ", "freq", Form::Freq},
    {"BAND", "freq", Form::Band, {}, 0, Rule::Band, Checked::Band},
    {"MODE", "mode", Form::Mode, {}, 0, Rule::Mode, Checked::Mode},
    {"SUBMODE", "mode", Form::Submode},
    {"RST_SENT", "sent", Form::Text, {}, 0, Rule::Text, Checked::RstSent},
    {"RST_RCVD", "rcvd", Form::Text, {}, 0, Rule::Text, Checked::RstRcvd},
    {"STATE", "state", Form::Text, {}, 0, Rule::Text, Checked::State},
    {"IOTA", "iota", Form::Iota, {}, 0, Rule::Iota, Checked::Iota},
    {"QSL_SENT", "qsl", Form::QslSent},
    {"QSL_RCVD", "qsl", Form::QslReceived},
    // Y alone loses which card went how: the letter itself goes along.
    {"QSL", "qsl", Form::Text, {}, 'S'},
    {"QSL_VIA", "qmgr", Form::Text, {}, 0, Rule::Text, Checked::QslVia},
    {"NAME", "name", Form::Text, "NAME_INTL", 0, Rule::Text, Checked::Name},
    {"COMMENT", "note", Form::Text, "COMMENT_INTL", 0, Rule::Text, Checked::Comment},
    {"NOTES", {}, Form::Memo, "NOTES_INTL", 0, Rule::Memo, Checked::Notes},
    {"STATION_CALLSIGN", {}, Form::Station},
};

}  // namespace

const std::vector<Adif3Item>& adif3Items()
{
    return kItems;
}

/// One item of this log's record: the item, and the field it reads (null for the station
/// call sign, and for the memo of a log without a memo field).
struct Adif3RecordReader::Source {
    const Adif3Item* item = nullptr;
    const TField* field = nullptr;
    std::string name;         ///< the value's name (the tag, or an app field's name)
    std::size_t text = 0;     ///< where its text lands among m_texts; npos: not read as text
    Adif3Tags tags;
};

namespace {

Adif3Tags tagsOf(const Adif3Item& item, std::string_view name)
{
    Adif3Tags tags;
    tags.adi = "<";
    if (item.appType)
        tags.adi += kAppPrefix;
    tags.adi += name;
    tags.adi += ':';
    tags.adiEnd = item.appType ? std::string{':', item.appType, '>'} : std::string(">");
    if (item.appType) {
        // An application-defined field's type follows: its exact text may change it.
        tags.adxOpen = "<APP PROGRAMID=\"";
        tags.adxOpen += kProgramId;
        tags.adxOpen += "\" FIELDNAME=\"";
        appendXmlText(tags.adxOpen, name, true);
        tags.adxOpen += "\" TYPE=\"";
        tags.adxClose = "</APP>";
    } else {
        tags.adxOpen = "<" + std::string(name) + ">";
        tags.adxClose = "</" + std::string(name) + ">";
    }
    if (!item.intlTag.empty()) {
        tags.intlOpen = "<" + std::string(item.intlTag) + ">";
        tags.intlClose = "</" + std::string(item.intlTag) + ">";
    }
    return tags;
}

/// Few bytes at a time where a record's value is written.
class Cursor {
public:
    explicit Cursor(char* at) : m_at(at) {}
    char* at() const { return m_at; }
    [[gnu::always_inline]] void put(std::string_view text)
    {
        CopyShort(m_at, text.data(), text.size());
        m_at += text.size();
    }
    void character(char c) { *m_at++ = c; }
    [[gnu::always_inline]] void decimal(std::size_t number)
    {
        if (number < 10) {
            *m_at++ = static_cast<char>('0' + number);
        } else if (number < 100) {
            *m_at++ = static_cast<char>('0' + number / 10);
            *m_at++ = static_cast<char>('0' + number % 10);
        } else {
            m_at = std::to_chars(m_at, m_at + 20, number).ptr;
        }
    }
    void xml(std::string_view text, bool attribute = false) { m_at = writeXmlText(m_at, text, attribute); }

private:
    char* m_at;
};

}  // namespace

Adif3RecordReader::Adif3RecordReader(TDataSet& dataSet, const Adif3Settings& settings)
    : m_dataSet(dataSet), m_settings(settings), m_ascii(std::make_unique<AsciiTransliterator>())
{
    upperInPlace(m_settings.stationCallsign);
}

Adif3RecordReader::~Adif3RecordReader() = default;

void Adif3RecordReader::resolve()
{
    std::vector<const TField*> named;
    const TField* memo = nullptr;
    for (const Adif3Item& item : kItems) {
        if (!item.source.empty())
            named.push_back(&m_dataSet.FieldByName(item.source));
    }
    // The memo: the log's first memo field.
    for (int i = 0; i < m_dataSet.FieldCount() && !memo; ++i)
        if (m_dataSet.Fields(i).IsBlob())
            memo = &m_dataSet.Fields(i);
    const auto isNamed = [&](const TField* field) {
        for (const TField* other : named)
            if (other == field)
                return true;
        return field == memo;
    };
    // Every other field, in the table's order.
    std::vector<const TField*> others;
    for (int i = 0; i < m_dataSet.FieldCount(); ++i) {
        const TField* field = &m_dataSet.Fields(i);
        if (!isNamed(field))
            others.push_back(field);
    }
    m_appItems.clear();
    m_appItems.reserve(others.size());
    for (const TField* field : others)
        m_appItems.push_back({field->FieldName(), field->FieldName(), Form::AppField, {}, appTypeOf(field->DataType())});

    const auto textSlot = [&](const TField* field) {
        for (std::size_t i = 0; i < m_textFields.size(); ++i)
            if (m_textFields[i] == field)
                return i;
        m_textFields.push_back(field);
        return m_textFields.size() - 1;
    };
    m_sources.clear();
    for (const Adif3Item& item : kItems) {
        Source source;
        source.item = &item;
        source.name = std::string(item.tag);
        if (item.form == Form::Memo)
            source.field = memo;
        else if (!item.source.empty())
            source.field = &m_dataSet.FieldByName(item.source);
        if (item.form == Form::Memo && !memo)
            continue;
        source.tags = tagsOf(item, source.name);
        const bool byValue = source.field && (source.field->IsBlob() ||
                                              (item.form == Form::QsoDate && source.field->DataType() == TFieldType::ftDate) ||
                                              ((item.form == Form::Freq || item.form == Form::Band) &&
                                               isNumeric(source.field->DataType())));
        source.text = source.field && !byValue ? textSlot(source.field) : std::string::npos;
        m_sources.push_back(std::move(source));
    }
    for (std::size_t i = 0; i < others.size(); ++i) {
        Source source;
        source.item = &m_appItems[i];
        source.field = others[i];
        source.name = appFieldName(others[i]->FieldName());
        source.tags = tagsOf(m_appItems[i], source.name);
        source.text = others[i]->DataType() == TFieldType::ftString ? textSlot(others[i]) : std::string::npos;
        m_sources.push_back(std::move(source));
    }
    m_texts.assign(m_textFields.size() + 1, {});
    m_storage.assign(m_sources.size(), {});
    m_formed.assign(m_sources.size(), {});
    m_exact.assign(m_sources.size(), {});
    m_values.reserve(m_sources.size());
    m_raw.reserve(m_sources.size());
    m_resolved = true;
}

inline void Adif3RecordReader::add(const Source& source, std::string_view raw, std::string_view text, bool multiline,
                                   bool exactWanted)
{
    // text: the value formed from the log's bytes (raw), still in the log's code page.
    if (text.empty())
        return;
    if (!isPrintableAscii(text)) {
        addConverted(source, raw, text, multiline, exactWanted);
        return;
    }
    // Formed in its place: a value built aside and copied in costs more than the rest.
    Adif3Value& value = m_values.emplace_back();
    value.item = source.item;
    value.tags = &source.tags;
    value.name = source.name;
    value.ascii = text;
    m_raw.push_back(raw);
}

void Adif3RecordReader::addConverted(const Source& source, std::string_view raw, std::string_view text,
                                     bool multiline, bool exactWanted)
{
    const std::size_t slot = m_values.size();
    Adif3Value& value = m_values.emplace_back();
    value.item = source.item;
    value.tags = &source.tags;
    value.name = source.name;
    if (exactWanted && !isAscii(text)) {
        std::string& utf8 = m_exact[slot];
        utf8.clear();
        appendUtf8(utf8, text, m_settings.ansiCodePage);
        value.exact = utf8;
    }
    value.ascii = m_ascii->toAscii(text, m_settings.ansiCodePage, multiline, m_storage[slot]);
    m_raw.push_back(raw);
}

const std::vector<Adif3Value>& Adif3RecordReader::values()
{
    if (!m_resolved)
        resolve();
    TField::ReadTexts({m_textFields.data(), m_textFields.size()}, {m_texts.data(), m_textFields.size()});
    m_values.clear();
    m_raw.clear();
    const bool adx = m_settings.format == FileFormat::Adx;

    ShortValue cut;  // an application-defined date
    ModeAndSubmode mode;  // read once for MODE and SUBMODE
    // The frequency, read once for FREQ and BAND.
    double megahertz = 0;
    bool haveNumber = false;
    std::string_view freqText;
    for (std::size_t i = 0; i < m_sources.size(); ++i) {
        const Source& source = m_sources[i];
        const Adif3Item& item = *source.item;
        const std::string_view text = source.text == std::string::npos ? std::string_view{} : m_texts[source.text];
        switch (item.form) {
        case Form::QsoDate:
            if (source.text == std::string::npos)
                qsoDateFromDay(source.field->AsDate(), m_date);
            else
                qsoDateFromText(text, m_date);
            add(source, text, m_date);
            break;
        case Form::TimeOn:
            timeOnFromText(text, m_time);
            add(source, text, m_time);
            break;
        case Form::Upper: {
            if (!hasLowerCase(text)) {
                add(source, text, text);
                break;
            }
            std::string& own = m_formed[m_values.size()];
            own.assign(text);
            upperInPlace(own);
            add(source, text, own);
            break;
        }
        case Form::Freq: {
            if (source.text == std::string::npos) {
                freqText = {};
                haveNumber = numberOf(*source.field, megahertz);
            } else {
                freqText = text;
                haveNumber = parseMegahertz(text, megahertz);
            }
            haveNumber = haveNumber && megahertz > 0;  // a field of blanks reads as 0
            const std::size_t length =
                haveNumber ? static_cast<std::size_t>(writeMegahertz(m_freq, m_freq + sizeof m_freq, megahertz) - m_freq) : 0;
            add(source, text, {m_freq, length});
            break;
        }
        case Form::Band:
            add(source, text, haveNumber ? bandName(megahertz) : bandValue(freqText));
            break;
        case Form::Mode:
            mode = modeAndSubmode(text);
            add(source, text, mode.mode);
            break;
        case Form::Submode:
            add(source, text, mode.submode);
            break;
        case Form::Iota:
            iotaFromText(text, m_iota);
            add(source, text, m_iota);
            break;
        case Form::QslSent:
            add(source, text, qslSent(text) ? "Y" : "");
            break;
        case Form::QslReceived:
            add(source, text, qslReceived(text) ? "Y" : "");
            break;
        case Form::Station:
            add(source, m_settings.stationCallsign, m_settings.stationCallsign);
            break;
        case Form::Memo: {
            // In the field's own buffer, which holds until the field is read again.
            const std::string_view memo = source.field->AsStringView();
            add(source, memo, memo, true, adx);
            break;
        }
        case Form::Text:
            add(source, text, text, false, adx && (!item.intlTag.empty() || item.appType != 0));
            break;
        case Form::AppField: {
            const TField& field = *source.field;
            std::string& own = m_formed[m_values.size()];
            own.clear();
            if (source.text != std::string::npos) {
                add(source, text, text, false, adx);
                break;
            }
            if (field.IsNull() || (!field.IsBlob() && field.AsStringView().empty()))
                break;  // no value: a field of blanks
            double number = 0;
            switch (field.DataType()) {
            case TFieldType::ftFloat:
            case TFieldType::ftSmallint:
            case TFieldType::ftInteger:
            case TFieldType::ftLargeint:
                if (numberOf(field, number))
                    appendNumber(own, number);
                break;
            case TFieldType::ftDate:
                qsoDateFromDay(field.AsDate(), cut);
                own.assign(cut.view());
                break;
            case TFieldType::ftBoolean:
                own = field.AsBoolean() ? "Y" : "N";
                break;
            default:
                own = field.AsString();
                break;
            }
            add(source, own, own, field.IsBlob(), adx);
            break;
        }
        }
    }
    return m_values;
}

std::string createdTimestamp(std::time_t time)
{
    std::tm utc{};
    ::gmtime_r(&time, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y%m%d %H%M%S", &utc);
    return std::string(text, length);
}

namespace {

void appendAdiItem(std::string& out, std::string_view prefix, std::string_view name, std::string_view value,
                   char type = 0)
{
    out += '<';
    out += prefix;
    out += name;
    out += ':';
    appendDecimal(out, value.size());
    if (type) {
        out += ':';
        out += type;
    }
    out += '>';
    out += value;
}

/// <TAG>text</TAG> with the text escaped for XML.
void appendXmlElement(std::string& out, std::string_view tag, std::string_view text)
{
    out += '<';
    out += tag;
    out += '>';
    appendXmlText(out, text);
    out += "</";
    out += tag;
    out += '>';
}

/// The first line of both files' headers: no "<", which would start a field.
constexpr std::string_view kHeaderText = "Quillon to ADIF Converter by Varden";

}  // namespace

std::string adiHeader(const Adif3Settings& settings)
{
    std::string header(kHeaderText);
    header += "\r\n";
    const std::pair<std::string_view, std::string> items[] = {
        {"ADIF_VER", std::string(adifVersion())},
        {"PROGRAMID", std::string(kProgramId)},
        {"PROGRAMVERSION", settings.programVersion},
        {"CREATED_TIMESTAMP", createdTimestamp(settings.created)},
    };
    for (const auto& [tag, value] : items) {
        appendAdiItem(header, {}, tag, value);
        header += "\r\n";
    }
    header += "<EOH>\r\n";
    return header;
}

std::size_t adiRecordBound(const std::vector<Adif3Value>& values)
{
    // The tags, up to twenty digits, " " and "<EOR>".
    std::size_t bound = 5;
    for (const Adif3Value& value : values)
        bound += value.tags->adi.size() + value.tags->adiEnd.size() + value.ascii.size() + 21;
    return bound;
}

char* writeAdiRecord(char* out, const std::vector<Adif3Value>& values)
{
    Cursor line(out);
    for (const Adif3Value& value : values) {
        line.put(value.tags->adi);
        line.decimal(value.ascii.size());
        line.put(value.tags->adiEnd);
        line.put(value.ascii);
        line.character(' ');
    }
    line.put("<EOR>");
    return line.at();
}

std::string adxHeader(const Adif3Settings& settings)
{
    std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ADX>\r\n<HEADER>\r\n<!-- ";
    header += kHeaderText;
    header += " -->\r\n";
    const std::pair<std::string_view, std::string> items[] = {
        {"ADIF_VER", std::string(adifVersion())},
        {"PROGRAMID", std::string(kProgramId)},
        {"PROGRAMVERSION", settings.programVersion},
        {"CREATED_TIMESTAMP", createdTimestamp(settings.created)},
    };
    for (const auto& [tag, value] : items) {
        appendXmlElement(header, tag, value);
        header += "\r\n";
    }
    header += "</HEADER>\r\n<RECORDS>";
    return header;
}

std::size_t adxRecordBound(const std::vector<Adif3Value>& values)
{
    std::size_t bound = sizeof "<RECORD></RECORD>";
    for (const Adif3Value& value : values) {
        const Adif3Tags& tags = *value.tags;
        bound += tags.adxOpen.size() + tags.adxClose.size() + 3 + kXmlTextGrowth * value.ascii.size();
        if (!value.exact.empty())
            bound += tags.intlOpen.size() + tags.intlClose.size() + kXmlTextGrowth * value.exact.size();
    }
    return bound;
}

char* writeAdxRecord(char* out, const std::vector<Adif3Value>& values)
{
    Cursor line(out);
    line.put("<RECORD>");
    for (const Adif3Value& value : values) {
        const Adif3Tags& tags = *value.tags;
        line.put(tags.adxOpen);
        if (value.item->appType) {
            // An application-defined field keeps the exact text: its type says so.
            const bool intl = !value.exact.empty();
            char type = value.item->appType;
            if (intl)
                type = type == 'M' ? 'G' : 'I';
            line.character(type);
            line.put("\">");
            line.xml(intl ? value.exact : value.ascii);
            line.put(tags.adxClose);
            continue;
        }
        line.xml(value.ascii);
        line.put(tags.adxClose);
        if (!value.exact.empty() && !tags.intlOpen.empty()) {
            line.put(tags.intlOpen);
            line.xml(value.exact);
            line.put(tags.intlClose);
        }
    }
    line.put("</RECORD>");
    return line.at();
}

std::string_view adxFooter()
{
    return "</RECORDS>\r\n</ADX>";
}

}  // namespace adif
