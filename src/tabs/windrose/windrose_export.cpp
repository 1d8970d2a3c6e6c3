/*
 * Carries out the page's statistics, image and twelve-month export actions. The first two finish
 * any pending drawing and then use what the page has drawn; the monthly export draws a figure of
 * its own from the loaded data and the current parameters. An empty path from the save prompt ends
 * an action silently, and a TavolineError while writing becomes a message box. The statistics
 * dialog works on its own kept rose, so its table and its CSV stay in step with each other
 * whatever the page draws later.
 */
#include "tabs/windrose/windrose_export.h"

#include "charts/plot/export.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/text_format.h"
#include "tabs/windrose/windrose_stats.h"
#include "tabs/windrose/windrose_tab.h"
#include "ui/guard.h"
#include "ui/prompts.h"
#include "ui/table_fill.h"
#include "ui/task_progress.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tavoline::windrose_export {
namespace {

using windrose_stats::StatMode;

const QString kTableStyle = uR"(
QTableWidget { background: #1f2330; color: #f0f4fa; gridline-color: #2a2f3e;
               selection-background-color: #2d7ff9; }
QHeaderView { background: #2a2f3e; }
QHeaderView::section { background: #2a2f3e; color: #cdd3df; font-weight: 600; border: none; padding: 3px; }
QTableCornerButton::section { background: #2a2f3e; border: none; }
)"_s;

// Clearing removes the headers along with the cells, so the labels are set anew each time. The
// column count comes first because labels beyond the existing columns would be dropped.
void populate_table(QTableWidget& table, const windrose_stats::StatisticsTable& stats) {
    table.clear();
    table.setColumnCount(int(stats.header.size()));
    table.setHorizontalHeaderLabels(stats.header);
    QFont bold(u"Microsoft YaHei"_s, 10);
    bold.setBold(true);
    // The callback builds row r on demand and hands its new items over in the returned row;
    // nothing here keeps or deletes them.
    table_fill::fill(table, int(stats.rows.size()), [&](int r) {
        table_fill::Row items;
        for (const QString& text : stats.rows[std::size_t(r)]) {
            auto* item = new QTableWidgetItem(text);
            // The row is still empty only for its first cell, so just the first column is bold.
            if (items.empty()) item->setFont(bold);
            items.push_back(item);
        }
        return items;
    });
}

// The statistics of the rose kept when it opened; later drawings leave it as it is.
class StatsDialog : public QDialog {
public:
    // The page is the dialog's Qt parent and deletes it if it is still open, which keeps the page_
    // reference usable while the dialog is in use. The rose is taken by value and moved into the
    // member.
    StatsDialog(WindroseTab& page, KeptRose rose, StatMode mode)
        : QDialog(&page, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowMaximizeButtonHint |
                             Qt::WindowCloseButtonHint),
          page_(page),
          rose_(std::move(rose)),
          mode_(mode) {
        setObjectName(u"windrose_stats_dialog"_s);
        // Closing destroys the dialog, so a plain pointer to it must not be used after that.
        setAttribute(Qt::WA_DeleteOnClose);
        setModal(false);
        setWindowTitle(u"风玫瑰统计 — %1"_s.arg(rose_.title));
        setMinimumSize(720, 480);
        auto* layout = new QVBoxLayout(this);
        auto* top = new QHBoxLayout();
        // The calm value is already a percentage: it is printed before the percent sign without
        // scaling.
        auto* info = new QLabel(u"calm 静风 %1%  |  总小时数 %2"_s.arg(text_format::qfixed(rose_.rose.calm, 2))
                                    .arg(rose_.hours),
                                this);
        info->setObjectName(u"info"_s);
        info->setStyleSheet(u"color: #6cb0ff; font-size: 12px;"_s);
        top->addWidget(info);
        top->addStretch(1);
        top->addWidget(new QLabel(u"显示模式:"_s, this));
        auto* group = new QButtonGroup(this);
        const std::pair<const char*, StatMode> modes[] = {
            {"小时", StatMode::hours}, {"频率", StatMode::freq}, {"小时+频率", StatMode::both}};
        for (const auto& [text, mode] : modes) {
            auto* rb = new QRadioButton(QString::fromUtf8(text), this);
            rb->setObjectName(u"mode_"_s + QString::fromUtf8(text));
            rb->setChecked(mode == mode_);
            group->addButton(rb);
            top->addWidget(rb);
            // The connection is made after setChecked, so marking the opening mode does not call
            // rebuild while table_ is still null.
            connect(rb, &QRadioButton::toggled, this, [this, mode](bool on) {
                // A change of mode toggles two buttons, one off and one on. Acting only on the one
                // switched on gives a single rebuild.
                if (!on) return;
                mode_ = mode;
                rebuild();
            });
        }
        layout->addLayout(top);
        table_ = new QTableWidget(this);
        table_->setObjectName(u"table"_s);
        table_->verticalHeader()->setVisible(false);
        // One line per cell: each column as wide as its widest text, the last one taking what
        // is left over.
        table_->setWordWrap(false);
        table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        table_->horizontalHeader()->setStretchLastSection(true);
        table_->setStyleSheet(kTableStyle);
        // The viewport settles its width after the dialog's own resize (scroll bars come and
        // go): the last column is fitted to it then.
        table_->viewport()->installEventFilter(this);
        layout->addWidget(table_, 1);
        auto* buttons = new QHBoxLayout();
        buttons->addStretch(1);
        auto* close = new QPushButton(u"关闭"_s, this);
        close->setObjectName(u"btn_close"_s);
        auto* csv = new QPushButton(u"导出 CSV"_s, this);
        csv->setObjectName(u"btn_csv"_s);
        for (QPushButton* b : {close, csv}) {
            // Push buttons in a dialog are auto-default, so Enter could otherwise press one of
            // them while the user is in the table.
            b->setAutoDefault(false);
            buttons->addWidget(b);
        }
        layout->addLayout(buttons);
        connect(close, &QPushButton::clicked, this, &QDialog::close);
        connect(csv, &QPushButton::clicked, this, guard::guarded_slot(this, [this] { export_csv(); }));
        // The table is filled before the window is sized, since fit_to_table measures the headers
        // and cells that rebuild puts in.
        rebuild();
        fit_to_table();
    }

private:
    // Computed afresh from the kept rose and the current mode for both the table and the CSV, so
    // the file holds the mode on display.
    windrose_stats::StatisticsTable rows() const {
        return windrose_stats::statistics_rows(rose_.rose.frequency, rose_.rose.edges, rose_.sector_count,
                                               rose_.bin_mode, double(rose_.hours), mode_);
    }
    // Another mode can need other column widths, so the stretching is decided again after each
    // filling.
    void rebuild() {
        populate_table(*table_, rows());
        stretch_when_it_fits();
    }

    // Wide and tall enough for the whole table in its widest mode (the one it opens in), within
    // the screen. Measured as the table will draw it: the style sheets' fonts and paddings are
    // in the sizes only once the table is polished.
    void fit_to_table() {
        table_->ensurePolished();
        const int frame = 2 * table_->frameWidth();
        // The width adds room for a vertical scroll bar and the frame on both sides. The hidden
        // vertical header still knows the height of all rows together, which is its length.
        const QSize table(fitted_columns_width() + table_->verticalScrollBar()->sizeHint().width() + frame,
                          table_->horizontalHeader()->sizeHint().height() + table_->verticalHeader()->length() + frame);
        const QMargins m = layout()->contentsMargins();
        const QSize hint = sizeHint();
        // Swapping the table's hinted height for its full height keeps the space of the other rows
        // and margins: a dialog hint of 400 with a table hint of 192 and a full table of 500 gives
        // 708.
        QSize wanted(std::max(hint.width(), table.width() + m.left() + m.right()),
                     hint.height() - table_->sizeHint().height() + table.height());
        wanted = wanted.expandedTo(minimumSize());
        // The screen limit comes after the minimum so that it has the last word in this
        // calculation. An available area of 1920 by 1040 allows 1766 by 957.
        if (const QScreen* s = screen()) wanted = wanted.boundedTo(s->availableGeometry().size() * 0.92);
        resize(wanted);
    }

    // Adds up what the columns need, not what they have, because a stretched last column is wider
    // than its text. Each counts the larger of header and cells, so 60 and 85 give 85. The cast is
    // there because sizeHintForColumn is public in QAbstractItemView but protected in the table
    // class.
    int fitted_columns_width() const {
        const QHeaderView* head = table_->horizontalHeader();
        int width = 0;
        for (int c = 0; c < table_->columnCount(); ++c)
            width += std::max(head->sectionSizeHint(c), static_cast<const QAbstractItemView*>(table_)->sizeHintForColumn(c));
        return width;
    }

    // The last column fills what the others leave while the table fits; where it does not, a
    // stretched last column would get that little room and cut its texts, so every column keeps
    // its width and the table scrolls.
    void stretch_when_it_fits() {
        // Columns needing 640 pixels fit a viewport of 700, and the last one takes the other 60;
        // at 600 the stretching goes off and the table scrolls. The setting is touched only when
        // it changes, as this runs on every resize of the viewport.
        const bool fits = fitted_columns_width() <= table_->viewport()->width();
        if (table_->horizontalHeader()->stretchLastSection() != fits) table_->horizontalHeader()->setStretchLastSection(fits);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The viewport already has its new width when the resize event arrives. The event is
        // passed on to the base class and not swallowed, so the table still handles it.
        if (watched == table_->viewport() && event->type() == QEvent::Resize) stretch_when_it_fits();
        return QDialog::eventFilter(watched, event);
    }

    void export_csv() {
        const QString path = page_.prompts().save_file_name(this, u"导出统计表"_s, u"windrose_stats.csv"_s,
                                                            u"CSV (*.csv)"_s);
        if (path.isEmpty()) return;
        try {
            file_io::write_file(path, windrose_stats::statistics_csv(rows(), rose_.title, rose_.rose.calm,
                                                                     rose_.provenance));
        } catch (const TavolineError& e) {
            page_.prompts().message(this, QMessageBox::Critical, u"导出失败"_s, e.message());
            return;
        }
        page_.prompts().message(this, QMessageBox::Information, u"完成"_s, u"已导出："_s + path);
    }

    WindroseTab& page_;
    const KeptRose rose_;
    StatMode mode_ = StatMode::both;
    QTableWidget* table_ = nullptr;
};

// Whether to put the calm share beside each month's title; none when cancelled.
std::optional<bool> ask_months_options(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(u"months_options"_s);
    dialog.setWindowTitle(u"导出 12 个月风玫瑰图"_s);
    dialog.setMinimumSize(320, 140);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(u"请选择导出选项："_s, &dialog));
    auto* calm = new QCheckBox(u"在各月标题旁显示静风 %"_s, &dialog);
    calm->setObjectName(u"chk_calm"_s);
    calm->setChecked(true);
    layout->addWidget(calm);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(u"确定"_s, QDialogButtonBox::AcceptRole);
    buttons->addButton(u"取消"_s, QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Escape and the window's close button count as rejection too. The check box belongs to the
    // local dialog, so it is read before the function returns.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return calm->isChecked();
}

}  // namespace

// The pending drawing is done first so that the kept rose matches the controls as they stand now.
void show_statistics(WindroseTab& page) {
    page.draw_pending();
    if (!page.kept_rose()) {
        page.prompts().message(&page, QMessageBox::Information, u"提示"_s, u"请先生成单时段风玫瑰图。"_s);
        return;
    }
    auto* dialog = new StatsDialog(page, *page.kept_rose(), page.stat_mode());
    page.set_stats_dialog(dialog);
    dialog->show();
    // The keys go to the table as soon as the window manager activates the dialog, so that
    // Escape closes it: left to itself, the focus stays with the page that opened it.
    dialog->findChild<QTableWidget*>(u"table"_s)->setFocus(Qt::ActiveWindowFocusReason);
    dialog->raise();
    dialog->activateWindow();
}

// Without draw_pending a control changed just before the click would be missing from the saved
// image.
void save_image(WindroseTab& page) {
    page.draw_pending();
    const QString path = page.prompts().save_file_name(&page, u"保存风玫瑰图"_s, u"windrose.png"_s, u"PNG (*.png)"_s);
    if (path.isEmpty()) return;
    try {
        plot::save_png(page.figure(), path, {.dpi = 150.0, .crop_to_content = true});
    } catch (const TavolineError& e) {
        page.prompts().message(&page, QMessageBox::Critical, u"保存失败"_s, e.message());
        return;
    }
    page.prompts().message(&page, QMessageBox::Information, u"完成"_s, u"已保存："_s + path);
}

// Draws into a new figure, leaving the one on the page alone. At 16.5 by 11.7 inches and 150 dpi
// it measures 2475 by 1755 pixels; the caller owns it.
std::unique_ptr<plot::Figure> export_grid_figure(const EPWData& data, const windrose_chart::RoseParameters& parameters,
                                                 bool show_calm, const windrose_chart::MonthProgress& progress) {
    auto figure = std::make_unique<plot::Figure>(windrose_chart::EXPORT_WIDTH_IN, windrose_chart::EXPORT_HEIGHT_IN,
                                                 windrose_chart::EXPORT_DPI);
    figure->set_facecolor("white");
    windrose_chart::draw_monthly_grid(*figure, data, parameters, show_calm, windrose_chart::GridVariant::Pdf,
                                      progress);
    return figure;
}

void write_grid(const plot::Figure& figure, const QString& path) {
    // The ending of the path alone picks the format, in either case of letters: "a.PDF" becomes a
    // PDF, and every other name gets PNG data.
    if (path.endsWith(u".pdf"_s, Qt::CaseInsensitive)) {
        plot::save_pdf(figure, path, {.title = u"12 个月风玫瑰图"_s, .creator = u"Tavoline 栖岚"_s});
    } else {
        plot::save_png(figure, path, {.dpi = windrose_chart::EXPORT_DPI, .crop_to_content = true});
    }
}

// No draw_pending is needed here, because the figure is drawn from the parameters and not taken
// from the page. They are read before the dialogs open, so the export uses the settings from the
// moment of the click.
void export_months(WindroseTab& page) {
    // Held for the whole export: the progress dialog lets events through.
    const std::shared_ptr<const EPWData> data = page.main.epw;
    if (!data) return;
    const windrose_chart::RoseParameters parameters = page.current_parameters();
    const std::optional<bool> show_calm = ask_months_options(&page);
    // This tests whether there is an answer, not what it is: with the box cleared the answer is
    // false and the export goes on, and only a cancelled dialog stops it.
    if (!show_calm) return;
    const QString path = page.prompts().save_file_name(&page, u"导出 12 月风玫瑰"_s, u"windrose_12.pdf"_s,
                                                       u"PDF (*.pdf);;PNG 合图 (*.png)"_s);
    if (path.isEmpty()) return;
    // The twelve steps match the month numbers 1 to 12 that the drawing reports. The callback
    // holds this local dialog by reference, which works because the drawing ends before the
    // function does.
    ProgressDialog progress(u"导出中…"_s, 12, &page);
    progress.setObjectName(u"export_progress"_s);
    // Window modality blocks input to the page while the dialog lets events through, so the user
    // cannot start a second export meanwhile.
    progress.setWindowModality(Qt::WindowModal);
    progress.show();
    try {
        const auto figure = export_grid_figure(*data, parameters, *show_calm, [&progress](int month, const QString& name) {
            progress.step(month, std::nullopt, name);
        });
        write_grid(*figure, path);
        progress.finish(u"完成"_s);
    } catch (const TavolineError& e) {
        // The progress dialog is closed before the message appears, on failure as on success, so
        // that the two do not stand over the page together.
        progress.close();
        page.prompts().message(&page, QMessageBox::Critical, u"导出失败"_s, e.message());
        return;
    }
    progress.close();
    page.prompts().message(&page, QMessageBox::Information, u"完成"_s, u"已导出："_s + path);
}

}  // namespace tavoline::windrose_export
