#pragma once
// The overview page's own widgets: the open-and-drop area, the key-value card and the annual
// summary card with its monthly spark line.

#include "ui/stat_card.h"

#include <QFrame>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;

namespace tavoline {

class MplCanvas;
class PageHost;
class Prompts;

// The open-and-drop area: its button and a dropped ".epw" file open through the window's
// load_file, without the unsaved-changes question (nothing can be unsaved here).
class WelcomeWidget : public QFrame {
    Q_OBJECT
public:
    // Without `prompts` the open button shows Qt's own dialog.
    explicit WelcomeWidget(PageHost& main, std::function<Prompts&()> prompts = {}, QWidget* parent = nullptr);

    QPushButton* open_button = nullptr;

    // The first local file among `urls` whose name ends in ".epw" in any case, or empty.
    static QString first_epw(const QList<QUrl>& urls);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void _open();

    PageHost& main_;
    std::function<Prompts&()> prompts_;
};

// The colours of an information card in one theme.
struct CardColours {
    const char* group;  // the group box around the card
    const char* panel;
    const char* border;
    const char* heading;
    const char* key;
    const char* value;
    const char* caption;  // the spark cards' titles and the integrity summary
};
extern const CardColours DARK_CARD;
extern const CardColours LIGHT_CARD;

// Rows of key and value texts in two columns.
class KeyValuePanel : public QFrame {
    Q_OBJECT
public:
    explicit KeyValuePanel(const QString& title = {}, QWidget* parent = nullptr);

    // The dark card colours until told otherwise; rows added later take them too.
    void set_colours(const CardColours& colours);

    // Replaces every row by the given (key, value) pairs, in order.
    void set_rows(const std::vector<std::pair<QString, QString>>& rows);
    // The row's tooltip, on its key and value alike; an empty note keeps the value's own.
    void set_row_note(int index, const QString& note);
    int row_count() const { return int(rows_.size()); }
    std::pair<QString, QString> row(int index) const;

private:
    QLabel* title_ = nullptr;
    QGridLayout* grid_ = nullptr;
    std::vector<std::pair<QLabel*, QLabel*>> rows_;
    CardColours colours_{};
};

// One annual figure over a line of its twelve monthly means.
class SparkCard : public StatCard {
    Q_OBJECT
public:
    SparkCard(const QString& title, const QString& icon = QStringLiteral("•"), const QString& accent = QStringLiteral("#2d7ff9"),
              QWidget* parent = nullptr);

    void set_colours(const CardColours& colours);
    // Shows the text and redraws the line from `spark` (none: no line).
    void set_value(const QString& text, const std::optional<std::vector<double>>& spark);
    QString value_text() const;
    const std::optional<std::vector<double>>& spark_data() const { return _spark_data; }
    MplCanvas* chart() const { return canvas_; }

private:
    void draw_spark();

    MplCanvas* canvas_ = nullptr;
    QString accent_;
    std::optional<std::vector<double>> _spark_data;
};

}  // namespace tavoline
