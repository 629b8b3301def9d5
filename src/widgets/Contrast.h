#pragma once

#include <QColor>

// Whether a text can be read on its background: the contrast ratio of WCAG 2, from the relative
// luminance of the two sRGB colours. Normal text should have at least kReadable.
namespace contrast {

inline constexpr double kReadable = 4.5;

// The relative luminance of an sRGB colour, from 0 (black) to 1 (white).
double Luminance(const QColor& color);

// The contrast ratio of two colours, from 1 (the same) to 21 (black and white), whichever is the
// lighter.
double Ratio(const QColor& a, const QColor& b);

// The text colour to draw on background: preferred where it is readable there (kReadable),
// otherwise black or white, whichever reads better.
QColor ReadableOn(const QColor& background, const QColor& preferred);

}  // namespace contrast
