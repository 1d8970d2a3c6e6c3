#include "ui/cmap_picker.h"

#include "charts/plot/colormap.h"
#include "core/windrose.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QStyledItemDelegate>

namespace tavoline {
namespace {

// Paints one drop-down row: the name's gradient above its name, on a dark row.
class CmapDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& /*index*/) const override {
        return {200, row_height(QFontMetrics(name_font(option)))};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect r = option.rect;
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        painter->save();
        painter->fillRect(r, QColor(selected ? "#2d7ff9" : "#1f2330"));

        QString name = index.data(CmapPicker::NameRole).toString();
        if (name.isEmpty()) name = index.data(Qt::DisplayRole).toString();
        const plot::Colormap& cmap = plot::has_cmap(name) ? plot::get_cmap(name) : plot::get_cmap(u"viridis");

        const QRectF bar(r.left() + SIDE, r.top() + PAD, r.width() - 2 * SIDE, BAR_HEIGHT);
        QLinearGradient gradient(bar.topLeft(), bar.topRight());
        for (int i = 0; i < 20; ++i) {
            const double pos = i / 19.0;
            const plot::Color c = cmap(pos);
            gradient.setColorAt(pos, QColor(int(c.red() * 255), int(c.green() * 255), int(c.blue() * 255)));
        }
        painter->fillRect(bar, gradient);

        // The name's line starts under the bar, whatever the font's height: a light map's
        // pale end would swallow a name drawn over it.
        const QFont font = name_font(option);
        painter->setFont(font);
        painter->setPen(QColor(selected ? "#ffffff" : "#e0e6f0"));
        const QFontMetrics metrics(font);
        painter->drawText(QPointF(r.left() + SIDE, bar.bottom() + GAP + metrics.ascent()), name);
        painter->restore();
    }

private:
    static constexpr int SIDE = 6;  // left and right of bar and name
    static constexpr int PAD = 4;   // above the bar and below the name
    static constexpr int BAR_HEIGHT = 10;
    static constexpr int GAP = 3;

    static QFont name_font(const QStyleOptionViewItem& option) {
        QFont font = option.font;
        font.setPointSize(9);
        font.setWeight(QFont::Normal);
        return font;
    }
    static int row_height(const QFontMetrics& metrics) { return PAD + BAR_HEIGHT + GAP + metrics.height() + PAD; }
};

}  // namespace

CmapPicker::CmapPicker(QWidget* parent) : QComboBox(parent) {
    for (const QString& name : names()) {
        addItem(name, name);  // a colour map's name is its key
        setItemData(count() - 1, name, NameRole);
    }
    setItemDelegate(new CmapDelegate(this));
    setCurrentText(QStringLiteral("viridis"));
    setFixedHeight(34);
}

const QStringList& CmapPicker::names() {
    static const QStringList list = [] {
        QStringList out;
        for (const std::u16string_view name : windrose::COLORMAPS) out << QStringView(name).toString();
        return out;
    }();
    return list;
}

}  // namespace tavoline
