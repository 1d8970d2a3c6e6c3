#pragma once
// The overview page: a welcome and drop area while no data is open, then the station banner
// and the station's header fields. The climate classification, the annual cards and the
// design preview join it with the climate pages.

#include "tabs/tab_page.h"

#include <QFrame>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace tavoline {

// The large open-and-drop area: its button and a dropped ".epw" file open through the
// window's load_file, without the unsaved-changes question (nothing can be unsaved here).
class WelcomeWidget : public QFrame {
    Q_OBJECT
public:
    explicit WelcomeWidget(PageHost& main, QWidget* parent = nullptr);

    QPushButton* open_button = nullptr;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void _open();

    PageHost& main_;
};

// The colours of an information card in one theme.
struct CardColours {
    const char* group;    // the group box around the card
    const char* panel;
    const char* border;
    const char* heading;
    const char* key;
    const char* value;
};

// Rows of key and value texts in two columns.
class KeyValuePanel : public QFrame {
    Q_OBJECT
public:
    explicit KeyValuePanel(const QString& title = {}, QWidget* parent = nullptr);

    // The dark card colours until told otherwise; rows added later take them too.
    void set_colours(const CardColours& colours);

    // Replaces every row by the given (key, value) pairs, in order.
    void set_rows(const std::vector<std::pair<QString, QString>>& rows);
    int row_count() const { return int(rows_.size()); }
    std::pair<QString, QString> row(int index) const;

private:
    QLabel* title_ = nullptr;
    QGridLayout* grid_ = nullptr;
    std::vector<std::pair<QLabel*, QLabel*>> rows_;
    CardColours colours_{};
};

class OverviewTab : public TabPage, public ProjectStatePage, public ThemedPage {
    Q_OBJECT
public:
    explicit OverviewTab(PageHost& main);

    void on_data_changed() override;
    void on_theme_changed() override;
    nlohmann::json project_state() const override;
    void restore_project_state(const nlohmann::json& state) override;

private:
    void _build_data_view();

    // The user's ASHRAE zone choice; none means the built-in estimate.
    std::optional<nlohmann::json> _ashrae_override;

    WelcomeWidget* welcome = nullptr;
    QScrollArea* _data_scroll = nullptr;
    QWidget* _data_widget = nullptr;
    QLabel* b_city = nullptr;
    QLabel* b_source = nullptr;
    QGroupBox* station_group = nullptr;
    KeyValuePanel* file_panel = nullptr;
};

}  // namespace tavoline
