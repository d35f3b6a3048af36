// SPDX-License-Identifier: MIT
// The ADIF 3 record: what the ADIF 3 and ADX files write for each contact.
#include "Adif3Record.h"

#include "AdifEnumerations.h"
#include "AdifFormat.h"
#include "AsciiText.h"
#include "ShortCopy.h"
#include "TDataSet.h"
#include "TField.h"
#include "XmlText.h"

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

/// The bytes of word (eight) that are "a" to "z", each as its high bit.
[[gnu::always_inline]] inline std::uint64_t lowerCaseBytes(std::uint64_t word)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    // Below 0x80 no byte carries into the next.
    const std::uint64_t low = word & ~kHigh;
    return (low + (0x80 - 'a') * kOnes) & ~(low + (0x80 - 'z' - 1) * kOnes) & ~word & kHigh;
}

[[gnu::always_inline]] inline bool hasLowerCase(std::string_view text)
{
    return !noByteOf(text, lowerCaseBytes);
}

/// True when no byte of text lies beyond ASCII.
bool isAscii(std::string_view text)
{
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (std::uint64_t word; i + 8 <= text.size(); i += 8) {
        std::memcpy(&word, text.data() + i, 8);
        any |= word;
    }
    for (; i < text.size(); ++i)
        any |= static_cast<unsigned char>(text[i]);
    return (any & 0x8080808080808080u) == 0;
}

