// The numbers of the air-handling page as an engineer signs them, in the real window on whole
// real years: one dry-air mass flow along each templated air stream, ratios and signs that add
// up, inch-pound enthalpy on its own datum, design points at one pressure, companion files that
// are refused when they are no such file, and DDY days compared only with what they stand for.
// Every expectation is made here from the psychrometric formulas and the files' own hours.

#include "main/main_window.h"

#include "charts/hvac_report.h"
#include "core/epw_io.h"
#include "core/hvac_templates.h"
#include "core/text_format.h"
#include "tabs/air_handling/air_handling_tab.h"
#include "tabs/air_handling/air_handling_tables.h"
#include "tabs/tab_page.h"
#include "ui/figure_canvas.h"
#include "ui/mpl_canvas.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/find_named.h"
#include "support/table_cells.h"
#include "support/output_folder.h"
#include "support/test_data.h"
#include "tabs/air_page_chart.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <set>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using test::find_named;

// ---- moist air from the published formulas (SI), independent of the program's engine

double sat_pressure_kpa(double t) {
    const double T = t + 273.15;
    const double ln = t >= 0.0 ? -5.8002206e3 / T + 1.3914993 - 4.8640239e-2 * T + 4.1764768e-5 * T * T -
                                     1.4452093e-8 * T * T * T + 6.5459673 * std::log(T)
                               : -5.6745359e3 / T + 6.3925247 - 9.677843e-3 * T + 6.2215701e-7 * T * T +
                                     2.0747825e-9 * T * T * T - 9.484024e-13 * T * T * T * T + 4.1635019 * std::log(T);
    return std::exp(ln) / 1000.0;
}
double w_of_pw(double pw, double p) { return 0.621945 * pw / (p - pw); }
// Humidity ratio (kg/kg) of a dry bulb and a wet bulb by the psychrometer equation.
double w_of_wet_bulb(double t, double twb, double p) {
    const double ws = w_of_pw(sat_pressure_kpa(twb), p);
    return ((2501.0 - 2.326 * twb) * ws - 1.006 * (t - twb)) / (2501.0 + 1.86 * t - 4.186 * twb);
}
double wet_bulb(double t, double rh_pct, double p) {
    const double w = w_of_pw(rh_pct / 100.0 * sat_pressure_kpa(t), p);
    double lo = -40.0, hi = t;
    for (int i = 0; i < 80; ++i) {
        const double mid = 0.5 * (lo + hi);
        (w_of_wet_bulb(t, mid, p) > w ? hi : lo) = mid;
    }
    return 0.5 * (lo + hi);
}
double volume_m3kg(double t, double w, double p) { return 0.287042 * (t + 273.15) * (1.0 + 1.607858 * w) / p; }
double enthalpy_kjkg(double t, double w) { return 1.006 * t + w * (2501.0 + 1.86 * t); }
double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const double h = (double(v.size()) - 1.0) * q / 100.0;
    const std::size_t i = std::size_t(std::floor(h));
    return i + 1 < v.size() ? v[i] + (h - double(i)) * (v[i + 1] - v[i]) : v[i];
}

// The template form, answered with the page's defaults and a chosen outdoor-air share.
class TemplateForm final : public AirHandlingDialogs {
public:
    std::optional<TemplateOptions> template_options(QWidget*, bool, bool, const TemplateOptions& d) override {
        TemplateOptions o = d;
        o.total_flow_m3h = 3600.0;
        o.outdoor_fraction = 0.3;
        return o;
    }
    std::optional<std::pair<double, double>> mixing_flows(QWidget*, const MixingStream&, const MixingStream&, double) override {
        return std::nullopt;
    }
};

class AirNumbersInWindowTest : public test::IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        for (const char* name : {"chicago.epw", "tokyo.epw", "chicago.ddy", "chicago.stat"}) {
            const auto path = test::test_data_file(QString::fromLatin1(name));
            if (!path) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
            files[name] = *path;
        }
        window = std::make_unique<MainWindow>();
        test::script(*window);
        auto p = std::make_unique<test::FakePrompts>();
        prompts = p.get();
        air().set_prompts(std::move(p));
        air().set_dialogs(std::make_unique<TemplateForm>());
        window->resize(1400, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void open(const char* name) {
        window->load_file(files.at(name));
        ASSERT_TRUE(window->epw);
        tab_page::show_page(*window, window->air_handling);
    }
    AirHandlingTab& air() const { return dynamic_cast<AirHandlingTab&>(*window->air_handling); }
    template <class W>
    W* w(const char* name) const {
        return find_named<W>(*window->air_handling, name);
    }
    QTableView* table(const char* name) const { return w<QTableView>(name); }
    std::int64_t made_by(const char* button) {
        w<QPushButton>(button)->click();
        return *air().model().states().selected_id();
    }
    std::int64_t typed(double t, double rh) {
        w<QDoubleSpinBox>("ed_new_t")->setValue(t);
        w<QDoubleSpinBox>("ed_new_rh")->setValue(rh);
        return made_by("btn_add_state");
    }
    // The state table's row of a state; -1 for none.
    int state_row(std::int64_t id) const { return test::row_showing(*table("tbl_state"), id); }
    // Clicks state-table rows as a user does, Ctrl held after the first.
    void pick(std::initializer_list<std::int64_t> ids) {
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        for (const std::int64_t id : ids) {
            QTableView* t = table("tbl_state");
            const int row = state_row(id);
            ASSERT_GE(row, 0);
            QTest::mouseClick(t->viewport(), Qt::LeftButton, modifiers, test::cell_rect(*t, row).center());
            modifiers = Qt::ControlModifier;
        }
    }
    // Generates the template of `key` from the points clicked in order; the processes it made.
    std::vector<Process*> generate(const char* key, std::initializer_list<std::int64_t> points) {
        const std::size_t before = air().model().processes().size();
        pick(points);
        auto* templates = w<QComboBox>("cb_template");
        templates->setCurrentIndex(templates->findData(QString::fromLatin1(key)));
        w<QPushButton>("btn_apply_template")->click();
        std::vector<Process*> all = air().model().processes().all();
        EXPECT_EQ(all.size(), before + (QByteArray(key).endsWith("all_air") ? 4u : 2u)) << key;
        return {all.begin() + std::ptrdiff_t(std::min(before, all.size())), all.end()};
    }
    QString cell(const char* name, std::int64_t id, int column) const {
        QTableView* t = table(name);
        const int row = test::row_showing(*t, id);
        return row < 0 ? QString() : test::cell_text(*t, row, column);
    }
    QString status() const { return w<QLabel>("lbl_aux_status")->text(); }
    // Whether the chart has drawn, so that its pixels map to states.
    bool chart_drawn() const {
        FigureCanvas* fc = w<MplCanvas>("canvas")->canvas;
        QSignalSpy drawn(fc, &FigureCanvas::drawn);
        return QTest::qWaitFor([&] { return !drawn.isEmpty(); }, 60000);
    }
    // A mouse event on the chart's canvas, as a hand makes it.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) const {
        FigureCanvas* fc = w<MplCanvas>("canvas")->canvas;
        QMouseEvent e(type, at, fc->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(fc, &e);
    }

    std::map<std::string, QString> files;
    std::unique_ptr<MainWindow> window;
    test::FakePrompts* prompts = nullptr;
};

