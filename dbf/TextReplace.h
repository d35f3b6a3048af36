// SPDX-License-Identifier: MIT
// Replace: what to find in the field texts a view shows and what to put in its place,
// matched without regard to letter case; and what a Replace all over the log would do.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// What Replace looks for and puts in its place.  Texts are bytes of the ANSI code page in
/// use, as the field objects give and take them.
struct ReplaceRequest {
    std::string find;
    std::string replacement;
    /// The index of the one field to look in, or -1 for every field but the memos (a memo
    /// shows only its first line, so a match in the rest would change what was not seen).
    int field = -1;
    /// The whole text must match (then an empty find text matches an empty value); else
    /// every occurrence of find in the text is replaced (find must not be empty).
    bool wholeValue = false;
};

/// Letter case in one Windows (ANSI) code page: each byte's lower-case byte.
class LetterCase {
public:
    explicit LetterCase(int ansiCodePage);
    std::uint8_t Lower(char byte) const { return m_lower[static_cast<std::uint8_t>(byte)]; }
    bool Equal(std::string_view a, std::string_view b) const;

private:
    std::array<std::uint8_t, 256> m_lower{};
};

/// value after the request's replacement, or nothing when request does not match it.
std::optional<std::string> ReplaceText(std::string_view value, const ReplaceRequest& request,
                                       const LetterCase& letters);

/// A record Replace all would give a value its field cannot hold.
struct ReplaceRefusal {
    std::int32_t recNo = 0;  ///< the record's number in the table (1-based, deleted ones counted)
    std::string field;       ///< the field's name
    std::string value;       ///< the value it would get
    std::string reason;      ///< the message of the refusal
};

/// What a Replace all would do, found before anything is written.
struct ReplacePlan {
    std::vector<std::int32_t> records;  ///< the records (0-based) it changes, in table order
    std::int64_t values = 0;            ///< the values it changes
    /// The refused values, at most kListedRefusals of them; refusedCount counts them all.
    std::vector<ReplaceRefusal> refused;
    std::int64_t refusedCount = 0;
    /// At most this much memory keeps its undo step.
    std::size_t undoBytes = 0;

    static constexpr std::size_t kListedRefusals = 1000;
};
