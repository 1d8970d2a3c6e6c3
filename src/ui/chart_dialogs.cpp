#include "ui/chart_dialogs.h"

#include "ui/figure_canvas.h"
#include "ui/guard.h"
#include "ui/i18n.h"
#include "ui/nav_toolbar.h"
#include "ui/number_box.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavoline {
namespace {

bool english() { return i18n::get_language() == u"en"; }

QString pick(const char16_t* zh, const char* en) { return english() ? QString::fromLatin1(en) : QString::fromUtf16(zh); }

double& param(plot::SubplotParams& p, const QString& key) {
    if (key == u"left") return p.left;
    if (key == u"bottom") return p.bottom;
    if (key == u"right") return p.right;
    if (key == u"top") return p.top;
    if (key == u"wspace") return p.wspace;
    return p.hspace;
}

}  // namespace

// ---------------------------------------------------------------- subplot margins

SubplotAdjustDialog::SubplotAdjustDialog(FigureCanvas* canvas, QWidget* parent)
    : QDialog(parent), canvas_(canvas), defaults_(canvas->figure().subplot_params()) {
    setWindowTitle(pick(u"调整子图边距", "Configure subplots"));
    auto* root = new QVBoxLayout(this);
    struct Group {
        const char16_t* zh;
        const char* en;
        std::vector<std::pair<const char16_t*, const char*>> rows;  // Chinese label, key (English label)
    };
    const Group groups[] = {
        {u"边距", "Borders", {{u"左", "left"}, {u"下", "bottom"}, {u"右", "right"}, {u"上", "top"}}},
        {u"子图间距", "Spacings", {{u"水平间距", "wspace"}, {u"垂直间距", "hspace"}}},
    };
    for (const Group& g : groups) {
        auto* box = new QGroupBox(pick(g.zh, g.en), this);
        auto* form = new QFormLayout(box);
        for (const auto& [zh, key] : g.rows) {
            const QString k = QString::fromLatin1(key);
            auto* spin = new NumberBox(box);
            spin->setRange(0.0, 1.0);
            spin->setDecimals(3);
            spin->setSingleStep(0.005);
            spin->setKeyboardTracking(false);
            spin->setValue(param(defaults_, k));
            form->addRow(pick(zh, key), spin);
            spinboxes_.insert(k, spin);
        }
        root->addWidget(box);
    }
    // Connected after the start values are in: nothing applies at opening.
    for (QDoubleSpinBox* spin : spinboxes_) {
        connect(spin, &QDoubleSpinBox::valueChanged, this, &SubplotAdjustDialog::on_value_changed);
    }
    auto* buttons = new QHBoxLayout();
    auto* reset_button = new QPushButton(pick(u"重置", "Reset"), this);
    auto* close_button = new QPushButton(pick(u"关闭", "Close"), this);
    // Enter in a box applies what was typed and no more: a default button would then reset
    // the values or close the dialog.
    for (QPushButton* button : {reset_button, close_button}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    buttons->addStretch(1);
    buttons->addWidget(reset_button);
    buttons->addWidget(close_button);
    root->addLayout(buttons);
    connect(reset_button, &QPushButton::clicked, this, &SubplotAdjustDialog::reset);
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
    // The title bar shows the whole title beside the window's buttons: the English title is
    // wider than the boxes below it.
    QFont title_font = font();
    title_font.setBold(true);
    constexpr int TITLE_BAR_BUTTONS_PX = 160;
    setMinimumWidth(std::max(minimumSizeHint().width(),
                             QFontMetrics(title_font).horizontalAdvance(windowTitle()) + TITLE_BAR_BUTTONS_PX));
}

void SubplotAdjustDialog::on_value_changed() {
    // Raising a high side's minimum above its value moves it up, which comes back here.
    for (const auto& [lower, higher] : {std::pair{u"bottom", u"top"}, std::pair{u"left", u"right"}}) {
        QDoubleSpinBox* lo = spinboxes_.value(QString::fromUtf16(lower));
        QDoubleSpinBox* hi = spinboxes_.value(QString::fromUtf16(higher));
        hi->setMinimum(lo->value() + 0.001);
        lo->setMaximum(hi->value() - 0.001);
    }
    plot::SubplotParams p = canvas_->figure().subplot_params();
    for (auto it = spinboxes_.cbegin(); it != spinboxes_.cend(); ++it) param(p, it.key()) = it.value()->value();
    canvas_->figure().set_subplot_params(p);
    canvas_->draw_idle();
}

void SubplotAdjustDialog::reset() {
    // A value can be held back by a limit that a later reset value lifts; a second pass sets it.
    for (int pass = 0; pass < 2; ++pass) {
        for (auto it = spinboxes_.cbegin(); it != spinboxes_.cend(); ++it) {
            it.value()->setValue(param(defaults_, it.key()));
        }
    }
}

// ---------------------------------------------------------------- axes title, labels and limits

AxisRangeDialog::AxisRangeDialog(plot::Axes* axes, FigureCanvas* canvas, NavigationToolbar* toolbar, QWidget* parent)
    : QDialog(parent), axes_(axes), canvas_(canvas), toolbar_(toolbar) {
    setWindowTitle(pick(u"编辑坐标轴", "Edit axes parameters"));
    ed_title = new QLineEdit(axes->title(), this);
    ed_xlabel = new QLineEdit(axes->xaxis().label().text, this);
    ed_ylabel = new QLineEdit(axes->yaxis().label().text, this);
    const auto limit_box = [this](double value) {
        auto* spin = new NumberBox(this);
        spin->setRange(-1e9, 1e9);
        spin->setDecimals(3);
        spin->setMinimumWidth(90);
        spin->setValue(value);
        return spin;
    };
    const auto [x0, x1] = axes->xlim();
    const auto [y0, y1] = axes->ylim();
    sp_x0 = limit_box(x0);
    sp_x1 = limit_box(x1);
    sp_y0 = limit_box(y0);
    sp_y1 = limit_box(y1);
    const auto range_row = [this](QDoubleSpinBox* lo, QDoubleSpinBox* hi) {
        auto* row = new QHBoxLayout();
        row->addWidget(lo);
        row->addWidget(new QLabel(QStringLiteral("~"), this));
        row->addWidget(hi);
        return row;
    };
    auto* form = new QFormLayout();
    form->addRow(pick(u"标题", "Title"), ed_title);
    form->addRow(pick(u"X 轴标签", "X label"), ed_xlabel);
    form->addRow(pick(u"Y 轴标签", "Y label"), ed_ylabel);
    form->addRow(pick(u"X 范围", "X range"), range_row(sp_x0, sp_x1));
    form->addRow(pick(u"Y 范围", "Y range"), range_row(sp_y0, sp_y1));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    buttons->button(QDialogButtonBox::Ok)->setText(pick(u"确定", "OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(pick(u"取消", "Cancel"));
    buttons->button(QDialogButtonBox::Apply)->setText(pick(u"应用", "Apply"));
    // Applying runs the pages' limit callbacks: nothing may escape the slots.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        guard::guarded(this, [this] { apply(); });
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            guard::guarded_slot(this, [this] { apply(); }));

    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addWidget(buttons);
}

void AxisRangeDialog::apply() {
    // The figure may have been redrawn from scratch while the dialog was open.
    const std::vector<plot::Axes*> alive = canvas_->figure().axes();
    if (std::find(alive.begin(), alive.end(), axes_) == alive.end()) return;
    axes_->set_title(ed_title->text(), axes_->title_options());
    axes_->xaxis().label().text = ed_xlabel->text();
    axes_->yaxis().label().text = ed_ylabel->text();
    axes_->set_xlim(sp_x0->value(), sp_x1->value());
    axes_->set_ylim(sp_y0->value(), sp_y1->value());
    if (toolbar_ != nullptr) {
        try {
            toolbar_->push_current();
        } catch (...) {
            // The history only serves Back and Home; the new view stands without it.
        }
    }
    canvas_->draw_idle();
}

}  // namespace tavoline