// Every template on two real years: the flow is given at the air entering the first coil, and
// every process of the stream carries that dry air; the branches of a mix carry their shares and
// the mixed stream their sum. On chicago the summer all-air reheat is the load of that one mass
// flow (it was 6 % more, each coil converting the flow at its own inlet).
TEST_F(AirNumbersInWindowTest, EveryTemplateCarriesOneDryAirMassFlowAlongItsStream) {
    struct Template {
        const char* key;
        bool summer, all_air;
    };
    const Template templates[] = {{"summer_all_air", true, true},
                                  {"winter_all_air", false, true},
                                  {"summer_fresh_air", true, false},
                                  {"winter_fresh_air", false, false}};
    for (const char* file : {"chicago.epw", "tokyo.epw"}) {
        open(file);
        const double p = air().model().pressure_kpa();
        for (const Template& t : templates) {
            SCOPED_TRACE(std::string(file) + " " + t.key);
            const std::int64_t outdoor = made_by(t.summer ? "btn_design_s" : "btn_design_w");
            const std::int64_t back = t.summer ? typed(26.0, 50.0) : typed(20.0, 40.0);
            const std::vector<Process*> made = t.all_air ? generate(t.key, {outdoor, back}) : generate(t.key, {outdoor});
            ASSERT_EQ(made.size(), t.all_air ? 4u : 2u);
            const AirState& first_in = *air().model().states().get(made[t.all_air ? 2 : 0]->from_id);
            // The reference: 3600 m³/h at the state entering the first coil.
            const double m = 1.0 / volume_m3kg(first_in.dry_bulb, first_in.humidity_ratio / 1000.0, p);
            for (std::size_t i = t.all_air ? 2 : 0; i < made.size(); ++i) {
                EXPECT_NEAR(made[i]->mass_flow_kgs, made[t.all_air ? 2 : 0]->mass_flow_kgs, 1e-9) << made[i]->name.toStdString();
                EXPECT_NEAR(made[i]->mass_flow_kgs, m, 2e-4 * m) << made[i]->name.toStdString();
            }
            if (t.all_air) {
                EXPECT_NEAR(made[0]->mass_flow_kgs + made[1]->mass_flow_kgs, made[2]->mass_flow_kgs, 1e-9);
                EXPECT_NEAR(made[0]->mass_flow_kgs, 0.3 * made[2]->mass_flow_kgs, 1e-9);
            }
            if (std::string(file) == "chicago.epw" && std::string(t.key) == "summer_all_air") {
                const AirState& coil = *air().model().states().get(made[3]->from_id);
                const double reheat = m * (1.006 + 1.86 * coil.humidity_ratio / 1000.0) * (18.0 - 12.5);
                EXPECT_NEAR(made[3]->results->q_sens_kw, reheat, 0.01 * reheat);
                const double at_own_inlet = reheat / m / volume_m3kg(coil.dry_bulb, coil.humidity_ratio / 1000.0, p);
                std::printf("[ figures ] chicago summer all-air reheat %.3f kW, one-mass-flow load %.3f kW, "
                            "3600 m3/h at the reheat's own inlet %.3f kW\n",
                            made[3]->results->q_sens_kw, reheat, at_own_inlet);
            }
            for (const Process* proc : made) {
                std::printf("[ figures ] %s %s %s: %.6f kg/s, %.1f m3/h\n", file, t.key, proc->name.toUtf8().constData(),
                            proc->mass_flow_kgs, proc->air_flow_m3h);
            }
        }
    }
    // The book states the basis of each template's flow: the points of both years stay.
    const nlohmann::ordered_json context = air()._report_context();
    ASSERT_TRUE(context.contains("模板风量基准"));
    const QString basis = QString::fromStdString(context["模板风量基准"].get<std::string>());
    EXPECT_EQ(basis.count(u"总风量 3600 m³/h 按混合风状态计"_s), 4) << basis.toStdString();
    EXPECT_EQ(basis.count(u"总风量 3600 m³/h 按室外新风状态计"_s), 4) << basis.toStdString();
}

// The figures of one supply stream as the model stands, each process's dry air read from its
// volume flow at its own inlet.
struct StreamFigures {
    double branches = 0.0, outdoor_share = 0.0;
    std::vector<double> chain;  // coil, reheat
};

