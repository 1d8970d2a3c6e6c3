/*
 * Lets the user choose where the ASHRAE zone comes from and stores that choice on the overview
 * page. The dialog starts from the page's current override, gathers mode, zone, source and
 * edition, and keeps an imported CSV match to itself until OK is pressed. OK passes these to
 * accepted_override, which gives back either a new override or a refusal. Only a new override
 * reaches the page, followed by the log entry from zone_change and a refresh of the zones. An
 * empty override stands for the estimate throughout.
 */
#include "tabs/overview/overview_zone_source.h"

#include "core/errors.h"
#include "core/geoclimate.h"
#include "core/text_format.h"
#include "core/weather_aux.h"
#include "tabs/overview/overview_presenter.h"
#include "tabs/overview/overview_tab.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavoline::overview_zone_source {

using namespace Qt::StringLiterals;
using nlohmann::json;
using overview_state::Override;
using overview_state::text_field;

namespace {

// Takes the place of a zone code in the change log when the override is empty: going from 4A back
// to the estimate logs "4A" before and this text after.
const QString ESTIMATE = u"Tavoline综合推定"_s;
const QString FIELDS_HINT = u"CSV必需列：zone、source、edition；并提供wmo或latitude+longitude。优先精确匹配WMO，否则仅接受25 km内最近坐标。"_s;

}  // namespace

// Works on its arguments alone, so a refusal leaves the page as it was. The estimate needs no
// checks and yields an empty override. Otherwise the zone is checked first, then source and
// edition, where blanks alone count as empty, and in csv mode finally whether there is a matched
// row.
std::variant<Override, Refusal> accepted_override(const Choice& choice, const Override& current) {
    if (choice.mode == u"estimate") return Override{};
    QString zone;
    try {
        zone = climate_zones::normalize_ashrae_zone(choice.zone);
    } catch (const ValueError& e) {
        return Refusal{u"区号无效"_s, e.message()};
    }
    const QString source = choice.source.trimmed(), edition = choice.edition.trimmed();
    if (source.isEmpty() || edition.isEmpty()) return Refusal{u"来源不完整"_s, u"必须填写数据来源和版本/日期。"_s};
    if (choice.mode != u"csv") return Override{overview_state::manual_override(zone, source, edition)};
    // A row imported in this dialog wins over the stored record. The stored one serves only if it
    // came from a CSV itself, so pressing OK in a reopened dialog needs no second import; a manual
    // record has no matched row behind it.
    Override base = choice.pending_match;
    if (!base && current && text_field(*current, "origin") == u"csv") base = current;
    if (!base) return Refusal{u"尚未导入CSV"_s, u"请先导入并匹配站点CSV。"_s};
    (*base)["zone"] = zone.toStdString();
    (*base)["source"] = source.toStdString();
    (*base)["edition"] = edition.toStdString();
    (*base)["origin"] = "csv";
    // The four fields set above replace those of the copied row; its remaining fields stay as they
    // were matched.
    return base;
}

// Compares whole records, not just zones: a new edition under an unchanged 4A still gives an
// entry, with "4A" both before and after. Two empty overrides are equal and give none.
std::optional<ZoneChange> zone_change(const Override& before, const Override& after) {
    if (before == after) return std::nullopt;
    const auto zone = [](const Override& o) { return o ? text_field(*o, "zone") : ESTIMATE; };
    return ZoneChange{zone(before), zone(after), after ? u"用户提供来源；Tavoline未验证为官方站点值"_s : u"恢复综合推定"_s};
}

QString match_note(const json& match) {
    const QString method = text_field(match, "match_method") == u"WMO_EXACT"
                               ? u"WMO精确匹配"_s
                               : u"坐标最近匹配 %1 km"_s.arg(text_format::qfixed(match.value("distance_km", 0.0), 1));
    return u"已匹配CSV第%1行：%2（%3）"_s.arg(match.value("line", 0)).arg(text_field(match, "zone"), method);
}

