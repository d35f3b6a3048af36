// SPDX-License-Identifier: MIT
// The ADIF 3.1.4 enumerations the export and the import check share: bands, modes, submodes.
#include "AdifEnumerations.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace adif {

namespace {

// The band table in MHz, edges inclusive.  A log keeps the frequency as typed, so a VHF
// contact at 144.300 must not fall into the 20M band just because its text starts with "14".
constexpr std::array<Band, 33> kBands{{
    {0.1357, 0.1378, "2190M"},    {0.472, 0.479, "630M"},     {0.501, 0.504, "560M"},
    {1.8, 2.0, "160M"},           {3.5, 4.0, "80M"},          {5.06, 5.45, "60M"},
    {7.0, 7.3, "40M"},            {10.1, 10.15, "30M"},       {14.0, 14.35, "20M"},
    {18.068, 18.168, "17M"},      {21.0, 21.45, "15M"},       {24.89, 24.99, "12M"},
    {28.0, 29.7, "10M"},          {40.0, 45.0, "8M"},         {50.0, 54.0, "6M"},
    {54.000001, 69.9, "5M"},      {70.0, 71.0, "4M"},         {144.0, 148.0, "2M"},
    {222.0, 225.0, "1.25M"},      {420.0, 450.0, "70CM"},     {902.0, 928.0, "33CM"},
    {1240.0, 1300.0, "23CM"},     {2300.0, 2450.0, "13CM"},   {3300.0, 3500.0, "9CM"},
    {5650.0, 5925.0, "6CM"},      {10000.0, 10500.0, "3CM"},  {24000.0, 24250.0, "1.25CM"},
    {47000.0, 47200.0, "6MM"},    {75500.0, 81000.0, "4MM"},  {119980.0, 123000.0, "2.5MM"},
    {134000.0, 149000.0, "2MM"},  {241000.0, 250000.0, "1MM"}, {300000.0, 7500000.0, "SUBMM"},
}};

constexpr std::string_view kModes[] = {
    "AM",     "ARDOP",  "ATV",    "C4FM",  "CHIP",   "CLO",   "CONTESTI", "CW",    "DIGITALVOICE", "DOMINO",
    "DSTAR",  "DYNAMIC", "FAX",   "FM",    "FSK441", "FT8",   "HELL",     "ISCAT", "JT4",          "JT6M",
    "JT9",    "JT44",   "JT65",   "MFSK",  "MSK144", "MT63",  "MTONE",    "OLIVIA", "OPERA",       "PAC",
    "PAX",    "PKT",    "PSK",    "PSK2K", "Q15",    "QRA64", "ROS",      "RTTY",  "RTTYM",        "SSB",
    "SSTV",   "T10",    "THOR",   "THRB",  "TOR",    "V4",    "VOI",      "WINMOR", "WSPR"};

constexpr Submode kSubmodes[] = {
    {"CHIP64", "CHIP"}, {"CHIP128", "CHIP"},
    {"PCW", "CW"},
    {"DMR", "DIGITALVOICE"}, {"FREEDV", "DIGITALVOICE"}, {"M17", "DIGITALVOICE"},
    {"DOM-M", "DOMINO"}, {"DOM4", "DOMINO"}, {"DOM5", "DOMINO"}, {"DOM8", "DOMINO"}, {"DOM11", "DOMINO"},
    {"DOM16", "DOMINO"}, {"DOM22", "DOMINO"}, {"DOM44", "DOMINO"}, {"DOM88", "DOMINO"},
    {"DOMINOEX", "DOMINO"}, {"DOMINOF", "DOMINO"},
    {"VARA HF", "DYNAMIC"}, {"VARA SATELLITE", "DYNAMIC"}, {"VARA FM 1200", "DYNAMIC"},
    {"VARA FM 9600", "DYNAMIC"},
    {"FMHELL", "HELL"}, {"FSKH105", "HELL"}, {"FSKH245", "HELL"}, {"FSKHELL", "HELL"}, {"HELL80", "HELL"},
    {"HELLX5", "HELL"}, {"HELLX9", "HELL"}, {"HFSK", "HELL"}, {"PSKHELL", "HELL"}, {"SLOWHELL", "HELL"},
    {"ISCAT-A", "ISCAT"}, {"ISCAT-B", "ISCAT"},
    {"JT4A", "JT4"}, {"JT4B", "JT4"}, {"JT4C", "JT4"}, {"JT4D", "JT4"}, {"JT4E", "JT4"}, {"JT4F", "JT4"},
    {"JT4G", "JT4"},
    {"JT9-1", "JT9"}, {"JT9-2", "JT9"}, {"JT9-5", "JT9"}, {"JT9-10", "JT9"}, {"JT9-30", "JT9"},
    {"JT9A", "JT9"}, {"JT9B", "JT9"}, {"JT9C", "JT9"}, {"JT9D", "JT9"}, {"JT9E", "JT9"},
    {"JT9E FAST", "JT9"}, {"JT9F", "JT9"}, {"JT9F FAST", "JT9"}, {"JT9G", "JT9"}, {"JT9G FAST", "JT9"},
    {"JT9H", "JT9"}, {"JT9H FAST", "JT9"},
    {"JT65A", "JT65"}, {"JT65B", "JT65"}, {"JT65B2", "JT65"}, {"JT65C", "JT65"}, {"JT65C2", "JT65"},
    {"FSQCALL", "MFSK"}, {"FST4", "MFSK"}, {"FST4W", "MFSK"}, {"FT4", "MFSK"}, {"JS8", "MFSK"},
    {"JTMS", "MFSK"}, {"MFSK4", "MFSK"}, {"MFSK8", "MFSK"}, {"MFSK11", "MFSK"}, {"MFSK16", "MFSK"},
    {"MFSK22", "MFSK"}, {"MFSK31", "MFSK"}, {"MFSK32", "MFSK"}, {"MFSK64", "MFSK"}, {"MFSK64L", "MFSK"},
    {"MFSK128", "MFSK"}, {"MFSK128L", "MFSK"}, {"Q65", "MFSK"},
    {"OLIVIA 4/125", "OLIVIA"}, {"OLIVIA 4/250", "OLIVIA"}, {"OLIVIA 8/250", "OLIVIA"},
    {"OLIVIA 8/500", "OLIVIA"}, {"OLIVIA 16/500", "OLIVIA"}, {"OLIVIA 16/1000", "OLIVIA"},
    {"OLIVIA 32/1000", "OLIVIA"},
    {"OPERA-BEACON", "OPERA"}, {"OPERA-QSO", "OPERA"},
    {"PAC2", "PAC"}, {"PAC3", "PAC"}, {"PAC4", "PAC"},
    {"PAX2", "PAX"},
    {"8PSK125", "PSK"}, {"8PSK125F", "PSK"}, {"8PSK125FL", "PSK"}, {"8PSK250", "PSK"}, {"8PSK250F", "PSK"},
    {"8PSK250FL", "PSK"}, {"8PSK500", "PSK"}, {"8PSK500F", "PSK"}, {"8PSK1000", "PSK"}, {"8PSK1000F", "PSK"},
    {"8PSK1200F", "PSK"}, {"FSK31", "PSK"}, {"PSK10", "PSK"}, {"PSK31", "PSK"}, {"PSK63", "PSK"},
    {"PSK63F", "PSK"}, {"PSK63RC4", "PSK"}, {"PSK63RC5", "PSK"}, {"PSK63RC10", "PSK"}, {"PSK63RC20", "PSK"},
    {"PSK63RC32", "PSK"}, {"PSK125", "PSK"}, {"PSK125C12", "PSK"}, {"PSK125R", "PSK"}, {"PSK125RC10", "PSK"},
    {"PSK125RC12", "PSK"}, {"PSK125RC16", "PSK"}, {"PSK125RC4", "PSK"}, {"PSK125RC5", "PSK"}, {"PSK250", "PSK"},
    {"PSK250C6", "PSK"}, {"PSK250R", "PSK"}, {"PSK250RC2", "PSK"}, {"PSK250RC3", "PSK"}, {"PSK250RC5", "PSK"},
    {"PSK250RC6", "PSK"}, {"PSK250RC7", "PSK"}, {"PSK500", "PSK"}, {"PSK500C2", "PSK"}, {"PSK500C4", "PSK"},
    {"PSK500R", "PSK"}, {"PSK500RC2", "PSK"}, {"PSK500RC3", "PSK"}, {"PSK500RC4", "PSK"}, {"PSK800C2", "PSK"},
    {"PSK800RC2", "PSK"}, {"PSK1000", "PSK"}, {"PSK1000C2", "PSK"}, {"PSK1000R", "PSK"}, {"PSK1000RC2", "PSK"},
    {"PSKAM10", "PSK"}, {"PSKAM31", "PSK"}, {"PSKAM50", "PSK"}, {"PSKFEC31", "PSK"}, {"QPSK31", "PSK"},
    {"QPSK63", "PSK"}, {"QPSK125", "PSK"}, {"QPSK250", "PSK"}, {"QPSK500", "PSK"}, {"SIM31", "PSK"},
    {"QRA64A", "QRA64"}, {"QRA64B", "QRA64"}, {"QRA64C", "QRA64"}, {"QRA64D", "QRA64"}, {"QRA64E", "QRA64"},
    {"ROS-EME", "ROS"}, {"ROS-HF", "ROS"}, {"ROS-MF", "ROS"},
    {"ASCI", "RTTY"},
    {"LSB", "SSB"}, {"USB", "SSB"},
    {"THOR-M", "THOR"}, {"THOR4", "THOR"}, {"THOR5", "THOR"}, {"THOR8", "THOR"}, {"THOR11", "THOR"},
    {"THOR16", "THOR"}, {"THOR22", "THOR"}, {"THOR25X4", "THOR"}, {"THOR50X1", "THOR"}, {"THOR50X2", "THOR"},
    {"THOR100", "THOR"},
    {"THRBX", "THRB"}, {"THRBX1", "THRB"}, {"THRBX2", "THRB"}, {"THRBX4", "THRB"}, {"THROB1", "THRB"},
    {"THROB2", "THRB"}, {"THROB4", "THRB"},
    {"AMTORFEC", "TOR"}, {"GTOR", "TOR"}, {"NAVTEX", "TOR"}, {"SITORB", "TOR"},
    {"SCAMP_FAST", "MTONE"}, {"SCAMP_SLOW", "MTONE"}, {"SCAMP_VSLOW", "MTONE"},
};

/// The longest name of any enumeration: a longer value is none of them.
constexpr std::size_t kLongestName = 16;

/// A name of at most kLongestName bytes in upper case, packed into two words, so that a
/// lookup compares two numbers rather than texts (every record asks for its band and mode).
struct NameKey {
    std::uint64_t low = 0, high = 0;
    std::size_t length = 0;
    bool operator==(const NameKey&) const = default;