/// True when text is printable ASCII and holds no "&", "<" or ">": the ADX file writes
/// it as it is.
[[gnu::always_inline]] inline bool isPlainXml(std::string_view text)
{
    return noByteOf(text, [](std::uint64_t word) { return unprintableBytes(word) | markupBytes(word); });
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
        // The nearest whole number of thousandths, or one next to it: the test below takes
        // only the one that reads as megahertz.
        const auto thousandths = static_cast<std::uint64_t>(megahertz * 1000 + 0.5);
        if (thousandths != 0 && static_cast<double>(thousandths) / 1000 == megahertz) {
            // The decimal thousandths / 1000 has at most 15 significant digits and reads as
            // megahertz, so no shorter decimal does: a double tells any two such apart.
            if (thousandths < 10000000) {
                // Below 10 GHz the fixed form is never longer than d.ddde+XX: no need to
                // count digits, and at most four of them before the point.
                const auto part = static_cast<unsigned>(thousandths % 1000);
                const auto whole = static_cast<unsigned>(thousandths / 1000);
                if (whole < 10) {
                    *out++ = static_cast<char>('0' + whole);
                } else if (whole < 100) {
                    *out++ = static_cast<char>('0' + whole / 10);
                    *out++ = static_cast<char>('0' + whole % 10);
                } else {
                    out = std::to_chars(out, end, whole).ptr;
                }
                if (part != 0) {
                    const char four[4] = {'.', static_cast<char>('0' + part / 100),
                                          static_cast<char>('0' + part / 10 % 10), static_cast<char>('0' + part % 10)};
                    std::memcpy(out, four, 4);
                    out += part % 100 == 0 ? 2 : part % 10 == 0 ? 3 : 4;
                }
                return out;
            }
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

/// A text of at most a few dozen bytes formed at compile time: a tag.
struct FixedText {
    char bytes[88] = {};
    std::size_t size = 0;

    constexpr FixedText& operator+=(std::string_view text)
    {
        for (const char c : text)
            bytes[size++] = c;  // past the end: no constant, the build fails
        return *this;
    }
    constexpr std::string_view view() const { return {bytes, size}; }
};

/// How the files write an item's tags: fixed texts for the named items, strings for the
/// fields the mapping does not name.
template <class Text>
struct ItemTags {
    Text adi;       ///< "<NAME:", or "<APP_QUILLON2ADIF_NAME:" (the length follows)
    Text adiEnd;    ///< ">", or ":T>" with an application-defined field's type
    Text adxOpen;   ///< "<NAME>", or "<APP PROGRAMID=... TYPE=\"" (the type follows)
    Text adxClose;  ///< "</NAME>", or "</APP>"
    Text intlOpen, intlClose;  ///< "<NAME_INTL>", "</NAME_INTL>"; empty for none
};

/// The tags of item, named name (an application-defined field's name holds letters,
/// digits and "_" only: nothing to escape).
template <class Text>
constexpr ItemTags<Text> tagsOf(const Adif3Item& item, std::string_view name)
{
    ItemTags<Text> tags;
    tags.adi += "<";
    if (item.appType)
        tags.adi += kAppPrefix;
    (tags.adi += name) += ":";
    if (item.appType) {
        const char type[] = {':', item.appType, '>'};
        tags.adiEnd += std::string_view(type, 3);
        // The type follows: an application-defined field's exact text may change it.
        ((((tags.adxOpen += "<APP PROGRAMID=\"") += kProgramId) += "\" FIELDNAME=\"") += name) += "\" TYPE=\"";
        tags.adxClose += "</APP>";
    } else {
        tags.adiEnd += ">";
        ((tags.adxOpen += "<") += name) += ">";
        ((tags.adxClose += "</") += name) += ">";
    }
    if (!item.intlTag.empty()) {
        ((tags.intlOpen += "<") += item.intlTag) += ">";
        ((tags.intlClose += "</") += item.intlTag) += ">";
    }
    return tags;
}

template <std::size_t I>
inline constexpr ItemTags<FixedText> kTags = tagsOf<FixedText>(kAdif3Items[I], kAdif3Items[I].tag);

/// The bytes of every named item's tags, length, blank and the end of the record:
/// what an .adi and an .adx record hold beyond their values.
constexpr std::size_t kNamedAdiTags = [] {
    std::size_t size = sizeof "<EOR>";
    for (const Adif3Item& item : kAdif3Items) {
        const ItemTags<FixedText> tags = tagsOf<FixedText>(item, item.tag);
        size += tags.adi.size + 20 + tags.adiEnd.size + 1;
    }
    return size;
}();
constexpr std::size_t kNamedAdxTags = [] {
    std::size_t size = sizeof "<RECORD></RECORD>";
    for (const Adif3Item& item : kAdif3Items) {
        const ItemTags<FixedText> tags = tagsOf<FixedText>(item, item.tag);
        size += tags.adxOpen.size + 3 + tags.adxClose.size + tags.intlOpen.size + tags.intlClose.size;
    }
    return size;
}();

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

/// "<TAG:LENGTH>value " (with an application-defined field's type).
[[gnu::always_inline]] inline void writeAdiItem(Cursor& line, std::string_view adi, std::string_view adiEnd,
                                                std::string_view value)
{
    line.put(adi);
    line.decimal(value.size());
    line.put(adiEnd);
    line.put(value);
    line.character(' ');
}

/// The item's XML element(s): <TAG>ascii</TAG> and, where the text is not plain ASCII and
/// the item has one, <TAG_INTL>exact</TAG_INTL>; an application-defined field as an APP
/// element that keeps the exact text (its type says so).
[[gnu::always_inline]] inline void writeAdxItem(Cursor& line, const Adif3Item& item, std::string_view adxOpen,
                                                std::string_view adxClose, std::string_view intlOpen,
                                                std::string_view intlClose, std::string_view ascii,
                                                std::string_view exact, bool plain = false)
{
    line.put(adxOpen);
    if (item.appType) {
        const bool intl = !exact.empty();
        char type = item.appType;
        if (intl)
            type = type == 'M' ? 'G' : 'I';
        line.character(type);
        line.put("\">");
        if (plain)
            line.put(ascii);
        else
            line.xml(intl ? exact : ascii);
        line.put(adxClose);
        return;
    }
    if (plain)
        line.put(ascii);
    else
        line.xml(ascii);
    line.put(adxClose);
    if (!exact.empty() && !intlOpen.empty()) {
        line.put(intlOpen);
        line.xml(exact);
        line.put(intlClose);
    }
}

}  // namespace

std::span<const Adif3Item> adif3Items()
{
    return kAdif3Items;
}

/// A field the mapping does not name: its item, its value's name and tags.
struct Adif3RecordReader::App {
    const TField* field = nullptr;
    std::string name;        ///< the log field's name in upper case
    std::size_t text = 0;    ///< its text among m_texts (the last, empty one when not read as text)
    bool asText = false;     ///< a character field, read as text
    std::string adi, adiEnd, adxOpen, adxClose;  ///< as ItemTags
};

Adif3RecordReader::Adif3RecordReader(TDataSet& dataSet, const Adif3Settings& settings)
    : m_dataSet(dataSet), m_settings(settings), m_adx(settings.format == FileFormat::Adx),
      m_ascii(std::make_unique<AsciiTransliterator>())
{
    upperInPlace(m_settings.stationCallsign);
    m_stationAscii = isPrintableAscii(m_settings.stationCallsign);
    m_stationPlain = isPlainXml(m_settings.stationCallsign);
}

Adif3RecordReader::~Adif3RecordReader() = default;

void Adif3RecordReader::resolve()
{
    std::vector<const TField*> named;
    const TField* memo = nullptr;
    for (const Adif3Item& item : kAdif3Items) {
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

    m_textFields.clear();
    std::vector<std::size_t*> emptySlots;  // set once the number of texts is known
    const auto textSlot = [&](const TField* field, std::size_t& slot) {
        for (std::size_t i = 0; i < m_textFields.size(); ++i)
            if (m_textFields[i] == field) {
                slot = i;
                return;
            }
        m_textFields.push_back(field);
        slot = m_textFields.size() - 1;
    };
    for (std::size_t i = 0; i < kNamed; ++i) {
        const Adif3Item& item = kAdif3Items[i];
        Named& source = m_named[i];
        source = {};
        if (item.form == Form::Memo)
            source.field = memo;
        else if (!item.source.empty())
            source.field = &m_dataSet.FieldByName(item.source);
        source.byValue = source.field && (source.field->IsBlob() ||
                                          (item.form == Form::QsoDate && source.field->DataType() == TFieldType::ftDate) ||
                                          ((item.form == Form::Freq || item.form == Form::Band) &&
                                           isNumeric(source.field->DataType())));
        if (source.field && !source.byValue)
            textSlot(source.field, source.text);
        else
            emptySlots.push_back(&source.text);
    }
    m_appItems.clear();
    m_appItems.reserve(others.size());
    m_apps.assign(others.size(), {});
    m_appAdiTags = m_appAdxTags = 0;
    for (std::size_t i = 0; i < others.size(); ++i) {
        const TField* field = others[i];
        m_appItems.push_back({field->FieldName(), field->FieldName(), Form::AppField, {}, appTypeOf(field->DataType())});
        App& app = m_apps[i];
        app.field = field;
        app.name = appFieldName(field->FieldName());
        app.asText = field->DataType() == TFieldType::ftString;
        if (app.asText)
            textSlot(field, app.text);
        else
            emptySlots.push_back(&app.text);
        ItemTags<std::string> tags = tagsOf<std::string>(m_appItems[i], app.name);
        app.adi = std::move(tags.adi);
        app.adiEnd = std::move(tags.adiEnd);
        app.adxOpen = std::move(tags.adxOpen);
        app.adxClose = std::move(tags.adxClose);
        m_appAdiTags += app.adi.size() + 20 + app.adiEnd.size() + 1;
        m_appAdxTags += app.adxOpen.size() + 3 + app.adxClose.size();
    }
    // The texts of the fields read as text, and an empty one after them.
    for (std::size_t* slot : emptySlots)
        *slot = m_textFields.size();
    m_texts.assign(m_textFields.size() + 1, {});
    m_appFormed.assign(others.size(), {});
    m_appStorage.assign(others.size(), {});
    m_values.reserve(kNamed + others.size());
    m_raw.reserve(kNamed + others.size());
    m_resolved = true;
}

template <bool Adx>
[[gnu::always_inline]] inline void Adif3RecordReader::set(Formed& formed, Storage& storage, std::string_view raw,
                                                          std::string_view text, bool multiline, bool exactWanted,
                                                          bool printable)
{
    // text: the value formed from the log's bytes (raw), still in the log's code page;
    // printable: it is known to be printable ASCII (told for the .adi file only).
    formed.raw = raw;
    formed.present = !text.empty();
    formed.plain = false;
    // A memo's line breaks are no printable ASCII: it goes straight to the one pass that
    // finds what to change.  The ADX file asks as well whether there is markup to escape.
    if (!multiline &&
        ((Adx && (formed.plain = isPlainXml(text))) || (!Adx && printable) || isPrintableAscii(text))) {
        formed.ascii = text;
        formed.exact = {};
        count<Adx>(formed);
        return;
    }
    setConverted(formed, storage, text, multiline, exactWanted);
    count<Adx>(formed);
}

template <bool Adx>
[[gnu::always_inline]] inline void Adif3RecordReader::setAscii(Formed& formed, std::string_view raw, std::string_view text,
                                                               bool plain)
{
    formed.raw = raw;
    formed.present = !text.empty();
    formed.plain = plain;
    formed.ascii = text;
    formed.exact = {};
    count<Adx>(formed);
}

template <bool Adx>
[[gnu::always_inline]] inline void Adif3RecordReader::count(const Formed& formed)
{
    m_asciiBytes += formed.ascii.size();
    if constexpr (Adx)
        m_exactBytes += formed.exact.size();
}

void Adif3RecordReader::setConverted(Formed& formed, Storage& storage, std::string_view text, bool multiline,
                                     bool exactWanted)
{
    if (!multiline && text.size() <= kConvertedSize) {
        if (m_converted.empty())
            m_converted.resize(kConvertedSlots);
        Converted& slot = m_converted[(shortTextHash(text) >> 40) & (kConvertedSlots - 1)];
        if (!slot.used || slot.text != text) {
            slot.text.assign(text);
            slot.ascii.assign(m_ascii->toAscii(text, m_settings.ansiCodePage, false, storage.ascii));
            slot.exactFormed = false;
            slot.used = true;
        }
        if (exactWanted && !slot.exactFormed) {
            slot.exact.clear();
            if (!isAscii(text))
                appendUtf8(slot.exact, text, m_settings.ansiCodePage);
            slot.exactFormed = true;
        }
        // Copied: a later value of the record may take the slot over.
        storage.ascii.assign(slot.ascii);
        formed.ascii = storage.ascii;
        formed.exact = {};
        if (exactWanted && !slot.exact.empty()) {
            storage.exact.assign(slot.exact);
            formed.exact = storage.exact;
        }
        return;
    }
    formed.exact = {};
    if (exactWanted && !isAscii(text)) {
        storage.exact.clear();
        appendUtf8(storage.exact, text, m_settings.ansiCodePage);
        formed.exact = storage.exact;
    }
    formed.ascii = m_ascii->toAscii(text, m_settings.ansiCodePage, multiline, storage.ascii);
}

/// set for a value cut from raw: plain ASCII when raw is (printable: raw is known to be).
template <bool Adx>
[[gnu::always_inline]] inline void Adif3RecordReader::setCut(Formed& formed, Storage& storage, std::string_view raw,
                                                             std::string_view cut, bool printable)
{
    if (Adx && isPlainXml(raw))
        setAscii<Adx>(formed, raw, cut, true);
    else if ((!Adx && printable) || isPrintableAscii(raw))
        setAscii<Adx>(formed, raw, cut);
    else
        set<Adx>(formed, storage, raw, cut);
}

ModeAndSubmode Adif3RecordReader::modeOf(std::string_view text)
{
    if (text.empty() || text.size() > sizeof(std::uint64_t))
        return modeAndSubmode(text);
    const std::uint64_t key = shortTextWord(text.data(), text.size());
    ModeSlot& slot = m_modes[((key ^ text.size()) * 0x9E3779B97F4A7C15u) >> (64 - kModeSlotBits)];
    if (slot.size != text.size() || slot.key != key) {
        const ModeAndSubmode mode = modeAndSubmode(text);
        slot.key = key;
        slot.size = static_cast<std::uint8_t>(text.size());
        slot.itself = mode.mode.data() == text.data();  // a mode the tables do not know
        slot.mode = slot.itself ? ModeAndSubmode{} : mode;
    }
    return slot.itself ? ModeAndSubmode{text, {}} : slot.mode;
}

template <std::size_t I, bool Adx>
[[gnu::always_inline]] inline void Adif3RecordReader::formNamed()
{
    constexpr const Adif3Item& item = kAdif3Items[I];
    const Named& source = m_named[I];
    Formed& formed = m_formed[I];
    Storage& storage = m_storage[I];
    const std::string_view text = m_texts[source.text];
    const bool known = printable(source.text);  // text is printable ASCII
    // A value cut from a text of plain ASCII, or formed of digits and table names, is
    // plain ASCII: only the others are looked at.
    if constexpr (item.form == Form::QsoDate) {
        if (source.byValue) {
            qsoDateFromDay(source.field->AsDate(), m_date);
            setAscii<Adx>(formed, text, m_date, true);
        } else {
            qsoDateFromText(text, m_date);
            setCut<Adx>(formed, storage, text, m_date, known);
        }
    } else if constexpr (item.form == Form::TimeOn) {
        timeOnFromText(text, m_time);
        setCut<Adx>(formed, storage, text, m_time, known);
    } else if constexpr (item.form == Form::Upper) {
        if (!hasLowerCase(text)) {
            set<Adx>(formed, storage, text, text, false, false, known);
        } else {
            storage.own.assign(text);
            upperInPlace(storage.own);
            set<Adx>(formed, storage, text, storage.own, false, false, known);  // upper case keeps it so
        }
    } else if constexpr (item.form == Form::Freq) {
        if (source.byValue) {
            m_freqText = {};
            m_haveNumber = numberOf(*source.field, m_megahertz);
        } else {
            m_freqText = text;
            m_haveNumber = parseMegahertz(text, m_megahertz);
        }
        m_haveNumber = m_haveNumber && m_megahertz > 0;  // a field of blanks reads as 0
        const std::size_t length =
            m_haveNumber ? static_cast<std::size_t>(writeMegahertz(m_freq, m_freq + sizeof m_freq, m_megahertz) - m_freq) : 0;
        setAscii<Adx>(formed, text, {m_freq, length}, true);
    } else if constexpr (item.form == Form::Band) {
        if (m_haveNumber)
            setAscii<Adx>(formed, text, bandName(m_megahertz), true);
        else
            set<Adx>(formed, storage, text, bandValue(m_freqText));
    } else if constexpr (item.form == Form::Mode) {
        m_mode = modeOf(text);
        if (m_mode.mode.data() != text.data())
            setAscii<Adx>(formed, text, m_mode.mode, true);  // a name from the tables
        else
            set<Adx>(formed, storage, text, m_mode.mode, false, false, known);
    } else if constexpr (item.form == Form::Submode) {
        setAscii<Adx>(formed, text, m_mode.submode, true);
    } else if constexpr (item.form == Form::Iota) {
        iotaFromText(text, m_iota);
        setCut<Adx>(formed, storage, text, m_iota, known);
    } else if constexpr (item.form == Form::QslSent) {
        setAscii<Adx>(formed, text, std::string_view("Y", qslSent(text) ? 1 : 0), true);
    } else if constexpr (item.form == Form::QslReceived) {
        setAscii<Adx>(formed, text, std::string_view("Y", qslReceived(text) ? 1 : 0), true);
    } else if constexpr (item.form == Form::Station) {
        if (m_stationAscii)
            setAscii<Adx>(formed, m_settings.stationCallsign, m_settings.stationCallsign, m_stationPlain);
        else
            set<Adx>(formed, storage, m_settings.stationCallsign, m_settings.stationCallsign);
    } else if constexpr (item.form == Form::Memo) {
        if (!source.field) {
            formed.present = false;  // a log without a memo field
            return;
        }
        // In the field's own buffer, which holds until the field is read again.
        const std::string_view memo = source.field->AsStringView();
        if (memo.empty())
            setAscii<Adx>(formed, memo, memo);  // most records: nothing to look at
        else
            set<Adx>(formed, storage, memo, memo, true, Adx);
    } else {
        static_assert(item.form == Form::Text);
        set<Adx>(formed, storage, text, text, false, Adx && (!item.intlTag.empty() || item.appType != 0), known);
    }
}

template <bool Adx>
void Adif3RecordReader::formApp(std::size_t index)
{
    const App& app = m_apps[index];
    Formed& formed = m_appFormed[index];
    Storage& storage = m_appStorage[index];
    if (app.asText) {
        const std::string_view text = m_texts[app.text];
        set<Adx>(formed, storage, text, text, false, Adx, printable(app.text));
        return;
    }
    const TField& field = *app.field;
    formed = {};
    if (field.IsNull() || (!field.IsBlob() && field.AsStringView().empty()))
        return;  // no value: a field of blanks
    std::string& own = storage.own;
    own.clear();
    double number = 0;
    ShortValue cut;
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
    set<Adx>(formed, storage, own, own, field.IsBlob(), Adx);
}

void Adif3RecordReader::read()
{
    if (!m_resolved)
        resolve();
    if (m_adx)
        readAs<true>();
    else
        readAs<false>();
}

template <bool Adx>
void Adif3RecordReader::readAs()
{
    m_asciiBytes = m_exactBytes = 0;
    // The .adi file asks which texts the table knows to be printable ASCII: they need no
    // look.  The ADX file looks at each for markup anyway, which tells that as well.
    TField::ReadTexts({m_textFields.data(), m_textFields.size()}, {m_texts.data(), m_textFields.size()},
                      Adx ? nullptr : &m_printable);
    if (!Adx && m_textFields.size() < 64)
        m_printable |= std::uint64_t{1} << m_textFields.size();  // the empty text
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (formNamed<I, Adx>(), ...);
    }(std::make_index_sequence<kNamed>());
    for (std::size_t i = 0; i < m_apps.size(); ++i)
        formApp<Adx>(i);
}

const std::vector<Adif3Value>& Adif3RecordReader::values()
{
    read();
    m_values.clear();
    m_raw.clear();
    for (std::size_t i = 0; i < kNamed; ++i) {
        const Formed& formed = m_formed[i];
        if (!formed.present)
            continue;
        m_values.push_back({&kAdif3Items[i], kAdif3Items[i].tag, formed.ascii, formed.exact});
        m_raw.push_back(formed.raw);
    }
    for (std::size_t i = 0; i < m_apps.size(); ++i) {
        const Formed& formed = m_appFormed[i];
        if (!formed.present)
            continue;
        m_values.push_back({&m_appItems[i], m_apps[i].name, formed.ascii, formed.exact});
        m_raw.push_back(formed.raw);
    }
    return m_values;
}

std::size_t Adif3RecordReader::adiBound() const
{
    // Counted as the values were formed.
    return kNamedAdiTags + m_appAdiTags + m_asciiBytes;
}

template <std::size_t... I>
char* Adif3RecordReader::writeNamedAdi(char* out, std::index_sequence<I...>) const
{
    // The cursor stays in this frame: its position lives in a register.
    Cursor line(out);
    const auto item = [&]<std::size_t N>(std::integral_constant<std::size_t, N>) {
        if (m_formed[N].present)
            writeAdiItem(line, kTags<N>.adi.view(), kTags<N>.adiEnd.view(), m_formed[N].ascii);
    };
    (item(std::integral_constant<std::size_t, I>()), ...);
    return line.at();
}

char* Adif3RecordReader::writeAdi(char* out) const
{
    Cursor line(writeNamedAdi(out, std::make_index_sequence<kNamed>()));
    for (std::size_t i = 0; i < m_apps.size(); ++i)
        if (m_appFormed[i].present)
            writeAdiItem(line, m_apps[i].adi, m_apps[i].adiEnd, m_appFormed[i].ascii);
    line.put("<EOR>");
    return line.at();
}

std::size_t Adif3RecordReader::adxBound() const
{
    return kNamedAdxTags + kXmlTextSlack + m_appAdxTags + kXmlTextGrowth * (m_asciiBytes + m_exactBytes);
}

template <std::size_t... I>
char* Adif3RecordReader::writeNamedAdx(char* out, std::index_sequence<I...>) const
{
    Cursor line(out);
    const auto item = [&]<std::size_t N>(std::integral_constant<std::size_t, N>) {
        if (m_formed[N].present)
            writeAdxItem(line, kAdif3Items[N], kTags<N>.adxOpen.view(), kTags<N>.adxClose.view(),
                         kTags<N>.intlOpen.view(), kTags<N>.intlClose.view(), m_formed[N].ascii, m_formed[N].exact,
                         m_formed[N].plain);
    };
    (item(std::integral_constant<std::size_t, I>()), ...);
    return line.at();
}

char* Adif3RecordReader::writeAdx(char* out) const
{
    Cursor line(out);
    line.put("<RECORD>");
    line = Cursor(writeNamedAdx(line.at(), std::make_index_sequence<kNamed>()));
    for (std::size_t i = 0; i < m_apps.size(); ++i)
        if (m_appFormed[i].present)
            writeAdxItem(line, m_appItems[i], m_apps[i].adxOpen, m_apps[i].adxClose, {}, {}, m_appFormed[i].ascii,
                         m_appFormed[i].exact, m_appFormed[i].plain);
    line.put("</RECORD>");
    return line.at();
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

std::string_view adxFooter()
{
    return "</RECORDS>\r\n</ADX>";
}

}  // namespace adif
