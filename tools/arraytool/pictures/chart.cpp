#include "pictures/chart.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "pictures/draw.h"
#include "pictures/scale.h"

namespace arraytool {

namespace {

constexpr int width = 960;
constexpr int bar_height = 380, line_height = 280;
constexpr double left = 90, right = 24, top = 72, bottom = 48;
constexpr const char* font = "DejaVu Sans";

// Fills from dark to light: black, white with hatching, mid grey.
struct Look {
  double grey;
  bool hatched;
  double dash;  // line charts: 0 for a solid line
};
constexpr Look looks[] = {{0.15, false, 0}, {1.0, true, 8}, {0.6, false, 3}};

struct Canvas {
  explicit Canvas(int h) : height(h) {}
  int height;
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), &cairo_surface_destroy};
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr{cairo_create(surface.get()), &cairo_destroy};
  double x0 = left, x1 = width - right, y0 = height - bottom, y1 = top;
  double lo = 0, hi = 1;
  double gap = 0;  // a broken axis: the pixels between 0 (at y0) and lo

  double y_of(double v) const {
    if (gap == 0) return y0 - (v / hi) * (y0 - y1);
    return y0 - gap - ((v - lo) / (hi - lo)) * (y0 - gap - y1);
  }

  // Writes s with its baseline at y, `align` of its width left of x; returns its width.
  double text(double x, double y, const std::string& s, double size, double align, bool bold = false) {
    cairo_t* c = cr.get();
    cairo_select_font_face(c, font, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(c, size);
    cairo_text_extents_t e;
    cairo_text_extents(c, s.c_str(), &e);
    cairo_set_source_rgb(c, 0.08, 0.08, 0.08);
    cairo_move_to(c, x - align * e.x_advance, y);
    cairo_show_text(c, s.c_str());
    return e.x_advance;
  }
};

void fill_box(cairo_t* c, double x, double y, double w, double h, const Look& look) {
  cairo_rectangle(c, x, y, w, h);
  cairo_set_source_rgb(c, look.grey, look.grey, look.grey);
  cairo_fill_preserve(c);
  cairo_set_source_rgb(c, 0, 0, 0);
  cairo_set_line_width(c, 1);
  cairo_stroke(c);
  if (!look.hatched) return;
  cairo_save(c);
  cairo_rectangle(c, x, y, w, h);
  cairo_clip(c);
  for (double d = -h; d < w; d += 6) {
    cairo_move_to(c, x + d, y + h);
    cairo_line_to(c, x + d + h, y);
  }
  cairo_set_line_width(c, 1);
  cairo_stroke(c);
  cairo_restore(c);
}

// Frame, title, unit, the value axis with its ticks from 0 to the largest
// value, and the key of the series.
Canvas start(const Chart& chart, bool boxes, int height, bool key = true) {
  Canvas cv(height);
  cairo_t* c = cv.cr.get();
  cairo_set_source_rgb(c, 1, 1, 1);
  cairo_paint(c);
  double most = 0;
  for (const ChartSeries& s : chart.series)
    for (const auto& v : s.values)
      if (v) most = std::max(most, std::fabs(*v));
  Scale scale;
  scale.hi = most > 0 ? most : 1;
  std::vector<double> ticks = scale.ticks();
  cv.hi = std::max(scale.hi, ticks.empty() ? scale.hi : ticks.back());
  // A line whose values all lie well above 0 gets an axis of their range,
  // broken above the 0 that stays marked at its foot.
  double least = most;
  bool all_positive = most > 0;
  for (const ChartSeries& s : chart.series)
    for (const auto& v : s.values)
      if (v) least = std::min(least, *v), all_positive = all_positive && *v > 0;
  if (!boxes && all_positive && most - least < 0.5 * most) {
    const double raw = std::max(most - least, most * 1e-6) / 5;
    const double p10 = std::pow(10.0, std::floor(std::log10(raw)));
    const double step = raw / p10 <= 1 ? p10 : raw / p10 <= 2 ? 2 * p10 : raw / p10 <= 5 ? 5 * p10 : 10 * p10;
    cv.lo = std::floor(least / step) * step - step;
    if (cv.lo < 0) cv.lo = 0;
    cv.hi = std::ceil(most / step) * step + step;
    cv.gap = 22;
    ticks.clear();
    for (double t = cv.lo; t <= cv.hi + step / 2; t += step) ticks.push_back(t);
  }
  cv.text(left, 24, chart.title, 16, 0, true);
  cv.text(12, top - 8, chart.unit, 12, 0);
  cairo_set_line_width(c, 1);
  for (double t : ticks) {
    const double y = std::round(cv.y_of(t)) + 0.5;
    cairo_set_source_rgb(c, 0.82, 0.82, 0.82);
    cairo_move_to(c, cv.x0, y);
    cairo_line_to(c, cv.x1, y);
    cairo_stroke(c);
    cv.text(cv.x0 - 8, y + 4, tick_label(t), 12, 1);
  }
  cairo_set_source_rgb(c, 0, 0, 0);
  cairo_move_to(c, cv.x0 + 0.5, cv.y1);
  cairo_line_to(c, cv.x0 + 0.5, cv.y0 + 0.5);
  cairo_line_to(c, cv.x1, cv.y0 + 0.5);
  cairo_stroke(c);
  if (cv.gap > 0) {  // the break of the axis, and its 0 below it
    const double ya = cv.y0 - cv.gap + 4, yb = cv.y0 - 6;
    cairo_set_source_rgb(c, 1, 1, 1);
    cairo_rectangle(c, cv.x0 - 6, ya, 13, yb - ya);
    cairo_fill(c);
    cairo_set_source_rgb(c, 0, 0, 0);
    for (double y : {ya, yb}) {
      cairo_move_to(c, cv.x0 - 6, y + 3);
      cairo_line_to(c, cv.x0 + 7, y - 3);
    }
    cairo_stroke(c);
    cv.text(cv.x0 - 8, cv.y0 + 4, "0", 12, 1);
  }
  // The key, under the title.
  double kx = left + 6;
  for (std::size_t i = 0; key && i < chart.series.size() && i < std::size(looks); ++i) {
    const Look& look = looks[i];
    if (boxes) {
      fill_box(c, kx, 34, 14, 14, look);
    } else {
      cairo_set_source_rgb(c, 0, 0, 0);
      cairo_set_line_width(c, 2);
      const double dash = look.dash;
      cairo_set_dash(c, &dash, dash > 0 ? 1 : 0, 0);
      cairo_move_to(c, kx - 6, 41);
      cairo_line_to(c, kx + 20, 41);
      cairo_stroke(c);
      cairo_set_dash(c, nullptr, 0, 0);
    }
    kx += 26 + cv.text(kx + 26, 46, chart.series[i].name, 13, 0) + 36;
  }
  return cv;
}

ChartPicture finish(Canvas& cv) {
  cairo_surface_flush(cv.surface.get());
  if (cairo_status(cv.cr.get()) != CAIRO_STATUS_SUCCESS)
    throw DrawError(std::string("cannot draw the chart: ") + cairo_status_to_string(cairo_status(cv.cr.get())));
  return {png_bytes(cv.surface.get(), "chart"), width, cv.height};
}

}  // namespace