// The summer all-air system of a design point and a return point at 26 °C / 60 %, its outdoor
// point dragged on the chart, typed in the table and synced back: after each, every process of
// the supply stream carries the mix's dry air, the outdoor share by mass is the template's, the
// coil load is that dry air times its enthalpy drop, and the book's basis line states it. A
// stream made inconsistent on purpose fails the check with its error in the book and loses the
// basis line. (Before, the outdoor branch kept its volume at its moved inlet, the reheat another
// mass, the share drifted from 30 % and the check and the book's line still said one mass.)
TEST_F(AirNumbersInWindowTest, EveryProcessOfTheStreamCarriesTheMixsDryAirAfterADragAnEditAndASync) {
    open("chicago.epw");
    const std::int64_t outdoor = made_by("btn_design_s");
    const AirState design = *air().model().states().get(outdoor);
    const std::int64_t back = typed(26.0, 60.0);
    const std::vector<Process*> made = generate("summer_all_air", {outdoor, back});
    ASSERT_EQ(made.size(), 4u);
    const std::int64_t mixed = made[0]->to_id;
    const auto figures = [&] {
        StreamFigures f;
        const auto dry_air = [&](const Process& proc) {
            return proc.air_flow_m3h / 3600.0 / air().model().states().get(proc.from_id)->specific_volume;
        };
        f.branches = dry_air(*made[0]) + dry_air(*made[1]);
        f.outdoor_share = dry_air(*made[0]) / f.branches;
        f.chain = {dry_air(*made[2]), dry_air(*made[3])};
        return f;
    };
    const auto basis_line = [&] {
        const nlohmann::ordered_json context = air()._report_context();
        return context.contains("模板风量基准") ? QString::fromStdString(context["模板风量基准"].get<std::string>()) : QString();
    };
    const auto expect_one_stream = [&](const char* after) {
        SCOPED_TRACE(after);
        const StreamFigures f = figures();
        const AirState& mix = *air().model().states().get(mixed);
        for (std::size_t i = 0; i < f.chain.size(); ++i) {
            EXPECT_NEAR(f.chain[i], f.branches, 1e-9 * f.branches) << made[2 + i]->name.toStdString();
            EXPECT_NEAR(made[2 + i]->mass_flow_kgs, f.branches, 1e-9 * f.branches) << "the result's own dry air";
        }
        EXPECT_NEAR(f.outdoor_share, 0.3, 1e-9);
        EXPECT_NEAR(mix.air_flow_m3h / 3600.0 / mix.specific_volume, f.branches, 1e-9 * f.branches);
        // ṁ·Δh, the enthalpies from the formulas on the states' own values.
        const AirState& coil = *air().model().states().get(made[2]->to_id);
        const double dh = enthalpy_kjkg(coil.dry_bulb, coil.humidity_ratio / 1000.0) - enthalpy_kjkg(mix.dry_bulb, mix.humidity_ratio / 1000.0);
        EXPECT_NEAR(made[2]->results->q_total_kw, f.branches * dh, 0.002 * std::abs(f.branches * dh));
        EXPECT_NEAR(made[2]->results->q_total_kw, f.branches * (coil.enthalpy - mix.enthalpy), 1e-9 * std::abs(f.branches * dh));
        // The book's line states that dry air, at the mix's volume, with the template's share.
        const QString line = basis_line();
        EXPECT_TRUE(line.contains(u"按混合风状态计 = 干空气 "_s + text_format::qfixed(f.branches, 4) + u" kg/s，新风占 30.0%（按干空气质量），各过程沿程相同"_s))
            << line.toStdString();
        EXPECT_TRUE(line.contains(u"总风量 "_s + text_format::qfixed(f.branches * mix.specific_volume * 3600.0, 0) + u" m³/h"_s)) << line.toStdString();
        w<QPushButton>("btn_validate")->click();
        EXPECT_TRUE(prompts->last().text.startsWith(u"校验通过"_s)) << prompts->last().text.toStdString();
        std::printf("[ figures ] %s: branches %.6f + %.6f = %.6f kg/s (outdoor %.4f %%), coil %.6f, reheat %.6f kg/s; coil %.3f kW; "
                    "outdoor %.2f °C / %.2f g/kg\n[ figures ] book: %s\n",
                    after, f.branches * f.outdoor_share, f.branches * (1 - f.outdoor_share), f.branches, 100 * f.outdoor_share,
                    f.chain[0], f.chain[1], made[2]->results->q_total_kw, air().model().states().get(outdoor)->dry_bulb,
                    air().model().states().get(outdoor)->humidity_ratio, line.toUtf8().constData());
    };
    expect_one_stream("made");
    const double before = figures().branches;

    // Dragged through the chart's mouse events to about 4 °C and 3 g/kg above the design point.
    ASSERT_TRUE(chart_drawn());
    const AirPageChart probe{air()};
    const double t_to = design.dry_bulb + 4.0, w_to = design.humidity_ratio + 3.0;
    mouse(QEvent::MouseButtonPress, probe.pixel_of(design), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, probe.pixel_at(design.dry_bulb + 2.0, design.humidity_ratio + 1.5), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, probe.pixel_at(t_to, w_to), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, probe.pixel_at(t_to, w_to), Qt::LeftButton, Qt::NoButton);
    EXPECT_NEAR(air().model().states().get(outdoor)->dry_bulb, t_to, 0.2);
    EXPECT_NEAR(air().model().states().get(outdoor)->humidity_ratio, w_to, 0.1);
    EXPECT_NEAR(air().model().states().get(mixed)->humidity_ratio,
                0.3 * air().model().states().get(outdoor)->humidity_ratio + 0.7 * air().model().states().get(back)->humidity_ratio, 1e-6)
        << "the mix moves by the share of dry air";
    expect_one_stream("dragged");
    EXPECT_NEAR(figures().branches, before, 1e-9 * before) << "the stream keeps the dry air it was given; the mix's volume follows its state";
    air().export_calculation_to(test::output_path(u"calculation_book"_s, u"stream_dragged.pdf"_s));

    // Typed in the table: the outdoor dry bulb one degree lower.
    const int row = state_row(outdoor);
    ASSERT_GE(row, 0);
    ASSERT_TRUE(test::commit_entry(*table("tbl_state"), row, 3, text_format::qfixed_shown(t_to - 1.0, 1)));
    EXPECT_NEAR(air().model().states().get(outdoor)->dry_bulb, t_to - 1.0, 0.06);
    expect_one_stream("typed");

    // Synced back to the design point of the year.
    pick({outdoor});
    ASSERT_TRUE(w<QPushButton>("btn_sync_selected_source")->isEnabled()) << "the moved point asks to be synced";
    prompts->answers.push_back(QMessageBox::Yes);
    w<QPushButton>("btn_sync_selected_source")->click();
    EXPECT_NEAR(air().model().states().get(outdoor)->dry_bulb, design.dry_bulb, 1e-9);
    EXPECT_NEAR(air().model().states().get(outdoor)->humidity_ratio, design.humidity_ratio, 1e-9);
    expect_one_stream("synced");
    EXPECT_NEAR(figures().branches, before, 1e-9 * before) << "back where it was made";

    // Made inconsistent on purpose: the reheat carrying 1 % more than the coil.
    made[3]->air_flow_m3h *= 1.01;
    w<QPushButton>("btn_validate")->click();
    EXPECT_TRUE(w<QLabel>("lbl_validation")->text().startsWith(u"校验发现：1 个错误"_s)) << w<QLabel>("lbl_validation")->text().toStdString();
    QTemporaryDir dir;
    const CalculationBook book = air().export_calculation_to(dir.filePath(u"book.html"_s));
    const auto error = std::find_if(book.issues.begin(), book.issues.end(), [](const ValidationIssue& i) { return i.code == u"stream_mass_flow"; });
    ASSERT_NE(error, book.issues.end());
    EXPECT_EQ(error->severity, u"error"_s);
    EXPECT_EQ(error->scope, u"过程 再热"_s);
    std::printf("[ figures ] inconsistent: %s\n", error->message.toUtf8().constData());
    EXPECT_TRUE(basis_line().isEmpty()) << "a line that no longer holds is not printed";
    air().export_calculation_to(test::output_path(u"calculation_book"_s, u"stream_inconsistent.pdf"_s));
}

