// SPDX-License-Identifier: MIT
// The ADIF 3.1.4 enumerations the export and the import check share: bands, modes, submodes.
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
/// Every MODE name.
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
/// isMode and findSubmode in one lookup: true for a MODE; submode set for a SUBMODE.
bool findMode(std::string_view name, const Submode*& submode);

}  // namespace adif
