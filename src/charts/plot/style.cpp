#include "charts/plot/style.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>

#include <mutex>

namespace tavoline::plot {

std::vector<double> dash_pattern(LineStyle style) {
    switch (style) {
        case LineStyle::Dashed: return {3.7, 1.6};
        case LineStyle::Dotted: return {1.0, 1.65};
        case LineStyle::DashDot: return {6.4, 1.6, 1.0, 1.6};
        case LineStyle::Solid:
        case LineStyle::None: break;
    }
    return {};
}

namespace {

PlotDefaults g_defaults;
std::once_flag g_once;

QStringList chart_font_list() {
    return {QStringLiteral("Microsoft YaHei"), QStringLiteral("微软雅黑"), QStringLiteral("SimHei"),
            QStringLiteral("黑体"), QStringLiteral("SimSun"), QStringLiteral("宋体"),
            QStringLiteral("Arial Unicode MS"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")};
}

}  // namespace

void init_plot_defaults() {
    std::call_once(g_once, [] {
        const QStringList wanted = chart_font_list();
        QStringList installed;
        // The font database needs the GUI application; without one the list stays as given.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
            for (const QString& f : wanted) {
                if (QFontDatabase::hasFamily(f)) installed << f;
            }
        }
        // A preference list means the first installed family, the later installed ones serving
        // for glyphs it lacks; names that are not installed would only be guessed at by the
        // font matcher.
        g_defaults.font_families = installed.isEmpty() ? wanted : installed;
        g_defaults.unicode_minus = false;
        g_defaults.font_size = 10.0;
    });
}

const PlotDefaults& plot_defaults() {
    init_plot_defaults();
    return g_defaults;
}

}  // namespace tavoline::plot