// The return point of a summer all-air system dragged on the chart: the mixed point follows to
// the dry-air-weighted mix of its two branches, the coil load is that of the moved mix, the
// table shows it, and the check passes with no mixing error; a mixed point typed off its
// branches fails the check with its error in the book. (Before, the mix stayed, the book showed
// the return branch drying the air, and the check passed.)
TEST_F(AirNumbersInWindowTest, AMixFollowsADraggedInletAndTheCheckBalancesIt) {
    open("chicago.epw");
    const double p = air().model().pressure_kpa();
    const std::int64_t outdoor = made_by("btn_design_s");
    const std::int64_t back = typed(26.0, 60.0);
    const std::vector<Process*> made = generate("summer_all_air", {outdoor, back});
    ASSERT_EQ(made.size(), 4u);
    const std::int64_t mixed = made[0]->to_id;
    Process& cooling = *made[2];
    ASSERT_EQ(cooling.from_id, mixed);
    const double load_before = cooling.results->q_total_kw;

    ASSERT_TRUE(chart_drawn());
    const AirPageChart probe{air()};
    const double w_target = 1000.0 * w_of_pw(0.84 * sat_pressure_kpa(23.1), p);
    mouse(QEvent::MouseButtonPress, probe.pixel_of(*air().model().states().get(back)), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, probe.pixel_at(24.5, 13.8), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, probe.pixel_at(23.1, w_target), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, probe.pixel_at(23.1, w_target), Qt::LeftButton, Qt::NoButton);

    const AirState& ra = *air().model().states().get(back);
    const AirState& oa = *air().model().states().get(outdoor);
    const AirState& mix = *air().model().states().get(mixed);
    EXPECT_NEAR(ra.dry_bulb, 23.1, 0.2);
    EXPECT_NEAR(ra.humidity_ratio, w_target, 0.1);
    // Each branch's dry air read from its volume flow at its own inlet.
    const double m_oa = made[0]->air_flow_m3h / 3600.0 / volume_m3kg(oa.dry_bulb, oa.humidity_ratio / 1000.0, p);
    const double m_ra = made[1]->air_flow_m3h / 3600.0 / volume_m3kg(ra.dry_bulb, ra.humidity_ratio / 1000.0, p);
    const double m = m_oa + m_ra;
    const double w_mix = (m_oa * oa.humidity_ratio + m_ra * ra.humidity_ratio) / m;
    const double h_mix = (m_oa * enthalpy_kjkg(oa.dry_bulb, oa.humidity_ratio / 1000.0) +
                          m_ra * enthalpy_kjkg(ra.dry_bulb, ra.humidity_ratio / 1000.0)) / m;
    EXPECT_NEAR(mix.humidity_ratio, w_mix, 1e-6);
    EXPECT_NEAR(enthalpy_kjkg(mix.dry_bulb, mix.humidity_ratio / 1000.0), h_mix, 0.02);
    EXPECT_GT(mix.humidity_ratio, ra.humidity_ratio) << "outdoor air at " << oa.humidity_ratio << " g/kg raises the mix";
    const AirState& coil = *air().model().states().get(cooling.to_id);
    const double m_coil = cooling.air_flow_m3h / 3600.0 / volume_m3kg(mix.dry_bulb, mix.humidity_ratio / 1000.0, p);
    EXPECT_NEAR(m_coil, m, 2e-4 * m) << "the coil carries the branches' dry air";
    const double load = m_coil * (enthalpy_kjkg(coil.dry_bulb, coil.humidity_ratio / 1000.0) - h_mix);
    EXPECT_NEAR(cooling.results->q_total_kw, load, 0.002 * std::abs(load));
    EXPECT_LT(cooling.results->q_total_kw, load_before - 1.0) << "the moved mix is moister: more to cool";
    std::printf("[ figures ] chicago summer all-air coil load %.2f kW, with the return point at 23.1 °C / 84 %% %.2f kW\n",
                -load_before, -cooling.results->q_total_kw);
    EXPECT_EQ(cell("tbl_state", mixed, 3), text_format::qfixed_shown(mix.dry_bulb, 1)) << "the table shows the moved mix";

    w<QPushButton>("btn_validate")->click();
    EXPECT_TRUE(w<QLabel>("lbl_validation")->text().startsWith(u"校验通过"_s)) << w<QLabel>("lbl_validation")->text().toStdString();
    QTemporaryDir dir;
    const QString book_path = dir.filePath(u"book.html"_s);
    const auto has_mixing_error = [](const CalculationBook& book) {
        return std::any_of(book.issues.begin(), book.issues.end(), [](const ValidationIssue& i) {
            return i.severity == u"error" && i.code.startsWith(u"mixing_") && i.scope.contains(u"混合点"_s);
        });
    };
    EXPECT_FALSE(has_mixing_error(air().export_calculation_to(book_path)));
    const QString basis = QString::fromStdString(air()._report_context()["模板风量基准"].get<std::string>());
    EXPECT_FALSE(basis.contains(u"送风 送风"_s)) << basis.toStdString();

    // The mixed point typed 3 °C warmer than its branches make it: a state put by hand stays
    // where it was put, and the check says it no longer balances.
    QTableView* states = table("tbl_state");
    const int row = state_row(mixed);
    ASSERT_GE(row, 0);
    const double typed_tdb = mix.dry_bulb + 3.0;
    test::commit_entry(*states, row, 3, text_format::qfixed_shown(typed_tdb, 1));  // as the cell's editor commits it
    ASSERT_NEAR(air().model().states().get(mixed)->dry_bulb, typed_tdb, 0.06);
    w<QPushButton>("btn_validate")->click();
    EXPECT_TRUE(w<QLabel>("lbl_validation")->text().contains(u"个错误"_s));
    EXPECT_FALSE(w<QLabel>("lbl_validation")->text().startsWith(u"校验发现：0 个错误"_s))
        << w<QLabel>("lbl_validation")->text().toStdString();
    EXPECT_TRUE(has_mixing_error(air().export_calculation_to(book_path)));
    air().export_calculation_to(test::output_path(u"calculation_book"_s, u"mix_made_inconsistent.pdf"_s));
}

