// SPDX-License-Identifier: MIT
// Field objects: typed and text access to one column of the dataset's active record.
#pragma once

#include "Calendar.h"

#include "DB.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TDataSet;

/// One column of a dataset.  Reads and writes go to the dataset's active record
/// buffer through TDataSet::LoadFieldValue / StoreFieldValue (CreateMemoStream for memos).
/// Text is ANSI (CP1252) bytes.
class TField {
public:
    TField(TDataSet& dataSet, const TFieldDef& def);
    virtual ~TField() = default;
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TDataSet& DataSet() const { return m_dataSet; }
    const std::string& FieldName() const { return m_fieldName; }
    TFieldType DataType() const { return m_dataType; }
    int FieldNo() const { return m_fieldNo; }
    int Size() const { return m_size; }
    /// Characters the dataset stores the value in (a table's field width); 0 when it does not say.
    int Width() const { return m_width; }
    /// Digits the dataset keeps after the decimal point.
    int Decimals() const { return m_decimals; }
    /// Whether the dataset stores the value whole in this field: a text of at most the
    /// field's characters, an integer of the field's kind whose stored text fits its
    /// width, a number stored without losing a digit.  Each for the field of its kind.
    bool CanStoreText(std::string_view text) const;
    bool CanStoreInteger(std::int64_t value) const;
    bool CanStoreFloat(double value) const;
    bool IsBlob() const { return m_dataType == TFieldType::ftMemo; }
    /// True when the active record has no value for the field.
    virtual bool IsNull() const;

    /// The text form (see the subclasses).  Empty when there is no current record.
    virtual std::string AsString() const = 0;
    /// The text form as a view into a buffer this field object owns, or into the
    /// dataset's record, so that a reader going through many records makes no new string
    /// per field and record.  The view stays valid until the next read of this field's
    /// text (AsString, AsStringView, DisplayText), a move of the cursor, a change of the
    /// record, or the field's destruction.
    virtual std::string_view AsStringView() const;
    /// The texts of several fields of one dataset's active record: texts[i] is what
    /// fields[i]->AsStringView() gives, valid as long.  One call to the dataset for the lot,
    /// so that a reader of every field of every record (the export, the check) spares a
    /// call chain per field.  texts holds at least as many views as fields.  With printable
    /// not null, bit i of it tells that texts[i] is printable ASCII throughout (0x20 to
    /// 0x7E), as the dataset found it reading the text (i below 64); a clear bit tells
    /// nothing.
    static void ReadTexts(std::span<const TField* const> fields, std::span<std::string_view> texts,
                          std::uint64_t* printable = nullptr);
    /// Parses text and stores it; throws EConvertError for text that is not a value of
    /// the kind, EDatabaseError when not editing, EFieldToLongError when it does not fit.
    virtual void SetAsString(std::string_view text) = 0;
    /// What a view shows; the text form unless a subclass says otherwise.  Valid as long
    /// as a view from AsStringView.
    virtual std::string_view DisplayText() const { return AsStringView(); }

    virtual std::int64_t AsLargeInt() const;
    virtual void SetAsLargeInt(std::int64_t value);
    std::int32_t AsInteger() const { return static_cast<std::int32_t>(AsLargeInt()); }
    void SetAsInteger(std::int32_t value) { SetAsLargeInt(value); }
    virtual double AsFloat() const;
    virtual void SetAsFloat(double value);
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool value);
    /// Day number (1 January 0001 = day 1).
    virtual std::int32_t AsDate() const;
    virtual void SetAsDate(std::int32_t dayNumber);

    /// Reads the native value into buffer; false when there is none.
    bool GetData(void* buffer) const;
    /// Stores a native value (the dataset must be editing or inserting).
    void SetData(const void* buffer);

protected:
    /// A character field's text through TDataSet::LoadFieldText, in scratch (Size + 1
    /// bytes and a spare word) or in the dataset's record; empty when there is no value.
    std::string_view GetText(char* scratch) const;

    TDataSet& m_dataSet;
    std::string m_fieldName;
    TFieldType m_dataType;
    int m_fieldNo;
    int m_size;
    int m_width;
    int m_decimals;
    mutable std::string m_text;  ///< the text AsStringView last gave
    /// Where a character field's text is decoded (see GetText); null for the kinds whose
    /// text AsStringView forms otherwise.  The dataset may fill it for several fields at once.
    char* m_textScratch = nullptr;

    friend class TDataSet;
};

/// ftString: the decoded characters up to the first NUL.
class TStringField : public TField {
public:
    TStringField(TDataSet& dataSet, const TFieldDef& def);
    std::string AsString() const override;
    /// Final: TField::ReadTexts gives a character field's text without calling it.
    std::string_view AsStringView() const final;
    void SetAsString(std::string_view text) override;

private:
    /// The decoded characters: Size bytes and their NUL, then a word of spare bytes, so
    /// the dataset may fill it a word at a time.
    mutable std::vector<char> m_characters;
};

/// ftSmallint, ftInteger, ftLargeint: decimal text, minus sign, no grouping.
class TLargeintField : public TField {
public:
    using TField::TField;
    std::string AsString() const override;
    void SetAsString(std::string_view text) override;
    std::int64_t AsLargeInt() const override;
    void SetAsLargeInt(std::int64_t value) override;
};
class TIntegerField : public TLargeintField {
public:
    using TLargeintField::TLargeintField;
};
class TSmallintField : public TIntegerField {
public:
    using TIntegerField::TIntegerField;
};

/// ftBoolean: "True" / "False".
class TBooleanField : public TField {
public:
    using TField::TField;
    std::string AsString() const override;
    void SetAsString(std::string_view text) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
};

/// ftFloat: general format, at most 15 significant digits, FormatSettings().DecimalSeparator.
class TFloatField : public TField {
public:
    using TField::TField;
    std::string AsString() const override;
    /// Formed in the field's own text buffer, without a new string per read.
    std::string_view AsStringView() const override;
    void SetAsString(std::string_view text) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
};

/// The text a float field shows for the number the decimal text decimal stands for, formed
/// from its digits, into text: the same text as from the number read into a double, without
/// reading it.  Only for a plain decimal text: blanks, a sign, digits with at most one
/// point, blanks (it ends at a NUL), whose digits make at most 15 significant ones and a
/// number the general format writes without an exponent.  False, text unchanged, for any
/// other.
bool PlainDecimalFloatText(std::string_view decimal, std::string& text);

/// ftDate: FormatSettings().ShortDateFormat.
class TDateField : public TField {
public:
    using TField::TField;
    std::string AsString() const override;
    void SetAsString(std::string_view text) override;
    std::int32_t AsDate() const override;
    void SetAsDate(std::int32_t dayNumber) override;
};

/// ftMemo: the whole memo text.  While editing, a new text is held in the dataset
/// and reaches the memo file when the record is posted.
class TMemoField : public TField {
public:
    using TField::TField;
    bool IsNull() const override;
    std::string AsString() const override;
    /// Read into the field's own buffer: a reader of every record's memo makes no new
    /// string per record.
    std::string_view AsStringView() const override;
    void SetAsString(std::string_view text) override;
};

// TryEncodeDate and DecodeDate, the date helpers of the field objects and the export, are
// the calendar's.
