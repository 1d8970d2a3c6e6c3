#include "tabs/air_handling/air_handling_dialogs.h"

#include "core/hvac_templates.h"
#include "core/text_format.h"
#include "ui/number_box.h"
#include "ui/page_builder.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

namespace tavoline {
namespace {

using text_format::qfixed;

QDoubleSpinBox* spin_row(QFormLayout& form, QWidget* parent, const QString& label, const char* suffix, double lo,
                         double hi, double value, int decimals) {
    auto* s = new NumberBox(parent);
    s->setRange(lo, hi);
    s->setDecimals(decimals);
    s->setSuffix(QString::fromUtf8(suffix));
    s->setValue(value);
    form.addRow(label, s);
    return s;
}

QDialogButtonBox* buttons(QDialog& dialog, const QString& accept, const QString& reject) {
    auto* box = new QDialogButtonBox(&dialog);
    box->addButton(accept, QDialogButtonBox::AcceptRole);
    box->addButton(reject, QDialogButtonBox::RejectRole);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return box;
}

QLabel* plain_note(const QString& text, const char* colour, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);  // stream names come from users and files
    l->setStyleSheet(QStringLiteral("color:%1; font-size:10px;").arg(QLatin1String(colour)));
    return l;
}

class QtAirHandlingDialogs final : public AirHandlingDialogs {
public:
    std::optional<TemplateOptions> template_options(QWidget* parent, bool all_air, bool summer,
                                                    const TemplateOptions& d) override {
        QDialog dialog(parent);
        dialog.setWindowTitle(QStringLiteral("系统模板参数"));
        auto* form = new QFormLayout(&dialog);
        QDoubleSpinBox* flow = spin_row(*form, &dialog, QStringLiteral("总风量（内部SI）"), " m³/h", 1, 1'000'000, d.total_flow_m3h, 0);
        QLabel* basis = plain_note(hvac_templates::flow_reference_note(all_air), "#8b94a3", &dialog);
        basis->setObjectName(QStringLiteral("lbl_flow_basis"));
        basis->setWordWrap(true);
        form->addRow(basis);
        QDoubleSpinBox* oa = all_air ? spin_row(*form, &dialog, QStringLiteral("新风比例"), " %", 1, 100, d.outdoor_fraction * 100.0, 2) : nullptr;
        QDoubleSpinBox* coil = summer ? spin_row(*form, &dialog, QStringLiteral("盘管出风干球（95%RH）"), " °C", 2, 25, d.cooling_leaving_c, 2) : nullptr;
        QDoubleSpinBox* supply = summer ? spin_row(*form, &dialog, QStringLiteral("再热后送风温度"), " °C", 5, 40, d.supply_c, 2) : nullptr;
        QDoubleSpinBox* heat = summer ? nullptr : spin_row(*form, &dialog, QStringLiteral("加热后干球温度"), " °C", 10, 50, d.heating_leaving_c, 2);
        QDoubleSpinBox* rh = summer ? nullptr : spin_row(*form, &dialog, QStringLiteral("加湿后送风RH"), " %", 5, 95, d.winter_supply_rh, 2);
        form->addRow(buttons(dialog, QStringLiteral("生成"), QStringLiteral("取消")));
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        TemplateOptions o = d;
        o.total_flow_m3h = flow->value();
        if (oa) o.outdoor_fraction = oa->value() / 100.0;
        if (coil) o.cooling_leaving_c = coil->value();
        if (supply) o.supply_c = supply->value();
        if (heat) o.heating_leaving_c = heat->value();
        if (rh) o.winter_supply_rh = rh->value();
        return o;
    }

    std::optional<std::pair<double, double>> mixing_flows(QWidget* parent, const MixingStream& a, const MixingStream& b,
                                                          double default_flow) override {
        QDialog dialog(parent);
        dialog.setWindowTitle(QStringLiteral("混合两股空气 — 风量设置"));
        auto* form = new QFormLayout(&dialog);
        const auto flow_box = [&] {
            auto* s = new NumberBox(&dialog);
            s->setRange(1, 1'000'000);
            s->setDecimals(0);
            s->setSuffix(QStringLiteral(" m³/h"));
            s->setMinimumWidth(130);
            s->setValue(default_flow);
            return s;
        };
        const auto describe = [](const MixingStream& s) {
            return QStringLiteral("%1（%2°C / %3 g/kg）").arg(s.name, qfixed(s.tdb, 1), qfixed(s.w_gkg, 1));
        };
        QDoubleSpinBox* f1 = flow_box();
        QDoubleSpinBox* f2 = flow_box();
        form->addRow(QStringLiteral("第 1 点（先选）风量"), f1);
        form->addRow(plain_note(describe(a), "#8b94a3", &dialog));
        form->addRow(QStringLiteral("第 2 点（后选）风量"), f2);
        form->addRow(plain_note(describe(b), "#8b94a3", &dialog));
        QLabel* ratio = plain_note({}, "#7a8597", &dialog);
        form->addRow(ratio);
        const auto update = [&] { ratio->setText(mixing_ratio_text(a.name, b.name, f1->value(), f2->value())); };
        update();
        QObject::connect(f1, &QDoubleSpinBox::valueChanged, &dialog, update);
        QObject::connect(f2, &QDoubleSpinBox::valueChanged, &dialog, update);
        form->addRow(buttons(dialog, QStringLiteral("确定"), QStringLiteral("取消")));
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return std::pair{f1->value(), f2->value()};
    }
};

}  // namespace

std::unique_ptr<AirHandlingDialogs> make_qt_air_handling_dialogs() { return std::make_unique<QtAirHandlingDialogs>(); }

QString mixing_ratio_text(const QString& first, const QString& second, double flow_1, double flow_2) {
    const double sum = flow_1 + flow_2;
    const double s1 = sum > 0 ? flow_1 / sum * 100.0 : 0.0;
    const double s2 = sum > 0 ? flow_2 / sum * 100.0 : 0.0;
    return QStringLiteral("混合比例 %1 : %2 ≈ %3% : %4%；混合点风量 = %5 m³/h")
        .arg(first, second, qfixed(s1, 0), qfixed(s2, 0), qfixed(sum, 0));
}

}  // namespace tavoline
