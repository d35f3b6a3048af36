// SPDX-License-Identifier: MIT
// The three ADIF files the converter writes: the classic file, ADIF 3 (.adi) and ADX (.adx).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace adif {

enum class FileFormat {
    Classic,  ///< the converter's original file: the default, unchanged
    Adif3,    ///< ADIF 3 .adi: every field of the log, String fields in plain ASCII
    Adx,      ///< ADIF 3 in XML (.adx), UTF-8, with the exact text in the _INTL fields
};

/// "classic", "adif3", "adx": the names the converter's --format takes.
std::string_view formatName(FileFormat format);
/// The format of that name (exact, lower case), or nothing.
std::optional<FileFormat> formatNamed(std::string_view name);
/// ".adi" or ".adx".
std::string_view formatExtension(FileFormat format);

/// The output path for a table path in a format: the extension of its file name replaced
/// by the format's (appended when the name has none).
std::string outputFileNameFor(const std::string& tableFileName, FileFormat format);

}  // namespace adif