ChartPicture bar_chart(const Chart& chart) {
  Canvas cv = start(chart, true, bar_height);
  cairo_t* c = cv.cr.get();
  const std::size_t n = chart.labels.size(), m = std::min(chart.series.size(), std::size(looks));
  const double slot = (cv.x1 - cv.x0) / double(std::max<std::size_t>(n, 1));
  const double bar = std::min(48.0, slot * 0.7 / double(std::max<std::size_t>(m, 1)));
  for (std::size_t i = 0; i < n; ++i) {
    const double mid = cv.x0 + slot * (double(i) + 0.5);
    double x = mid - bar * double(m) / 2;
    for (std::size_t s = 0; s < m; ++s, x += bar) {
      const auto& v = i < chart.series[s].values.size() ? chart.series[s].values[i] : std::nullopt;
      if (!v) continue;
      const double y = cv.y_of(std::max(0.0, *v));
      fill_box(c, std::round(x) + 0.5, std::round(y) + 0.5, std::round(bar) - 1, std::round(cv.y0 - y), looks[s]);
    }
    cv.text(mid, cv.y0 + 22, chart.labels[i], 13, 0.5);
  }
  return finish(cv);
}

namespace {

// The labels along the foot of a line or fan chart, as many as fit.
void put_labels(Canvas& cv, const std::vector<std::string>& labels, double slot) {
  const std::size_t n = labels.size();
  const std::size_t every = n > 24 ? (n + 23) / 24 : 1;
  for (std::size_t i = 0; i < n; ++i)
    if (i % every == 0) cv.text(cv.x0 + slot * (double(i) + 0.5), cv.y0 + 22, labels[i], 12, 0.5);
}

}  // namespace

ChartPicture line_chart(const Chart& chart) {
  Canvas cv = start(chart, false, line_height);
  cairo_t* c = cv.cr.get();
  const std::size_t n = chart.labels.size();
  const double slot = (cv.x1 - cv.x0) / double(std::max<std::size_t>(n, 1));
  auto x_of = [&](std::size_t i) { return cv.x0 + slot * (double(i) + 0.5); };
  put_labels(cv, chart.labels, slot);
  for (std::size_t s = 0; s < chart.series.size() && s < std::size(looks); ++s) {
    const ChartSeries& series = chart.series[s];
    const double dash = looks[s].dash;
    cairo_set_source_rgb(c, 0, 0, 0);
    cairo_set_line_width(c, 2);
    cairo_set_dash(c, &dash, dash > 0 ? 1 : 0, 0);
    bool drawing = false;
    for (std::size_t i = 0; i < n && i < series.values.size(); ++i) {
      if (!series.values[i]) {
        drawing = false;
        continue;
      }
      const double x = x_of(i), y = cv.y_of(std::max(cv.lo, *series.values[i]));
      if (drawing)
        cairo_line_to(c, x, y);
      else
        cairo_move_to(c, x, y);
      drawing = true;
    }
    cairo_stroke(c);
    cairo_set_dash(c, nullptr, 0, 0);
    for (std::size_t i = 0; i < n && i < series.values.size(); ++i) {
      if (!series.values[i]) continue;
      const double x = x_of(i), y = cv.y_of(std::max(cv.lo, *series.values[i]));
      cairo_arc(c, x, y, 3.5, 0, 2 * M_PI);
      cairo_fill(c);
      if (i < chart.marked.size() && chart.marked[i]) {
        cairo_set_line_width(c, 2);
        cairo_arc(c, x, y, 10, 0, 2 * M_PI);
        cairo_stroke(c);
      }
    }
  }
  return finish(cv);
}

