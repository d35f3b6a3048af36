// SPDX-License-Identifier: MIT
// The three ADIF files the converter writes.
#include "FileFormat.h"

namespace adif {

std::string_view formatName(FileFormat format)
{
    switch (format) {
    case FileFormat::Adif3:
        return "adif3";
    case FileFormat::Adx:
        return "adx";
    case FileFormat::Classic:
        break;
    }
    return "classic";
}

std::optional<FileFormat> formatNamed(std::string_view name)
{
    for (const FileFormat format : {FileFormat::Classic, FileFormat::Adif3, FileFormat::Adx})
        if (formatName(format) == name)
            return format;
    return std::nullopt;
}

std::string_view formatExtension(FileFormat format)
{
    return format == FileFormat::Adx ? ".adx" : ".adi";
}

std::string outputFileNameFor(const std::string& tableFileName, FileFormat format)
{
    const auto slash = tableFileName.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = tableFileName.rfind('.');
    // The extension is the part of the file name from its last dot; a dot that starts
    // the name (".log") or lies in a folder name is no extension.
    const std::string stem = dot == std::string::npos || dot <= nameStart ? tableFileName : tableFileName.substr(0, dot);
    return stem + std::string(formatExtension(format));
}

}  // namespace adif
