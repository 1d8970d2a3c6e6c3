// What the editor writes outside its table, and the way to the quality centre.
#include "tabs/editor/editor_tab.h"

#include "core/errors.h"
#include "core/export_writers.h"
#include "core/file_io.h"
#include "tabs/editor/editor_edits.h"
#include "tabs/editor/editor_table.h"
#include "tabs/tab_page.h"
#include "ui/prompts.h"

#include <QTabWidget>

namespace tavoline {

void EditorTab::show_quality() {
    if (!main.epw) return;
    // The link can be null, in which case the request does nothing. The report is refreshed before
    // its page is shown, so that it opens on the current data.
    auto* quality = main.link<QualityReportEntry>();
    if (!quality) return;
    quality->refresh_report();
    tab_page::show_page_of(main, quality);
}

void EditorTab::_export_csv() {
    if (!main.epw) return;
    const QString path = prompts().save_file_name(this, QStringLiteral("导出 CSV"), QStringLiteral("editor_data.csv"),
                                                  QStringLiteral("CSV (*.csv)"));
    // An empty path means no file was chosen, which ends the export without a message.
    if (path.isEmpty()) return;
    try {
        // Through a temporary file: a failed write keeps what the target held.
        file_io::write_file(path, editor_edits::editor_csv(*main.epw, _edit_field(), _get_filter_mask()));
    } catch (const TavolineError& e) {
        prompts().message(this, QMessageBox::Critical, QStringLiteral("导出失败"), e.message());
        return;
    }
    prompts().message(this, QMessageBox::Information, QStringLiteral("完成"), QStringLiteral("已导出: ") + path);
}

void EditorTab::_export_epw() {
    if (!main.epw) {
        prompts().message(this, QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("请先打开 EPW 文件。"));
        return;
    }
    const QString path =
        prompts().save_file_name(this, QStringLiteral("导出 EPW 文件"),
                                 tab_page::epw_export_proposal(main, editor_edits::edited_epw_name(*main.epw)),
                                 QStringLiteral("EPW (*.epw)"));
    if (path.isEmpty()) return;
    // Remembered before the write, so the chosen path is kept even when the export then fails.
    tab_page::remember_epw_export(main, path);
    // Declared outside the try block because the checks and messages after it read the result.
    export_writers::CheckedEpwWrite written;
    try {
        written = export_writers::write_checked_epw(path, *main.epw, true);
    } catch (const TavolineError& e) {
        prompts().message(this, QMessageBox::Critical, QStringLiteral("导出失败"), QStringLiteral("EPW 导出出错：\n") + e.message());
        return;
    }
    // Returning without an exception is not yet success: a result with replaced false carries the
    // message of the check, and the completion text below must not be reached.
    if (!written.replaced) {
        prompts().message(this, QMessageBox::Warning, QStringLiteral("往返校验未通过"),
                          export_writers::check_failure_text(written.check.message, path));
        return;
    }
    QString text = QStringLiteral("已导出 EPW 文件：\n%1\n\n包含当前所有编辑结果（%2 行逐时数据）。\n%3")
                       .arg(path)
                       .arg(main.epw->n_rows)
                       .arg(export_writers::check_note(written.verified, written.check.rounded));
    // Each note that has text goes on its own line, in this order; empty ones are skipped so that
    // they leave no blank lines.
    for (const QString& note : {export_writers::missing_codes_note(written.written.missing_codes_written),
                                written.written.note, written.replace_note})
        if (!note.isEmpty()) text += u'\n' + note;
    prompts().message(this, QMessageBox::Information, QStringLiteral("完成"), text);
}

}  // namespace tavoline