ZoneSourceDialog::ZoneSourceDialog(OverviewTab& page) : QDialog(&page), page_(page) {
    setObjectName(u"zone_source_dialog"_s);
    setWindowTitle(u"ASHRAE 气候区号来源"_s);
    setMinimumWidth(560);
    auto* column = new QVBoxLayout(this);
    // The layer as the shown classification met it; without one, whether the file is there.
    QString layer_gap = geoclimate::raster_path() ? QString() : QString::fromUtf16(overview_presenter::KOPPEN_LAYER_MISSING);
    // A classification that fails must not keep the dialog from opening; the intro then falls back
    // on the file check above, as it does when there is no classification.
    try {
        if (const auto classification = page.current_classification())
            layer_gap = overview_presenter::koppen_layer_gap(*classification);
    } catch (const TavolineError&) {
        // Data the zones cannot be classified from.
    }
    auto* intro = new QLabel(overview_presenter::zone_source_intro(layer_gap), this);
    intro->setWordWrap(true);
    column->addWidget(intro);

    auto* form = new QFormLayout();
    mode_ = new QComboBox(this);
    mode_->setObjectName(u"mode"_s);
    // The second argument is the key that _mode() returns, accepted_override compares and the
    // stored origin is looked up by, so it must stay the same even if the label changes.
    mode_->addItem(u"Tavoline综合推定（默认）"_s, u"estimate"_s);
    mode_->addItem(u"人工指定（用户提供）"_s, u"manual"_s);
    mode_->addItem(u"CSV站点映射（用户提供）"_s, u"csv"_s);
    zone_ = new QComboBox(this);
    zone_->setObjectName(u"zone"_s);
    zone_->setEditable(false);
    for (const std::string_view code : weather_aux::ASHRAE_VALID_ZONE_CODES)
        zone_->addItem(QString::fromLatin1(code.data(), qsizetype(code.size())));
    source_ = new QLineEdit(this);
    source_->setObjectName(u"source"_s);
    source_->setPlaceholderText(u"例如：项目业主提供的站点表"_s);
    edition_ = new QLineEdit(this);
    edition_->setObjectName(u"edition"_s);
    edition_->setPlaceholderText(u"例如：2025版 / 文件修订日期"_s);
    form->addRow(u"采用方式："_s, mode_);
    form->addRow(u"完整区号："_s, zone_);
    form->addRow(u"数据来源："_s, source_);
    form->addRow(u"版本 / 日期："_s, edition_);
    column->addLayout(form);

    auto* buttons_row = new QHBoxLayout();
    import_ = new QPushButton(u"导入站点区号 CSV 并匹配当前站点…"_s, this);
    import_->setObjectName(u"import_csv"_s);
    template_ = new QPushButton(u"保存CSV模板…"_s, this);
    template_->setObjectName(u"save_template"_s);
    buttons_row->addWidget(import_, 1);
    buttons_row->addWidget(template_);
    column->addLayout(buttons_row);

    note_ = new QLabel(FIELDS_HINT, this);
    note_->setObjectName(u"match_note"_s);
    note_->setWordWrap(true);
    // The note later shows a zone taken from the user's CSV, which must not be interpreted as rich
    // text.
    note_->setTextFormat(Qt::PlainText);
    column->addWidget(note_);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->setObjectName(u"buttons"_s);
    column->addWidget(box);

    const Override& current = page_.ashrae_override_record();
    const QString origin = current ? text_field(*current, "origin") : u"estimate"_s;
    // findData gives -1 for an origin that is not listed, and max turns this into entry 0, the
    // estimate.
    mode_->setCurrentIndex(std::max(0, mode_->findData(origin)));
    if (current) zone_->setCurrentIndex(std::max(0, zone_->findText(text_field(*current, "zone"))));
    source_->setText(current ? text_field(*current, "source") : QString());
    edition_->setText(current ? text_field(*current, "edition") : QString());
    // The mode signal is connected only below, so the first enabling has to be done by hand.
    _update_enabled();

    connect(mode_, &QComboBox::currentIndexChanged, this, [this] { _update_enabled(); });
    connect(import_, &QPushButton::clicked, this, guard::guarded_slot(this, [this] { _import_csv(); }));
    connect(template_, &QPushButton::clicked, this, guard::guarded_slot(this, [this] { _save_template(); }));
    connect(box, &QDialogButtonBox::accepted, this, &ZoneSourceDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &ZoneSourceDialog::reject);
}