// A dragged design point and a dragged EPW point no longer claim their source: the table, the
// inspector and the book say they were moved by hand, and a sync brings them back.
TEST_F(AirNumbersInWindowTest, DraggedSourcePointsSayTheyWereMovedByHand) {
    open("tokyo.epw");
    const std::int64_t design = made_by("btn_design_s");
    w<QComboBox>("cb_month")->setCurrentIndex(6);
    w<QComboBox>("cb_hour")->setCurrentIndex(14);
    const std::int64_t hour = made_by("btn_import_hour");
    const std::int64_t room = typed(26.0, 50.0);
    pick({design, room});
    w<QPushButton>("btn_create_proc")->click();
    const std::int64_t process = *air().model().processes().selected_id();

    ASSERT_TRUE(chart_drawn());
    const auto drag = [&](std::int64_t id, double dt) {
        const AirPageChart probe{air()};
        const AirState& s = *air().model().states().get(id);
        const QPointF from = probe.pixel_of(s), to = probe.pixel_at(s.dry_bulb + dt, s.humidity_ratio - 1.0);
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    };
    const double design_t = air().model().states().get(design)->dry_bulb, hour_t = air().model().states().get(hour)->dry_bulb;
    drag(design, 2.5);
    drag(hour, -3.0);
    const QString reason = u"[需同步：已手动移动，不再等于来源数值]｜"_s;
    CalculationBook book = air().export_calculation_to(test::output_path(u"calculation_book"_s, u"moved_by_hand.pdf"_s));
    for (const std::int64_t id : {design, hour}) {
        SCOPED_TRACE(air().model().states().get(id)->name.toStdString());
        EXPECT_TRUE(cell("tbl_state", id, 2).endsWith(u"（需同步）"_s)) << cell("tbl_state", id, 2).toStdString();
        const QString source = QString::fromStdString(book.states[std::size_t(state_row(id))]["来源"].get<std::string>());
        EXPECT_TRUE(source.startsWith(reason)) << source.toStdString();
        EXPECT_TRUE(std::any_of(book.issues.begin(), book.issues.end(), [&](const ValidationIssue& i) {
            return i.code == u"stale_epw_state" && i.scope.endsWith(air().model().states().get(id)->name) && i.message.startsWith(u"该点已被手动移动"_s);
        }));
    }
    EXPECT_TRUE(hvac_report::source_detail(*air().model().states().get(design)).contains(u"当前EPW重算｜夏季设计点 0.4%"_s));
    // The inspector of the process from the moved design point.
    air().model().processes().select(process);
    w<QPushButton>("btn_validate")->click();
    EXPECT_TRUE(w<QLabel>("ins_proc")->text().contains(u"夏季设计点 0.4%（需同步：已手动移动，不再等于来源数值）"_s))
        << w<QLabel>("ins_proc")->text().toStdString();
    // The check counts the two moved points' warnings: it never passes over them bare.
    EXPECT_FALSE(w<QLabel>("lbl_validation")->text().startsWith(u"校验通过："_s)) << w<QLabel>("lbl_validation")->text().toStdString();

    prompts->answers.push_back(QMessageBox::Yes);
    w<QPushButton>("btn_sync_all_sources")->click();
    EXPECT_NEAR(air().model().states().get(design)->dry_bulb, design_t, 1e-9);
    EXPECT_NEAR(air().model().states().get(hour)->dry_bulb, hour_t, 1e-6);
    for (const std::int64_t id : {design, hour}) {
        EXPECT_FALSE(cell("tbl_state", id, 2).contains(u"需同步"_s));
        EXPECT_FALSE(air().model().states().get(id)->meta.contains("moved_by_hand"));
    }
}

// The check's message names what it passes with: a pass beside warnings counts them and lists
// them, as the book does; only a model without findings passes bare.
TEST_F(AirNumbersInWindowTest, TheChecksMessageNamesTheWarningsItPassesWith) {
    open("chicago.epw");
    w<QPushButton>("btn_validate")->click();
    EXPECT_EQ(prompts->last().text, u"校验通过：未发现过程方向、饱和边界或拓扑异常。"_s);
    // A heating that also humidifies: its kind's warning and the direction warning.
    const std::int64_t a = typed(20.0, 40.0), b = typed(30.0, 30.0);
    pick({a, b});
    w<QComboBox>("cb_ptype")->setCurrentIndex(w<QComboBox>("cb_ptype")->findData(u"HEATING"_s));
    w<QPushButton>("btn_create_proc")->click();
    w<QPushButton>("btn_validate")->click();
    QTemporaryDir dir;
    const CalculationBook book = air().export_calculation_to(dir.filePath(u"book.html"_s));
    ASSERT_FALSE(book.issues.empty());
    ASSERT_TRUE(std::none_of(book.issues.begin(), book.issues.end(), [](const ValidationIssue& i) { return i.severity == u"error"; }));
    const QString text = prompts->last().text;
    EXPECT_TRUE(text.startsWith(u"校验通过（%1 条警告）"_s.arg(book.issues.size()))) << text.toStdString();
    for (const ValidationIssue& i : book.issues) EXPECT_TRUE(text.contains(i.message)) << i.message.toStdString();
    EXPECT_EQ(w<QLabel>("lbl_validation")->text(), text.section(u'\n', 0, 0));
}

// After a project load the hint counts the points that need a sync now, not those of the model
// the project replaced: a project without points leaves no count and both sync buttons off.
TEST_F(AirNumbersInWindowTest, AfterAProjectLoadTheSyncHintCountsThePointsOfNow) {
    open("chicago.epw");
    QTemporaryDir dir;
    const QString empty = dir.filePath(u"empty.tvl"_s);
    ASSERT_TRUE(window->session().save_to(empty));
    open("tokyo.epw");
    made_by("btn_design_s");
    made_by("btn_design_w");
    open("chicago.epw");
    ASSERT_TRUE(w<QLabel>("proc_hint")->text().contains(u"2个从EPW导入的状态点"_s)) << w<QLabel>("proc_hint")->text().toStdString();
    window->load_project(empty, false);
    ASSERT_EQ(air().model().states().size(), 0u);
    EXPECT_FALSE(w<QLabel>("proc_hint")->text().contains(u"需同步"_s)) << w<QLabel>("proc_hint")->text().toStdString();
    EXPECT_FALSE(w<QPushButton>("btn_sync_selected_source")->isEnabled());
    EXPECT_FALSE(w<QPushButton>("btn_sync_all_sources")->isEnabled());
}

