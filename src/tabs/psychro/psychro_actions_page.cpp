// PsychroTab: the chart export and the dew-point action, read from the page and handed to
// their modules.

#include "tabs/psychro/psychro_tab.h"

#include "core/errors.h"
#include "tabs/psychro/psychro_dewpoint_action.h"
#include "tabs/psychro/psychro_export.h"
#include "ui/mpl_canvas.h"
#include "ui/prompts.h"

#include <QComboBox>
#include <QRadioButton>

namespace tavoline {

// Describes the plotted data rather than the controls' present state, except for density, which is
// read from its button. Before the first plot, period, hours and pressure keep their defaults.
QString PsychroTab::export_description() const {
    ChartExportFacts facts;
    if (main.epw && main.epw->location) facts.city = main.epw->location->city;
    if (_plot_data) {
        facts.period = _plot_data->period;
        facts.hours = std::int64_t(_plot_data->source_indices.size());
        facts.p_kPa = _plot_data->p_kPa;
    }
    facts.density = rb_density->isChecked();
    return psychro_export::export_description(facts);
}

void PsychroTab::export_chart() {
    const SaveChoice choice =
        prompts().save_file_choice(this, QString::fromUtf16(psychro_export::DIALOG_TITLE),
                                   QString::fromUtf16(psychro_export::PROPOSED_NAME), QString::fromUtf16(psychro_export::FILTERS));
    if (choice.path.isEmpty()) return;
    const ChartExportTarget target = psychro_export::resolve_target(choice.path, choice.filter);
    // Built once, so that the file and the closing message carry the same text.
    const QString description = export_description();

    // Size and resolution come from the canvas on screen; the resolution of the written file is
    // chosen separately through export_quality.
    ChartExportScene scene;
    scene.size_inches = canvas->figure.size_inches();
    scene.dpi = canvas->figure.dpi();
    // Without plotted data the scene keeps its default controls, view and selection, and the
    // figure is still built, possibly from a null dataset.
    if (_plot_data) {
        scene.controls = _plot_data->controls;
        scene.extras = _plot_data->extras;
        if (_ax != nullptr) scene.view = _ax->view();
        scene.selection = _sel_tw;
    }
    // Building and writing share one handler, so a failure in either shows the error and skips
    // both the settings and the success message.
    try {
        const auto figure = psychro_export::build_figure(main.epw.get(), scene);
        psychro_export::write_chart(*figure, target, psychro_export::export_dpi(export_quality->currentIndex()),
                                    description);
    } catch (const TavolineError& e) {
        prompts().message(this, QMessageBox::Critical, QStringLiteral("导出失败"), e.message());
        return;
    }
    // Reached only after a successful write, so a cancelled or failed export does not save the
    // settings.
    _save_chart_settings();
    prompts().message(this, QMessageBox::Information, QStringLiteral("完成"),
                      QStringLiteral("已导出：%1\n\n%2").arg(target.path, description));
}

void PsychroTab::apply_constraint() { psychro_dewpoint_action::apply_constraint(main, prompts(), this); }

}  // namespace tavoline
