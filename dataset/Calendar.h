// SPDX-License-Identifier: MIT
// The one calendar of date values: day numbers, leap years, month lengths (Gregorian,
// also before 1582, years 1 to 9999).
#pragma once

#include <cstdint>

/// Whether year has a 29 February.
bool IsLeapYear(int year);
/// The days of month (1..12) in year.
int DaysInMonth(int year, int month);
/// The day number of a date (1 January 0001 is day 1); false, dayNumber unchanged, for a
/// date that does not exist or lies outside years 1 to 9999.
bool TryEncodeDate(int year, int month, int day, std::int32_t& dayNumber);
/// The date of a day number; all three 0 for day 0 or below.
void DecodeDate(std::int32_t dayNumber, int& year, int& month, int& day);