// SHR is what the loads give, a load that rounds to zero shows no sign, and the book lists each
// finding once, in Chinese, on a real year's summer and winter systems.
TEST_F(AirNumbersInWindowTest, RatiosSignsAndFindingsAddUp) {
    open("chicago.epw");
    const std::int64_t summer = made_by("btn_design_s");
    generate("summer_all_air", {summer, typed(26.0, 50.0)});
    const std::int64_t winter = made_by("btn_design_w");
    generate("winter_all_air", {winter, typed(20.0, 40.0)});
    // A humidification that also heats, and a drying that also cools: no nominal 0 or 1.
    const std::int64_t warm = typed(30.0, 80.0);
    const std::int64_t cooler = typed(22.0, 30.0);
    pick({warm, cooler});
    auto* kinds = w<QComboBox>("cb_ptype");
    kinds->setCurrentIndex(kinds->findData(u"DEHUMIDIFICATION"_s));
    w<QPushButton>("btn_create_proc")->click();
    // A "heating" that also humidifies by 3 g/kg: one fault, one finding.
    pick({typed(20.0, 50.0), typed(30.0, 40.0)});
    kinds->setCurrentIndex(kinds->findData(u"HEATING"_s));
    w<QPushButton>("btn_create_proc")->click();
    const QString wrong = u"过程 "_s + air().model().processes().all().back()->name;

    const auto number = [](const QString& text) { return text.toDouble(); };
    for (const Process* proc : air().model().processes().all()) {
        SCOPED_TRACE(proc->name.toStdString());
        const QString qs = cell("tbl_proc", proc->id, 7), ql = cell("tbl_proc", proc->id, 8), qt = cell("tbl_proc", proc->id, 9);
        for (const QString& text : {qs, ql, qt}) EXPECT_FALSE(text.startsWith(u"-0.00"_s)) << text.toStdString();
        const QString shr = cell("tbl_proc", proc->id, 11);
        if (proc->type == u"MIXING") {
            EXPECT_EQ(shr, u"—"_s);
            continue;
        }
        // From the loads the row shows, to the two decimals it shows them with.
        EXPECT_NEAR(number(shr), std::abs(number(qs)) / std::abs(number(qt)), 0.01) << shr.toStdString();
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(u"book.html"_s);
    const CalculationBook book = air().export_calculation_to(path);
    std::set<std::pair<std::string, std::string>> seen;
    for (const nlohmann::ordered_json& row : hvac_report::issue_rows(book)) {
        const std::string severity = row["级别"].get<std::string>();
        EXPECT_TRUE(severity == "警告" || severity == "错误") << severity;
        EXPECT_TRUE(seen.emplace(row["范围"].get<std::string>(), row["说明"].get<std::string>()).second)
            << "twice: " << row["说明"].get<std::string>();
    }
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [&](const auto& issue) { return issue.first == wrong.toStdString(); }), 1);
    QFile html(path);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(html.readAll());
    EXPECT_FALSE(text.contains(u"<td>-0.000</td>"_s));
    EXPECT_FALSE(text.contains(u"<td>warning</td>"_s) || text.contains(u"<td>error</td>"_s));
}

// In IP the state table reads a state's enthalpy as an IP chart does, from dry air at 0 °F:
// h = 0.240·t + W·(1061 + 0.444·t) Btu/lb, not the SI value scaled; its Δh only scales.
TEST_F(AirNumbersInWindowTest, InchPoundEnthalpyIsOnTheInchPoundDatum) {
    open("chicago.epw");
    const std::int64_t a = typed(32.2, 58.0);
    const std::int64_t b = typed(24.0, 50.0);
    pick({a, b});
    w<QPushButton>("btn_create_proc")->click();
    auto* units = w<QComboBox>("cb_units");
    units->setCurrentIndex(units->findData(u"IP"_s));
    const auto h_ip = [&](std::int64_t id) {
        const AirState& s = *air().model().states().get(id);
        const double t_f = s.dry_bulb * 1.8 + 32.0, w_kg = s.humidity_ratio / 1000.0;
        return 0.240 * t_f + w_kg * (1061.0 + 0.444 * t_f);
    };
    EXPECT_NEAR(cell("tbl_state", a, 6).toDouble(), h_ip(a), 0.05);
    EXPECT_NEAR(cell("tbl_state", b, 6).toDouble(), h_ip(b), 0.05);
    const Process& proc = *air().model().processes().all().back();
    EXPECT_NEAR(cell("tbl_proc", proc.id, 6).toDouble(), h_ip(b) - h_ip(a), 0.05);
}

// tokyo.epw's station pressures (93 kPa) contradict its 6 m: the page computes at the elevation's
// pressure, and so does every value its summer design point combines. The expectation: the 0.4 %
// dry bulb of the file's own hours, the mean of their wet bulbs at that pressure, and the humidity
// ratio of the two at that pressure (16.02 g/kg; mixing the two pressures gave 15.71).
TEST_F(AirNumbersInWindowTest, SummerDesignPointIsSolvedAtOnePressure) {
    for (const char* file : {"tokyo.epw", "chicago.epw"}) {
        SCOPED_TRACE(file);
        open(file);
        const EPWData& data = *window->epw;
        const double p = air().model().pressure_kpa();
        const Eigen::ArrayXd tdb = epw_io::clean_values(u"drybulb", data.get(u"drybulb"));
        const Eigen::ArrayXd rh = epw_io::clean_values(u"rh", data.get(u"rh"));
        std::vector<double> valid;
        for (const double t : tdb) {
            if (std::isfinite(t)) valid.push_back(t);
        }
        const double design_db = percentile(valid, 99.6);
        double sum = 0.0;
        int hours = 0;
        for (Eigen::Index i = 0; i < data.n_rows; ++i) {
            if (!(tdb[i] >= design_db) || !std::isfinite(rh[i])) continue;
            sum += wet_bulb(tdb[i], rh[i], p);
            ++hours;
        }
        const double w = 1000.0 * w_of_wet_bulb(design_db, sum / hours, p);
        if (std::string(file) == "tokyo.epw") {
            EXPECT_NEAR(w, 16.02, 0.01);
        }
        const AirState& point = *air().model().states().get(made_by("btn_design_s"));
        EXPECT_NEAR(point.dry_bulb, design_db, 1e-9);
        EXPECT_NEAR(point.pressure_kPa, p, 1e-12);
        EXPECT_NEAR(point.humidity_ratio, w, 0.005);
        EXPECT_NEAR(point.wet_bulb, sum / hours, 0.01);
    }
}

