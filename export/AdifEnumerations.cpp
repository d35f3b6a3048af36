// SPDX-License-Identifier: MIT
// The ADIF enumerations the export and the import check share: bands, modes, submodes.
// The tables themselves are generated (AdifEnumerationTables.h, by tools/gen_adif.py).
#include "AdifEnumerations.h"

#include "AdifEnumerationTables.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace adif {

namespace {

using generated::kBands;
using generated::kModes;
using generated::kSubmodes;

/// The longest name of any enumeration: a longer value is none of them.
constexpr std::size_t kLongestName = 16;
static_assert(generated::kLongestName <= kLongestName);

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
        for (std::size_t i = 0; i < kModes.size(); ++i)
            add(kModes[i], Kind::Mode, i);
        for (std::size_t i = 0; i < kSubmodes.size(); ++i)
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

std::string_view adifVersion()
{
    return generated::kVersion;
}

ModeAndSubmode modeAndSubmode(std::string_view logMode)
{
    const NameTable::Entry* entry = names().find(logMode);
    if (entry && entry->kind == NameTable::Kind::Mode)
        return {kModes[entry->index], {}};
    if (entry && entry->kind == NameTable::Kind::Submode)
        return {kSubmodes[entry->index].mode, kSubmodes[entry->index].name};
    return {logMode, {}};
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
