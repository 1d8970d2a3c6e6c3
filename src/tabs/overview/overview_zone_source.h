#pragma once
// The dialog through which the user sets the ASHRAE zone: the built-in estimate, a zone of
// their own with its source, or a station-to-zone CSV row matched to the open station.

#include "tabs/overview/overview_state.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <variant>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tavoline {

class OverviewTab;

namespace overview_zone_source {

// A refusal of OK: the warning box to show, the dialog staying open.
struct Refusal {
    QString title;
    QString text;
};

struct Choice {
    QString mode;  // "estimate", "manual" or "csv"
    QString zone;
    QString source;
    QString edition;
    overview_state::Override pending_match;  // the CSV row imported in this dialog
};

// The override OK stores, or why it refuses.
std::variant<overview_state::Override, Refusal> accepted_override(const Choice& choice,
                                                                  const overview_state::Override& current);

// The change-log entry of a new choice; none when nothing changed.
struct ZoneChange {
    QString before;
    QString after;
    QString note;
};
std::optional<ZoneChange> zone_change(const overview_state::Override& before, const overview_state::Override& after);

// "已匹配CSV第%d行：%s（%s）" of a matched record.
QString match_note(const nlohmann::json& match);

class ZoneSourceDialog : public QDialog {
    Q_OBJECT
public:
    explicit ZoneSourceDialog(OverviewTab& page);

    void accept() override;

private:
    void _update_enabled();
    void _import_csv();
    void _save_template();
    QString _mode() const;

    OverviewTab& page_;
    QComboBox* mode_ = nullptr;
    QComboBox* zone_ = nullptr;
    QLineEdit* source_ = nullptr;
    QLineEdit* edition_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* template_ = nullptr;
    QLabel* note_ = nullptr;
    overview_state::Override pending_;
};

// Shows the dialog modally; nothing while the window holds no data.
void configure_ashrae_zone(OverviewTab& page);

}  // namespace overview_zone_source
}  // namespace tavoline