QString ZoneSourceDialog::_mode() const { return mode_->currentData().toString(); }

// Zone, source and edition can be edited in manual mode only. In csv mode they display what the
// import filled in, and accept() reads them even while disabled.
void ZoneSourceDialog::_update_enabled() {
    const bool manual = _mode() == u"manual";
    for (QWidget* w : std::initializer_list<QWidget*>{zone_, source_, edition_}) w->setEnabled(manual);
    import_->setEnabled(_mode() == u"csv");
    template_->setEnabled(true);
}

// pending_ and the fields change only after a match, so a cancelled, unreadable or unmatched file
// leaves an earlier import in force.
void ZoneSourceDialog::_import_csv() {
    const QString path = page_.prompts().open_file_name(this, u"导入ASHRAE站点区号映射"_s, QString(), u"CSV (*.csv)"_s);
    if (path.isEmpty()) return;
    std::optional<StationZoneEntry> match;
    try {
        const auto location = page_.main.epw ? page_.main.epw->location : std::nullopt;
        match = climate_zones::match_station_zone(climate_zones::load_station_zone_csv(path), location);
    } catch (const TavolineError& e) {
        page_.prompts().message(this, QMessageBox::Critical, u"CSV无法使用"_s, e.message());
        return;
    }
    if (!match) {
        page_.prompts().message(this, QMessageBox::Warning, u"未匹配"_s, u"没有找到相同WMO，且25 km内没有坐标匹配站点。"_s);
        return;
    }
    pending_ = overview_state::csv_match(*match, QFileInfo(path).fileName());
    // accept() takes zone, source and edition from the widgets and writes them over the matched
    // row, so the widgets must be brought in line with it here.
    zone_->setCurrentIndex(std::max(0, zone_->findText(match->zone)));
    source_->setText(match->source);
    edition_->setText(match->edition);
    note_->setText(match_note(*pending_));
}

// Works in every mode and changes nothing in the dialog. The open station's location is passed
// along when there is one.
void ZoneSourceDialog::_save_template() {
    const QString path = page_.prompts().save_file_name(this, u"保存站点区号CSV模板"_s, u"ashrae_station_zones.csv"_s,
                                                        u"CSV (*.csv)"_s);
    if (path.isEmpty()) return;
    QString written;
    try {
        written = climate_zones::write_station_zone_csv_template(path, page_.main.epw ? page_.main.epw->location : std::nullopt);
    } catch (const TavolineError& e) {
        page_.prompts().message(this, QMessageBox::Critical, u"模板保存失败"_s, e.message());
        return;
    }
    page_.prompts().message(this, QMessageBox::Information, u"模板已保存"_s,
                            u"请填写zone、source、edition后再导入：\n"_s + written);
}

// On a refusal the base class's accept() is not reached, which keeps the dialog open with its
// entries intact.
void ZoneSourceDialog::accept() {
    // Taken before the page's record is replaced, because zone_change needs the old choice
    // afterwards.
    const Override before = page_.ashrae_override_record();
    const auto outcome = accepted_override({_mode(), zone_->currentText(), source_->text(), edition_->text(), pending_}, before);
    if (const auto* refusal = std::get_if<Refusal>(&outcome)) {
        page_.prompts().message(this, QMessageBox::Warning, refusal->title, refusal->text);
        return;
    }
    const Override& after = std::get<Override>(outcome);
    page_.set_ashrae_override(after);
    // An unchanged choice adds no log entry, though the zones are still refreshed and the dialog
    // closes.
    if (const auto change = zone_change(before, after))
        page_.main.record_change(u"设置ASHRAE气候区来源"_s, u"ashrae_climate_zone"_s, 1, change->before, change->after, change->note);
    page_.refresh_zones();
    QDialog::accept();
}

void configure_ashrae_zone(OverviewTab& page) {
    if (!page.main.epw) return;
    // The result of exec() is not needed: accept() has already applied the choice, and cancelling
    // applies nothing.
    ZoneSourceDialog dialog(page);
    dialog.exec();
}

}  // namespace tavoline::overview_zone_source
