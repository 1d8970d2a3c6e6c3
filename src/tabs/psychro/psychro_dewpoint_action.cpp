/*
 * Rewrites the dew-point column of the working file as one undoable edit, after the user agrees.
 * The count of usable records comes first and goes into the question; then an edit is opened over
 * the dew-point field, the recompute function writes through it, and the commit follows only if
 * nothing was thrown. The recompute step is passed in, so the flow of question, rollback and
 * messages does not depend on how the values are calculated.
 */
#include "tabs/psychro/psychro_dewpoint_action.h"

#include "core/text_format.h"
#include "core/transforms.h"
#include "core/weather_document.h"
#include "tabs/tab_page.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <exception>
#include <numeric>
#include <optional>
#include <vector>

namespace tavoline::psychro_dewpoint_action {
namespace {

constexpr char DEW_POINT[] = "dewpoint";

}  // namespace

std::int64_t constraint_record_count(const EPWData& dataset) { return transforms::rh_base_usable(dataset).count(); }

// Passes rh as the quantity to hold, and returns the number of records written, which the log
// entry and the closing message report.
std::int64_t recompute_dew_points(EPWData& dataset) { return transforms::enforce_psychro(dataset, u"rh"); }

void apply_constraint(PageHost& host, Prompts& prompts, QWidget* parent, const Recompute& recompute) {
    if (!host.epw) return;
    const std::int64_t usable = constraint_record_count(*host.epw);
    if (usable == 0) {
        prompts.message(parent, QMessageBox::Warning, QStringLiteral("无法应用"),
                        QStringLiteral("文件中没有可用于重算露点的有效记录。"));
        return;
    }
    const QString question =
        QStringLiteral("将以干球温度、相对湿度和站压为基准，重算全文件 %1 条有效记录的露点温度。\n\n"
                       "缺失或无效记录保持原样；该操作会写入当前数据，可在“数据编辑”中撤销。是否继续？")
            .arg(text_format::qgrouped(usable));
    // No is the default button, and any answer but Yes leaves before an edit exists, so there is
    // nothing to roll back.
    if (prompts.message(parent, QMessageBox::Question, QStringLiteral("确认应用焓湿约束"), question,
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        return;
    }

    std::int64_t written = 0;
    std::exception_ptr failure;
    // The edit covers records 0 to n_rows - 1, not just the usable ones, because the recompute
    // function decides which of them it writes.
    std::vector<Eigen::Index> records(std::size_t(host.epw->n_rows));
    std::iota(records.begin(), records.end(), Eigen::Index(0));
    // Declared outside the try block so that the handler can drop it and the commit below can
    // still reach it.
    std::optional<WeatherDocument::Edit> edit;
    try {
        edit.emplace(host.document().begin_edit(std::move(records), {epw_io::require_field_index(DEW_POINT)}));
        written = recompute(edit->data());
    } catch (...) {
        // The exception is kept and shown later, so that the rollback is complete before a message
        // box opens.
        failure = std::current_exception();
        edit.reset();  // a failed recomputation is undone here, before anyone hears of it
    }
    if (failure) {
        prompts.message(parent, QMessageBox::Critical, QStringLiteral("应用失败"),
                        QStringLiteral("露点温度未重算，数据保持原样。\n\n%1").arg(guard::exception_message(failure)));
        return;
    }

    edit->commit(QStringList{QStringLiteral("dewpoint")}, std::nullopt, QStringLiteral("焓湿约束重算露点温度"), [written] {
        return ChangeLogEntry{{}, QStringLiteral("焓湿约束"), QStringLiteral("露点温度"), written, QStringLiteral("当前露点数据"),
                              QStringLiteral("按干球温度/相对湿度/站压重算"), QStringLiteral("保持相对湿度不变")};
    });
    // Reports what the recomputation returned, not the count quoted in the question; the two come
    // from separate calls.
    prompts.message(parent, QMessageBox::Information, QStringLiteral("完成"),
                    QStringLiteral("已重算 %1 条有效记录的露点温度；相对湿度保持不变。").arg(text_format::qgrouped(written)));
}

}  // namespace tavoline::psychro_dewpoint_action
