// SPDX-License-Identifier: MIT
// The ADIF enumerations the export and the import check share: bands, modes, submodes.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace adif {

struct Band {
    double lowest;   ///< MHz, inclusive
    double highest;  ///< MHz, inclusive
    std::string_view name;  ///< upper case, as the export writes it
};

struct Submode {
    std::string_view name;  ///< upper case, as ADIF lists it
    std::string_view mode;  ///< the MODE it belongs to
};

/// Every band, by ascending frequency.
std::span<const Band> bands();
/// The ADIF version the tables come from ("3.1.6").
std::string_view adifVersion();

/// Every current MODE name (an import-only mode is listed as the submode it is).
std::span<const std::string_view> modes();
/// Every SUBMODE with its MODE.
std::span<const Submode> submodes();

/// The band holding a frequency in MHz (edges inclusive), or nullptr.
const Band* bandOfFrequency(double megahertz);
/// Whether name is a band name, letter case ignored ("20m", "20M", "70cm").
bool isBandName(std::string_view name);
/// Whether name is a MODE, letter case ignored.
bool isMode(std::string_view name);
/// The submode of that name, letter case ignored, or nullptr.
const Submode* findSubmode(std::string_view name);
/// How a log's mode text is written in an ADIF 3 file: a MODE as itself; a submode, or an
/// import-only mode, as its MODE plus the SUBMODE (PSK31 gives PSK + PSK31, USB SSB + USB,
/// C4FM DIGITALVOICE + C4FM), both in the tables' upper case.  A text that is neither comes
/// back unchanged as the mode, without a submode.
struct ModeAndSubmode {
    std::string_view mode, submode;
};
ModeAndSubmode modeAndSubmode(std::string_view logMode);

/// isMode and findSubmode in one lookup: true for a MODE; submode set for a SUBMODE.
bool findMode(std::string_view name, const Submode*& submode);

}  // namespace adif
