// SPDX-License-Identifier: MIT
// The dBase table file: header, field layout, records, and the field value codec (over the
// character-text and number-text codecs of CharacterText and NumberText).
#pragma once

#include "CodePages.h"
#include "DB.h"
#include "NumberText.h"  // the number texts, for the table file's readers
#include "TMyFieldInfo.h"
#include "TPagedFile.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class IPlainMessageBox;

/// Maps a descriptor's type letter, length and decimal count to a field kind.
TFieldType FieldTypeFromLetter(char letter, int length, int decimals);

/// Where a field's text lies in a record, worked out once when the fields are read: its
/// bytes [from, to) inside the record and, for a field short enough to be classified
/// in one or two 16-byte lanes of the record, the first byte of those lanes and the
/// field's bits among them.
struct TTextPlace {
    std::uint32_t from = 0, to = 0;
    std::uint32_t base = 0, mask = 0;
    bool inLanes = false, twoLanes = false;
};

class TDbfFile : public TPagedFile {
public:
    /// Opens the table and checks its header; a wrong record count is repaired in
    /// memory after a plain message to notices (nullptr: the process's plain message
    /// box).  Throws when the file cannot be opened (the message names the file) or
    /// holds fewer than 32 bytes ("Stream read error").  The text is in 437 / 1252
    /// until SetCodePages says otherwise.
    TDbfFile(IPlainMessageBox* notices, const std::string& fileName, std::uint16_t mode,
             const OpenedHook& opened = {});
    ~TDbfFile() override;

    /// Reads the descriptors into defs (which the caller emptied) and rebuilds FieldInfos.
    /// Throws EBinaryDataSetError "Invalid Field count : ..." and the field list's errors;
    /// shows the plain "Invalid Record Size," message on a record-size mismatch, after
    /// which the table refuses every write (LayoutUncertain).
    void ReadFieldDefs(TFieldDefs& defs);
    void ClearFieldInfos();
    const std::vector<TMyFieldInfo>& FieldInfos() const { return m_fieldInfos; }

    /// The code pages this table's character text is stored in and delivered in.
    TCodePagePair CodePages() const { return m_codePages; }
    /// Converts the text of every later decode and encode with pair.  Throws
    /// std::invalid_argument for a pair outside the tables (the pair in use stays).
    void SetCodePages(TCodePagePair pair);
    /// The byte maps of CodePages(), for readers that convert many texts.
    const CodePageMaps& CodePageMapsInUse() const { return m_codePageMaps; }

    /// The header's language-driver byte, which may name the code page of the table's text.
    std::uint8_t LanguageDriver() const;
    /// The live record count (deleted records included).
    std::int32_t RecordCount() const;
    /// Appends buffer as record RecordCount() and raises the count; returns bytes written.
    /// A failed write leaves the file and the count as they were and throws EInOutError.
    std::int32_t AppendRecord(const void* buffer);
    /// Removes the last record from the file and lowers the count (inside a group of
    /// changes, RollBackChanges puts it back; the count is the caller's to restore).
    void CutLastRecord();
    /// Sets the live record count (after a group of changes that added or cut records
    /// was rolled back).
    void SetRecordCount(std::int32_t count);
    /// Rewrites the header (date of last update, record count) and the end-of-file marker;
    /// throws EInOutError when either write fails.
    void WriteHeader();
    /// The header's record size does not match the fields: the table is only read.
    bool LayoutUncertain() const { return m_layoutUncertain; }

    /// Decodes field index (0-based) of record into value (native format of type). Always true.
    bool DecodeField(int index, TFieldType type, const std::uint8_t* record, void* value) const;
    /// DecodeField for a character field (ftString) that also tells the length of the text
    /// it wrote to value (before its NUL), for readers that go through many records.
    std::size_t DecodeCharacterField(int index, const std::uint8_t* record, char* value) const;
    /// The text DecodeCharacterField gives, without its NUL: the stored bytes themselves
    /// when none needs converting, else converted into scratch (the field's size and a
    /// spare word).  Valid while record and scratch stay unchanged.  Inline, in
    /// CharacterText.h.
    inline std::string_view CharacterFieldText(int index, const std::uint8_t* record, char* scratch) const;
    /// CharacterFieldText of the field at place (one of TextPlaces()), converted through
    /// toAnsi (CodePageMapsInUse().ToAnsi).  Inline, in CharacterText.h.
    static inline std::string_view CharacterFieldText(const TTextPlace& place, const std::uint8_t* record, char* scratch,
                                                      const std::uint8_t* toAnsi);
    /// The same, telling too whether the text is known to be printable ASCII throughout
    /// (see CharacterSpan): the common text is found so, and its reader need not look again.
    static inline std::string_view CharacterFieldText(const TTextPlace& place, const std::uint8_t* record, char* scratch,
                                                      const std::uint8_t* toAnsi, bool& printable);
    /// Where each field's text lies in a record, by field index.
    const std::vector<TTextPlace>& TextPlaces() const { return m_textPlaces; }
    /// Encodes value into field index of record.  Throws EFieldToLongError when the text
    /// does not fit (record unchanged).  For ftString, value is converted to the stored
    /// page in place.
    void EncodeField(int index, TFieldType type, void* value, std::uint8_t* record);

    std::array<std::uint8_t, 32> Header{};
    std::uint8_t DbfLevel = 0;

private:
    /// Rebuilds m_textPlaces from m_fieldInfos and RecordSize.
    void PlaceTexts();
    std::string RefusalText() const;

    IPlainMessageBox* m_notices;
    TCodePagePair m_codePages;
    CodePageMaps m_codePageMaps = MapsOfCodePages(m_codePages);
    std::vector<TMyFieldInfo> m_fieldInfos;
    std::vector<TTextPlace> m_textPlaces;  ///< one per field, as m_fieldInfos
    std::uint16_t m_recordSizeAtOpen = 0;
    bool m_writable = false;
    bool m_layoutUncertain = false;
};
