/*
 * Asks the user for template parameters or for the two flows of a mix in modal forms, and hands
 * back the accepted values or nothing on cancel. Both forms take and return SI values: they
 * convert to the display unit when filling the boxes and convert back after acceptance. The
 * display unit is the unit_system member, read once at the start of a call, so it has to be set
 * before a form is opened. The mixing form keeps a ratio line up to date while the user types,
 * with text from mixing_ratio_text().
 */
#include "tabs/air_handling/air_handling_dialogs.h"

#include "core/hvac_templates.h"
#include "core/hvac_units.h"
#include "core/text_format.h"
#include "ui/number_box.h"
#include "ui/page_builder.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace tavoline {
namespace {

using text_format::qfixed;

// Adds one labelled number row and returns its box, owned by the parent. All numbers are in the
// unit shown by the suffix; converting is up to the caller.
QDoubleSpinBox* spin_row(QFormLayout& form, QWidget* parent, const QString& label, const QString& suffix, double lo,
                         double hi, double value, int decimals) {
    auto* s = new NumberBox(parent);
    // Range and decimals come before the value, because a spin box clamps and rounds what it is
    // given: under Qt's default upper limit of 99.99, a flow of 3600 would be cut down.
    s->setRange(lo, hi);
    s->setDecimals(decimals);
    s->setSuffix(suffix);
    s->setValue(value);
    form.addRow(label, s);
    return s;
}

QDialogButtonBox* buttons(QDialog& dialog, const QString& accept, const QString& reject) {
    auto* box = new QDialogButtonBox(&dialog);
    // The roles decide the outcome, not the texts: AcceptRole ends in accept(), which makes exec()
    // return Accepted, and RejectRole ends in reject().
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

// Keeps no state of its own between calls; each form is built afresh from its arguments and
// unit_system, and is gone when the call returns.
class QtAirHandlingDialogs final : public AirHandlingDialogs {
public:
    // The flow row is always there. The outdoor share appears for all-air templates, coil and
    // supply temperatures in summer, heating temperature and supply humidity otherwise. A null box
    // pointer means the row is not shown.
    std::optional<TemplateOptions> template_options(QWidget* parent, bool all_air, bool summer,
                                                    const TemplateOptions& d) override {
        namespace u = hvac_units;
        const QString sys = unit_system;
        const bool ip = u::normalize(sys) == QLatin1String(u::IP);
        const QString deg = u' ' + u::labels(sys).temperature;
        // Lives on the stack and owns all the rows, so the box pointers below are good only until
        // this function returns.
        QDialog dialog(parent);
        dialog.setWindowTitle(QStringLiteral("系统模板参数"));
        auto* form = new QFormLayout(&dialog);
        // A temperature row in the display unit over the SI range; read back in °C.
        const auto temperature_row = [&](const QString& label, double lo, double hi, double value_c) {
            // Limits are converted along with the value, so the range means the same air in both
            // units: 2 to 25 °C becomes 35.6 to 77 °F.
            return spin_row(*form, &dialog, label, deg, u::temperature(lo, sys), u::temperature(hi, sys),
                            u::temperature(value_c, sys), 2);
        };
        // The box has no decimals, so the flow is rounded to a whole display unit first, and what
        // is read back is that whole number converted to SI.
        QDoubleSpinBox* flow = spin_row(*form, &dialog, ip ? QStringLiteral("总风量") : QStringLiteral("总风量（内部SI）"),
                                        u' ' + u::labels(sys).flow, u::flow(1, sys), u::flow(1'000'000, sys),
                                        std::round(u::flow(d.total_flow_m3h, sys)), 0);
        QLabel* basis = plain_note(hvac_templates::flow_reference_note(all_air), "#8b94a3", &dialog);
        basis->setObjectName(QStringLiteral("lbl_flow_basis"));
        basis->setWordWrap(true);
        form->addRow(basis);
        // The option is a fraction and the box a percentage: 0.3 is shown as 30.00 and divided by
        // 100 again on acceptance.
        QDoubleSpinBox* oa = all_air ? spin_row(*form, &dialog, QStringLiteral("新风比例"), QStringLiteral(" %"), 1, 100, d.outdoor_fraction * 100.0, 2) : nullptr;
        QDoubleSpinBox* coil = summer ? temperature_row(QStringLiteral("盘管出风干球（95%RH）"), 2, 25, d.cooling_leaving_c) : nullptr;
        QDoubleSpinBox* supply = summer ? temperature_row(QStringLiteral("再热后送风温度"), 5, 40, d.supply_c) : nullptr;
        QDoubleSpinBox* heat = summer ? nullptr : temperature_row(QStringLiteral("加热后干球温度"), 10, 50, d.heating_leaving_c);
        QDoubleSpinBox* rh = summer ? nullptr : spin_row(*form, &dialog, QStringLiteral("加湿后送风RH"), QStringLiteral(" %"), 5, 95, d.winter_supply_rh, 2);
        form->addRow(buttons(dialog, QStringLiteral("生成"), QStringLiteral("取消")));
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        // Starting from the values passed in, so an option whose row was not shown keeps what the
        // caller gave.
        TemplateOptions o = d;
        o.total_flow_m3h = u::flow_to_si(flow->value(), sys);
        if (oa) o.outdoor_fraction = oa->value() / 100.0;
        if (coil) o.cooling_leaving_c = u::temperature_to_si(coil->value(), sys);
        if (supply) o.supply_c = u::temperature_to_si(supply->value(), sys);
        if (heat) o.heating_leaving_c = u::temperature_to_si(heat->value(), sys);
        if (rh) o.winter_supply_rh = rh->value();
        return o;
    }

    // Returns the two flows in SI, in the order of the streams a and b. Both boxes start at the
    // same default flow.
    std::optional<std::pair<double, double>> mixing_flows(QWidget* parent, const MixingStream& a, const MixingStream& b,
                                                          double default_flow) override {
        namespace u = hvac_units;
        const QString sys = unit_system;
        const UnitLabels L = u::labels(sys);
        QDialog dialog(parent);
        dialog.setWindowTitle(QStringLiteral("混合两股空气 — 风量设置"));
        auto* form = new QFormLayout(&dialog);
        const auto flow_box = [&] {
            auto* s = new NumberBox(&dialog);
            s->setRange(u::flow(1, sys), u::flow(1'000'000, sys));
            s->setDecimals(0);
            s->setSuffix(u' ' + L.flow);
            s->setMinimumWidth(130);
            // Set last, once the range and the zero decimals are in force.
            s->setValue(std::round(u::flow(default_flow, sys)));
            return s;
        };
        const auto describe = [&](const MixingStream& s) {
            // One arg() call with all the texts replaces every placeholder in a single pass, so a
            // stream name that itself contains "%2" stays as it is.
            return QStringLiteral("%1（%2%3 / %4 %5）")
                .arg(s.name, qfixed(u::temperature(s.tdb, sys), 1), L.temperature, qfixed(u::humidity_ratio(s.w_gkg, sys), 1),
                     L.humidity_ratio);
        };
        QDoubleSpinBox* f1 = flow_box();
        QDoubleSpinBox* f2 = flow_box();
        form->addRow(QStringLiteral("第 1 点（先选）风量"), f1);
        form->addRow(plain_note(describe(a), "#8b94a3", &dialog));
        form->addRow(QStringLiteral("第 2 点（后选）风量"), f2);
        form->addRow(plain_note(describe(b), "#8b94a3", &dialog));
        QLabel* ratio = plain_note({}, "#7a8597", &dialog);
        form->addRow(ratio);
        // Passes the box values on without conversion, since the ratio text expects flows in the
        // display unit. The captured references outlive exec(), which is where the signals arrive.
        const auto update = [&] { ratio->setText(mixing_ratio_text(a.name, b.name, f1->value(), f2->value(), sys)); };
        // The boxes got their values before the signals were connected, so the first text has to
        // be written by hand.
        update();
        QObject::connect(f1, &QDoubleSpinBox::valueChanged, &dialog, update);
        QObject::connect(f2, &QDoubleSpinBox::valueChanged, &dialog, update);
        form->addRow(buttons(dialog, QStringLiteral("确定"), QStringLiteral("取消")));
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return std::pair{u::flow_to_si(f1->value(), sys), u::flow_to_si(f2->value(), sys)};
    }
};

}  // namespace

std::unique_ptr<AirHandlingDialogs> make_qt_air_handling_dialogs() { return std::make_unique<QtAirHandlingDialogs>(); }

// The shares are shares of volume flow: 1000 and 3000 give 25 % and 75 % with a sum of 4000. The
// flows are not converted, only labelled with the unit of the given system.
QString mixing_ratio_text(const QString& first, const QString& second, double flow_1, double flow_2, const QString& system) {
    const double sum = flow_1 + flow_2;
    // Two zero flows give 0 % each instead of a division by zero.
    const double s1 = sum > 0 ? flow_1 / sum * 100.0 : 0.0;
    const double s2 = sum > 0 ? flow_2 / sum * 100.0 : 0.0;
    return QStringLiteral("混合比例 %1 : %2 ≈ %3% : %4%；混合点风量 = %5 %6")
        .arg(first, second, qfixed(s1, 0), qfixed(s2, 0), qfixed(sum, 0), hvac_units::labels(system).flow);
}

}  // namespace tavoline
