/*
 * Turns two colours into luminances, alpha ignored, and tests their ratio against kReadable to
 * pick a text colour.
 */
#include "widgets/Contrast.h"

#include <algorithm>
#include <cmath>

namespace contrast {

double Luminance(const QColor& color) {
    // Undoes the sRGB curve, because the weights below apply to linear light.
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

double Ratio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& background, const QColor& preferred) {
    if (Ratio(preferred, background) >= kReadable)
        return preferred;
    // The two ratios multiply to 21, so the larger is at least about 4.58 and passes kReadable; a
    // tie gives black.
    return Ratio(Qt::black, background) >= Ratio(Qt::white, background) ? QColor(Qt::black)
                                                                        : QColor(Qt::white);
}

}  // namespace contrast