// A file that holds no design day (a STAT report, the weather file itself) is no DDY: it is
// refused in a box that says why, and the good DDY imported before stays, with its days and its
// status line; the same for a file that is no STAT report.
TEST_F(AirNumbersInWindowTest, ImportsThatAreNoSuchFileKeepWhatWasImported) {
    open("chicago.epw");
    prompts->files = {files.at("chicago.stat"), files.at("chicago.ddy")};
    w<QPushButton>("btn_import_stat")->click();
    w<QPushButton>("btn_import_ddy")->click();
    ASSERT_TRUE(air().ddy_bundle());
    ASSERT_TRUE(air().stat_bundle());
    const QString kept_ddy = air().ddy_bundle()->sha256, kept_stat = air().stat_bundle()->sha256;
    const int days = w<QComboBox>("cb_design_condition")->count();
    const QString line = status();
    ASSERT_GT(days, 0);

    QTemporaryDir dir;
    const QString empty = dir.filePath(u"empty.ddy"_s);
    QFile(empty).open(QIODevice::WriteOnly);
    struct Attempt {
        const char* button;
        QString path;
        QString title, says;
    };
    const Attempt attempts[] = {
        {"btn_import_ddy", files.at("chicago.stat"), u"DDY导入失败"_s, u"没有任何设计日"_s},
        {"btn_import_ddy", files.at("chicago.epw"), u"DDY导入失败"_s, u"没有任何设计日"_s},
        {"btn_import_ddy", empty, u"DDY导入失败"_s, u"没有任何设计日"_s},
        {"btn_import_stat", files.at("chicago.ddy"), u"STAT导入失败"_s, u"不是 STAT 文件"_s},
        {"btn_import_stat", files.at("chicago.epw"), u"STAT导入失败"_s, u"不是 STAT 文件"_s},
    };
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(std::string(a.button) + " " + a.path.toStdString());
        const std::size_t boxes = prompts->boxes.size();
        prompts->files = {a.path};
        w<QPushButton>(a.button)->click();
        ASSERT_EQ(prompts->boxes.size(), boxes + 1);
        EXPECT_EQ(prompts->last().title, a.title);
        EXPECT_TRUE(prompts->last().text.contains(a.says)) << prompts->last().text.toStdString();
        EXPECT_TRUE(prompts->last().text.contains(u"已保留此前导入的"_s)) << prompts->last().text.toStdString();
        EXPECT_EQ(air().ddy_bundle()->sha256, kept_ddy);
        EXPECT_EQ(air().stat_bundle()->sha256, kept_stat);
        EXPECT_EQ(w<QComboBox>("cb_design_condition")->count(), days);
        EXPECT_EQ(status(), line);
    }
}

// Twelve monthly cooling days, in the layout published for many stations, beside one annual day:
// the annual day is compared with the year's 0.4 % dry bulb of the file's own hours, the monthly
// ones with nothing (they once met the annual 1 %: "最大干球差 25.5 °C"), and the status line and
// the book say how many were left out and why.
TEST_F(AirNumbersInWindowTest, MonthlyDesignDaysAreLeftOutOfTheComparison) {
    open("chicago.epw");
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto day = [](const QString& name, int month, double db, double wb) {
        return u"SizingPeriod:DesignDay,\n  %1,\n  %2, 21, SummerDesignDay, %3, 8.0, DefaultMultipliers, , Wetbulb, %4,"
               " , , , , 98934., 4.0, 230;\n"_s.arg(name).arg(month).arg(db).arg(wb);
    };
    QString text = u"Site:Location,\n  Chicago Ohare Intl Ap, 41.98, -87.92, -6.0, 201.0;\n"_s;
    for (int m = 1; m <= 12; ++m) {
        const double db = 5.0 + 27.0 * std::sin(3.14159265 * (m - 0.5) / 12.0);
        text += day(u"Cooling Design Day %1 5% Condns DB=>MCWB"_s.arg(QString::fromLatin1(months[m - 1])), m, db, db - 6.0);
    }
    text += day(u"Chicago Ohare Intl Ap Ann Clg .4% Condns DB=>MWB"_s, 7, 33.3, 23.7);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"monthly.ddy"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();

    prompts->files = {path};
    w<QPushButton>("btn_import_ddy")->click();
    ASSERT_TRUE(air().ddy_bundle());
    ASSERT_EQ(air().ddy_bundle()->conditions.size(), 13u);

    const EPWData& data = *window->epw;
    std::vector<double> valid;
    for (const double t : epw_io::clean_values(u"drybulb", data.get(u"drybulb"))) {
        if (std::isfinite(t)) valid.push_back(t);
    }
    const double delta = std::abs(33.3 - percentile(valid, 99.6));
    EXPECT_TRUE(status().endsWith(u" · 与当前单年EPW对照 1 项，最大干球差 %1°C；另有 12 个设计日未对照：12 个为月设计日（当前EPW设计结果只有全年值）"_s
                                      .arg(text_format::qfixed(delta, 1))))
        << status().toStdString();
    const nlohmann::ordered_json context = air()._report_context();
    EXPECT_EQ(context["DDY-EPW对照"],
              u"1项，最大干球差 %1°C；另有 12 个设计日未对照：12 个为月设计日（当前EPW设计结果只有全年值）"_s
                  .arg(text_format::qfixed(delta, 2))
                  .toStdString());
}

}  // namespace
}  // namespace tavoline