ChartPicture fan_chart(const FanChart& fan) {
  // The scale spans the smallest and largest values; the key is the fan's own.
  Chart frame{fan.title, fan.unit, fan.labels, {{"least", {}}, {"most", {}}}, {}};
  for (const auto& s : fan.spread) {
    frame.series[0].values.push_back(s ? std::optional<double>(s->least) : std::nullopt);
    frame.series[1].values.push_back(s ? std::optional<double>(s->most) : std::nullopt);
  }
  Canvas cv = start(frame, false, line_height, false);
  cairo_t* c = cv.cr.get();
  const std::size_t n = fan.labels.size();
  const double slot = (cv.x1 - cv.x0) / double(std::max<std::size_t>(n, 1));
  auto x_of = [&](std::size_t i) { return cv.x0 + slot * (double(i) + 0.5); };
  auto y_of = [&](double v) { return cv.y_of(std::max(cv.lo, v)); };
  put_labels(cv, fan.labels, slot);
  const Look outer{0.86, false, 0}, inner{0.62, false, 0};
  // A band between two of the spread's figures, over each run of labels
  // that have a spread; a lone label gets a bar of its own.
  auto band = [&](double Spread::*from, double Spread::*to, const Look& look) {
    for (std::size_t i = 0; i < n && i < fan.spread.size();) {
      if (!fan.spread[i]) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j + 1 < n && j + 1 < fan.spread.size() && fan.spread[j + 1]) ++j;
      const double pad = i == j ? slot * 0.15 : 0;
      cairo_move_to(c, x_of(i) - pad, y_of((*fan.spread[i]).*to));
      for (std::size_t k = i; k <= j; ++k) cairo_line_to(c, x_of(k), y_of((*fan.spread[k]).*to));
      cairo_line_to(c, x_of(j) + pad, y_of((*fan.spread[j]).*to));
      cairo_line_to(c, x_of(j) + pad, y_of((*fan.spread[j]).*from));
      for (std::size_t k = j + 1; k-- > i;) cairo_line_to(c, x_of(k), y_of((*fan.spread[k]).*from));
      cairo_line_to(c, x_of(i) - pad, y_of((*fan.spread[i]).*from));
      cairo_close_path(c);
      cairo_set_source_rgb(c, look.grey, look.grey, look.grey);
      cairo_fill_preserve(c);
      cairo_set_source_rgb(c, 0.3, 0.3, 0.3);
      cairo_set_line_width(c, 1);
      cairo_stroke(c);
      i = j + 1;
    }
  };
  band(&Spread::least, &Spread::most, outer);
  band(&Spread::lower, &Spread::upper, inner);
  cairo_set_source_rgb(c, 0, 0, 0);
  cairo_set_line_width(c, 2);
  bool drawing = false;
  for (std::size_t i = 0; i < n && i < fan.spread.size(); ++i) {
    if (!fan.spread[i]) {
      drawing = false;
      continue;
    }
    if (drawing)
      cairo_line_to(c, x_of(i), y_of(fan.spread[i]->median));
    else
      cairo_move_to(c, x_of(i), y_of(fan.spread[i]->median));
    drawing = true;
  }
  cairo_stroke(c);
  for (std::size_t i = 0; i < n && i < fan.spread.size(); ++i)
    if (fan.spread[i]) {
      cairo_arc(c, x_of(i), y_of(fan.spread[i]->median), 3.5, 0, 2 * M_PI);
      cairo_fill(c);
    }
  // The key, under the title.
  double kx = left + 6;
  fill_box(c, kx, 34, 14, 14, outer);
  kx += 22 + cv.text(kx + 22, 46, "smallest to largest", 13, 0) + 30;
  fill_box(c, kx, 34, 14, 14, inner);
  kx += 22 + cv.text(kx + 22, 46, "quartiles", 13, 0) + 30;
  cairo_set_source_rgb(c, 0, 0, 0);
  cairo_set_line_width(c, 2);
  cairo_move_to(c, kx - 6, 41);
  cairo_line_to(c, kx + 20, 41);
  cairo_stroke(c);
  cv.text(kx + 26, 46, "median", 13, 0);
  return finish(cv);
}

}  // namespace arraytool