    /// False when name is too long to be any name.
    bool set(std::string_view name)
    {
        if (name.size() > kLongestName)
            return false;
        char bytes[kLongestName] = {};
        for (std::size_t i = 0; i < name.size(); ++i) {
            const char c = name[i];
            bytes[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
        std::memcpy(&low, bytes, sizeof low);
        std::memcpy(&high, bytes + sizeof low, sizeof high);
        length = name.size();
        return true;
    }
    std::size_t hash() const { return static_cast<std::size_t>((low * 0x9E3779B97F4A7C15ull) ^ (high * 0xC2B2AE3D27D4EB4Full) ^ length); }
};

/// Every band, mode and submode name in one open-addressing table.
class NameTable {
public:
    enum class Kind : std::uint8_t { None, Band, Mode, Submode };
    struct Entry {
        NameKey key;
        Kind kind = Kind::None;
        std::uint16_t index = 0;
    };

    NameTable()
    {
        for (std::size_t i = 0; i < kBands.size(); ++i)
            add(kBands[i].name, Kind::Band, i);
        for (std::size_t i = 0; i < std::size(kModes); ++i)
            add(kModes[i], Kind::Mode, i);
        for (std::size_t i = 0; i < std::size(kSubmodes); ++i)
            add(kSubmodes[i].name, Kind::Submode, i);
    }

    /// The entry named name in any letter case, or nullptr.
    const Entry* find(std::string_view name) const
    {
        NameKey key;
        if (!key.set(name))
            return nullptr;
        for (std::size_t slot = key.hash() & kMask;; slot = (slot + 1) & kMask) {
            const Entry& entry = m_slots[slot];
            if (entry.kind == Kind::None)
                return nullptr;
            if (entry.key == key)
                return &entry;
        }
    }

private:
    static constexpr std::size_t kSlots = 1024;  // a quarter full: short probes
    static constexpr std::size_t kMask = kSlots - 1;

    void add(std::string_view name, Kind kind, std::size_t index)
    {
        NameKey key;
        key.set(name);
        std::size_t slot = key.hash() & kMask;
        while (m_slots[slot].kind != Kind::None)
            slot = (slot + 1) & kMask;
        m_slots[slot] = {key, kind, static_cast<std::uint16_t>(index)};
    }

    std::array<Entry, kSlots> m_slots{};
};

const NameTable& names()
{
    static const NameTable table;
    return table;
}

}  // namespace

std::span<const Band> bands()
{
    return kBands;
}

std::span<const std::string_view> modes()
{
    return kModes;
}

std::span<const Submode> submodes()
{
    return kSubmodes;
}

const Band* bandOfFrequency(double megahertz)
{
    // Most frequencies are looked up by their whole megahertz: the one band that shares
    // that megahertz, or none.  The frequencies change from record to record, so one
    // lookup and one test beat a search whose every step waits for the one before.
    constexpr std::size_t kSlots = 1024;
    constexpr std::uint8_t kNoBand = 0;
    constexpr std::uint8_t kSeveral = 0xFF;
    static constexpr auto kByMegahertz = [] {
        std::array<std::uint8_t, kSlots> slots{};
        for (std::size_t slot = 0; slot < kSlots; ++slot)
            for (std::size_t i = 0; i < kBands.size(); ++i)
                if (kBands[i].lowest < static_cast<double>(slot + 1) && kBands[i].highest >= static_cast<double>(slot))
                    slots[slot] = slots[slot] == kNoBand ? static_cast<std::uint8_t>(i + 1) : kSeveral;
        return slots;
    }();
    static_assert(kBands.size() < kSeveral);
    if (megahertz >= 0 && megahertz < static_cast<double>(kSlots)) {  // not for a NaN either
        const std::uint8_t slot = kByMegahertz[static_cast<std::size_t>(megahertz)];
        if (slot == kNoBand)
            return nullptr;
        if (slot != kSeveral) {
            const Band& band = kBands[slot - 1U];
            return band.lowest <= megahertz && megahertz <= band.highest ? &band : nullptr;
        }
    }
    // The bands are in ascending order: the last band starting at or below the
    // frequency is the only one that can hold it.
    static constexpr auto kLowest = [] {
        std::array<double, kBands.size()> lowest{};
        for (std::size_t i = 0; i < kBands.size(); ++i)
            lowest[i] = kBands[i].lowest;
        return lowest;
    }();
    const double* at = kLowest.data();
    for (std::size_t count = kLowest.size(); count > 1; count -= count / 2)
        at = at[count / 2] <= megahertz ? at + count / 2 : at;
    // at is the last band starting at or below the frequency, or the first band.
    const std::size_t starting = static_cast<std::size_t>(at - kLowest.data()) + (*at <= megahertz ? 1 : 0);
    if (starting == 0)
        return nullptr;
    const Band& band = kBands[starting - 1];
    return megahertz <= band.highest ? &band : nullptr;
}

bool isBandName(std::string_view name)
{
    const NameTable::Entry* entry = names().find(name);
    return entry && entry->kind == NameTable::Kind::Band;
}

bool isMode(std::string_view name)
{
    const NameTable::Entry* entry = names().find(name);
    return entry && entry->kind == NameTable::Kind::Mode;
}

const Submode* findSubmode(std::string_view name)
{
    const NameTable::Entry* entry = names().find(name);
    return entry && entry->kind == NameTable::Kind::Submode ? &kSubmodes[entry->index] : nullptr;
}

bool findMode(std::string_view name, const Submode*& submode)
{
    submode = nullptr;
    const NameTable::Entry* entry = names().find(name);
    if (entry && entry->kind == NameTable::Kind::Submode)
        submode = &kSubmodes[entry->index];
    return entry && entry->kind == NameTable::Kind::Mode;
}

}  // namespace adif
