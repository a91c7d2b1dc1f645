// Charts of a run's figures, drawn as PNG pictures: the months of a year as
// groups of bars, a quantity over the years of a period as a line with the
// years that stand out ringed, and an ensemble's spread over the years as a
// fan. Series are told apart by fill and line
// pattern, not by colour alone, so that they survive printing in grey.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace arraytool {

struct ChartSeries {
  std::string name;
  std::vector<std::optional<double>> values;  // one per label; nothing where there is no value
};

struct Chart {
  std::string title;
  std::string unit;                  // of the vertical axis
  std::vector<std::string> labels;   // along the horizontal axis
  std::vector<ChartSeries> series;   // at most three
  std::vector<bool> marked;          // line chart: labels whose points are ringed
};

struct ChartPicture {
  std::string png;
  int width = 0, height = 0;
};

ChartPicture bar_chart(const Chart& c);
ChartPicture line_chart(const Chart& c);

// The spread of an ensemble's values at one label: smallest, lower quartile,
// median, upper quartile, largest.
struct Spread {
  double least, lower, median, upper, most;
};

struct FanChart {
  std::string title;
  std::string unit;
  std::vector<std::string> labels;
  std::vector<std::optional<Spread>> spread;  // one per label; nothing where no realization has a value
};

// A fan chart: over the labels the band from the smallest to the largest
// value (light grey), the band between the quartiles (darker, hatched) and
// the median as a line with its points.
ChartPicture fan_chart(const FanChart& c);

}  // namespace arraytool
