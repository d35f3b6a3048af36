// SPDX-License-Identifier: MIT
// Field kind names, field-name comparison and the field definition list.
#include "DB.h"

#include "SysUtils.h"

#include <limits>

// Names field kinds for messages, keeps the ordered list of field definitions with names unique
// regardless of letter case, and gives the value range of each integer kind. Add checks a name
// with IndexOf before appending, so any lookup by name finds a single entry. Errors are thrown as
// EDatabaseError, prefixed with the owner's name when one was set.
const char* FieldTypeName(TFieldType type)
{
    switch (type) {
    case TFieldType::ftString: return "String";
    case TFieldType::ftSmallint: return "Smallint";
    case TFieldType::ftInteger: return "Integer";
    case TFieldType::ftLargeint: return "Largeint";
    case TFieldType::ftBoolean: return "Boolean";
    case TFieldType::ftFloat: return "Float";
    case TFieldType::ftDate: return "Date";
    case TFieldType::ftMemo: return "Memo";
    case TFieldType::ftUnknown: break;
    }
    return "Unknown";
}

namespace {

[[noreturn]] void FieldDefsError(const std::string& owner, const std::string& message)
{
    throw EDatabaseError(owner.empty() ? message : owner + ": " + message);
}

}  // namespace

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required)
{
    if (name.empty())
        FieldDefsError(m_ownerName, "Field name missing");
    if (IndexOf(name) >= 0)
        FieldDefsError(m_ownerName, "Duplicate field name '" + name + "'");
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    // Only string fields get a Width, equal to their size; every other kind keeps 0, and Decimals
    // keeps its default 0.
    def.Width = type == TFieldType::ftString ? size : 0;
    def.Required = required;
    // FieldNo is the 1-based position at the time of appending: with three definitions present,
    // the new one gets 4.
    def.FieldNo = Count() + 1;
    m_defs.push_back(std::move(def));
    // The returned reference points into the vector, so a later Add that reallocates invalidates
    // it.
    return m_defs.back();
}

int TFieldDefs::IndexOf(const std::string& name) const
{
    for (std::size_t i = 0; i < m_defs.size(); ++i)
        if (SameFieldName(m_defs[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

TIntegerRange IntegerRange(TFieldType type)
{
    switch (type) {
    case TFieldType::ftSmallint:
        return {std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()};
    case TFieldType::ftInteger:
        return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    // Any kind that is not ftSmallint or ftInteger, including non-integer kinds, gets the full
    // 64-bit range.
    default:
        return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
    }
}
