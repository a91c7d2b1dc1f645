// Fixed tables and names of the surface-water return builder: the per-group
// tables, the return-flow factors by irrigation system type and the month
// numbers.
#pragma once
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "grid/table.h"

namespace surfacewater {

inline constexpr int nGroups = 3000;  // size of every per-group table
inline constexpr int nFactors = 12;   // room in the return-flow factor table
inline constexpr std::string_view monthno = "010203040506070809101112";

// The two-digit number of month m (1..12).
inline std::string month_digits(int m) {
  if (m < 1 || m > 12) throw std::out_of_range("month number " + std::to_string(m));
  return std::string(monthno.substr(std::size_t(2 * m - 2), 2));
}

// A table of 4-byte reals indexed by group number 1..nGroups; every access is
// checked.
using GroupTable = grid::Table<float, nGroups>;

// Return-flow factors from the parameter file: entry k of `retfac` (k = 1, 2, ...)
// is the factor of system type code k - 1.
struct ReturnFlowFactors {
  std::int32_t count = 0;  // factor count, first record of the parameter file
  std::array<float, nFactors> retfac{};

  bool covers(std::int32_t isystype) const { return isystype >= 0 && isystype < count; }
  // Factor of system type code isystype (entry isystype + 1); the code must be covered.
  float factor(std::int32_t isystype) const {
    if (!covers(isystype) || isystype >= nFactors)
      throw std::out_of_range("system type code " + std::to_string(isystype) + " has no factor");
    return retfac[std::size_t(isystype)];
  }
};

// What the authorized-acreage and diversion passes gather per group and for the run.
struct GroupData {
  GroupTable authtot;  // authorized acres of the group
  GroupTable retgrp;   // return flow of the group
  GroupTable acgrp;    // irrigated acres of the group
  std::int32_t maxgrp = 0;      // largest group number met in the authorized-acres file
  float authorized_total = 0;   // all authorized acres, whatever the group number

  void clear() {
    authtot.clear();
    retgrp.clear();
    acgrp.clear();
    maxgrp = 0;
    authorized_total = 0.0f;
  }
};

// Sums of the diversion pass.
struct DiversionSums {
  float sumretout = 0;      // return flow of groups without authorized acreage
  float sumacreageout = 0;  // acres of groups without authorized acreage
  float sumdiversion = 0;   // every diverted volume
};

}  // namespace surfacewater