namespace tavoline {
namespace {

// A summer all-air system walked through as an engineer works it, by the chart's mouse and the
// table's keys: after every step the check line, the box of 校验系统 and the book count the same
// findings, the mix is where its own last move put it, and 删除选中点 names what is highlighted.
class AirWalkInWindowTest : public AirNumbersInWindowTest {
protected:
    struct Count {
        int errors = 0, warnings = 0;
        bool operator==(const Count&) const = default;
    };
    static Count of(const std::vector<ValidationIssue>& findings) {
        Count c;
        for (const ValidationIssue& f : findings) (f.severity == u"error" ? c.errors : c.warnings)++;
        return c;
    }
    // The check line, the check's box and the book, each read where the user reads it.
    void expect_claims_agree(const char* step) {
        SCOPED_TRACE(step);
        const QString line = w<QLabel>("lbl_validation")->text();
        w<QPushButton>("btn_validate")->click();
        EXPECT_EQ(prompts->last().text.section(u'\n', 0, 0), line) << "the line before the check already said it";
        QTemporaryDir dir;
        const CalculationBook book = air().export_calculation_to(dir.filePath(u"book.html"_s));
        const Count c = of(book.issues);
        QString expected = u"校验通过：未发现"_s;
        if (c.errors > 0) expected = u"校验发现：%1 个错误，%2 个警告"_s.arg(c.errors).arg(c.warnings);
        else if (c.warnings > 0) expected = u"校验通过（%1 条警告）"_s.arg(c.warnings);
        EXPECT_TRUE(line.startsWith(expected)) << line.toStdString();
        EXPECT_EQ(book.summary["校验错误/警告"].get<std::size_t>(), book.issues.size());
    }
    // The ids the state table highlights, ascending.
    std::vector<std::int64_t> highlighted() const {
        std::vector<std::int64_t> ids;
        QTableView* t = table("tbl_state");
        for (const QModelIndex& r : t->selectionModel()->selectedRows()) ids.push_back(*air_handling_tables::row_id(*t, r.row()));
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    void expect_one_selection(std::vector<std::int64_t> ids) {
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(highlighted(), ids);
        EXPECT_EQ(AirPageChart{air()}.ringed(), ids);
        std::vector<std::int64_t> model = air().model().selection();
        std::sort(model.begin(), model.end());
        EXPECT_EQ(model, ids);
    }
    void drag(std::int64_t id, double tdb, double w_gkg) {
        const AirPageChart chart{air()};
        const AirState& s = *air().model().states().get(id);
        mouse(QEvent::MouseButtonPress, chart.pixel_of(s), Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, chart.pixel_at(tdb, w_gkg), Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, chart.pixel_at(tdb, w_gkg), Qt::LeftButton, Qt::NoButton);
    }
    QPointF at(std::int64_t id) const {
        const AirState& s = *air().model().states().get(id);
        return {s.dry_bulb, s.humidity_ratio};
    }
};

TEST_F(AirWalkInWindowTest, EveryClaimFollowsEveryMove) {
    open("chicago.epw");
    const std::int64_t outdoor = made_by("btn_design_s");
    const std::int64_t back = typed(26.0, 55.0);
    const std::vector<Process*> made = generate("summer_all_air", {outdoor, back});
    ASSERT_EQ(made.size(), 4u);
    const std::int64_t mixed = made[0]->to_id, coil = made[2]->to_id;
    ASSERT_TRUE(chart_drawn());
    expect_claims_agree("template");

    // The mix dragged off its mixing line stays there, says so, and the check counts its errors.
    const QPointF solved = at(mixed);
    drag(mixed, solved.x() + 2.0, solved.y() - 0.6);
    const QPointF put = at(mixed);
    EXPECT_GT(put.x(), solved.x() + 1.5);
    EXPECT_TRUE(w<QLabel>("proc_hint")->text().contains(u"不再等于其入口的混合"_s)) << w<QLabel>("proc_hint")->text().toStdString();
    EXPECT_TRUE(w<QLabel>("lbl_validation")->text().startsWith(u"校验发现"_s));
    expect_claims_agree("drag mix");

    // The coil outlet dragged: the mix stays where the user put it.
    const QPointF c = at(coil);
    drag(coil, c.x() + 1.0, c.y() - 0.3);
    EXPECT_EQ(at(mixed), put);
    expect_claims_agree("drag coil outlet");

    // A row edited by keys with another row selected: the edited row is the selection, shown
    // once in the table, on the chart and in the question of 删除选中点.
    pick({outdoor});
    ASSERT_TRUE(test::type_into_cell(*table("tbl_state"), state_row(back), 4, u"48"_s)) << "no cell editor opened";
    EXPECT_NEAR(air().model().states().get(back)->relative_humidity, 48.0, 1e-6);
    expect_one_selection({back});
    EXPECT_EQ(at(mixed), put) << "an inlet's edit leaves a mix the user placed";
    prompts->answers.push_back(QMessageBox::No);
    w<QPushButton>("btn_del_state")->click();
    const QString question = prompts->last().text;
    EXPECT_TRUE(question.contains(air().model().states().get(back)->name)) << question.toStdString();
    for (const std::int64_t other : {outdoor, mixed, coil}) {
        EXPECT_FALSE(question.contains(air().model().states().get(other)->name + u"（"_s)) << question.toStdString();
    }
    EXPECT_EQ(air().model().states().size(), 5u);
    expect_claims_agree("table edit");

    // 同步 puts the held mix back onto its branches; question and status count alike.
    ASSERT_TRUE(w<QPushButton>("btn_sync_all_sources")->isEnabled());
    prompts->answers.push_back(QMessageBox::Yes);
    w<QPushButton>("btn_sync_all_sources")->click();
    const QString asked = prompts->last().text;
    const QString status = w<QLabel>("proc_hint")->text();
    EXPECT_TRUE(asked.contains(u"更新 1 个状态点"_s) && asked.contains(u"直接关联的 3 个"_s)) << asked.toStdString();
    EXPECT_TRUE(status.contains(u"更新 1 个状态点，重算 3 个关联过程"_s)) << status.toStdString();
    EXPECT_NE(at(mixed), put);
    EXPECT_FALSE(air_process::is_held_mix(*air().model().states().get(mixed)));
    EXPECT_EQ(air().model().counts().errors, 0);
    expect_claims_agree("sync");

    // IP: the line and the book agree, and the book speaks IP throughout.
    drag(mixed, at(mixed).x() + 1.5, at(mixed).y());  // a finding with numbers for the book to convert
    auto* units = w<QComboBox>("cb_units");
    units->setCurrentIndex(units->findData(u"IP"_s));
    expect_claims_agree("IP");
    {
        QTemporaryDir dir;
        const CalculationBook book = air().export_calculation_to(dir.filePath(u"book.html"_s));
        ASSERT_FALSE(book.issues.empty());
        for (const ValidationIssue& i : book.issues) {
            for (const char16_t* si : {u"°C", u"g/kg", u"kJ/kg", u"kPa"}) {
                EXPECT_FALSE(i.message.contains(QStringView(si))) << i.message.toStdString();
            }
        }
        EXPECT_TRUE(book.states.front().contains("压力(psia)"));
        EXPECT_TRUE(QString::fromStdString(book.context["参考压力"].get<std::string>()).endsWith(u"psia"_s));
    }

    // Saved and opened again: the ids are renumbered, the references read by name, the mix
    // stays held where it was, and the claims agree.
    const QPointF held_at = at(mixed);
    const QString mix_name = air().model().states().get(mixed)->name;
    const QString upstream = air().model().states().get(outdoor)->name + u", "_s + air().model().states().get(back)->name;
    QTemporaryDir dir;
    const QString project = dir.filePath(u"walk.tvl"_s);
    ASSERT_TRUE(window->session().save_to(project));
    window->load_project(project, false);
    const AirState* reopened = nullptr;
    for (const AirState* s : air().model().states().all()) {
        if (s->name == mix_name) reopened = s;
    }
    ASSERT_NE(reopened, nullptr);
    EXPECT_NEAR(reopened->dry_bulb, held_at.x(), 1e-9);
    EXPECT_TRUE(air_process::is_held_mix(*reopened));
    expect_claims_agree("reopen");
    const CalculationBook book = air().export_calculation_to(dir.filePath(u"again.html"_s));
    const auto row = std::find_if(book.states.begin(), book.states.end(),
                                  [&](const auto& r) { return r["名称"].template get<std::string>() == mix_name.toStdString(); });
    ASSERT_NE(row, book.states.end());
    const QString source = QString::fromStdString((*row)["来源"].get<std::string>());
    EXPECT_TRUE(source.endsWith(u"上游状态 "_s + upstream)) << source.toStdString();
}

}  // namespace
}  // namespace tavoline
